// Page scripts: the generated stub's page calls, its accessor's lifetime and
// the generated channel dispatcher, over a scripted executor and bridge.
#include "dockui/client/web_view/embedded_javascript.h"

#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "dockui/client/web_view/testing/fake_javascript_executor.h"
#include "dockui/client/web_view/tests/recording_bridge.h"
#include "platform/toolkit/runtime/bounded_json.h"
#include "notes/page_script/notes_script.ferrane.h"
#include "platform/toolkit/runtime/isolate.h"

namespace ferrane::web_view {
namespace {

using ::ferrane::web_view::testing::FakeJavascriptExecutor;
using ::ferrane::web_view::testing::RecordingBridge;
using toolkit::kMaxJsonNesting;
using notes::page_script::EditData;
using notes::page_script::GetLengthRequest;
using notes::page_script::NotesEmbeddedJsJsChannelDispatcher;
using notes::page_script::NotesEmbeddedJsServiceAccessor;
using notes::page_script::NotesWebViewBridgeClient;
using notes::page_script::ShowRequest;

// Written out in full rather than built with the naming functions, so the first test can check
// those functions against them and a naming change shows up.
constexpr char kPageObject[] = "window[\"notes_page_script_NotesEmbeddedJsInterface\"]";
constexpr char kEditChannel[] = "notes_page_script_NotesWebViewBridgeClient_OnEdit";
constexpr char kFinishedChannel[] = "notes_page_script_NotesWebViewBridgeClient_OnFinished";

// `levels` arrays, each inside the one before.
std::string Nested(int levels) { return std::string(levels, '[') + std::string(levels, ']'); }
// `levels` objects, each under the key "a" of the one before.
std::string NestedObjects(int levels) {
  // Opens `levels` - 1 objects around a final "{}": for 3 the text is {"a":{"a":{}}}. `levels`
  // must be at least 1, because `levels` - 1 is also the number of closing braces.
  std::string text;
  for (int i = 1; i < levels; ++i) text += "{\"a\":";
  return text + "{}" + std::string(levels - 1, '}');
}

// `extra` is pasted into the message as it stands, so it has to be the text of a complete JSON
// value.
struct NestingCase {
  std::string name;
  std::string extra;  // the value of a key the message lacks
  bool accepted;
};
// Values nested to either side of the bound, for a text that puts `around`
// levels around them.
std::vector<NestingCase> NestingCases(int around) {
  // The bound applies to the whole text, so `around` is subtracted. With `around` = 2, a value of
  // kMaxJsonNesting - 2 levels brings the text exactly to the bound, and one more level exceeds
  // it. The 200,000-level cases cover arrays and objects separately, at a depth where unchecked
  // recursion could exhaust the stack.
  return {
      {"1,000 levels", Nested(1000), true},
      {"at the bound", Nested(kMaxJsonNesting - around), true},
      {"one past the bound", Nested(kMaxJsonNesting - around + 1), false},
      {"200,000 arrays", Nested(200000), false},
      {"200,000 objects", NestedObjects(200000), false},
  };
}

// Records every script and answers from a queue (none when it is empty).
// A page that answers none (the page is gone) once its queued answers are used up.
std::shared_ptr<FakeJavascriptExecutor> ScriptedExecutor() {
  auto page = std::make_shared<FakeJavascriptExecutor>();
  // Replaces the fake's default answer, the JSON text null, with no answer at all.
  page->fallback = std::nullopt;
  return page;
}

// Runs the generated stub and dispatcher over a real broker, with fakes at the outer ends: scripts
// end in `executor_`, channel messages in `bridge_`. Queued work advances when `settle` runs the
// isolate.
class PageScriptTest : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = IsolateInternalBroker::Create(nullptr);
    broker_ = root_->getOrCreateBroker(MakeAgentProvider("agent:feature"));
  }
  void TearDown() override { IsolateInternalBroker::FrameworkOnlyInternalIsolateBrokerUnset(); }

