// The web-view service's schema, checked against protoc's own reading of the
// .proto files.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "orrindale/ferrane/services/web_view/debug_service.ferrane.h"
#include "orrindale/ferrane/services/web_view/impl.pb.h"
#include "orrindale/ferrane/services/web_view/service.ferrane.h"
#include "orrindale/ferrane/services/web_view/web_content.pb.h"
#include "platform/toolkit/runtime/isolate.h"
#include "dockui/protocol/testing/protoc_tool.h"

namespace orrindale::ferrane::services::web_view {
namespace {

using ::dockui::protocol::testing::ProtocTool;

constexpr char kService[] = "orrindale/ferrane/services/web_view/service.proto";
constexpr char kContent[] = "orrindale/ferrane/services/web_view/web_content.proto";
// Ends with a dot, so that adding a bare message name gives the full type name:
// "LoadContentResponse" becomes "orrindale.ferrane.services.web_view.LoadContentResponse".
constexpr char kPackage[] = "orrindale.ferrane.services.web_view.";

// Lets tests compare the generated C++ classes with protoc in both directions: bytes written by
// C++ are decoded to text, and text encoded by protoc is parsed by C++.
class SchemaTest : public ::testing::Test {
 protected:
  // The file passed must be one through which protoc can find the type; callers name the .proto
  // that goes with the message they check.
  std::string decode(const std::string& type, const std::string& bytes, const char* file) {
    return protoc_.decode(kPackage + type, bytes, {file});
  }
  std::string encode(const std::string& type, const std::string& text, const char* file) {
    return protoc_.encode(kPackage + type, text, {file});
  }
  ProtocTool protoc_;
};

TEST_F(SchemaTest, LoadContentStatusKeepsItsWireNumbersInsideItsOwnMessage) {
  LoadContentResponse finished;
  finished.set_status(LoadContentStatusScope::FINISHED);
  // Byte 0x08 is the tag of field 1 as a varint (1 shifted left by 3, wire type 0), and 0x01 is
  // the value of FINISHED. A change to either number would break peers that use the present
  // schema.
  EXPECT_EQ(finished.SerializeAsString(), std::string("\x08\x01", 2));
  EXPECT_EQ(decode("LoadContentResponse", finished.SerializeAsString(), kContent), "status: FINISHED\n");

  LoadContentResponse interrupted;
  ASSERT_TRUE(interrupted.ParseFromString(encode("LoadContentResponse", "status: INTERRUPTED", kContent)));
  EXPECT_EQ(interrupted.status(), LoadContentStatusScope::INTERRUPTED);
  // An unset status reads as the unspecified value, so it can't be mistaken for FINISHED or
  // INTERRUPTED.
  EXPECT_EQ(LoadContentResponse().status(), LoadContentStatusScope::LOAD_CONTENT_STATUS_UNSPECIFIED);
  // The loading state keeps its own FINISHED at the package's top level.
  EXPECT_EQ(FINISHED, 2);
}

TEST_F(SchemaTest, MessagesWithoutFieldsOrUnsetFieldsReadTheirDefaults) {
  EXPECT_EQ(ProvideSizeHintRequest().SerializeAsString(), "");
  EXPECT_EQ(decode("ProvideSizeHintRequest", "", kService), "");

  NavigationResponse navigation;
  ASSERT_TRUE(navigation.ParseFromString(encode("NavigationResponse", "", kService)));
  // The field tracks presence: a response parsed from no bytes reports no decision, while the
  // getter still returns the unspecified value.
  EXPECT_FALSE(navigation.has_decision());
  EXPECT_EQ(navigation.decision(), NAVIGATION_DECISION_UNSPECIFIED);

  EvalJavascriptRequest eval;
  ASSERT_TRUE(eval.ParseFromString(encode("EvalJavascriptRequest", "javascript: \"1 + 1\"", kService)));
  EXPECT_EQ(eval.javascript(), "1 + 1");
  // A request that names no world means the main one, so senders that leave the field out keep
  // running scripts there.
  EXPECT_EQ(eval.world(), JAVASCRIPT_WORLD_MAIN);
  JavascriptChannelProto channel;
  channel.set_name("c");
  EXPECT_EQ(channel.world(), JAVASCRIPT_WORLD_MAIN);
  EXPECT_FALSE(CreateResponse().supportsisolatedworld());
}

TEST_F(SchemaTest, ScriptWorldFieldsHaveTheirTags) {
  EvalJavascriptRequest eval;
  eval.set_world(JAVASCRIPT_WORLD_ISOLATED);
  // decodeRaw works without the schema and prints bare field numbers. "2: 1" therefore pins both
  // the tag of the world field, 2, and the value of the isolated world, 1.
  EXPECT_EQ(protoc_.decodeRaw(eval.SerializeAsString()), "2: 1\n");
  JavascriptChannelProto channel;
  channel.set_world(JAVASCRIPT_WORLD_ISOLATED);
  EXPECT_EQ(protoc_.decodeRaw(channel.SerializeAsString()), "2: 1\n");
  CreateResponse response;
  response.set_supportsisolatedworld(true);
  response.set_supportspagescale(true);
  // The expected text has supportsPageScale first although it was set second: the output follows
  // the schema and not the order of the setters.
  EXPECT_EQ(decode("CreateResponse", response.SerializeAsString(), kService),
            "supportsPageScale: true\nsupportsIsolatedWorld: true\n");
}

TEST_F(SchemaTest, WebContentHoldsEitherAUrlOrHtml) {
  WebContent content;
  content.set_url("https://example.org/");
  content.set_sourcehtml("<p>hi</p>");
  // The two fields share a oneof, so setting the HTML clears the URL. The second half does the
  // reverse, to show that the last setter wins whichever field it is.
  EXPECT_FALSE(content.has_url());
  EXPECT_EQ(content.content_case(), WebContent::kSourceHtml);
  EXPECT_EQ(decode("WebContent", content.SerializeAsString(), kContent), "sourceHtml: \"<p>hi</p>\"\n");
  content.set_url("https://example.org/");
  EXPECT_FALSE(content.has_sourcehtml());
  EXPECT_EQ(decode("WebContent", content.SerializeAsString(), kContent), "url: \"https://example.org/\"\n");
}

TEST_F(SchemaTest, SettingsAndStatusRoundTripThroughProtoc) {
  WebViewSettings settings;
  // protoc resolves the field and enum names in this text, so a renamed setting fails in the
  // encoding, before the C++ getters are compared.
  ASSERT_TRUE(settings.ParseFromString(encode(
      "WebViewSettings", "enableJavascript: true autoMediaPlaybackPolicy: ALWAYS_ALLOW incognitoMode: true",
      "orrindale/ferrane/services/web_view/web_view.proto")));
  EXPECT_TRUE(settings.enablejavascript());
  EXPECT_EQ(settings.automediaplaybackpolicy(), ALWAYS_ALLOW);
  EXPECT_TRUE(settings.incognitomode());

  LoadingStatus status;
  status.set_state(FAILED);
  // mutable_error() creates the nested message on first use, which is why the decoded text has an
  // error block.
  status.mutable_error()->set_reason(JAVASCRIPT_RESULT_TYPE_IS_UNSUPPORTED);
  EXPECT_EQ(decode("LoadingStatus", status.SerializeAsString(), "orrindale/ferrane/services/web_view/web_view.proto"),
            "state: FAILED\nerror {\n  reason: JAVASCRIPT_RESULT_TYPE_IS_UNSUPPORTED\n}\n");

  // Covers nesting two levels deep next to a plain string field: the settings sit inside the
  // initial data, the user agent override beside it.
  WebViewImplModel model;
  model.mutable_initialdata()->mutable_settings()->set_enablejavascript(true);
  model.set_defaultuseragentoverride("agent/1");
  EXPECT_EQ(decode("WebViewImplModel", model.SerializeAsString(), "orrindale/ferrane/services/web_view/impl.proto"),
            "initialData {\n  settings {\n    enableJavascript: true\n  }\n}\ndefaultUserAgentOverride: \"agent/1\"\n");
}

// Gives the generated clients a broker for a feature agent, with no web-view service registered.
// That is enough for tests about addresses and about calls that have nowhere to go.
class ClientTest : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = ::ferrane::IsolateInternalBroker::Create(nullptr);
    broker_ = root_->getOrCreateBroker(::ferrane::MakeAgentProvider("agent:feature"));
  }
  // A static call with no broker argument: it clears state kept outside the fixture, so that SetUp
  // of the next test can create a root again.
  void TearDown() override { ::ferrane::IsolateInternalBroker::FrameworkOnlyInternalIsolateBrokerUnset(); }

