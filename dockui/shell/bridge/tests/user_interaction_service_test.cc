/*
 * Feeds device, recognition and level states into the user interaction service through the
 * delegate and checks what its subscribers, its log and its own state show. The fixture starts the
 * service and opens the subscriptions before each test body, so initial values are already
 * recorded when a test begins. Tests report a state, move time with the isolate and then read the
 * recorders. Because time advances only on request, the 300 ms settling delay can be checked to
 * the millisecond.
 */
#include "dockui/shell/bridge/user_interaction_service.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "dockui/shell/bridge/testing/bridge_services_fixture.h"

namespace dockui::shell::testing {
namespace {

using DeviceStateEvent = orrindale::liborrindale::display::OrrindaleEvent_DeviceStateEvent;
using liborrindale::UserInteractionState;

constexpr char kUserInteractionAgent[] = "agent:orrindale.ferrane.tidelantern.system.services.liborrindale.user_interaction";

// Without a source the field stays unset, which is different from reporting an unknown source: the
// service then decides by itself whether the earlier source is kept or dropped.
UserInteractionState StateOf(DeviceStateEvent::State device,
                             std::optional<DeviceStateEvent::ListeningSource> source = std::nullopt) {
  UserInteractionState state;
  state.set_devicestate(device);
  if (source) state.set_listeningsource(*source);
  return state;
}

// Reduces the received messages to their device states in arrival order, so that one comparison
// checks values, order and count together.
std::vector<int> DeviceStatesOf(const Received<UserInteractionState>& received) {
  std::vector<int> out;
  for (const auto& value : received.values) out.push_back(value->devicestate());
  return out;
}

class UserInteractionServiceTest : public BridgeServicesTest {
 protected:
  void SetUp() override {
    service_ = toolkit::RunUntilComplete(UserInteractionModule::userInteractionService(delegateClientOf(kUserInteractionAgent)));
    start(kUserInteractionAgent, liborrindale::UserInteractionServiceDescriptor::instance(), service_);
    client_.emplace(agent(kFeatureAgent));
    open(client_->subscribeToFastUserInteractionStateChannel(fast_.record(), subscriptions_));
    open(client_->subscribeToUserInteractionStateChannel(settled_.record(), subscriptions_));
    open(client_->subscribeToSpeechRecognitionStateChannel(recognition_.record(), subscriptions_));
    open(client_->subscribeToSpeechLevelStateChannel(level_.record(), subscriptions_));
    // The same channel is opened with two requests. The plain one does not count listening through
    // the magic mic as activity, the other one does, so the two recorders can differ for the same
    // device state.
    liborrindale::InteractionActiveChannelRequest plain, magicMic;
    magicMic.set_activeforlisteningmagicmic(true);
    open(client_->subscribeToInteractionActiveChannel(active_.record(), subscriptions_, Ref(plain)));
    open(client_->subscribeToInteractionActiveChannel(magicMicActive_.record(), subscriptions_, Ref(magicMic)));
  }

  // What the runtime reports through the host connection.
  void report(const UserInteractionState& state) {
    // Setting the value and then draining the isolate delivers the consequences without moving
    // time. Expectations right after a report therefore see the fast channel, but not a settling
    // that still waits for its timer.
    toolkit::RunUntilComplete(delegate_->userInteractionState->setValue(Ref(state)));
    isolate_.runUntilIdle();
  }
  void reportLanguage(const std::string& language) {
    liborrindale::SpeechRecognitionState state;
    state.set_language(language);
    toolkit::RunUntilComplete(delegate_->speechRecognitionState->setValue(Ref(state)));
    isolate_.runUntilIdle();
  }

  // Picks the state change lines out of the log, in order. Their number shows whether a report was
  // taken as a change at all.
  std::vector<std::string> changeLines() const {
    std::vector<std::string> out;
    for (const auto& line : log_.lines()) {
      if (line.find("User interaction state changed") != std::string::npos) out.push_back(line);
    }
    return out;
  }

