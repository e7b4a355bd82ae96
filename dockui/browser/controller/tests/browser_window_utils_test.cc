// The utilities page script's app side: the channel dispatcher and the bridge
// over a real broker, the page calls of the script's stub, and the embedded
// script bundle.
#include "dockui/browser/controller/browser_window_utils.h"

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "dockui/client/web_view/testing/fake_javascript_executor.h"
#include "dockui/framework/status.h"
#include "dockui/browser/controller/tests/recording_listener.h"
#include "platform/toolkit/runtime/isolate.h"

namespace dockui::browser {
namespace {

using ::ferrane::Ref;
using ::ferrane::web_view::JavascriptChannelMessageResponse;
using ::ferrane::web_view::JavascriptExecutor;
using ::ferrane::web_view::testing::FakeJavascriptExecutor;
using testing::RecordingListener;

// The dispatcher matches this name exactly, so a test that needs an unknown channel only has to
// append one letter to it.
constexpr char kChannel[] =
    "orrindale_ferrane_tidelantern_system_browser_window_BrowserWindowUtilsWebViewBridgeClient_OnScrollEvent";
// Start of each script the accessor is expected to evaluate. The brackets and inner quotes belong
// to the text, because the tests compare whole scripts character by character.
constexpr char kPageObject[] =
    "window[\"orrindale_ferrane_tidelantern_system_browser_window_BrowserWindowUtilsEmbeddedJsInterface\"]";

// Wires the app side end to end: a posted message goes from the script's dispatcher through the
// bridge client and the broker to the bridge, which calls the listener. Nothing moves until the
// isolate runs, so a test posts first and then settles.
class BrowserWindowUtilsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = ::ferrane::IsolateInternalBroker::Create(nullptr);
    broker_ = root_->getOrCreateBroker(::ferrane::MakeAgentProvider("agent:browser_window"));
    // The bridge has to exist before the script, since the script's client is built from the
    // bridge's handle on the same broker.
    bridge_ = BrowserWindowUtilsWebViewBridgeImpl::create(broker_, listener_);
    script_ = createEmbeddedJs(bw::BrowserWindowUtilsWebViewBridgeClient::fromHandle(broker_, bridge_->handle()));
  }
  void TearDown() override { ::ferrane::IsolateInternalBroker::FrameworkOnlyInternalIsolateBrokerUnset(); }

  // Only starts the call. The returned future may still be pending, so pass it to settle before
  // reading its value or error.
  toolkit::Future<JavascriptChannelMessageResponse> post(const std::string& json,
                                                         const std::string& channel = kChannel) {
    return script_->channelDispatcher()->callMethod(channel, json);
  }
  // Runs the isolate until no work is left, then requires an answer. A failed ASSERT_TRUE ends
  // only this helper, and the calling test goes on with its next line.
  template <class T>
  void settle(const toolkit::Future<T>& future) {
    isolate_.runUntilIdle();
    ASSERT_TRUE(future.isCompleted());
  }

  // Declared first so that it is constructed before the broker, bridge and script and destroyed
  // after them.
  toolkit::Isolate isolate_{std::make_shared<toolkit::VirtualClock>()};
  std::shared_ptr<::ferrane::IsolateInternalBroker> root_;
  std::shared_ptr<::ferrane::BrokerImpl> broker_;
  std::shared_ptr<RecordingListener> listener_ = std::make_shared<RecordingListener>();
  std::shared_ptr<BrowserWindowUtilsWebViewBridgeImpl> bridge_;
  std::shared_ptr<BrowserWindowUtilsScript> script_;
};

TEST_F(BrowserWindowUtilsTest, TheBundleCarriesTheScriptInTheIsolatedWorldWithItsOneChannel) {
  // The path is a macro supplied from outside this source. Binary mode keeps line endings
  // untouched, so the comparison below is byte for byte.
  std::ifstream file(BROWSER_WINDOW_UTILS_SCRIPT, std::ios::binary);
  ASSERT_TRUE(file) << BROWSER_WINDOW_UTILS_SCRIPT;
  std::stringstream text;
  text << file.rdbuf();
  EXPECT_EQ(script_->source(), text.str());
  // Compares addresses, not text: two calls must return the same storage, which a fresh decoding
  // on each call would not.
  EXPECT_EQ(BrowserWindowUtilsScriptSource().data(), BrowserWindowUtilsScriptSource().data()) << "decoded once";
  EXPECT_EQ(script_->world(), ::ferrane::web_view::kIsolatedWorld);
  EXPECT_EQ(script_->channelDispatcher()->allChannels(), std::vector<std::string>{kChannel});
}