  // Declared first, so it is built before the brokers and destroyed after them. The virtual clock
  // keeps the tests independent of real time.
  toolkit::Isolate isolate_{std::make_shared<toolkit::VirtualClock>()};
  std::shared_ptr<::ferrane::IsolateInternalBroker> root_;
  std::shared_ptr<::ferrane::BrokerImpl> broker_;
};

TEST_F(ClientTest, AMissingDriverHandleGivesAClientThatAddressesNoProvider) {
  GetDriverResponse response;
  EXPECT_FALSE(response.has_handle());
  // Reading an unset submessage gives its default instance, so this is valid although the response
  // has no handle.
  EXPECT_FALSE(response.handle().has_internalhandledontinspect());
  auto client = WebViewDriverClient::fromHandle(broker_, ::ferrane::Ref<WebViewDriverHandle>(response.handle()));
  EXPECT_EQ(::ferrane::DescribeProvider(client.handle()), "<none>");
  auto title = client.getTitle();
  isolate_.runUntilIdle();
  // The call must end with an error once the isolate is idle. A future left pending would make
  // callers wait forever for a driver that was never there.
  ASSERT_TRUE(title.isCompleted());
  EXPECT_TRUE(title.hasError());
}

TEST_F(ClientTest, TypedHandleIsTheClientsAddressFrozen) {
  ::ferrane::Handle handle;
  *handle.mutable_interfaceid() = *WebViewDriverClient::unqualifiedInterfaceId();
  *handle.mutable_providerid() = ::ferrane::MakeAgentProvider("agent:web_view");
  // The id has no meaning of its own; it only has to come back unchanged from both conversions
  // below.
  handle.mutable_instanceid()->set_id(4);
  auto client = WebViewDriverClient::fromHandleFrameworkInternalOnlyDoNotUseOrElse(broker_, handle);
  auto typed = client.typedHandle();
  // The typed handle is frozen and wraps the very address the client was made from. Building a
  // client from it again gives an equal handle, so the round trip loses nothing.
  EXPECT_TRUE(typed.frozen());
  EXPECT_TRUE(::ferrane::MessageEquals(typed->internalhandledontinspect(), handle));
  EXPECT_TRUE(::ferrane::MessageEquals(WebViewDriverClient::fromHandle(broker_, typed).handle(), handle));
}