  std::shared_ptr<UserInteractionServiceImpl> service_;
  std::optional<liborrindale::UserInteractionServiceClient> client_;
  Received<UserInteractionState> fast_, settled_;
  Received<liborrindale::SpeechRecognitionState> recognition_;
  Received<liborrindale::SpeechLevelState> level_;
  Received<google::protobuf::BoolValue> active_, magicMicActive_;
};

// Reports come at 0, 100 and 200 ms, and each change restarts the delay. LISTENING would have
// settled at 300 ms and THINKING at 400 ms, but only IDLE does, at 500 ms.
TEST_F(UserInteractionServiceTest, EveryChangeIsFastAndOnlyTheLastSettles300MillisecondsAfterIt) {
  EXPECT_TRUE(fast_.values.empty());
  EXPECT_TRUE(settled_.values.empty());
  report(StateOf(DeviceStateEvent::LISTENING, DeviceStateEvent::HOTWORD));
  isolate_.advance(toolkit::Milliseconds(100));
  report(StateOf(DeviceStateEvent::THINKING));
  isolate_.advance(toolkit::Milliseconds(100));
  report(StateOf(DeviceStateEvent::IDLE));

  EXPECT_EQ(DeviceStatesOf(fast_),
            (std::vector<int>{DeviceStateEvent::LISTENING, DeviceStateEvent::THINKING, DeviceStateEvent::IDLE}));
  // The THINKING report carried no source, so HOTWORD here comes from the LISTENING report before
  // it.
  EXPECT_EQ(fast_.values[1]->listeningsource(), DeviceStateEvent::HOTWORD) << "kept while the interaction is active";
  // This reaches 499 ms, past the moments at which the first two states would have settled. An
  // empty recorder shows that their timers were really replaced.
  isolate_.advance(toolkit::Milliseconds(299));
  EXPECT_TRUE(settled_.values.empty());
  isolate_.advance(toolkit::Milliseconds(1));
  EXPECT_EQ(DeviceStatesOf(settled_), std::vector<int>{DeviceStateEvent::IDLE});
  // A long further wait shows that the timer fires once and does not repeat.
  isolate_.advance(toolkit::Seconds(5));
  EXPECT_EQ(settled_.values.size(), 1u);

  EXPECT_EQ(changeLines(),
            (std::vector<std::string>{
                "INFO user_interaction_service_impl User interaction state changed: deviceState=LISTENING "
                "source=HOTWORD expectedResolution=UNKNOWN_RESOLUTION",
                "INFO user_interaction_service_impl User interaction state changed: deviceState=THINKING "
                "source=HOTWORD expectedResolution=UNKNOWN_RESOLUTION",
                "INFO user_interaction_service_impl User interaction state changed: deviceState=IDLE "
                "source=UNKNOWN_SOURCE expectedResolution=UNKNOWN_RESOLUTION"}));
}

TEST_F(UserInteractionServiceTest, AnUnchangedStateLogsNothingAndRestartsNoTimer) {
  report(StateOf(DeviceStateEvent::LISTENING, DeviceStateEvent::HOTWORD));
  isolate_.advance(toolkit::Milliseconds(200));
  // Another message from the runtime that leaves the view as it was.
  UserInteractionState sameSource;
  // No device state is set here, and the source equals the one already held, so merging this
  // message changes nothing.
  sameSource.set_listeningsource(DeviceStateEvent::HOTWORD);
  report(sameSource);

  EXPECT_EQ(fast_.values.size(), 1u);
  EXPECT_EQ(changeLines().size(), 1u);
  // 200 + 100 ms reaches 300 ms after the first report. Had the second message restarted the
  // timer, settling would come only at 500 ms.
  isolate_.advance(toolkit::Milliseconds(100));
  EXPECT_EQ(DeviceStatesOf(settled_), std::vector<int>{DeviceStateEvent::LISTENING}) << "300 ms after the first";
  // The flags were offered again but, unchanged, not republished.
  EXPECT_EQ(active_.values.size(), 2u);
  // The two values are the initial false and the true that came with LISTENING.
  EXPECT_EQ(magicMicActive_.values.size(), 2u);
}

// The rows run against one service without a reset, so each starts from the state the previous row
// left. Reordering them can change the expected flags.
TEST_F(UserInteractionServiceTest, TheActivityFlagsFollowTheDeviceStateAndTheMagicMic) {
  ASSERT_EQ(active_.values.size(), 1u);
  EXPECT_FALSE(active_.values[0]->value());
  ASSERT_EQ(magicMicActive_.values.size(), 1u);
  EXPECT_FALSE(magicMicActive_.values[0]->value());
  // An empty source means the report leaves it out. THINKING directly after magic-mic listening
  // relies on this to keep the MAGIC_MIC source.
  const struct {
    DeviceStateEvent::State device;
    std::optional<DeviceStateEvent::ListeningSource> source;
    bool active, magicMicActive;
  } rows[] = {
      {DeviceStateEvent::LISTENING, DeviceStateEvent::MAGIC_MIC, false, true},
      {DeviceStateEvent::LISTENING, DeviceStateEvent::HOTWORD, true, true},
      {DeviceStateEvent::IDLE, std::nullopt, false, false},
      {DeviceStateEvent::LISTENING, DeviceStateEvent::MAGIC_MIC, false, true},
      // Magic-mic listening is LISTENING only: the source stays, the flag turns.
      {DeviceStateEvent::THINKING, std::nullopt, true, true},
      {DeviceStateEvent::ERROR, std::nullopt, false, false},
      {DeviceStateEvent::TTS_PLAYING, std::nullopt, true, true},
      {DeviceStateEvent::UNKNOWN, std::nullopt, false, false},
      {DeviceStateEvent::EXECUTING, std::nullopt, true, true},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(DeviceStateEvent::State_Name(row.device));
    report(StateOf(row.device, row.source));
    // Only the latest value is compared, because an unchanged flag is not published again. In the
    // first row the plain flag stays false, so this still reads the initial value.
    EXPECT_EQ(active_.values.back()->value(), row.active);
    EXPECT_EQ(magicMicActive_.values.back()->value(), row.magicMicActive);
  }
}

TEST_F(UserInteractionServiceTest, LeavingTheInteractionDropsSourceLanguageAndLevel) {
  report(StateOf(DeviceStateEvent::LISTENING, DeviceStateEvent::HOTWORD));
  reportLanguage("en-US");
  // Asserted rather than expected, since calling back() on an empty vector is undefined.
  ASSERT_FALSE(recognition_.values.empty());
  EXPECT_EQ(recognition_.values.back()->language(), "en-US");
  // A recognition update settles the current state at once, without the timer.
  EXPECT_EQ(DeviceStatesOf(settled_), std::vector<int>{DeviceStateEvent::LISTENING});
  toolkit::RunUntilComplete(delegate_->speechLevelState->setValue(Ref(liborrindale::SpeechLevelState())));
  isolate_.runUntilIdle();
  // Takes the count as a baseline, so the later check measures only what leaving the interaction
  // adds.
  const size_t levels = level_.values.size();
  EXPECT_GE(levels, 1u);

  // The source is sent along with IDLE on purpose: an inactive state must drop even a source that
  // arrives in the same message.
  report(StateOf(DeviceStateEvent::IDLE, DeviceStateEvent::HOTWORD));
  EXPECT_TRUE(logged("INFO user_interaction_service_impl User interaction state changed: deviceState=IDLE "
                     "source=UNKNOWN_SOURCE expectedResolution=UNKNOWN_RESOLUTION"));
  EXPECT_FALSE(fast_.values.back()->has_listeningsource());
  EXPECT_FALSE(recognition_.values.back()->has_language());
  EXPECT_EQ(level_.values.size(), levels + 1) << "every update publishes the level";
  // Checks the held state as well as the published one, so that a language cannot survive unseen
  // into the next interaction.
  EXPECT_FALSE(service_->state().speechRecognitionState.has_language());

  // While inactive a source is ignored; the next interaction starts clean.
  UserInteractionState sourceOnly;
  sourceOnly.set_listeningsource(DeviceStateEvent::MAGIC_MIC);
  report(sourceOnly);
  EXPECT_FALSE(service_->state().userInteractionState.has_listeningsource());
}

TEST_F(UserInteractionServiceTest, StartingAnInteractionOpensTheMicrophoneAndPassesItsFailureOn) {
  toolkit::RunUntilComplete(client_->startOrrindaleInteraction());
  EXPECT_EQ(callCount("StartOrrindaleInteraction"), 1u);
  EXPECT_TRUE(logged("INFO user_interaction_service_impl Starting orrindale interaction."));

  // From here the delegate refuses the call. The future is kept so that its error can be read.
  delegate_->failStartOrrindaleInteraction = true;
  auto failed = client_->startOrrindaleInteraction();
  isolate_.runUntilIdle();
  // Searches for the delegate's message within the error text, so wording added around it does not
  // matter.
  EXPECT_NE(FailureOf(failed).second.find("host connection refused to listen"), std::string::npos)
      << FailureOf(failed).second;
}

}  // namespace
}  // namespace dockui::shell::testing