TEST_F(BrowserWindowUtilsTest, EachReportReachesTheListenerOffsetFirst) {
  struct Case {
    std::string payload;
    std::vector<std::string> calls;
  };
  // Each payload is paired with the exact listener calls it must cause, in order. An absent or
  // null field causes no call, so null and {} expect an empty list.
  const std::vector<Case> cases = {
      {R"({"pageYOffset":412.5,"scrollPercentY":0.25})", {"offset 412.5", "fraction 0.25"}},
      // A zero offset is a report of its own, not a missing one.
      {R"({"pageYOffset":0})", {"offset 0"}},
      {R"({"scrollPercentY":1})", {"fraction 1"}},
      // A page no taller than the window sends its fraction as null.
      {R"({"pageYOffset":0,"scrollPercentY":null})", {"offset 0"}},
      // Keys the report does not define are the page's own business.
      {R"({"pageYOffset":7,"name":"TypeError","stack":[1]})", {"offset 7"}},
      {R"(null)", {}},
      {R"({})", {}},
  };
  for (const Case& c : cases) {
    listener_->calls.clear();
    // The payload is spliced in as raw JSON, not as a quoted string. The null case therefore posts
    // {"resolvePromiseName":"__ferrane_3","payload":null}.
    auto answered = post(R"({"resolvePromiseName":"__ferrane_3","payload":)" + c.payload + "}");
    settle(answered);
    ASSERT_TRUE(answered.hasValue()) << c.payload << ": " << answered.error().text();
    // The resolver name comes back unchanged even when the payload led to no listener call, so the
    // page can settle its promise in that case too.
    EXPECT_EQ(answered.value().resolvePromiseName, "__ferrane_3") << c.payload;
    EXPECT_FALSE(answered.value().result.has_value());
    EXPECT_EQ(listener_->calls, c.calls) << c.payload;
  }
  // Without a resolver name the report is still handled; nothing is to be settled.
  listener_->calls.clear();
  auto unnamed = post(R"({"payload":{"pageYOffset":3}})");
  settle(unnamed);
  ASSERT_TRUE(unnamed.hasValue()) << unnamed.error().text();
  EXPECT_EQ(unnamed.value().resolvePromiseName, "");
  EXPECT_EQ(listener_->calls, std::vector<std::string>{"offset 3"});
}

TEST_F(BrowserWindowUtilsTest, ThePageIsAnsweredOnlyOnceTheListenerHandledTheWholeReport) {
  // With hold set, each listener call stays pending until completeNext, which lets the test stop
  // between the two steps of one report.
  listener_->hold = true;
  auto answered = post(R"({"resolvePromiseName":"__ferrane_0","payload":{"pageYOffset":5,"scrollPercentY":0.5}})");
  isolate_.runUntilIdle();
  EXPECT_EQ(listener_->calls, std::vector<std::string>{"offset 5"}) << "the fraction waits for the offset";
  listener_->completeNext();
  isolate_.runUntilIdle();
  EXPECT_EQ(listener_->calls, (std::vector<std::string>{"offset 5", "fraction 0.5"}));
  // Both values have reached the listener, but the second call is still pending, so the page must
  // not have its answer yet.
  EXPECT_FALSE(answered.isCompleted());
  listener_->completeNext();
  settle(answered);
  EXPECT_TRUE(answered.hasValue()) << answered.error().text();
}

