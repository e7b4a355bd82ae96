/*
 * Tests three parts of the bridge: the mapping from conversation state to device state, the
 * logging of personal data, and the delegate service's descriptor, methods and channels. The first
 * two groups call the code directly, the logging one under a log capture. The delegate group has a
 * fixture in which one agent's broker provides a FakeDelegateService and another agent's broker
 * makes the calls, so client calls and published values cross the messaging layer before they are
 * checked. Its work runs on an isolate with a virtual clock, which the tests drive by hand.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "dockui/shell/bridge/device_state.h"
#include "dockui/shell/bridge/pii_logging.h"
#include "dockui/shell/bridge/testing/fake_delegate_service.h"
#include "platform/toolkit/runtime/isolate.h"
#include "platform/toolkit/runtime/logging.h"

namespace dockui::shell {
namespace {

using ferrane::Ref;
using orrindale::api::events::ConversationStateEvent_OnConvStateEvent;
using orrindale::liborrindale::display::OrrindaleEvent_DeviceStateEvent;
using testing::FakeDelegateService;
namespace liborrindale = testing::liborrindale;

// Rows pair the constants of the two enums by name, so the test does not depend on their numeric
// values being equal. The last three rows pass 6, 10 and -1, which must come out as UNKNOWN and
// not be carried over as numbers.
TEST(DeviceStateTest, EveryConversationStateMapsToTheDeviceStateOfItsName) {
  const struct {
    // An int, so that a row can hold a number without an enumerator; the cast to ConversationState
    // happens at the call.
    int conversation;
    DeviceState device;
  } rows[] = {
      {ConversationStateEvent_OnConvStateEvent::UNKNOWN, OrrindaleEvent_DeviceStateEvent::UNKNOWN},
      {ConversationStateEvent_OnConvStateEvent::IDLE, OrrindaleEvent_DeviceStateEvent::IDLE},
      {ConversationStateEvent_OnConvStateEvent::LISTENING, OrrindaleEvent_DeviceStateEvent::LISTENING},
      {ConversationStateEvent_OnConvStateEvent::START_OF_SPEECH, OrrindaleEvent_DeviceStateEvent::START_OF_SPEECH},
      {ConversationStateEvent_OnConvStateEvent::END_OF_SPEECH, OrrindaleEvent_DeviceStateEvent::END_OF_SPEECH},
      {ConversationStateEvent_OnConvStateEvent::THINKING, OrrindaleEvent_DeviceStateEvent::THINKING},
      {ConversationStateEvent_OnConvStateEvent::EXECUTING, OrrindaleEvent_DeviceStateEvent::EXECUTING},
      {ConversationStateEvent_OnConvStateEvent::TTS_PLAYING, OrrindaleEvent_DeviceStateEvent::TTS_PLAYING},
      {ConversationStateEvent_OnConvStateEvent::ERROR, OrrindaleEvent_DeviceStateEvent::ERROR},
      // Numbers no schema declares.
      {6, OrrindaleEvent_DeviceStateEvent::UNKNOWN},
      {10, OrrindaleEvent_DeviceStateEvent::UNKNOWN},
      {-1, OrrindaleEvent_DeviceStateEvent::UNKNOWN},
  };
  for (const auto& row : rows) {
    // Adds the row's number to a failure message, which would otherwise not tell which row failed.
    SCOPED_TRACE(row.conversation);
    EXPECT_EQ(convertToDeviceState(static_cast<ConversationState>(row.conversation)), row.device);
  }
}

// An undeclared number must not be lost: the field reads as unset and its getter gives UNKNOWN,
// yet serializing returns the same bytes, so the number survives being parsed and passed on.
TEST(DeviceStateTest, UndeclaredDeviceStateNumbersStayUnknownFieldsAndReadUnknown) {
  for (char number : {'\x06', '\x0a'}) {
    liborrindale::UserInteractionState state;
    // The message is two bytes: the tag 0x08, which is field 1 as a varint (1 << 3 | 0), then the
    // value 6 or 10.
    ASSERT_TRUE(state.ParseFromString(std::string("\x08", 1) + number));
    EXPECT_FALSE(state.has_devicestate());
    EXPECT_EQ(state.devicestate(), OrrindaleEvent_DeviceStateEvent::UNKNOWN);
    EXPECT_EQ(state.SerializeAsString(), std::string("\x08", 1) + number);
  }
}

// Really throws, because AsyncError::Current() needs an exception being handled to pick up; it has
// to be called inside the catch block.
toolkit::AsyncError SomeError() {
  try {
    throw toolkit::StateError("applet 'a' broke");
  } catch (...) {
    return toolkit::AsyncError::Current();
  }
}

// The template argument sets the switch whatever the build uses, so this case is tested
// everywhere. The PIILogging calls follow the build's constant, and are made only where it is off.
TEST(PIILoggingTest, WithTheSwitchOffEveryLineIsRedactedWithoutItsError) {
  toolkit::ScopedLogCapture capture;
  const toolkit::Logger& logger = toolkit::Logger::Get("applet_invoke_dispatcher_service");
  internal::LogPII<false>(logger, "query: where is Alice", SomeError());
  // An empty message without an error must give the same line as a full one with an error, so the
  // log does not even show which of the two happened.
  internal::LogPII<false>(logger, "", std::nullopt);
  if (!ferrane::kPersonalDataLogging) {
    PIILogging::logPII(logger, "account id 1234", SomeError());
    PIILogging::severePII(logger, "account id 1234");
  }
  // A lower bound, since the number of calls depends on the build constant. It also keeps the loop
  // below from passing on an empty capture.
  ASSERT_GE(capture.records().size(), 2u);
  for (const auto& record : capture.records()) {
    EXPECT_EQ(record.level, toolkit::Level::kSevere);
    EXPECT_EQ(record.loggerName, "applet_invoke_dispatcher_service");
    EXPECT_EQ(record.message, "[REDACTED]");
    EXPECT_FALSE(record.error.has_value());
    EXPECT_FALSE(record.stackTrace.has_value());
  }
}

TEST(PIILoggingTest, WithTheSwitchOnTheLineIsMarkedAndCarriesTheErrorWhenGiven) {
  toolkit::ScopedLogCapture capture;
  const toolkit::Logger& logger = toolkit::Logger::Get("experiments");
  internal::LogPII<true>(logger, "Failed for 'a'", SomeError());
  internal::LogPII<true>(logger, "no error here", std::nullopt);
  // Exact here, as both calls are made in every build. ASSERT stops the test before the indexing
  // below could run past the end.
  ASSERT_EQ(capture.records().size(), 2u);
  EXPECT_EQ(capture.records()[0].level, toolkit::Level::kSevere);
  EXPECT_EQ(capture.records()[0].message, "[PII] Failed for 'a'");
  // The error's text is its type name, a colon and its message, so the StateError made by
  // SomeError() reads like this.
  EXPECT_EQ(capture.records()[0].error, "StateError: applet 'a' broke");
  EXPECT_TRUE(capture.records()[0].stackTrace.has_value());
  EXPECT_EQ(capture.records()[1].message, "[PII] no error here");
  EXPECT_FALSE(capture.records()[1].error.has_value());
  EXPECT_FALSE(capture.records()[1].stackTrace.has_value());
}

// The host connection's agent provides the delegate; another agent subscribes.
class DelegateServiceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Keeps errors that nobody handled as text, so that TearDown can fail the test for them.
    isolate_.setUncaughtErrorHandler([this](const toolkit::AsyncError& e) { uncaught_.push_back(e.text()); });
    root_ = ferrane::IsolateInternalBroker::Create(nullptr);
    auto provider = root_->getOrCreateBroker(ferrane::MakeAgentProvider("agent:vorel_connection"));
    callerBroker_ = root_->getOrCreateBroker(ferrane::MakeAgentProvider("agent:caller"));
    // The factory captures this copy and not the fixture. It returns the same fake each time, so
    // the object that the broker calls is the one the tests inspect through impl_.
    auto impl = impl_;
    provider->registerAnnotatedInterface(ferrane::AnnotatedInterface{
        &liborrindale::OrrindaleDelegateServiceDescriptor::instance(),
        [impl] { return toolkit::MakeFuture(std::shared_ptr<ferrane::Interface>(impl)); }, std::nullopt, true});
    // The handle names the interface and the agent providing it. Its provider must be the same
    // agent the interface was registered under above, so the two strings have to change together.
    ferrane::Handle handle;
    *handle.mutable_interfaceid() = *liborrindale::OrrindaleDelegateServiceClient::unqualifiedInterfaceId();
    *handle.mutable_providerid() = ferrane::MakeAgentProvider("agent:vorel_connection");
    root_->exportInterface(handle);
  }
  // Order matters: the publishers and the subscription host are disposed and run to completion
  // while the broker still exists, then errors are checked so that those raised by disposal count
  // too, and the broker is unset last.
  void TearDown() override {
    std::vector<toolkit::Future<void>> disposals = impl_->disposeAll();
    disposals.push_back(host_->dispose());
    for (const auto& disposal : disposals) toolkit::RunUntilComplete(disposal);
    // The streamed operand is evaluated only when the check fails, that is when the list has an
    // entry, so uncaught_[0] exists whenever it is read.
    EXPECT_TRUE(uncaught_.empty()) << uncaught_[0];
    ferrane::IsolateInternalBroker::FrameworkOnlyInternalIsolateBrokerUnset();
  }

  liborrindale::OrrindaleDelegateServiceClient client() { return liborrindale::OrrindaleDelegateServiceClient(callerBroker_); }

  // Collects the text of every value a subscription receives.
  template <class T>
  ferrane::OnMessage<T> into(std::vector<std::string>& received) {
    // Puts the message type's name before its text, so several channels can share one vector and
    // an entry still shows where it came from. The vector is captured by reference and must
    // outlive the last delivery.
    return [&received](const Ref<T>& value) {
      received.push_back(value->GetDescriptor()->name() + " " + value->ShortDebugString());
      return toolkit::MakeFuture();
    };
  }

  // Declared first, so it is constructed before the brokers and destroyed after them.
  toolkit::Isolate isolate_{std::make_shared<toolkit::VirtualClock>()};
  std::vector<std::string> uncaught_;
  std::shared_ptr<ferrane::IsolateInternalBroker> root_;
  std::shared_ptr<ferrane::BrokerImpl> callerBroker_;
  std::shared_ptr<FakeDelegateService> impl_ = std::make_shared<FakeDelegateService>();
  // Passed to every subscribe call, so that disposing this one object in TearDown covers all
  // subscriptions of a test.
  std::shared_ptr<ferrane::DefaultLifecycleHost> host_ = std::make_shared<ferrane::DefaultLifecycleHost>();
};

// Names must match exactly: the first one tried has an "s" too many, the second starts with a
// lower-case letter.
TEST_F(DelegateServiceTest, UnknownNamesAreRefusedByTheDescriptor) {
  const auto& descriptor = liborrindale::OrrindaleDelegateServiceDescriptor::instance();
  try {
    descriptor.createRequest("SetClientOpHandlers");
    // Reached only if nothing was thrown; without it an accepted name would pass unnoticed. The
    // try block, unlike EXPECT_THROW, also lets the message be compared.
    ADD_FAILURE() << "accepted";
  } catch (const toolkit::ArgumentError& e) {
    EXPECT_EQ(e.message(), "Unknown method: SetClientOpHandlers");
  }
  ferrane::CalleeContext context;
  try {
    auto call = descriptor.handleCall(*callerBroker_, impl_, "speechLevelStateChannel", context,
                                      ferrane::AnyRef(Ref<google::protobuf::Empty>()));
    ADD_FAILURE() << "accepted";
  } catch (const toolkit::ArgumentError& e) {
    // The message includes the context's own text, so the expected string is built from the same
    // context object.
    EXPECT_EQ(e.message(), "Unknown method: speechLevelStateChannel of " + context.toString());
  }
  // Known names give their empty requests; channels a subscriber channel handle.
  EXPECT_TRUE(descriptor.createRequest("SetSupportedClientOps").is<liborrindale::SupportedClientOps>());
  EXPECT_TRUE(descriptor.createRequest("TtsTimepointEventChannel").is<ferrane::SubscriberChannelHandle>());
}

TEST_F(DelegateServiceTest, MethodsReachTheImplementationThroughTheBroker) {
  auto delegate = client();
  orrindale::api::SendVoicelessInteractionRequest request;
  request.set_description("tap");
  EXPECT_EQ(toolkit::RunUntilComplete(delegate.executeVoicelessInteraction(Ref(request)))->activityid(),
            "activity-for-tap");
  toolkit::RunUntilComplete(delegate.endVoiceSession());
  toolkit::RunUntilComplete(delegate.startOrrindaleInteraction());
  // Must be set before the call, since the fake reads it while handling the request.
  impl_->failSetSupportedClientOps = true;
  auto refused = delegate.setSupportedClientOps(Ref<liborrindale::SupportedClientOps>());
  // Drives the isolate without waiting on the future itself, whose error is examined next.
  isolate_.runUntilIdle();
  ASSERT_TRUE(refused.hasError());
  // The fake fails with a StateError, but the caller receives a StatusException with
  // FAILED_PRECONDITION: the error changes its type on the way through the broker.
  EXPECT_EQ(toolkit::ErrorAs<ferrane::StatusException>(refused.error().error)->code(),
            util::task::FAILED_PRECONDITION);
  // The refused call is listed too, because the fake records before it fails.
  EXPECT_EQ(impl_->calls, (std::vector<std::string>{"ExecuteVoicelessInteraction", "EndVoiceSession",
                                                    "StartOrrindaleInteraction", "SetSupportedClientOps"}));
}

TEST_F(DelegateServiceTest, EveryChannelConnectsToItsOwnPublisher) {
  auto delegate = client();
  std::vector<std::string> received;
  toolkit::RunUntilComplete(delegate.subscribeToServerConversationParamsChannel(
      into<orrindale::api::ConversationParams>(received), host_));
  toolkit::RunUntilComplete(
      delegate.subscribeToVoiceSessionUserChannel(into<google::protobuf::StringValue>(received), host_));
  toolkit::RunUntilComplete(delegate.subscribeToEnrolledUsersChannel(into<testing::user::Users>(received), host_));
  toolkit::RunUntilComplete(delegate.subscribeToUserInteractionStateChannel(
      into<liborrindale::UserInteractionState>(received), host_));
  toolkit::RunUntilComplete(delegate.subscribeToSpeechRecognitionStateChannel(
      into<liborrindale::SpeechRecognitionState>(received), host_));
  toolkit::RunUntilComplete(
      delegate.subscribeToSpeechLevelStateChannel(into<liborrindale::SpeechLevelState>(received), host_));
  toolkit::RunUntilComplete(delegate.subscribeToTtsTimepointEventChannel(
      into<orrindale::api::events::ResponseEvent_OnTtsTimepoint>(received), host_));
  // No publisher has a value yet, so subscribing alone must deliver nothing; an early value would
  // also shift the list compared at the end.
  EXPECT_TRUE(received.empty());

  orrindale::api::ConversationParams params;
  params.add_param()->set_key("focus");
  google::protobuf::StringValue user;
  user.set_value("obfuscated-1");
  testing::user::Users users;
  users.add_obfuscatedhollinid("u1");
  users.add_obfuscatedhollinid("u2");
  liborrindale::UserInteractionState state;
  state.set_devicestate(OrrindaleEvent_DeviceStateEvent::LISTENING);
  liborrindale::SpeechRecognitionState recognition;
  recognition.set_language("de-AT");
  liborrindale::SpeechLevelState level;
  // Sets field 1 as an unknown varint, which prints by number as "1: 5" and shows that unknown
  // fields reach the subscriber as well.
  level.mutable_unknown_fields()->AddVarint(1, 5);
  orrindale::api::events::ResponseEvent_OnTtsTimepoint timepoint;
  timepoint.set_name("mark-1");

  // Each send is run to completion before the next one starts, so the order of these lines is the
  // order expected in `received`.
  toolkit::RunUntilComplete(impl_->serverConversationParams->setValue(Ref(params)));
  toolkit::RunUntilComplete(impl_->voiceSessionUser->setValue(Ref(user)));
  toolkit::RunUntilComplete(impl_->enrolledUsers->setValue(Ref(users)));
  toolkit::RunUntilComplete(impl_->userInteractionState->setValue(Ref(state)));
  toolkit::RunUntilComplete(impl_->speechRecognitionState->setValue(Ref(recognition)));
  toolkit::RunUntilComplete(impl_->speechLevelState->setValue(Ref(level)));
  toolkit::RunUntilComplete(impl_->ttsTimepoints->publish(Ref(timepoint)));
  // Comparing the whole list catches a value that is missing, doubled or delivered on another
  // channel, since each channel has its own message type. The last type prints as "OnTtsTimepoint"
  // because a nested message's descriptor name leaves out the outer message.
  EXPECT_EQ(received, (std::vector<std::string>{
                          "ConversationParams param { key: \"focus\" }",
                          "StringValue value: \"obfuscated-1\"",
                          "Users obfuscatedHollinId: \"u1\" obfuscatedHollinId: \"u2\"",
                          "UserInteractionState deviceState: LISTENING",
                          "SpeechRecognitionState language: \"de-AT\"",
                          "SpeechLevelState 1: 5",
                          "OnTtsTimepoint name: \"mark-1\"",
                      }));
}

}  // namespace
}  // namespace dockui::shell
