// The shopping list through the whole app: the host sends "ui.SHOW_LIST" with
// five items (two with pictures from a loopback server, one just created), the
// list shows, and a tap on an item ticks it and reaches the host as a touch
// query.
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <sstream>

#include "dockui/features/cards/shopping_list/shopping_list_view.h"
#include "dockui/features/testing/feature_road.h"
#include "dockui/features/testing/pictures.h"
#include "dockui/presenter/widgets.buttons/button_icons.h"
#include "dockui/presenter/widgets.theme/theme.h"
#include "dockui/presenter/widgets.image/tl_image.h"
#include "dockui/shell/host/vorel_connection_handler.h"
#include "orrindale/api.pb.h"
#include "orrindale/api/client_op/ui.pb.h"
#include "orrindale/api/core_types/image.pb.h"
#include "platform/toolkit/painting/testing/image_testing.h"
#include "platform/toolkit/semantics/semantics.h"
#include "platform/toolkit/widgets/text.h"
#include "dockui/protocol/testing/proto_text.h"

namespace dockui::features::cards::shopping_list {
namespace {

using ::orrindale::api::ResponseCode;
using ::orrindale::api::client_op::ui::UiShowListArgs;
using ::orrindale::api::core_types::productivity::Attachment;
using ::orrindale::api::core_types::productivity::Note;
using toolkit::testing::ByText;
using toolkit::testing::ByType;
using features::testing::SolidPng;

Attachment Picture(const std::string& url) {
  ::orrindale::api::core_types::Image image;
  image.set_sourceurl(url);
  Attachment attachment;
  attachment.set_type(Attachment::IMAGE);
  attachment.mutable_protobuf()->set_protobuftype("orrindale.api.core_types.Image");
  attachment.mutable_protobuf()->set_protobufdata(image.SerializeAsString());
  return attachment;
}

class ShoppingListRoadTest : public features::testing::FeatureRoadTest {
 protected:
  ::orrindale::api::ClientOp ShowList(const UiShowListArgs& args) {
    ::orrindale::api::ClientOp op;
    op.set_clientopname("ui.SHOW_LIST");
    auto* arg = op.mutable_args()->add_arg();
    arg->set_key("args");
    arg->mutable_value()->set_protobuftype("orrindale.api.client_op.ui.UiShowListArgs");
    arg->mutable_value()->set_protobufdata(args.SerializeAsString());
    return op;
  }
  void useTheme(const presenter::TLTheme& theme) {
    for (toolkit::Element* scope : find(ByType<presenter::ThemeScope>())) {
      static_cast<const presenter::ThemeScope&>(scope->component()).provider()->setValue(theme);
    }
    settle();
  }

  // Sends the host's list of five items (two with pictures from a loopback
  // server, one just created) and waits until the pictures are in, while the
  // new item's emphasis is still on.
  void showGroceries() {
    auto& server = loopbackServer("pictures");
    server.route("GET", "/apples.png",
                 toolkit::testing::Answer{.chunks = {SolidPng(64, 64, toolkit::Color(0xFFD93025), "apples.png")}});
    server.route("GET", "/limes.png",
                 toolkit::testing::Answer{.chunks = {SolidPng(64, 64, toolkit::Color(0xFF188038), "limes.png")}});
    UiShowListArgs args = dockui::protocol::testing::ParseText<UiShowListArgs>(R"pb(
      list {
        list {
          name: "Groceries"
          itemList { metadata { id: "1" } content: "Oat milk" state: CHECKED
                     touchActions { uncheckItem { clientInput { clientInputName: "uncheck oat milk" } } } }
          itemList { metadata { id: "2" } content: "Apples" state: UNCHECKED
                     touchActions { checkItem { clientInput { clientInputName: "check apples" } } } }
          itemList { metadata { id: "3" } content: "Limes" state: UNCHECKED }
          itemList { metadata { id: "4" } content: "Sourdough bread" state: UNCHECKED }
          itemList { metadata { id: "5" operation: OPERATION_CREATED } content: "Coffee beans" }
        }
      })pb");
    *args.mutable_list()->mutable_list()->mutable_itemlist(1)->add_attachmentlist() = Picture(server.url("/apples.png"));
    *args.mutable_list()->mutable_list()->mutable_itemlist(2)->add_attachmentlist() = Picture(server.url("/limes.png"));

    std::string message;
    EXPECT_EQ(sendClientOp(ShowList(args), &message), ResponseCode::IGNORE) << message;
    ASSERT_TRUE(waitForRequests(server, 2));
    // Each frame moves the virtual clock: frames are drawn only every 50 ms of
    // real time while the pictures load.
    auto lastFrame = std::chrono::steady_clock::now();
    ASSERT_TRUE(waitReal([&] {
      if (std::chrono::steady_clock::now() - lastFrame < std::chrono::milliseconds(50)) return false;
      lastFrame = std::chrono::steady_clock::now();
      binding_.pump();
      return find(ByType<presenter::TLPulsingAnimationWidget>()).empty();
    }));
    advance(toolkit::Milliseconds(400));  // past the pictures' fade-in
  }
};

TEST_F(ShoppingListRoadTest, TheHostsListShowsAndATapTicksAnItemAndReachesTheHost) {
  useTheme(presenter::TLTheme(presenter::lightThemeMode()));
  showGroceries();
  EXPECT_EQ(find(ByText("Groceries")).size(), 1u);
  EXPECT_EQ(find(ByType<presenter::TLCheckbox>()).size(), 5u);
  EXPECT_TRUE(matchesGolden("shopping_list_road_light"));

  tapAt(ByText("Apples"));
  // The row's ink well pulses while the query runs: time passes, nothing settles.
  advance(toolkit::Milliseconds(600));
  const auto queries = hostRequests<::orrindale::api::SendVoicelessInteractionRequest>(
      shell::kFeaturesMethodChannel, "executeVoicelessInteraction");
  ASSERT_EQ(queries.size(), 1u);
  EXPECT_EQ(queries[0].interaction().fromclient().clientinput().clientinputname(), "check apples");
  EXPECT_TRUE(queries[0].options().triggerparams().prefernotts());
  // The tapped row is ticked at once, before any answer of the voice service.
  const std::string tree = toolkit::BuildSemanticsTree(binding_.renderView()).toString();
  EXPECT_NE(tree.find("label: \"Apples\" checked"), std::string::npos) << tree;
}

TEST_F(ShoppingListRoadTest, TheHostsListInTheDarkTheme) {
  useTheme(presenter::TLTheme(presenter::darkThemeMode()));
  showGroceries();
  EXPECT_TRUE(matchesGolden("shopping_list_road_dark"));
}

}  // namespace
}  // namespace dockui::features::cards::shopping_list