  std::shared_ptr<NotesEmbeddedJsServiceAccessor> makeAccessor() {
    return NotesEmbeddedJsServiceAccessor::factory(broker_, executor_);
  }
  // Registers `bridge_` with the broker and gives the dispatcher a client for its handle, so a
  // message takes the same route as a feature's call before it reaches `bridge_->calls`.
  NotesEmbeddedJsJsChannelDispatcher makeDispatcher() {
    AnyRef handle = broker_->registerInstance(notes::page_script::NotesWebViewBridgeDescriptor::instance(), bridge_);
    return NotesEmbeddedJsJsChannelDispatcher(
        NotesWebViewBridgeClient::fromHandleFrameworkInternalOnlyDoNotUseOrElse(broker_, UnwrapHandle(*handle)));
  }
  template <class T>
  void settle(const toolkit::Future<T>& future) {
    // Completion is needed before a test may look at the value or error. A failed ASSERT here ends
    // this helper but not the calling test, so callers still check hasValue or hasError
    // themselves.
    isolate_.runUntilIdle();
    ASSERT_TRUE(future.isCompleted());
  }
  static std::string ErrorMessage(const toolkit::AsyncError& error) {
    if (const auto* e = toolkit::ErrorAs<toolkit::Error>(error.error)) return e->message();
    return error.text();
  }

  // Declared first so that it is destroyed last, after the brokers and fakes below it.
  toolkit::Isolate isolate_{std::make_shared<toolkit::VirtualClock>()};
  std::shared_ptr<IsolateInternalBroker> root_;
  std::shared_ptr<BrokerImpl> broker_;
  std::shared_ptr<FakeJavascriptExecutor> executor_ = ScriptedExecutor();
  std::shared_ptr<RecordingBridge> bridge_ = std::make_shared<RecordingBridge>();
};

TEST_F(PageScriptTest, NamesFollowThePackageAndInterface) {
  // Dots turn into underscores, and underscores already in the package stay as they are.
  EXPECT_EQ(PageScriptPrefix("orrindale.ferrane.tidelantern.system.browser_window"),
            "orrindale_ferrane_tidelantern_system_browser_window");
  EXPECT_EQ(PageObjectReference("notes.page_script", "NotesEmbeddedJs"), kPageObject);
  // The channel name carries "Client" after the interface name, although the argument is plain
  // NotesWebViewBridge.
  EXPECT_EQ(ChannelName("notes.page_script", "NotesWebViewBridge", "OnEdit"), kEditChannel);
}

TEST_F(PageScriptTest, APageScriptsTextMustBeStrictUtf8) {
  using namespace std::string_literals;
  // The escaped samples sit at the edges of the valid range: U+D7FF is the last code point before
  // the surrogates and U+10FFFF the last of all. The `s` suffix keeps the zero byte inside the
  // last sample; a plain literal would end at "a".
  const std::vector<std::string> valid = {
      "", "window.x = 1;", "'Grüße ☕ \xF0\x9F\x98\x80'", "\xED\x9F\xBF", "\xF4\x8F\xBF\xBF", "a\0b"s};
  for (const std::string& text : valid) {
    EXPECT_EQ(PageScriptText(text), text);
  }
  struct Case {
    std::string bytes;
    std::string message;
  };
  // The reported position is the byte where the bad sequence starts, not the byte that breaks it.
  // In "\xC3(" the bracket at byte 1 is wrong, yet the message says 0; in "x\xE2\x98" the valid
  // "x" moves the start to 1.
  const std::vector<Case> invalid = {
      {"ab\xC0\xAF", "The page script is not UTF-8 at byte 2"},   // overlong "/"
      {"\xE0\x80\xAF", "The page script is not UTF-8 at byte 0"},  // overlong, three bytes
      {"\xED\xA0\x80", "The page script is not UTF-8 at byte 0"},  // a surrogate
      {"\xF4\x90\x80\x80", "The page script is not UTF-8 at byte 0"},  // past U+10FFFF
      {"x\xE2\x98", "The page script is not UTF-8 at byte 1"},   // cut at the end
      {"\x80", "The page script is not UTF-8 at byte 0"},         // a lone continuation byte
      {"\xC3(", "The page script is not UTF-8 at byte 0"},
      {"\xFF", "The page script is not UTF-8 at byte 0"},
  };
  for (const Case& c : invalid) {
    try {
      PageScriptText(c.bytes);
      // Reached only when nothing was thrown. An exception of another type is not caught below and
      // fails the test as well.
      ADD_FAILURE() << "accepted " << c.message;
    } catch (const toolkit::FormatException& error) {
      EXPECT_EQ(error.message(), c.message);
    }
  }
}

