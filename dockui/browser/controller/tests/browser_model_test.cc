/*
 * Holds the generated classes of the browser model to their schema: defaults, field numbers, wire
 * types and enum names. The defaults are checked in memory, with one round trip through bytes. The
 * other tests pass bytes between the generated code and the protoc tool, which reads the .proto
 * file itself, so a difference between schema and compiled classes shows up as differing text.
 * Protoc() gives the tool its import roots, and TypeName() builds the full names that both the
 * tool and the descriptor pool look up.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <type_traits>

#include "orrindale/ferrane/tidelantern/system/browser_window/browser_model.pb.h"
#include "dockui/protocol/testing/protoc_tool.h"

namespace orrindale::ferrane::tidelantern::system::browser_window {
namespace {

namespace web_view = ::orrindale::ferrane::services::web_view;
using Source = ::logs::proto::visual_element::TidelanternBrowserWindowVisualElementMetadata;

// Relative to an import root, so it resolves only if one of the roots that Protoc() passes
// contains this path.
constexpr char kModelFile[] = "orrindale/ferrane/tidelantern/system/browser_window/browser_model.proto";
// Ends in a dot so that a bare message name can follow directly: "BrowserModel" becomes
// "orrindale.ferrane.tidelantern.system.browser_window.BrowserModel".
constexpr std::string_view kPackage = "orrindale.ferrane.tidelantern.system.browser_window.";

// The full name of a message of the model's package. (Built by appending to a
// reserved buffer: g++ 12 warns falsely on concatenations of long literals.)
std::string TypeName(std::string_view name) {
  std::string full;
  full.reserve(kPackage.size() + name.size());
  full.append(kPackage).append(name);
  return full;
}

// The loading enums are the web-view service's own, so its reports go into the
// model without a mapping.
static_assert(std::is_same_v<decltype(BrowserModel().loadingstate()), web_view::LoadingState>);
// decltype does not evaluate its operand, so no model is built here; a field changed to an enum of
// its own would stop the build.
static_assert(std::is_same_v<decltype(BrowserModel().loadingerrorreason()), web_view::LoadingErrorReason>);

::dockui::protocol::testing::ProtocTool Protoc() {
  // Starts from the shared roots and adds this module's own, since the model's file may import
  // from either.
  auto roots = ::dockui::protocol::testing::ProtocTool::dockuiRoots();
  std::string root;
  // Relies on the macro being a string literal: sizeof then counts its text and the terminating
  // zero, which is enough room for the append.
  root.reserve(sizeof(BROWSER_CONTROLLER_PROTO_ROOT));
  root.append(BROWSER_CONTROLLER_PROTO_ROOT);
  roots.push_back(std::move(root));
  return ::dockui::protocol::testing::ProtocTool(roots);
}

TEST(BrowserModelTest, UnwrittenFieldsReadTheirDefaults) {
  const BrowserModel model;
  EXPECT_TRUE(model.userfar());
  // The getter returns the schema's default of true while the field counts as unset, so a reader
  // who must tell the two apart has to ask has_userfar().
  EXPECT_FALSE(model.has_userfar());
  EXPECT_EQ(model.source(), Source::UNKNOWN_SOURCE);
  EXPECT_EQ(model.zoomlevel(), 0.0f);
  EXPECT_EQ(model.zoomiconstate(), ICON_STATE_UNSPECIFIED);
  EXPECT_EQ(model.loadingstate(), web_view::LOADING_STATE_UNSPECIFIED);
  EXPECT_EQ(model.loadingerrorreason(), web_view::LOADING_ERROR_REASON_UNSPECIFIED);
  EXPECT_FALSE(model.has_webviewhandle());
  EXPECT_FALSE(model.has_readaloud());
  EXPECT_FALSE(model.has_assistivelayer());

  // Reading an unset sub-message gives its defaults, not zeros.
  EXPECT_EQ(model.readaloud().playbackrate(), 1.0f);
  EXPECT_EQ(model.readaloud().playbackstatus(), ReadAloudSubmodel::PLAYBACK_STATUS_UNDEFINED);
  EXPECT_EQ(model.readaloud().playeroverlaystatus(), ReadAloudSubmodel::PLAYER_OVERLAY_STATUS_UNDEFINED);
  // A default of -1 keeps an unset index apart from a written 0.
  EXPECT_EQ(model.assistivelayer().activenavigationchipindex(), -1);

  // A cleared field returns to its default rather than to zero.
  BrowserModel written;
  // Writes values other than the defaults first, because clearing an untouched field would prove
  // nothing.
  written.set_userfar(false);
  written.mutable_assistivelayer()->set_activenavigationchipindex(3);
  written.mutable_readaloud()->set_playbackrate(2.0f);
  written.clear_userfar();
  written.mutable_assistivelayer()->clear_activenavigationchipindex();
  written.mutable_readaloud()->clear_playbackrate();
  EXPECT_TRUE(written.userfar());
  EXPECT_EQ(written.assistivelayer().activenavigationchipindex(), -1);
  EXPECT_EQ(written.readaloud().playbackrate(), 1.0f);

  // The defaults survive a round trip of a model that never wrote them.
  BrowserModel parsed;
  // The cleared fields are not in the bytes, so the values read below come from the parsing side.
  // The two sub-messages were created through mutable_ and are still present, but empty.
  ASSERT_TRUE(parsed.ParseFromString(written.SerializeAsString()));
  EXPECT_TRUE(parsed.userfar());
  EXPECT_EQ(parsed.assistivelayer().activenavigationchipindex(), -1);
  EXPECT_EQ(parsed.readaloud().playbackrate(), 1.0f);
}

// Decodes the same bytes twice, without the schema to pin numbers and wire types, and with it to
// pin names.
TEST(BrowserModelTest, SerializedModelCarriesTheTagsAndTypesOfTheSchema) {
  auto protoc = Protoc();
  BrowserModel model;
  model.set_url("https://example.test/a");
  model.set_showsitedetailsoverlay(true);
  model.set_scrollpercenty(0.5f);
  // Differs from the default of true and is written even though it is zero on the wire, as the
  // line "22: 0" shows.
  model.set_userfar(false);
  model.set_source(Source::LOCAL_PLACE);
  model.set_loadingstate(web_view::FAILED);
  model.set_loadingerrorreason(web_view::JAVASCRIPT_RESULT_TYPE_IS_UNSUPPORTED);
  model.mutable_readaloud()->set_playbackstatus(ReadAloudSubmodel::PAUSED);
  // Set explicitly, so it is written although it equals the default. A negative int32 is
  // sign-extended to 64 bits before it is encoded, so the raw output shows 2^64 - 1, or
  // 18446744073709551615, for -1.
  model.mutable_assistivelayer()->set_activenavigationchipindex(-1);
  const std::string bytes = model.SerializeAsString();

  // Schema-less: 21 a varint, 26 a fixed 32-bit float (0.5f), the sub-messages under 17 and 23.
  EXPECT_EQ(protoc.decodeRaw(bytes),
            "2: \"https://example.test/a\"\n"
            "8: 15\n"
            "17 {\n  5: 3\n}\n"
            "18: 3\n"
            "21: 1\n"
            "22: 0\n"
            "23 {\n  2: 18446744073709551615\n}\n"
            "24: 20\n"
            "26: 0x3f000000\n");
  // The fields come in the same order as above, so the lines pair up: 8 with value 15 is
  // LOCAL_PLACE, 18 with 3 is FAILED, and 24 with 20 is the JavaScript result reason.
  EXPECT_EQ(protoc.decode(TypeName("BrowserModel"), bytes, {kModelFile}),
            "url: \"https://example.test/a\"\n"
            "source: LOCAL_PLACE\n"
            "readAloud {\n  playbackStatus: PAUSED\n}\n"
            "loadingState: FAILED\n"
            "showSiteDetailsOverlay: true\n"
            "userFar: false\n"
            "assistiveLayer {\n  activeNavigationChipIndex: -1\n}\n"
            "loadingErrorReason: JAVASCRIPT_RESULT_TYPE_IS_UNSUPPORTED\n"
            "scrollPercentY: 0.5\n");
}

// Sends each text through protoc into bytes, through the generated class and back through protoc,
// and expects the same text again.
TEST(BrowserModelTest, RequestsAndSubmodelsReadBackWithProtoc) {
  auto protoc = Protoc();
  struct Case {
    std::string type;
    std::string text;
  };
  // The comparison is exact, so each text must be written just as protoc prints it, with its field
  // order, two-space indents and final newline. The index of 0 checks that a written zero is not
  // dropped on the way.
  const Case cases[] = {
      {"ToggleMenuRequest", "menu: SITE_DETAILS\n"},
      {"OnNavigationTapRequest", "index: 2\ncssSelector: \"#main > h2\"\n"},
      {"ReadAloudSubmodel",
       "readAloudIconState: ICON_READY\nplaybackRate: 1.5\npositionMs: 1200\ndurationMs: 65000\n"
       "playbackStatus: PLAYING\nplayerOverlayStatus: EXPANDED\ndisableMinimization: true\nisPreloaded: true\n"},
      {"AssistiveLayerModel",
       "assistiveLayerData {\n  displayedText: \"Here\"\n}\nactiveNavigationChipIndex: 0\n"
       "title: \"T\"\nurl: \"https://example.test/\"\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.type);
    const std::string bytes = protoc.encode(TypeName(c.type), c.text, {kModelFile});
    // Parsed by the generated code and written back unchanged.
    const auto* descriptor =
        google::protobuf::DescriptorPool::generated_pool()->FindMessageTypeByName(TypeName(c.type));
    // The lookup gives null for a name that is not among the linked-in messages, and the prototype
    // cannot be fetched without a descriptor.
    ASSERT_NE(descriptor, nullptr);
    // The factory keeps the prototype, but the message from New() belongs to the caller, hence the
    // unique_ptr.
    std::unique_ptr<google::protobuf::Message> message(
        google::protobuf::MessageFactory::generated_factory()->GetPrototype(descriptor)->New());
    ASSERT_TRUE(message->ParseFromString(bytes));
    EXPECT_EQ(protoc.decode(TypeName(c.type), message->SerializeAsString(), {kModelFile}), c.text);
  }
  const std::string tapType = TypeName("OnNavigationTapRequest");
  const std::string tapBytes = protoc.encode(tapType, "index: 2\ncssSelector: \"#main > h2\"\n", {kModelFile});
  // The loop works through the generic message interface; this part reads the same kind of bytes
  // through the typed getters, so that index and selector are checked as a caller would see them.
  OnNavigationTapRequest tap;
  ASSERT_TRUE(tap.ParseFromString(tapBytes));
  EXPECT_EQ(tap.index(), 2);
  EXPECT_EQ(tap.cssselector(), "#main > h2");
}

}  // namespace
}  // namespace orrindale::ferrane::tidelantern::system::browser_window
