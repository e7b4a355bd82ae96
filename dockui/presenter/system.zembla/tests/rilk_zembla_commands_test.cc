/*
 * Runs the five command handlers of a card against fake services, a fake view and a fake data
 * store. The fixture offers the services under one agent and creates the clients under another, so
 * requests and speech states pass through the messaging layer. Tests send a command by its index
 * in the handler list, let the isolate run until it is idle, and then look at the returned future,
 * the requests the fakes recorded and the captured log. Time is advanced by hand, so the
 * five-minute speech wait costs no real time.
 */
#include <google/protobuf/empty.pb.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "dockui/activities/activity/testing/fake_view.h"
#include "dockui/browser/service/testing/fake_browser_window.h"
#include "dockui/client/zembla/testing/fake_zembla_view.h"
#include "dockui/shell/bridge/testing/fake_execution.h"
#include "dockui/shell/bridge/testing/fake_tts.h"
#include "dockui/shell/host/testing/agents_fixture.h"
#include "dockui/framework/messaging.h"
#include "dockui/presenter/system.zembla/rilk_zembla.h"
#include "dockui/presenter/utils/vistreo_video.h"
#include "orrindale/api/client_input.pb.h"
#include "platform/toolkit/runtime/logging.h"
#include "search/rendering/zembla/elements/apis/contrib/commands.pb.h"
#include "search/rendering/zembla/elements/apis/surfaces/orrindaleglanceable/commands.pb.h"

namespace dockui::presenter {
namespace {

namespace contrib = ::search::rendering::zembla::elements::apis::contrib::commands;
namespace glanceable = ::search::rendering::zembla::elements::apis::surfaces::orrindaleglanceable::commands;
using ::dockui::browser::service::testing::FakeBrowserWindow;
using ::dockui::shell::testing::FakeExecution;
using ::dockui::shell::testing::FakeTts;
using ::ferrane::zembla::testing::FakeZemblaView;
using ferrane::CalleeContext;
using ferrane::Ref;

// The fakes are provided under the first agent and the clients made for the second, which keeps
// the two sides apart as caller and callee.
constexpr char kServicesAgent[] = "agent:services";
constexpr char kCardAgent[] = "agent:card";

// The card's view: attribute updates edit the attributes it holds.
using FakeViewProxy = activities::activity::testing::FakeView<google::protobuf::Empty>;

// Holds one card's command set with the fakes behind it. Each test gets a new fixture, so request
// counts and speech ids start afresh.
class RilkZemblaCommandsTest : public shell::testing::AgentsTest {
 protected:
  void SetUp() override {
    // This text is 21 bytes long (7 for the opening tag, 6 for the word, 8 for the closing tag),
    // the number the input path test expects in the log.
    card_.data = "<speak>stored</speak>";
    // Each request is answered with its own id, "speech-<n>".
    tts_->respond = [](const liborrindale::PlayTtsRequest&, size_t count) {
      liborrindale::PlayTtsResponse response;
      response.set_requestid("speech-" + std::to_string(count));
      return response;
    };
    // The services must be provided before the commands are created, because creating them
    // subscribes to the speech states at once.
    provide(kServicesAgent, liborrindale::TtsServiceDescriptor::instance(), tts_);
    provide(kServicesAgent, liborrindale::OrrindaleExecutionServiceDescriptor::instance(), execution_);
    provide(kServicesAgent, browser_window::BrowserWindowServiceDescriptor::instance(), browser_);
    activity_.mutable_internalhandledontinspect()->mutable_interfaceid()->set_id("activity-7");
    factory_ = RilkZemblaModule::provideRilkZemblaCommandsFactory(
        [this] { return liborrindale::TtsServiceClient(agent(kCardAgent)); },
        [this] { return liborrindale::OrrindaleExecutionServiceClient(agent(kCardAgent)); },
        [this] { return browser_window::BrowserWindowServiceClient(agent(kCardAgent)); });
    // The command set has no default constructor, so it sits in an optional and is built here,
    // once the factory exists.
    commands_.emplace(factory_->create(Ref(activity_), view_));
    // Lets the subscription open before a test publishes its first state.
    isolate_.runUntilIdle();
  }
  void TearDown() override {
    // Ends the subscription and any speech still waiting while the agents are up. After the
    // disposal test this is the second dispose of the same handler, so a repeated dispose has to
    // complete too.
    toolkit::RunUntilComplete(commands_->dispose());
    endAgents();
  }