// Every case must fail with an ArgumentError. The recorded calls are not cleared between cases, so
// the single check at the end covers all of them.
TEST_F(BrowserWindowUtilsTest, BadMessagesAreRefusedBeforeAnyBridgeCall) {
  struct Case {
    std::string channel;
    std::string json;
    std::string message;  // the error's text; "" when only the kind is checked
  };
  // The real name plus one letter: a dispatcher that compared only the beginning of the name would
  // wrongly accept it.
  const std::string other = std::string(kChannel) + "s";
  // The third message lacks its last closing brace, so it is not JSON at all, while the fourth is
  // valid JSON but an array. The cookie case needs the js delimiter because its text contains a
  // parenthesis followed by a quote, which would end a plain raw string. In the newline case the
  // escape is decoded by the JSON parser, so the name really ends in a line break.
  const std::vector<Case> cases = {
      {other, R"({"payload":{"pageYOffset":1}})", "Unknown javascript channel: " + other},
      {"", R"({"payload":{"pageYOffset":1}})", "Unknown javascript channel: "},
      {kChannel, R"({"payload":{"pageYOffset":1})", "The channel message is not JSON"},
      {kChannel, R"(["__ferrane_1",{"pageYOffset":1}])", "The channel message is not a JSON object"},
      // A payload that is not an object, or not the report's form.
      {kChannel, R"({"resolvePromiseName":"__ferrane_1","payload":5})", ""},
      {kChannel, R"({"resolvePromiseName":"__ferrane_1","payload":"pageYOffset"})", ""},
      {kChannel, R"({"resolvePromiseName":"__ferrane_1","payload":[{"pageYOffset":1}]})", ""},
      {kChannel, R"({"resolvePromiseName":"__ferrane_1","payload":{"pageYOffset":"far"}})", ""},
      // Names the page script would never make: they would reach a script
      // that the app evaluates.
      {kChannel, R"js({"resolvePromiseName":"alert(document.cookie)","payload":{"pageYOffset":1}})js",
       "Invalid promise resolver name"},
      {kChannel, R"({"resolvePromiseName":"__ferrane_1\"](0);x=[\"","payload":{"pageYOffset":1}})",
       "Invalid promise resolver name"},
      {kChannel, R"({"resolvePromiseName":"__ferrane_-1","payload":{"pageYOffset":1}})",
       "Invalid promise resolver name"},
      {kChannel, R"({"resolvePromiseName":" __ferrane_1","payload":{"pageYOffset":1}})",
       "Invalid promise resolver name"},
      {kChannel, R"({"resolvePromiseName":"__ferrane_1\n","payload":{"pageYOffset":1}})",
       "Invalid promise resolver name"},
      {kChannel, R"({"resolvePromiseName":{"toString":"__ferrane_1"},"payload":{"pageYOffset":1}})",
       "Invalid promise resolver name"},
  };
  for (const Case& c : cases) {
    auto answered = post(c.json, c.channel);
    settle(answered);
    ASSERT_TRUE(answered.hasError()) << c.json;
    const auto* error = toolkit::ErrorAs<toolkit::ArgumentError>(answered.error().error);
    // Null means the error has another type. The test must stop here, since the message is read
    // through this pointer next.
    ASSERT_NE(error, nullptr) << c.json << ": " << answered.error().text();
    if (!c.message.empty()) {
      EXPECT_EQ(error->message(), c.message) << c.json;
    }
  }
  EXPECT_TRUE(listener_->calls.empty());
}

TEST_F(BrowserWindowUtilsTest, ReportsAfterTheListenerOrTheBridgeIsGone) {
  // The listener gone: the page is answered and nothing else happens.
  listener_.reset();
  // The fixture's reference is gone, so the recorded calls can no longer be read; what remains to
  // check is that the page gets a value, not an error.
  auto late = post(R"({"resolvePromiseName":"__ferrane_9","payload":{"pageYOffset":1,"scrollPercentY":0.1}})");
  settle(late);
  EXPECT_TRUE(late.hasValue()) << late.error().text();

  // The bridge disposed: its registration is withdrawn.
  auto disposed = bridge_->dispose();
  // The disposal has to finish before the next post, otherwise that message could still find the
  // bridge registered.
  settle(disposed);
  auto refused = post(R"({"resolvePromiseName":"__ferrane_10","payload":{"pageYOffset":1}})");
  settle(refused);
  ASSERT_TRUE(refused.hasError());
  // The message itself is well formed, so the refusal is a StatusException with NOT_FOUND, not the
  // ArgumentError that malformed messages get.
  const auto* status = toolkit::ErrorAs<::ferrane::StatusException>(refused.error().error);
  ASSERT_NE(status, nullptr) << refused.error().text();
  EXPECT_EQ(status->code(), util::task::NOT_FOUND);
}

