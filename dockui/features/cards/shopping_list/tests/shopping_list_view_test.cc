// The shopping list screen in the tree tester at the display's size, with a
// real generated controller client over a recording controller.
#include "dockui/features/cards/shopping_list/shopping_list_view.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "dockui/features/cards/shopping_list/layout.h"
#include "dockui/features/testing/pictures.h"
#include "dockui/framework/broker.h"
#include "dockui/presenter/widgets.buttons/button_icons.h"
#include "dockui/presenter/widgets.image/tl_image.h"
#include "dockui/presenter/widgets.theme/theme.h"
#include "dockui/app_assets/testing/app_assets.h"
#include "dockui/visualelements/visual_element.h"
#include "orrindale/api/core_types/image.pb.h"
#include "platform/toolkit/painting/testing/image_testing.h"
#include "platform/toolkit/scrolling/dismissible.h"
#include "platform/toolkit/semantics/semantics.h"
#include "platform/toolkit/testing/await_real.h"
#include "platform/toolkit/testing/loopback_server.h"
#include "platform/toolkit/testing/widget_tester.h"
#include "platform/toolkit/widgets/basic.h"
#include "platform/toolkit/widgets/text.h"
#include "dockui/protocol/testing/proto_text.h"

namespace dockui::features::cards::shopping_list {
namespace {

namespace proto = ::orrindale::ferrane::client::applets::shopping_list;
namespace ve = ::dockui::visualelements;
using ::orrindale::api::core_types::productivity::Attachment;
using ::orrindale::api::core_types::productivity::List;
using ::orrindale::api::core_types::productivity::Note;
using presenter::TLTheme;
using toolkit::ComponentRef;
using toolkit::Make;
using toolkit::testing::ByText;
using toolkit::testing::ByType;
using features::testing::SolidPng;

// Taps and swipes on the rendered list reach this controller through the generated client and the
// broker, so the tests see what the screen really sends. Each call is stored in arrival order
// under its method name, and the returned future is already complete. Draining the isolate after a
// gesture is therefore enough before reading the record.
class RecordingController final : public proto::ShoppingListViewController {
 public:
  // Holds copies of the items, so an entry keeps the state the item had when the call arrived. The
  // record grows for the whole test; a test that loops over cases has to clear it between them.
  std::vector<std::pair<std::string, Note>> calls;
  toolkit::Future<void> updateCheckedState(ferrane::CalleeContext&, ferrane::Ref<Note> item) override {
    calls.emplace_back("UpdateCheckedState", *item);
    return toolkit::MakeFuture();
  }
  toolkit::Future<void> deleteItem(ferrane::CalleeContext&, ferrane::Ref<Note> item) override {
    calls.emplace_back("DeleteItem", *item);
    return toolkit::MakeFuture();
  }
};

// The bytes are a serialized Image whatever the type says. A VIDEO attachment made here still
// carries a readable URL, so only a check of the type can make the code pass over it.
Attachment ImageAttachment(const std::string& url, Attachment::Type type = Attachment::IMAGE) {
  ::orrindale::api::core_types::Image image;
  image.set_sourceurl(url);
  Attachment attachment;
  attachment.set_type(type);
  attachment.mutable_protobuf()->set_protobufdata(image.SerializeAsString());
  return attachment;
}

// The id is what the tests use to tell which row sent a call.
Note Item(const std::string& id, const std::string& content, Note::State state = Note::UNCHECKED) {
  Note note;
  note.mutable_metadata()->set_id(id);
  note.set_content(content);
  note.set_state(state);
  return note;
}

// The controller is registered by one agent and the client belongs to another, both under one root
// broker, so calls cross the broker instead of going straight to the object.
class ShoppingListViewTest : public toolkit::testing::WidgetTest {
 protected:
  void SetUp() override {
    setWindow({1280, 800});
    root_ = ferrane::IsolateInternalBroker::Create(nullptr);
    const char* agent = "agent:shopping_list_test";
    auto broker = root_->getOrCreateBroker(ferrane::MakeAgentProvider(agent));
    // The lambda captures this copy of the pointer and not the fixture, so the registration keeps
    // the controller alive by itself.
    auto implementation = controller_;
    broker->registerAnnotatedInterface(ferrane::AnnotatedInterface{
        &proto::ShoppingListViewControllerDescriptor::instance(),
        [implementation] { return toolkit::MakeFuture(std::static_pointer_cast<ferrane::Interface>(implementation)); },
        std::nullopt, true});
    // The handle has to name the same interface and agent as the registration above, because it
    // tells the root which one to export to the view's agent.
    ferrane::Handle handle;
    *handle.mutable_interfaceid() = *proto::ShoppingListViewControllerDescriptor::instance().interfaceId();
    *handle.mutable_providerid() = ferrane::MakeAgentProvider(agent);
    root_->exportInterface(handle);
    client_ = std::make_shared<ShoppingListControllerClient>(
        root_->getOrCreateBroker(ferrane::MakeAgentProvider("agent:shopping_list_view")));
    // No event handlers are given: the visual elements get the logging service they look up, but
    // nothing listens to it.
    logging_ = std::make_shared<ve::VELoggingService>(std::vector<std::unique_ptr<ve::EventHandler>>{});
  }
  void TearDown() override {
    ferrane::IsolateInternalBroker::FrameworkOnlyInternalIsolateBrokerUnset();
  }