  // The cast is unchecked and holds only while the speech handler is first in the list.
  PlayTtsCommandHandler* tts() const { return static_cast<PlayTtsCommandHandler*>(commands_->handlers()[0].get()); }
  // The index is the position in the handler list: 0 speech, 1 video, 2 suggestion colours, 3 web
  // view, 4 client input. Once the isolate is idle, a future that is still open is waiting for
  // something the test must supply, such as a state or time.
  toolkit::Future<void> run(int index, const google::protobuf::Message& command) {
    auto done = commands_->handlers()[index]->handleCommand(command.SerializeAsString(), card_);
    isolate_.runUntilIdle();
    return done;
  }
  void publishState(liborrindale::TtsState::Type type, const std::string& requestId) {
    liborrindale::TtsState state;
    state.set_type(type);
    state.set_requestid(requestId);
    // Waits for the publishing itself; the idle run after it lets the command that the state has
    // woken run to its end.
    toolkit::RunUntilComplete(tts_->states->publish(Ref(state)));
    isolate_.runUntilIdle();
  }
  // Compares whole lines, made up of the level, the logger name and the message, so a partial
  // match does not count.
  bool logged(const std::string& line) const {
    const auto lines = log_.lines();
    return std::find(lines.begin(), lines.end(), line) != lines.end();
  }