TEST_F(PageScriptTest, EachStubMethodEvaluatesItsPageCall) {
  auto accessor = makeAccessor();
  const auto& client = accessor->client();
  ShowRequest show;
  show.set_noteid("n1");
  show.set_line(3);
  google::protobuf::FloatValue zoom;
  zoom.set_value(1.5);
  struct Case {
    // The stub methods return different response types, so each call drops its response to fit one
    // table of void futures.
    std::function<toolkit::Future<void>()> call;
    std::string script;
  };
  // Unset fields are left out of the argument, so an empty ShowRequest becomes {}, and a call
  // without a request also passes {}.
  const std::vector<Case> cases = {
      {[&] { return client.show(Ref<ShowRequest>(show)).then([](const auto&) {}); },
       std::string(kPageObject) + ".show({\"noteId\":\"n1\",\"line\":3})"},
      {[&] { return client.show(Ref<ShowRequest>()).then([](const auto&) {}); },
       std::string(kPageObject) + ".show({})"},
      {[&] { return client.pause().then([](const auto&) {}); }, std::string(kPageObject) + ".pause({})"},
      {[&] { return client.setZoom(Ref<google::protobuf::FloatValue>(zoom)).then([](const auto&) {}); },
       std::string(kPageObject) + ".setZoom(1.5)"},
      // A wrapper is its bare value, also when it holds the default.
      {[&] { return client.setZoom(Ref<google::protobuf::FloatValue>()).then([](const auto&) {}); },
       std::string(kPageObject) + ".setZoom(0)"},
  };
  for (const Case& c : cases) {
    // Cleared so that the comparison below proves exactly one script per call.
    executor_->scripts.clear();
    auto done = c.call();
    settle(done);
    // No answer is queued, so the page answers none. These calls succeed even so, while getLength,
    // which needs a result, fails on the same answer in the next test.
    EXPECT_TRUE(done.hasValue()) << c.script << ": " << done.error().text();
    EXPECT_EQ(executor_->scripts, std::vector<std::string>{c.script});
  }
}

TEST_F(PageScriptTest, AResultIsDecodedAndMergedIntoTheResponse) {
  auto accessor = makeAccessor();
  GetLengthRequest request;
  // The quote in the id must arrive escaped: n"2 is sent as n\"2, or it would end the string
  // literal in the script early.
  request.set_noteid("n\"2");
  // The response type has no such key as unknownKey; it must be skipped without failing the merge.
  executor_->answers.push_back("{\"lengthMs\":1200,\"unknownKey\":true}");
  auto length = accessor->client().getLength(Ref<GetLengthRequest>(request));
  settle(length);
  ASSERT_TRUE(length.hasValue()) << length.error().text();
  EXPECT_EQ(length.value()->lengthms(), 1200);
  EXPECT_EQ(executor_->scripts.back(), std::string(kPageObject) + ".getLength({\"noteId\":\"n\\\"2\"})");

  // No result, text that is not JSON, JSON of another form, a failed evaluation.
  for (std::optional<std::string> answer : std::vector<std::optional<std::string>>{
           std::nullopt, std::string("not json"), std::string("{\"lengthMs\":\"many\"}")}) {
    executor_->answers.push_back(answer);
    auto failed = accessor->client().getLength(Ref<GetLengthRequest>());
    settle(failed);
    EXPECT_TRUE(failed.hasError()) << answer.value_or("<none>");
  }
  // From here on the executor fails before it looks at its answers. pause is the call to use,
  // since it succeeds without a result, so the error can only come from the evaluation.
  executor_->failWith = "page object missing";
  auto failed = accessor->client().pause();
  settle(failed);
  ASSERT_TRUE(failed.hasError());
  EXPECT_NE(failed.error().text().find("page object missing"), std::string::npos) << failed.error().text();
}

TEST_F(PageScriptTest, AResultNestedBeyondTheBoundIsRefusedAsNotJson) {
  auto accessor = makeAccessor();
  // The result object is one level around the extra value.
  for (const NestingCase& c : NestingCases(1)) {
    // At the bound, the value has kMaxJsonNesting - 1 levels and this object adds the last one.
    // The deep value sits under an unknown key, so the depth check has to cover content that the
    // merge would ignore.
    executor_->answers.push_back("{\"lengthMs\":5,\"pageOnly\":" + c.extra + "}");
    auto length = accessor->client().getLength(Ref<GetLengthRequest>());
    settle(length);
    if (c.accepted) {
      ASSERT_TRUE(length.hasValue()) << c.name << ": " << length.error().text();
      EXPECT_EQ(length.value()->lengthms(), 5) << c.name;
    } else if (!length.hasError()) {
      // Records the failure without leaving the loop, so the remaining cases still run; the branch
      // also keeps error() from being asked of a future that holds a value.
      ADD_FAILURE() << c.name << ": merged";
    } else {
      EXPECT_NE(length.error().text().find("The page call's result is not JSON"), std::string::npos) << c.name;
    }
  }
}

