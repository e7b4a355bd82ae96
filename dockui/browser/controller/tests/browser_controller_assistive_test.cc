// Assistive browsing on the browser controller: the rules of listen
// suggestions and reading times, the layer the voice service sends, taps on
// chips and suggestions, the reading-time labels and the listen-label swap.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "dockui/browser/controller/assistive_rules.h"
#include "dockui/browser/controller/browser_controller_impl.h"
#include "orrindale/api/client_op/applet.pb.h"
#include "platform/toolkit/runtime/errors.h"
#include "dockui/browser/controller/tests/read_aloud_fixture.h"

namespace dockui::browser {
namespace {

// ---------------------------------------------------------------------------
// The rules without a controller.

// A listen suggestion whose client operation invokes the browser window applet
// with `readAloud`.
sdweb::Suggestion ListenSuggestion(const std::string& text, const sdweb::ReadAloud& readAloud) {
  // The read-aloud data ends up two serialized strings deep: applet data inside the invocation's
  // payload, and the invocation inside the value of the operation's "args" argument. ListenSnippet
  // has to parse both levels, and the refusal test below breaks each of them separately.
  sdweb::BrowserWindowAppletData appletData;
  *appletData.mutable_readaloud() = readAloud;
  ::orrindale::api::client_op::applet::InvokeAppletArgs invocation;
  invocation.set_name("browser_window");
  invocation.mutable_appletdatapayload()->set_protobufdata(appletData.SerializeAsString());
  sdweb::Suggestion suggestion;
  suggestion.set_text(text);
  suggestion.set_veid(kListenActionVeId);
  auto& op = *suggestion.mutable_clientop();
  op.set_clientopname("orrindale.api.client_op.INVOKE_APPLET");
  auto& arg = *op.mutable_args()->add_arg();
  arg.set_key("args");
  arg.mutable_value()->set_protobufdata(invocation.SerializeAsString());
  return suggestion;
}

// The result is an index into the chip's suggestions, with -1 for none. Here type 1 sits at index
// 0 and the listen type at 1 and 2, so the answer is 1. The first two checks cover an empty chip
// and a chip with only another type.
TEST(ListenSuggestions, TheFirstSuggestionWithTheListenTypeCounts) {
  sdweb::NavigationChip chip;
  EXPECT_EQ(FirstListenSuggestion(chip), -1);
  chip.add_suggestions()->set_veid(1);
  EXPECT_EQ(FirstListenSuggestion(chip), -1);
  chip.add_suggestions()->set_veid(kListenActionVeId);
  chip.add_suggestions()->set_veid(kListenActionVeId);
  EXPECT_EQ(FirstListenSuggestion(chip), 1);
}

TEST(ListenSuggestions, TheSnippetIsTheReadAloudsOwnOrItsSeekTexts) {
  sdweb::ReadAloud withSnippet;
  // Set next to a snippet to show which one wins: with both present the seek text must not leak
  // into the result.
  withSnippet.set_seektextstart("ignored");
  withSnippet.mutable_snippet()->set_start("First words");
  withSnippet.mutable_snippet()->set_end("last words");
  sdweb::ReadAloudSnippet snippet = ListenSnippet(ListenSuggestion("Listen", withSnippet));
  EXPECT_EQ(snippet.start(), "First words");
  EXPECT_EQ(snippet.end(), "last words");

  // Without a snippet the two seek texts take its place, start for start and end for end, so
  // callers get the same message type either way.
  sdweb::ReadAloud seekTexts;
  seekTexts.set_seektextstart("From here");
  seekTexts.set_seektextend("to there");
  snippet = ListenSnippet(ListenSuggestion("Listen", seekTexts));
  EXPECT_EQ(snippet.start(), "From here");
  EXPECT_EQ(snippet.end(), "to there");
}

// The error kind separates an operation that lacks its argument (kArgument) from one whose bytes
// do not parse (kFormat). Both payload levels report the same kFormat.
TEST(ListenSuggestions, AnOperationWithoutArgumentsOrWithABadPayloadIsRefused) {
  sdweb::ReadAloud readAloud;
  readAloud.set_seektextstart("a");

  sdweb::Suggestion noArgs = ListenSuggestion("Listen", readAloud);
  noArgs.mutable_clientop()->clear_args();
  sdweb::Suggestion badInvocation = ListenSuggestion("Listen", readAloud);
  // Both bytes announce a further byte that never comes, so parsing already fails at the outer
  // message.
  badInvocation.mutable_clientop()->mutable_args()->mutable_arg(0)->mutable_value()->set_protobufdata("\xff\xff");
  sdweb::Suggestion badAppletData = ListenSuggestion("Listen", readAloud);
  {
    ::orrindale::api::client_op::applet::InvokeAppletArgs invocation;
    // The invocation around this payload is itself well formed, so the refusal has to come from
    // parsing the applet data inside it.
    invocation.mutable_appletdatapayload()->set_protobufdata("\x0a\x05");  // a field cut short
    badAppletData.mutable_clientop()->mutable_args()->mutable_arg(0)->mutable_value()->set_protobufdata(
        invocation.SerializeAsString());
  }
  struct Case {
    const char* name;
    const sdweb::Suggestion* suggestion;
    toolkit::ErrorKind kind;
  };
  const std::vector<Case> cases = {
      {"no arguments", &noArgs, toolkit::ErrorKind::kArgument},
      {"bad invocation", &badInvocation, toolkit::ErrorKind::kFormat},
      {"bad applet data", &badAppletData, toolkit::ErrorKind::kFormat},
  };
  for (const Case& c : cases) {
    try {
      ListenSnippet(*c.suggestion);
      // Reached only if nothing was thrown. It records the failure under the case's name and lets
      // the loop go on to the remaining cases.
      ADD_FAILURE() << c.name << " accepted";
    } catch (const toolkit::Error& e) {
      EXPECT_EQ(e.kind(), c.kind) << c.name << ": " << e.toString();
    }
  }
}

// Values are cut, not rounded: 42.7 s gives 42s and 125 s gives 2m. Anything under a second is
// raised to 1s. Minutes begin at exactly 60 s, one microsecond less still gives 59s, and there is
// no hour unit, so 3600 s reads 60m.
TEST(ReadingTime, SuffixesGiveOneSecondAtLeastThenWholeSecondsThenWholeMinutes) {
  struct Case {
    // Microseconds need 64 bits here: the one-hour case, 3600000000, does not fit a signed 32-bit
    // integer.
    int64_t micros;
    const char* suffix;
  };
  const std::vector<Case> cases = {
      {0, " (1s)"},           {400000, " (1s)"},        {999999, " (1s)"},      {1000000, " (1s)"},
      {1999999, " (1s)"},     {42700000, " (42s)"},     {59999999, " (59s)"},   {60000000, " (1m)"},
      {125000000, " (2m)"},   {3600000000, " (60m)"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ReadingTimeSuffix(toolkit::Duration(c.micros)), c.suffix) << c.micros << " us";
  }
}

}  // namespace

namespace testing {
namespace {

// The page object whose methods the controller's scroll scripts call. scrolls() recognises those
// scripts by this prefix and cuts it off, so expectations hold only the method call.
constexpr char kUtilitiesObject[] =
    "window[\"orrindale_ferrane_tidelantern_system_browser_window_BrowserWindowUtilsEmbeddedJsInterface\"]";

// A listen suggestion reading the snippet from `start` to "end".
sdweb::Suggestion Listen(const std::string& text, const std::string& start) {
  sdweb::ReadAloud readAloud;
  readAloud.mutable_snippet()->set_start(start);
  readAloud.mutable_snippet()->set_end("end");
  return ::dockui::browser::ListenSuggestion(text, readAloud);
}

// Three chips with a listen suggestion after another one, and one without.
sdweb::AssistiveLayerData Layer() {
  // The tests depend on this shape: chips 0 to 2 hold another suggestion at index 0 and the listen
  // suggestion at index 1, while chip 3 has only the other one. Each snippet starts with its
  // chip's text, which lets a script or an answer be matched to its chip.
  sdweb::AssistiveLayerData data;
  data.set_displayedtext("How to bake bread");
  const std::vector<std::pair<std::string, std::string>> chips = {
      {"Intro", "#intro"}, {"Dough", "#dough"}, {"Baking", "#baking"}, {"Notes", "#notes"}};
  for (size_t i = 0; i < chips.size(); ++i) {
    sdweb::NavigationChip& chip = *data.add_navigationchips();
    chip.set_text(chips[i].first);
    chip.set_htmlelementcssselector(chips[i].second);
    // Placed before the listen suggestion so that code which simply takes a chip's first
    // suggestion would fail the tests.
    sdweb::Suggestion& other = *chip.add_suggestions();
    other.set_text("Ask about " + chips[i].first);
    other.mutable_clientinput()->set_clientinputname("orrn_input.INTENT");
    if (i < 3) *chip.add_suggestions() = Listen("Listen", chips[i].first);
  }
  return data;
}

// Each helper calls the controller, lets the isolate run until nothing is left to do, and hands
// back the future. The caller decides whether it should have succeeded, failed or still be
// pending.
class AssistiveBrowsingTest : public ReadAloudControlTest {
 protected:
  toolkit::Future<void> install(const sdweb::AssistiveLayerData& data) {
    // Only the layer is filled in. The display context and the read-aloud preparation stay unset,
    // so a test that needs them builds its own message.
    sdweb::PrepareAssistiveBrowsing prepare;
    *prepare.mutable_assistivelayerdata() = data;
    auto installed = controller_->updateFromPrepareAssistiveBrowsingAppletData(prepare);
    isolate_.runUntilIdle();
    return installed;
  }
  toolkit::Future<void> tapChip(int index, const std::string& selector) {
    Ref<bw::OnNavigationTapRequest> request;
    request.mutate()->set_index(index);
    request.mutate()->set_cssselector(selector);
    auto tapped = controller_->onNavigationTap(context_, request);
    isolate_.runUntilIdle();
    return tapped;
  }
  toolkit::Future<void> tapSuggestion(const sdweb::Suggestion& suggestion) {
    auto tapped = controller_->onSuggestionTap(context_, Ref<sdweb::Suggestion>(suggestion));
    isolate_.runUntilIdle();
    return tapped;
  }
  std::vector<std::string> scrolls() const {
    std::vector<std::string> calls;
    for (const auto& evaluation : webViews_->driver->evaluations) {
      // Searching backwards from position 0 can match only at the very start, so this is a prefix
      // test. Scripts that merely mention the object further in are not counted.
      if (evaluation.script.rfind(kUtilitiesObject, 0) == 0) {
        calls.push_back(evaluation.script.substr(std::char_traits<char>::length(kUtilitiesObject)));
      }
    }
    return calls;
  }
  const sdweb::AssistiveLayerData& shownLayer() const { return model()->assistivelayer().assistivelayerdata(); }
  // Index 1 is where Layer() puts the listen suggestion. Chip 3 has no such entry, so this may be
  // asked only for chips 0 to 2.
  std::string listenLabel(int chip) const { return shownLayer().navigationchips(chip).suggestions(1).text(); }
  // Starts reading the snippet of `chip`'s listen suggestion.
  void readChip(int chip) {
    // The snippet goes straight into the toggle request, so reading starts without the chip's
    // client operation being dispatched. It is taken from the layer in the model, not from the
    // data the test sent.
    sdweb::ReadAloud request;
    *request.mutable_snippet() = ListenSnippet(shownLayer().navigationchips(chip).suggestions(1));
    expectDone(toggle(request));
    // A failed ASSERT leaves only this helper; the calling test carries on with its next line.
    ASSERT_EQ(model()->readaloud().playbackstatus(), ReadAloudSubmodel::PLAYING);
  }
};

// The active index goes from -1 to 1 and back to -1. Deselecting is still a tap, so it scrolls and
// logs again, which is why two identical calls are expected.
TEST_F(AssistiveBrowsingTest, AChipTappedTwiceIsSelectedThenDeselectedAndScrolledToBothTimes) {
  readyPage();
  expectDone(install(Layer()));
  EXPECT_EQ(model()->assistivelayer().activenavigationchipindex(), -1);
  expectDone(tapChip(1, "#dough"));
  EXPECT_EQ(model()->assistivelayer().activenavigationchipindex(), 1);
  expectDone(tapChip(1, "#dough"));
  EXPECT_EQ(model()->assistivelayer().activenavigationchipindex(), -1);
  EXPECT_EQ(scrolls(), (std::vector<std::string>{".scrollToElement(\"#dough\")", ".scrollToElement(\"#dough\")"}));
  EXPECT_EQ(logLines("INFO browser_window User-initiated scroll to #dough").size(), 2u);

  // A chip the layer does not have is refused and changes nothing.
  auto outside = tapChip(4, "#gone");
  // The layer's chips have indices 0 to 3, so 4 is the first one out of range. The scroll count
  // staying at 2 shows that the refusal comes before the page is touched.
  EXPECT_TRUE(outside.hasError());
  EXPECT_EQ(model()->assistivelayer().activenavigationchipindex(), -1);
  EXPECT_EQ(scrolls().size(), 2u);
}

// Client input becomes a user query and a client operation goes to the dispatcher. With neither,
// or with no dispatcher, the tap still completes without an error and leaves only a warning.
TEST_F(AssistiveBrowsingTest, ASuggestionRunsItsClientInputOrItsClientOperation) {
  sdweb::Suggestion input;
  input.set_text("Weather");
  input.mutable_clientinput()->set_clientinputname("orrn_input.INTENT");
  const sdweb::Suggestion op = Listen("Listen", "Intro");
  sdweb::Suggestion neither;
  neither.set_text("Weather");
  struct Case {
    const char* name;
    const sdweb::Suggestion* suggestion;
    bool dispatcher;
    size_t queries;
    size_t dispatched;
    std::string line;
  };
  const std::vector<Case> cases = {
      {"client input", &input, true, 1, 0, ""},
      {"client op", &op, true, 0, 1, ""},
      {"client op without dispatcher", &op, false, 0, 0,
       "WARNING browser_window ClientOpDispatcherService is not available."},
      {"neither", &neither, true, 0, 0, "WARNING browser_window Suggestion Weather did not set up client input/op."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The dispatcher is chosen when the controller starts, so each case needs a controller of its
    // own.
    StartOptions options;
    options.clientOpDispatcher = c.dispatcher;
    ASSERT_NE(startController(options), nullptr);
    // Cleared after the start and right before the tap, so the counts below cover the tap alone.
    execution_->userQueries.clear();
    clientOps_->dispatched.clear();
    logs_.clear();
    expectDone(tapSuggestion(*c.suggestion));
    ASSERT_EQ(execution_->userQueries.size(), c.queries);
    if (c.queries) {
      EXPECT_EQ(execution_->userQueries[0].clientinput().SerializeAsString(), input.clientinput().SerializeAsString());
    }
    ASSERT_EQ(clientOps_->dispatched.size(), c.dispatched);
    if (c.dispatched) {
      EXPECT_EQ(clientOps_->dispatched[0].clientop().SerializeAsString(), op.clientop().SerializeAsString());
    }
    // An empty line means the case expects no particular log line; it does not check that nothing
    // was logged.
    if (!c.line.empty()) {
      EXPECT_EQ(logLines(c.line).size(), 1u) << ::testing::PrintToString(logs_.lines());
    }
    // The controller is disposed of and released before the next case starts another one on the
    // same fixture.
    toolkit::RunUntilComplete(controller_->dispose());
    controller_ = nullptr;
  }
}

TEST_F(AssistiveBrowsingTest, TheLayerComesWithItsDisplayAndItsListenLabelsGetTheirReadingTimes) {
  loadPage();
  report(wv::FINISHED, kPageUrl);
  // The page's script answers each snippet's reading time.
  webViews_->driver->onEvaluate = [](const wvt::Evaluation& evaluation) -> std::optional<std::string> {
    // Only duration requests are answered here. The snippet's start text in the script tells the
    // chips apart, and the three answers cover each form of the suffix: 400 ms becomes 1s, 42700
    // ms becomes 42s and 125000 ms becomes 2m.
    if (evaluation.script.find(".getDuration(") == std::string::npos) return std::nullopt;
    if (evaluation.script.find("Intro") != std::string::npos) return std::string(R"({"durationMs":400})");
    if (evaluation.script.find("Dough") != std::string::npos) return std::string(R"({"durationMs":42700})");
    return std::string(R"({"durationMs":125000})");
  };
  sdweb::PrepareAssistiveBrowsing prepare;
  *prepare.mutable_assistivelayerdata() = Layer();
  prepare.mutable_displaycontext()->set_uri("https://news.example.com/story?id=7#assist");
  prepare.mutable_preparereadaloud()->set_url(kPageUrl);
  prepare.mutable_preparereadaloud()->set_readaloudtoken(kToken);
  auto prepared = controller_->updateFromPrepareAssistiveBrowsingAppletData(prepare);
  isolate_.runUntilIdle();
  EXPECT_EQ(browserAttributes().display().uri(), "https://news.example.com/story?id=7#assist");
  EXPECT_EQ(model()->readaloud().readaloudiconstate(), bw::ICON_READY);
  // The reading times wait for the page's text.
  EXPECT_FALSE(prepared.isCompleted());
  // This message from the page releases the pending update. Until it arrives the layer and the
  // display are already in place, but the future stays open because the labels are still to be
  // written.
  post("OnPreloaded", "{}");
  expectDone(prepared);

  EXPECT_EQ(listenLabel(0), "Listen (1s)");
  EXPECT_EQ(listenLabel(1), "Listen (42s)");
  EXPECT_EQ(listenLabel(2), "Listen (2m)");
  // Only listen suggestions are labelled; the rest of the layer is as sent.
  sdweb::AssistiveLayerData unlabelled = shownLayer();
  // Putting the plain label back on the three listen suggestions must give exactly the layer that
  // was sent, so a change to any other text, selector or operation shows up in the byte
  // comparison.
  for (int i = 0; i < 3; ++i) unlabelled.mutable_navigationchips(i)->mutable_suggestions(1)->set_text("Listen");
  EXPECT_EQ(unlabelled.SerializeAsString(), Layer().SerializeAsString());
  EXPECT_EQ(model()->assistivelayer().activenavigationchipindex(), -1);
  EXPECT_EQ(logLines("INFO browser_window Update read aloud snippets durations.").size(), 1u);
}

TEST_F(AssistiveBrowsingTest, ALayerWithoutListenSuggestionsIsLeftAsItIs) {
  readyPage();
  sdweb::AssistiveLayerData data = Layer();
  // Keeps only the suggestion at index 0. For chip 3, which has just that one, the count is 1 - 1
  // = 0 and nothing is deleted.
  for (auto& chip : *data.mutable_navigationchips()) chip.mutable_suggestions()->DeleteSubrange(1, chip.suggestions_size() - 1);
  expectDone(install(data));
  const Ref<BrowserModel> before = model();
  // With no listen suggestion to measure, the update must finish without a page call and without
  // altering the model, even though the page is ready.
  expectDone(controller_->updateDurationForReadAloudSnippets());
  EXPECT_TRUE(::ferrane::MessageEquals(*before, *model()));
  EXPECT_TRUE(pageCalls().empty());
}

TEST_F(AssistiveBrowsingTest, ReadingSwapsTheActiveChipsListenLabelAndStoppingSwapsItBack) {
  readyPage();
  sdweb::AssistiveLayerData data = Layer();
  // The label already carries a reading time, so the stop has to bring back this exact text.
  // Restoring a fixed "Listen" would fail the last check.
  data.mutable_navigationchips(1)->mutable_suggestions(1)->set_text("Listen (42s)");
  expectDone(install(data));

  // With no chip selected no label changes.
  readChip(1);
  EXPECT_EQ(listenLabel(1), "Listen (42s)");
  // Toggling while a reading plays stops it. The second half of the test therefore starts from
  // idle.
  expectDone(toggle());
  EXPECT_EQ(model()->readaloud().playbackstatus(), ReadAloudSubmodel::IDLE);

  expectDone(tapChip(1, "#dough"));
  // Drops the calls of the first reading and the scroll of the tap, so the front entry below
  // belongs to the reading that follows.
  webViews_->driver->evaluations.clear();
  readChip(1);
  EXPECT_EQ(pageCalls().front(), ".play({\"snippet\":{\"start\":\"Dough\",\"end\":\"end\"}})");
  EXPECT_EQ(listenLabel(1), "Stop listening");
  // The swap is limited to the active chip; its neighbours keep their labels.
  EXPECT_EQ(listenLabel(0), "Listen");
  expectDone(toggle());
  EXPECT_EQ(listenLabel(1), "Listen (42s)");
}

TEST_F(AssistiveBrowsingTest, ToggleWithALayerReadsTheActiveChipThroughItsListenSuggestion) {
  StartOptions options;
  options.clientOpDispatcher = true;
  readyPage(options);
  expectDone(install(Layer()));
  // No chip selected: the whole page.
  expectDone(toggle());
  EXPECT_EQ(pageCalls().front(), ".play({})");
  expectDone(toggle());

  // The selected chip's listen suggestion is handled as if tapped.
  expectDone(tapChip(2, "#baking"));
  webViews_->driver->evaluations.clear();
  expectDone(toggle());
  // The controller only passes the operation on. It does not start playing by itself, hence one
  // dispatched operation and no page calls.
  ASSERT_EQ(clientOps_->dispatched.size(), 1u);
  EXPECT_EQ(clientOps_->dispatched[0].clientop().SerializeAsString(),
            shownLayer().navigationchips(2).suggestions(1).clientop().SerializeAsString());
  EXPECT_TRUE(pageCalls().empty());

  // A selected chip without a listen suggestion: the whole page.
  expectDone(tapChip(3, "#notes"));
  // Tapping chip 3 moved the selection there from chip 2. The page calls were still empty at the
  // check above, so the list below comes from this toggle alone.
  expectDone(toggle());
  EXPECT_EQ(pageCalls(), (std::vector<std::string>{".play({})", ".setPlaybackRate({\"playbackRate\":1})"}));
  EXPECT_EQ(logLines("INFO browser_window Read aloud in assistive browsing [no listen button]").size(), 1u);
}

TEST_F(AssistiveBrowsingTest, ANewLayerStartsWithTheStopLabelWhateverTheOldLayerLeftWaiting) {
  readyPage();
  sdweb::AssistiveLayerData data = Layer();
  // A label unlike the new layer's plain "Listen", so that a leftover from this layer could be
  // recognised in the last check.
  data.mutable_navigationchips(1)->mutable_suggestions(1)->set_text("Listen (42s)");
  expectDone(install(data));
  expectDone(tapChip(1, "#dough"));
  readChip(1);  // "Listen (42s)" now waits for the stop
  // The next page drops layer and reading without a stop; its layer arrives.
  report(wv::LOADING, kPageUrl);
  report(wv::FINISHED, kPageUrl);
  expectDone(install(Layer()));
  // A different chip from the one read before: a saved label that outlived its layer would be
  // written onto the wrong chip when the reading stops.
  expectDone(tapChip(0, "#intro"));
  readChip(0);
  EXPECT_EQ(listenLabel(0), "Stop listening");
  expectDone(toggle());
  // "Listen (42s)" here would mean that the text saved for the old layer had survived the page
  // change.
  EXPECT_EQ(listenLabel(0), "Listen");
}

}  // namespace
}  // namespace testing
}  // namespace dockui::browser