TEST_F(ClientTest, FromHandleRefusesANullTypedHandle) {
  struct Case {
    std::function<void()> make;
    std::string message;
  };
  // Both clients are checked because each message carries its own client's name. The lambdas delay
  // the call until the try block below.
  const std::vector<Case> cases = {
      {[this] { WebViewDriverClient::fromHandle(broker_, nullptr); },
       "Could not createWebViewDriverClient: handle is null"},
      {[this] { WebViewEventConsumerClient::fromHandle(broker_, nullptr); },
       "Could not createWebViewEventConsumerClient: handle is null"},
  };
  for (const Case& c : cases) {
    try {
      c.make();
      // Reached only if the call returned normally, which would otherwise let the case pass
      // unnoticed.
      ADD_FAILURE() << "no error for " << c.message;
    } catch (const toolkit::ArgumentError& e) {
      EXPECT_EQ(e.message(), c.message);
    }
  }
}

TEST_F(ClientTest, InterfaceIdsArePackageAndName) {
  // An interface id is the proto package, a dot and the service name. Both sides find each other
  // by this string, so a renamed service or package changes its address.
  EXPECT_EQ(WebViewsServiceClient::unqualifiedInterfaceId()->id(), "orrindale.ferrane.services.web_view.WebViewsService");
  EXPECT_EQ(WebViewsServiceCorvaneNativeClient::unqualifiedInterfaceId()->id(),
            "orrindale.ferrane.services.web_view.WebViewsServiceCorvaneNative");
  EXPECT_EQ(DebugWebViewsServiceCorvaneNativeClient::unqualifiedInterfaceId()->id(),
            "orrindale.ferrane.services.web_view.DebugWebViewsServiceCorvaneNative");
  EXPECT_EQ(WebViewImplControllerClient::unqualifiedInterfaceId()->id(),
            "orrindale.ferrane.services.web_view.WebViewImplController");
}

}  // namespace
}  // namespace orrindale::ferrane::services::web_view