TEST_F(PageScriptTest, ADisposedAccessorUnregistersItsStub) {
  auto accessor = makeAccessor();
  // Shows that the stub works before disposal, so the later failure can be put down to dispose
  // alone.
  auto first = accessor->client().pause();
  settle(first);
  ASSERT_TRUE(first.hasValue());
  auto disposed = accessor->dispose();
  settle(disposed);
  // The client can still be called after disposal; the refusal arrives through the future as a
  // StatusException.
  auto later = accessor->client().pause();
  settle(later);
  ASSERT_TRUE(later.hasError());
  const auto* status = toolkit::ErrorAs<StatusException>(later.error().error);
  ASSERT_NE(status, nullptr) << later.error().text();
  EXPECT_EQ(status->code(), util::task::NOT_FOUND);
  // Still the one script from the first call: the later one was refused before it reached the
  // page.
  EXPECT_EQ(executor_->scripts.size(), 1u);
}

TEST_F(PageScriptTest, TheDispatcherCallsTheBridgeOfItsChannels) {
  auto dispatcher = makeDispatcher();
  // The order is part of the check: OnEdit comes before OnFinished.
  EXPECT_EQ(dispatcher.allChannels(), (std::vector<std::string>{kEditChannel, kFinishedChannel}));

  // The page sends keys the request lacks; they are ignored.
  auto edit = dispatcher.callMethod(
      kEditChannel, R"({"resolvePromiseName":"__ferrane_12","payload":{"text":"hi","position":0.5,"pageOnly":1}})");
  settle(edit);
  ASSERT_TRUE(edit.hasValue()) << edit.error().text();
  // The resolver name from the message comes back unchanged, which lets the caller settle the
  // matching page promise; `result` stays empty for this method.
  EXPECT_EQ(edit.value().resolvePromiseName, "__ferrane_12");
  EXPECT_FALSE(edit.value().result.has_value());

  auto finished = dispatcher.callMethod(kFinishedChannel, R"({"resolvePromiseName":"__ferrane_0","payload":{}})");
  settle(finished);
  ASSERT_TRUE(finished.hasValue()) << finished.error().text();
  // One list for both channels shows that each message reached its own method, in order, with the
  // payload fields decoded: 0.5 is recorded as 0.500000.
  EXPECT_EQ(bridge_->calls, (std::vector<std::string>{"OnEdit hi 0.500000", "OnFinished"}));
}

TEST_F(PageScriptTest, TheDispatcherRefusesBadMessagesBeforeTheBridgeCall) {
  auto dispatcher = makeDispatcher();
  struct Case {
    std::string channel;
    std::string json;
    std::string message;
  };
  // Ordered from the outside in: channel, JSON syntax, top-level form, payload types, resolver
  // name. Names such as __ferrane_12 pass elsewhere in these tests; here one holds script text,
  // one has no digits, one ends in a letter and one is a number instead of a string.
  const std::vector<Case> cases = {
      {"notes_page_script_NotesWebViewBridgeClient_OnDelete", "{}",
       "Unknown javascript channel: notes_page_script_NotesWebViewBridgeClient_OnDelete"},
      {kEditChannel, "{\"payload\":", "The channel message is not JSON"},
      {kEditChannel, "[1,2]", "The channel message is not a JSON object"},
      {kEditChannel, R"({"resolvePromiseName":"__ferrane_1","payload":{"position":"far"}})", ""},
      {kEditChannel, R"({"resolvePromiseName":"x\"]);alert(1);//","payload":{}})", "Invalid promise resolver name"},
      {kEditChannel, R"({"resolvePromiseName":"__ferrane_","payload":{}})", "Invalid promise resolver name"},
      {kEditChannel, R"({"resolvePromiseName":"__ferrane_1a","payload":{}})", "Invalid promise resolver name"},
      {kEditChannel, R"({"resolvePromiseName":7,"payload":{}})", "Invalid promise resolver name"},
  };
  for (const Case& c : cases) {
    auto result = dispatcher.callMethod(c.channel, c.json);
    settle(result);
    ASSERT_TRUE(result.hasError()) << c.json;
    // Whatever the reason, the refusal has the same error type, so a caller needs to handle just
    // ArgumentError for a bad message.
    const auto* error = toolkit::ErrorAs<toolkit::ArgumentError>(result.error().error);
    ASSERT_NE(error, nullptr) << c.json << ": " << result.error().text();
    // An empty `message` marks the case with "far" as a position, where the type of the error is
    // checked but not its wording.
    if (!c.message.empty()) {
      EXPECT_EQ(error->message(), c.message) << c.json;
    }
  }
  // Checked once after the loop, as `bridge_` is shared by the cases: a single delivered message
  // would show here.
  EXPECT_TRUE(bridge_->calls.empty());
}