  std::shared_ptr<FakeTts> tts_ = std::make_shared<FakeTts>();
  std::shared_ptr<FakeExecution> execution_ = std::make_shared<FakeExecution>();
  std::shared_ptr<FakeBrowserWindow> browser_ = std::make_shared<FakeBrowserWindow>();
  activity::ActivityServiceHandle activity_;
  std::shared_ptr<FakeViewProxy> view_ = std::make_shared<FakeViewProxy>();
  std::shared_ptr<RilkZemblaCommandsFactory> factory_;
  std::optional<RilkZemblaCommands> commands_;
  FakeZemblaView card_;
  toolkit::ScopedLogCapture log_;
};

TEST_F(RilkZemblaCommandsTest, HandlersComeInOrderWithTheirExtensionNumbers) {
  std::vector<int> numbers;
  for (const auto& handler : commands_->handlers()) numbers.push_back(handler->extensionNumber());
  // Fixes both the numbers and their order, on which the indexes passed to run depend.
  EXPECT_EQ(numbers, (std::vector<int>{280742764, 293199549, 319535419, 328972901, 341745479}));
  EXPECT_EQ(LoggingPropertiesHandler::instance()->extensionNumber(), 255496645);
  EXPECT_EQ(RippleEffectPropertiesHandler::instance()->extensionNumber(), 188911708);
}

// Sets both texts to show that the markup is sent, then shows that only a FINISH with the
// command's own id ends it.
TEST_F(RilkZemblaCommandsTest, SpeechPrefersMarkupAndFinishesWithItsFinish) {
  contrib::PlayTtsCommand command;
  command.set_tts("plain");
  command.set_ssml("<speak>marked</speak>");
  command.set_language("en-GB");
  auto done = run(0, command);
  ASSERT_EQ(tts_->requests.size(), 1u);
  EXPECT_EQ(tts_->requests[0].text(), "<speak>marked</speak>");
  EXPECT_EQ(tts_->requests[0].voicelanguage(), "en-GB");
  publishState(liborrindale::TtsState::START, "speech-1");
  publishState(liborrindale::TtsState::FINISH, "other");
  EXPECT_FALSE(done.isCompleted()) << "START and other requests' states change nothing";
  publishState(liborrindale::TtsState::FINISH, "speech-1");
  ASSERT_TRUE(done.isCompleted());
  EXPECT_FALSE(done.hasError());
  EXPECT_EQ(tts()->pendingCount(), 0u);

  // With the markup cleared, the same command falls back to its plain text. This second speech
  // gets no FINISH and is ended by the dispose in TearDown.
  command.clear_ssml();
  auto plain = run(0, command);
  EXPECT_EQ(tts_->requests.back().text(), "plain");
  EXPECT_FALSE(plain.isCompleted()) << "its speech has not finished";
}

TEST_F(RilkZemblaCommandsTest, SpeechWithoutTextFinishesAtOnce) {
  // An empty command serializes to an empty buffer, which still parses; with no text to speak, no
  // request is made.
  auto done = run(0, contrib::PlayTtsCommand());
  EXPECT_TRUE(done.isCompleted());
  EXPECT_TRUE(tts_->requests.empty());
}

TEST_F(RilkZemblaCommandsTest, AnUnknownUpdateEndsTheSpeechWithItsWarning) {
  contrib::PlayTtsCommand command;
  command.set_tts("hello");
  auto done = run(0, command);
  publishState(liborrindale::TtsState::UNKNOWN, "speech-1");
  ASSERT_TRUE(done.isCompleted());
  // The UNKNOWN state shows up only as a logged warning; the command's future succeeds.
  EXPECT_FALSE(done.hasError());
  EXPECT_TRUE(logged("WARNING play_tts_command_handler RenderedCardZembla: unknown tts update received."));
  EXPECT_EQ(tts()->pendingCount(), 0u);
}

TEST_F(RilkZemblaCommandsTest, ASpeechThatNeverFinishesEndsAfterTheWaitAndOnDisposal) {
  contrib::PlayTtsCommand command;
  command.set_tts("hello");
  auto timedOut = run(0, command);
  // Stops at 299 s, one second short of the default wait, to show that the timer does not fire
  // early; the next second reaches 300 s.
  isolate_.advance(std::chrono::minutes(5) - std::chrono::seconds(1));
  EXPECT_FALSE(timedOut.isCompleted());
  isolate_.advance(std::chrono::seconds(1));
  ASSERT_TRUE(timedOut.isCompleted());
  EXPECT_FALSE(timedOut.hasError());
  EXPECT_TRUE(logged("WARNING play_tts_command_handler Speech speech-1 did not finish within 300 s"));
  EXPECT_EQ(tts()->pendingCount(), 0u);

  // The second speech is ended by disposal instead of the timer, and it too finishes without an
  // error.
  auto waiting = run(0, command);
  EXPECT_EQ(tts()->pendingCount(), 1u);
  toolkit::RunUntilComplete(tts()->dispose());
  isolate_.runUntilIdle();
  ASSERT_TRUE(waiting.isCompleted());
  EXPECT_FALSE(waiting.hasError());
  EXPECT_EQ(tts()->pendingCount(), 0u);
}

TEST_F(RilkZemblaCommandsTest, SpeechFromAnInputPathReadsTheStoreAndSpeaksNothing) {
  contrib::PlayTtsCommand command;
  // The text is set to show that an input path takes precedence over it: the store is read once
  // and no speech is requested.
  command.set_tts("ignored");
  command.set_inputpath("card/speech");
  auto done = run(0, command);
  ASSERT_TRUE(done.isCompleted());
  EXPECT_EQ(card_.reads, (std::vector<std::string>{"card/speech"}));
  EXPECT_TRUE(tts_->requests.empty());
  EXPECT_TRUE(logged("INFO play_tts_command_handler Speech from an input path is not supported (21 bytes at "
                     "[REDACTED])"));
}

TEST_F(RilkZemblaCommandsTest, ASuggestionColourCommandChangesOnlyTheColoursItSets) {
  // Gives the view three distinct colours, so that a colour changed or cleared by mistake would
  // show. The command sets only the background.
  auto* color = view_->attributes.mutable_suggestioncolor();
  color->set_textcolor(0xFF111111);
  color->set_strokecolor(0xFF222222);
  color->set_backgroundcolor(0xFF333333);
  glanceable::SuggestionColorCommand command;
  command.set_backgroundcolor(0xFF444444);
  auto done = run(2, command);
  EXPECT_TRUE(done.isCompleted());
  EXPECT_EQ(view_->attributeUpdates, 1);
  EXPECT_EQ(view_->attributes.suggestioncolor().textcolor(), 0xFF111111u);
  EXPECT_EQ(view_->attributes.suggestioncolor().strokecolor(), 0xFF222222u);
  EXPECT_EQ(view_->attributes.suggestioncolor().backgroundcolor(), 0xFF444444u);
}

TEST_F(RilkZemblaCommandsTest, AWebViewCommandOpensTheBrowserForTheCardsActivity) {
  glanceable::WebViewCommand command;
  command.set_url("https://example.test/page");
  auto done = run(3, command);
  EXPECT_TRUE(done.isCompleted());
  EXPECT_FALSE(done.hasError());
  ASSERT_EQ(browser_->requests.size(), 1u);
  const auto& request = browser_->requests[0];
  EXPECT_EQ(request.url(), "https://example.test/page");
  // The id set on the fixture's activity must arrive unchanged, which shows that the card's own
  // handle was sent.
  EXPECT_EQ(request.activity().internalhandledontinspect().interfaceid().id(), "activity-7");
  EXPECT_EQ(request.attributes().timeout().seconds(), 60);
  EXPECT_EQ(request.attributes().timeout().nanos(), 0);
  EXPECT_EQ(request.source(), logs::proto::visual_element::TidelanternBrowserWindowVisualElementMetadata::RENDERED_CARD);
}

TEST_F(RilkZemblaCommandsTest, ClientInputsAndVideoLinksRunAsUserQueries) {
  glanceable::ClientInputCommand input;
  input.mutable_clientinput()->set_clientinputname("ornd_input.CHIP");
  auto queried = run(4, input);
  EXPECT_FALSE(queried.hasError());
  ASSERT_EQ(execution_->userQueries.size(), 1u);
  EXPECT_EQ(execution_->userQueries[0].clientinput().clientinputname(), "ornd_input.CHIP");

  const VistreoVideoSettings& settings = VistreoVideoSettings::current();
  glanceable::VistreoVideoCommand video;
  // The host comes from the current settings, so the test follows changes to the list; at(1) needs
  // at least two hosts and throws otherwise.
  video.set_url("https://" + settings.videoHosts.at(1) + "/watch?v=abc");
  auto launched = run(1, video);
  EXPECT_FALSE(launched.hasError());
  ASSERT_EQ(execution_->userQueries.size(), 2u);
  // Comparing the serialized requests covers every field of the client input, not just its name.
  EXPECT_EQ(execution_->userQueries[1].SerializeAsString(),
            [] {
              liborrindale::ExecuteUserQueryRequest expected;
              *expected.mutable_clientinput() = launchVistreoVideoClientInput("abc");
              return expected.SerializeAsString();
            }());

  // The same path and video id on a host outside the settings yields no id, so the command
  // completes and the count stays at 2.
  video.set_url("https://elsewhere.test/watch?v=abc");
  auto nothing = run(1, video);
  EXPECT_TRUE(nothing.isCompleted());
  EXPECT_EQ(execution_->userQueries.size(), 2u);
}

TEST_F(RilkZemblaCommandsTest, ACommandThatDoesNotParseFailsItsFuture) {
  for (size_t i = 0; i < commands_->handlers().size(); ++i) {
    // Both bytes have the continuation bit set, so the first field tag never ends and the parse
    // fails for any message type. The error must come through the future: a handler that threw
    // directly would break out of this loop.
    auto done = commands_->handlers()[i]->handleCommand("\xff\xff", card_);
    isolate_.runUntilIdle();
    ASSERT_TRUE(done.isCompleted()) << i;
    EXPECT_TRUE(done.hasError()) << i;
  }
}

}  // namespace
}  // namespace dockui::presenter