  // Puts up a whole new tree and draws one frame. It may be called again within a test to replace
  // the list or the theme. The theme and the logging service sit above the list because it takes
  // both from its ancestors.
  void showList(const List& list, const TLTheme& theme = TLTheme(presenter::lightThemeMode())) {
    show(Make<presenter::InheritedTheme>(
        theme, Make<ve::VELoggingServiceProvider>(logging_, Make<ShoppingList>(list, client_))));
    binding_.pump();
  }
  // The isolate runs first, so that pending calls reach the controller, and the frame comes after
  // it to draw whatever they changed.
  void settle() {
    isolate_.runUntilIdle();
    binding_.pump();
  }
  // Collects the index each row gives its visual element, in tree order. A row without an index
  // yields -1 and is not skipped, so it breaks the comparison with the expected list.
  std::vector<int> rowIndexes() const {
    std::vector<int> indexes;
    for (toolkit::Element* element : find(ByType<ve::VisualElement>())) {
      const auto& args = static_cast<const ve::VisualElement&>(element->component()).args();
      if (args.veType.id() == kShoppingListItemVisualElement) indexes.push_back(args.elementIndex.value_or(-1));
    }
    return indexes;
  }
  // The font weight the text is drawn with (its rich text's span).
  int weightOf(const std::string& text) const {
    // Stays -1 when no rich text is found under the text widget, which cannot be mistaken for a
    // real weight. A style with no weight of its own counts as 400, the normal weight.
    int weight = -1;
    findOne(ByText(text)).visitChildren([&](toolkit::Element& child) {
      if (const auto* rich = dynamic_cast<const toolkit::RichText*>(&child.component())) {
        weight = rich->args().text->style().fontWeight.value_or(400);
      }
    });
    return weight;
  }