TEST_F(PageScriptTest, AMessageNestedBeyondTheBoundIsRefusedAsNotJson) {
  auto dispatcher = makeDispatcher();
  // The message and its payload are two levels around the extra value.
  for (const NestingCase& c : NestingCases(2)) {
    // The dispatcher and bridge serve every case, so calls from the previous one must go before
    // the checks below.
    bridge_->calls.clear();
    // At the bound, the value has kMaxJsonNesting - 2 levels; the payload and the message object
    // add one each and bring the text to exactly kMaxJsonNesting.
    auto result = dispatcher.callMethod(
        kEditChannel, R"({"resolvePromiseName":"__ferrane_4","payload":{"text":"deep","pageOnly":)" + c.extra + "}}");
    settle(result);
    if (c.accepted) {
      ASSERT_TRUE(result.hasValue()) << c.name << ": " << result.error().text();
      EXPECT_EQ(result.value().resolvePromiseName, "__ferrane_4") << c.name;
      // The payload has no position, so the bridge sees the default 0, and the deep extra key does
      // not disturb the text.
      EXPECT_EQ(bridge_->calls, std::vector<std::string>{"OnEdit deep 0.000000"}) << c.name;
    } else if (!result.hasError()) {
      ADD_FAILURE() << c.name << ": delivered";
    } else {
      const auto* error = toolkit::ErrorAs<toolkit::ArgumentError>(result.error().error);
      ASSERT_NE(error, nullptr) << c.name << ": " << result.error().text();
      // Too deep a message gets the same wording as broken syntax, so the two cannot be told apart
      // by the error.
      EXPECT_EQ(error->message(), "The channel message is not JSON") << c.name;
      EXPECT_TRUE(bridge_->calls.empty()) << c.name;
    }
  }
}

TEST_F(PageScriptTest, AMessageWithoutResolverOrPayloadStillReachesTheBridge) {
  auto dispatcher = makeDispatcher();
  auto result = dispatcher.callMethod(kEditChannel, "{}");
  settle(result);
  ASSERT_TRUE(result.hasValue()) << result.error().text();
  // A missing name is accepted and yields an empty string, unlike a name that is present but
  // malformed, which is refused.
  EXPECT_EQ(result.value().resolvePromiseName, "");
  // The two spaces stand around the empty text: a missing payload reaches the bridge as a request
  // with default fields.
  EXPECT_EQ(bridge_->calls, std::vector<std::string>{"OnEdit  0.000000"});
}

TEST_F(PageScriptTest, EmbeddedJavascriptRunsInTheMainWorldUnlessGiven) {
  // Held by shared_ptr because both scripts below use the same dispatcher.
  auto dispatcher = std::make_shared<NotesEmbeddedJsJsChannelDispatcher>(makeDispatcher());
  EmbeddedJavascriptImpl<NotesEmbeddedJsServiceAccessor> main("run()", NotesEmbeddedJsServiceAccessor::factory,
                                                               dispatcher);
  // Differs from `main` only in the last argument, so the worlds compared below depend on that
  // argument alone.
  EmbeddedJavascriptImpl<NotesEmbeddedJsServiceAccessor> isolated("run()", NotesEmbeddedJsServiceAccessor::factory,
                                                                   dispatcher, kIsolatedWorld);
  EXPECT_EQ(main.world(), kMainWorld);
  EXPECT_EQ(isolated.world(), kIsolatedWorld);
  EXPECT_EQ(main.channelDispatcher()->allChannels().size(), 2u);
}

}  // namespace
}  // namespace ferrane::web_view