TEST_F(BrowserWindowUtilsTest, TheAccessorCallsThePageFunctionsWithTheRequestsJsonForm) {
  auto executor = std::make_shared<FakeJavascriptExecutor>();
  // The factory binds the script's page calls to an executor; the fake one records each script's
  // text. The client below is a reference obtained from the accessor, so the accessor is kept for
  // the whole test.
  auto accessor = script_->serviceAccessorFactory()(broker_, executor);
  const auto& client = accessor->client();
  auto zoom = [](float value) {
    Ref<google::protobuf::FloatValue> request;
    request.mutate()->set_value(value);
    return request;
  };
  auto selector = [](const std::string& value) {
    Ref<google::protobuf::StringValue> request;
    request.mutate()->set_value(value);
    return request;
  };
  // An empty optional leaves the field unset, and the key is then missing from the JSON. A 0.0
  // does set the field, so the key appears with the value 0.
  auto scroll = [](bw::ScrollRequest::Direction direction, std::optional<double> viewport, std::optional<double> page) {
    Ref<bw::ScrollRequest> request;
    request.mutate()->set_direction(direction);
    if (viewport) request.mutate()->set_percentviewporttoscroll(*viewport);
    if (page) request.mutate()->set_percentpagetoscroll(*page);
    return request;
  };
  struct Case {
    // Stored as a function so that the call is made inside the loop, after the recorded scripts
    // have been cleared.
    std::function<toolkit::Future<Ref<google::protobuf::Empty>>()> call;
    std::string script;
  };
  const std::string page = kPageObject;
  // Whole numbers are written without a fraction, so 1.0f becomes 1 while 1.5f stays 1.5.
  // Directions appear by enum name, and quotes inside a selector are escaped so that they cannot
  // end the string argument.
  const std::vector<Case> cases = {
      {[&] { return client.setZoom(zoom(1.5f)); }, page + ".setZoom(1.5)"},
      {[&] { return client.setZoom(zoom(1.0f)); }, page + ".setZoom(1)"},
      {[&] { return client.setZoom(zoom(0.0f)); }, page + ".setZoom(0)"},
      {[&] { return client.scrollToElement(selector("#chip-2")); }, page + ".scrollToElement(\"#chip-2\")"},
      // The selector reaches the page as a string, whatever it holds.
      {[&] { return client.scrollToElement(selector("a\"); alert(1); (\"")); },
       page + ".scrollToElement(\"a\\\"); alert(1); (\\\"\")"},
      {[&] { return client.scroll(scroll(bw::ScrollRequest::UP, 0.5, std::nullopt)); },
       page + ".scroll({\"direction\":\"UP\",\"percentViewportToScroll\":0.5})"},
      // A distance of 0 is still a distance the page reads.
      {[&] { return client.scroll(scroll(bw::ScrollRequest::DOWN, std::nullopt, 0.0)); },
       page + ".scroll({\"direction\":\"DOWN\",\"percentPageToScroll\":0})"},
  };
  for (const Case& c : cases) {
    executor->scripts.clear();
    auto done = c.call();
    settle(done);
    EXPECT_TRUE(done.hasValue()) << c.script << ": " << done.error().text();
    // Comparing the whole list also proves that one call evaluates exactly one script.
    EXPECT_EQ(executor->scripts, std::vector<std::string>{c.script});
  }
}

TEST_F(BrowserWindowUtilsTest, UnknownMethodsOfBothInterfacesAreArgumentErrors) {
  // One descriptor is for calls from the app to the page, the other for reports from the page to
  // the app.
  const ::ferrane::InterfaceDescriptor* descriptors[] = {&bw::BrowserWindowUtilsEmbeddedJsDescriptor::instance(),
                                                         &bw::BrowserWindowUtilsWebViewBridgeDescriptor::instance()};
  for (const auto* descriptor : descriptors) {
    try {
      (void)descriptor->createRequest("Zoom");
      // Reached only when createRequest returns instead of throwing, and names the interface that
      // accepted the method.
      ADD_FAILURE() << descriptor->interfaceId()->id();
    } catch (const toolkit::ArgumentError& error) {
      EXPECT_EQ(error.message(), "Unknown method: Zoom");
    }
  }
  // The ids separate their parts with dots, where the channel and page object names use
  // underscores, and they lack the Interface and Client endings of those names.
  EXPECT_EQ(bw::BrowserWindowUtilsEmbeddedJsDescriptor::instance().interfaceId()->id(),
            "orrindale.ferrane.tidelantern.system.browser_window.BrowserWindowUtilsEmbeddedJs");
  EXPECT_EQ(bw::BrowserWindowUtilsWebViewBridgeDescriptor::instance().interfaceId()->id(),
            "orrindale.ferrane.tidelantern.system.browser_window.BrowserWindowUtilsWebViewBridge");
}

}  // namespace
}  // namespace dockui::browser