  // The app's whole asset set, as the shipped module reads it.
  dockui::testing::ScopedAppAssets assets_;
  std::shared_ptr<ferrane::IsolateInternalBroker> root_;
  // Created with the fixture, since SetUp already hands it to the broker.
  std::shared_ptr<RecordingController> controller_ = std::make_shared<RecordingController>();
  std::shared_ptr<ShoppingListControllerClient> client_;
  std::shared_ptr<ve::VELoggingService> logging_;
};

TEST(ShoppingListItemImage, TheFirstImageAttachmentWithAUrlWins) {
  struct Case {
    const char* name;
    std::vector<Attachment> attachments;
    std::string url;
  };
  Attachment unparsable;
  unparsable.set_type(Attachment::IMAGE);
  // The explicit length keeps the string at exactly these two bytes.
  unparsable.mutable_protobuf()->set_protobufdata(std::string("\x0a\xff", 2));
  const std::vector<Case> cases = {
      {"none", {}, ""},
      {"one", {ImageAttachment("https://a/1.png")}, "https://a/1.png"},
      {"the first has no URL", {ImageAttachment(""), ImageAttachment("https://a/2.png")}, "https://a/2.png"},
      {"not an image", {ImageAttachment("https://a/v.mp4", Attachment::VIDEO), ImageAttachment("https://a/3.png")},
       "https://a/3.png"},
      {"unparsable", {unparsable, ImageAttachment("https://a/4.png")}, "https://a/4.png"},
  };
  for (const Case& c : cases) {
    Note item = Item("i", "x");
    for (const Attachment& a : c.attachments) *item.add_attachmentlist() = a;
    EXPECT_EQ(itemImageUrl(item), c.url) << c.name;
  }
}

TEST_F(ShoppingListViewTest, TheTitleIsTheListsNameElseTheLocalizedShoppingList) {
  List named;
  named.set_name("Hardware store");
  showList(named);
  EXPECT_EQ(find(ByText("Hardware store")).size(), 1u);
  EXPECT_TRUE(find(ByText("Shopping List")).empty());

  // The nameless list replaces the named one in the same window, so the title must follow the new
  // list. It has no items either, which is why no image at all may be found.
  showList(List());
  EXPECT_EQ(find(ByText("Shopping List")).size(), 1u);
  EXPECT_TRUE(rowIndexes().empty());
  EXPECT_TRUE(find(ByType<toolkit::ImageView>()).empty()) << "no logo without one";
}

TEST_F(ShoppingListViewTest, RowsTickByStateAndTapsSendTheRowsItem) {
  List list;
  *list.add_itemlist() = Item("a", "milk", Note::CHECKED);
  *list.add_itemlist() = Item("b", "eggs", Note::STATE_UNSPECIFIED);
  showList(list);
  EXPECT_EQ(rowIndexes(), (std::vector<int>{0, 1}));
  auto boxes = find(ByType<presenter::TLCheckbox>());
  ASSERT_EQ(boxes.size(), 2u);
  const std::string tree = toolkit::BuildSemanticsTree(binding_.renderView()).toString();
  EXPECT_NE(tree.find("milk"), std::string::npos) << tree;

  // The second row is tapped first, so the calls must arrive as b, a while the rows stand as a, b.
  // A row that sent its neighbour's item would show up here.
  tapAt(ByText("eggs"));
  settle();
  tapAt(ByText("milk"));
  settle();
  ASSERT_EQ(controller_->calls.size(), 2u);
  EXPECT_EQ(controller_->calls[0].first, "UpdateCheckedState");
  EXPECT_EQ(controller_->calls[0].second.metadata().id(), "b");
  EXPECT_EQ(controller_->calls[1].second.metadata().id(), "a");
  // The milk row came in as CHECKED and is sent as CHECKED: the view passes the item on and does
  // not flip its state first.
  EXPECT_EQ(controller_->calls[1].second.state(), Note::CHECKED) << "the item as the row showed it";
}

TEST_F(ShoppingListViewTest, RowsSwipeAwayToTheEndExceptInARecipe) {
  struct Case {
    List::DisplayStyle style;
    size_t dismissibles;
    std::vector<std::string> calls;
  };
  // An ordinary row is dismissible and the swipe to the end sends DeleteItem. A recipe row is not,
  // so its single call is the UpdateCheckedState from the tap made after the swipes.
  const Case cases[] = {{List::DISPLAY_DEFAULT, 1, {"DeleteItem"}},
                        {List::DISPLAY_RECIPE_INGREDIENTS, 0, {"UpdateCheckedState"}}};
  for (const Case& c : cases) {
    // Both passes share one controller; without this the first pass's DeleteItem would be counted
    // in the second.
    controller_->calls.clear();
    List list;
    list.set_displaystyle(c.style);
    *list.add_itemlist() = Item("a", "flour");
    showList(list);
    EXPECT_EQ(find(ByType<toolkit::Dismissible>()).size(), c.dismissibles) << c.style;
    // A swipe to the start does nothing in either list.
    dragAt(ByText("flour"), {-900, 0});
    // Gives the animation after the drag time to run out, so that a late delete would already be
    // recorded when the calls are checked.
    binding_.pump(toolkit::Milliseconds(600));
    settle();
    EXPECT_TRUE(controller_->calls.empty()) << c.style;
    // 900 of the window's 1280 pixels is about 70 percent of the width, a clear swipe and not a
    // nudge.
    dragAt(ByText("flour"), {900, 0});
    binding_.pump(toolkit::Milliseconds(600));
    settle();
    if (c.style == List::DISPLAY_RECIPE_INGREDIENTS) {
      // Still tappable.
      tapAt(ByText("flour"));
      settle();
    }
    std::vector<std::string> methods;
    for (const auto& [method, item] : controller_->calls) methods.push_back(method);
    EXPECT_EQ(methods, c.calls) << c.style;
  }
}

TEST_F(ShoppingListViewTest, ANewItemIsBoldForThreeSecondsThenEasesBackWithinAQuarter) {
  List list;
  Note created = Item("n", "coffee");
  created.mutable_metadata()->set_operation(::orrindale::api::core_types::productivity::Metadata::OPERATION_CREATED);
  *list.add_itemlist() = created;
  *list.add_itemlist() = Item("o", "tea");
  showList(list);
  // The old item is the control: 500 is the resting weight the new one has to come back to.
  EXPECT_EQ(weightOf("tea"), 500);
  EXPECT_EQ(weightOf("coffee"), 700);
  // 2990 ms is 10 ms short of the three seconds, so the weight must not have begun to drop.
  binding_.pump(toolkit::Milliseconds(2990));
  EXPECT_EQ(weightOf("coffee"), 700);
  binding_.pump(toolkit::Milliseconds(60));  // 50 ms into the ease: the curve is steep at first
  const int easing = weightOf("coffee");
  EXPECT_LT(easing, 700);
  EXPECT_GT(easing, 500);
  // The clock now stands at 3300 ms, past the end of the ease at 3250 ms. The extra frame draws
  // what the last step of the animation left behind.
  binding_.pump(toolkit::Milliseconds(250));
  binding_.pump();
  EXPECT_EQ(weightOf("coffee"), 500);
}

TEST_F(ShoppingListViewTest, TheListMatchesItsGoldens) {
  toolkit::testing::LoopbackServer server;
  // The two pictures are plain squares of different colours, so a golden shows at once if the logo
  // and the item's picture are swapped.
  server.route("GET", "/logo.png",
               toolkit::testing::Answer{.chunks = {SolidPng(64, 64, toolkit::Color(0xFF1A73E8), "square.png")}});
  server.route("GET", "/apples.png",
               toolkit::testing::Answer{.chunks = {SolidPng(64, 64, toolkit::Color(0xFFD93025), "square.png")}});
  // The rows cover a checked item, one that gets a picture, a text too long for a short row and a
  // newly created item.
  List list = dockui::protocol::testing::ParseText<List>(R"pb(
    name: "Groceries"
    itemList { metadata { id: "1" } content: "Oat milk" state: CHECKED }
    itemList { metadata { id: "2" } content: "Apples" }
    itemList { metadata { id: "3" } content: "Sourdough bread, sliced thin for the toaster, two loaves please" }
    itemList { metadata { id: "4" operation: OPERATION_CREATED } content: "Coffee beans" }
  )pb");
  // The picture URLs are added after parsing because the server's address is known only once it
  // runs. Index 1 below is the "Apples" row.
  list.mutable_metadata()->mutable_providerinfo()->add_logo()->set_url(server.url("/logo.png"));
  *list.mutable_itemlist(1)->add_attachmentlist() = ImageAttachment(server.url("/apples.png"));
  for (const auto& [name, theme] : {std::pair{"light", TLTheme(presenter::lightThemeMode())},
                                    std::pair{"dark", TLTheme(presenter::darkThemeMode())}}) {
    showList(list, theme);
    // The pictures come over a real socket, so moving the virtual clock cannot finish them. Frames
    // are drawn until no pulsing placeholder is left, which means that the logo and the item's
    // picture have both stopped loading.
    ASSERT_TRUE(toolkit::testing::AwaitRealCondition([&] {
      binding_.pump();
      return find(ByType<presenter::TLPulsingAnimationWidget>()).empty();
    }));
    binding_.pump(toolkit::Milliseconds(400));  // past the pictures' fade-in, the new item still bold
    binding_.pump();
    // The name gives each theme its own golden, "shopping_list_light" and "shopping_list_dark".
    EXPECT_TRUE(toolkit::testing::MatchesGolden(binding_.renderImage(), std::string("shopping_list_") + name, 2));
  }
}

}  // namespace
}  // namespace dockui::features::cards::shopping_list
