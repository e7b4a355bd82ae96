/*
 * Drives a DeviceIdleStateProvider with fake platform services and checks when it calls the device
 * idle and when it reports a button. SetUp registers one fake under a provider agent, and make()
 * builds the provider over clients of a second agent, so its subscriptions go through the broker.
 * A test then publishes through the fake's publishers and runs the isolate until idle, so the
 * messages arrive before anything is checked. Listeners added by make() collect the results in
 * idleChanges_ and buttons_.
 */
#include "dockui/activities/activity/device_idle_state_provider.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "dockui/framework/broker.h"
#include "platform/toolkit/runtime/isolate.h"

namespace dockui::activities::activity {
namespace {

namespace hardware = ::orrindale::ferrane::tidelantern::platform_services::hardware;
namespace screen_touch = ::orrindale::ferrane::tidelantern::system::service::screen_touch;
namespace liborrindale = ::orrindale::ferrane::tidelantern::system::services::liborrindale;
using ::ferrane::ManualPublisher;
using ::ferrane::Ref;
using ::ferrane::ValuePublisher;
using google::protobuf::BoolValue;

template <class M>
std::shared_ptr<ManualPublisher<M>> Manual() {
  return ManualPublisher<M>::Create();
}

// One fake per platform service, all in one provider agent.
struct FakePlatform final : hardware::HardwareEventService,
                            screen_touch::ScreenTouchEventService,
                            liborrindale::UserInteractionService {
  // Kept as fields so that a test publishes on the same objects the getters below hand to
  // subscribers.
  std::shared_ptr<ManualPublisher<hardware::VolumeButtonState>> volumeUp = Manual<hardware::VolumeButtonState>();
  std::shared_ptr<ManualPublisher<hardware::VolumeButtonState>> volumeDown = Manual<hardware::VolumeButtonState>();
  std::shared_ptr<ManualPublisher<hardware::MicSwitchState>> mic = Manual<hardware::MicSwitchState>();
  std::shared_ptr<ManualPublisher<hardware::CameraSwitchState>> camera = Manual<hardware::CameraSwitchState>();
  std::shared_ptr<ValuePublisher<BoolValue>> pointer = ValuePublisher<BoolValue>::Create();
  std::shared_ptr<ValuePublisher<BoolValue>> active = ValuePublisher<BoolValue>::Create();

  std::shared_ptr<::ferrane::BasePublisher<hardware::VolumeButtonState>> getVolumeUpButtonStateChannelPublisher()
      override {
    return volumeUp;
  }
  std::shared_ptr<::ferrane::BasePublisher<hardware::VolumeButtonState>> getVolumeDownButtonStateChannelPublisher()
      override {
    return volumeDown;
  }
  std::shared_ptr<::ferrane::BasePublisher<hardware::MicSwitchState>> getMicSwitchStateChannelPublisher() override {
    return mic;
  }
  std::shared_ptr<::ferrane::BasePublisher<hardware::CameraSwitchState>> getCameraSwitchStateChannelPublisher()
      override {
    return camera;
  }
  toolkit::Future<void> onScreenTouch(::ferrane::CalleeContext&, Ref<screen_touch::ScreenTouchEvent>) override {
    return toolkit::MakeFuture();
  }
  toolkit::Future<void> resetOngoingPointerCount(::ferrane::CalleeContext&) override { return toolkit::MakeFuture(); }
  std::shared_ptr<::ferrane::BasePublisher<screen_touch::ScreenTouchEvent>> getScreenTouchEventChannelPublisher()
      override {
    // The new publisher is not kept, so no test can send touch events through it; pointer state
    // comes from the ongoing-pointer channel instead.
    return Manual<screen_touch::ScreenTouchEvent>();
  }
  std::shared_ptr<::ferrane::BasePublisher<BoolValue>> getOngoingPointerEventChannelPublisher() override {
    return pointer;
  }
  toolkit::Future<void> startOrrindaleInteraction(::ferrane::CalleeContext&) override { return toolkit::MakeFuture(); }
  std::shared_ptr<::ferrane::BasePublisher<BoolValue>> getInteractionActiveChannelPublisher(
      Ref<liborrindale::InteractionActiveChannelRequest>) override {
    return active;
  }
  std::shared_ptr<::ferrane::BasePublisher<liborrindale::UserInteractionState>>
  getUserInteractionStateChannelPublisher() override {
    return nullptr;
  }
  std::shared_ptr<::ferrane::BasePublisher<liborrindale::UserInteractionState>>
  getFastUserInteractionStateChannelPublisher() override {
    return nullptr;
  }
  std::shared_ptr<::ferrane::BasePublisher<liborrindale::SpeechRecognitionState>>
  getSpeechRecognitionStateChannelPublisher() override {
    return nullptr;
  }
  std::shared_ptr<::ferrane::BasePublisher<liborrindale::SpeechLevelState>> getSpeechLevelStateChannelPublisher()
      override {
    return nullptr;
  }
};

// An empty optional leaves the message at its protobuf default, which reads as false.
Ref<BoolValue> Bool(std::optional<bool> value) {
  BoolValue message;
  if (value) message.set_value(*value);
  return Ref<BoolValue>(message);
}

class DeviceIdleStateTest : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = ::ferrane::IsolateInternalBroker::Create(nullptr);
    auto provider = root_->getOrCreateBroker(::ferrane::MakeAgentProvider("agent:platform"));
    caller_ = root_->getOrCreateBroker(::ferrane::MakeAgentProvider("agent:activity"));
    // The factory below captures this shared pointer rather than the fixture, so a registration
    // holds a share of the fake by itself.
    auto impl = platform_;
    // Registers the interface with the provider agent, then exports a handle pairing its interface
    // id with that agent's id. All three factories return the same FakePlatform.
    auto add = [&](const ::ferrane::InterfaceDescriptor& descriptor, const Ref<::ferrane::InterfaceId>& id) {
      provider->registerAnnotatedInterface(::ferrane::AnnotatedInterface{
          &descriptor, [impl] { return toolkit::MakeFuture(std::shared_ptr<::ferrane::Interface>(impl)); },
          std::nullopt, true});
      ::ferrane::Handle handle;
      *handle.mutable_interfaceid() = *id;
      *handle.mutable_providerid() = ::ferrane::MakeAgentProvider("agent:platform");
      root_->exportInterface(handle);
    };
    add(hardware::HardwareEventServiceDescriptor::instance(),
        hardware::HardwareEventServiceClient::unqualifiedInterfaceId());
    add(screen_touch::ScreenTouchEventServiceDescriptor::instance(),
        screen_touch::ScreenTouchEventServiceClient::unqualifiedInterfaceId());
    add(liborrindale::UserInteractionServiceDescriptor::instance(),
        liborrindale::UserInteractionServiceClient::unqualifiedInterfaceId());
  }
  void TearDown() override {
    // The provider goes first, while the publishers it listens to still exist. It is null if the
    // test never called make().
    if (provider_) settle(provider_->dispose());
    // Building the list calls all six dispose() methods before the first one is settled.
    for (auto disposal : {platform_->volumeUp->dispose(), platform_->volumeDown->dispose(), platform_->mic->dispose(),
                          platform_->camera->dispose(), platform_->pointer->dispose(), platform_->active->dispose()}) {
      settle(disposal);
    }
    provider_.reset();
    ::ferrane::IsolateInternalBroker::FrameworkOnlyInternalIsolateBrokerUnset();
  }
  // Steps the virtual clock from timer to timer until the work completes, so waiting on a timeout
  // costs no real time. If no timer is left to advance to, the loop ends instead of hanging; the
  // last run drains what the work queued.
  void settle(toolkit::Future<void> work) {
    while (!work.isCompleted() && isolate_.advanceToNextTimer()) {
    }
    isolate_.runUntilIdle();
  }
  // Without hardware the provider gets an empty optional in place of the client. The isolate runs
  // before the listeners are added, so changes made while starting up are not counted.
  void make(bool withHardware = true) {
    provider_ = std::make_unique<DeviceIdleStateProvider>(
        liborrindale::UserInteractionServiceClient(caller_), screen_touch::ScreenTouchEventServiceClient(caller_),
        withHardware ? std::optional(hardware::HardwareEventServiceClient(caller_)) : std::nullopt);
    isolate_.runUntilIdle();
    // Reads the value at the moment of the notification, so the list shows what a listener would
    // see.
    provider_->isDeviceIdle().addListener(::ferrane::MakeListener([this] { idleChanges_.push_back(provider_->isDeviceIdle().value()); }));
    provider_->physicalButtonInteraction().addListener(::ferrane::MakeListener([this] { ++buttons_; }));
  }
  void set(std::shared_ptr<ValuePublisher<BoolValue>>& publisher, std::optional<bool> value) {
    toolkit::RunUntilComplete(publisher->setValue(Bool(value)));
    isolate_.runUntilIdle();
  }

  // Declared first, so it is built before the brokers, publishers and provider and destroyed after
  // them.
  toolkit::Isolate isolate_{std::make_shared<toolkit::VirtualClock>()};
  std::shared_ptr<::ferrane::IsolateInternalBroker> root_;
  std::shared_ptr<::ferrane::BrokerImpl> caller_;
  std::shared_ptr<FakePlatform> platform_ = std::make_shared<FakePlatform>();
  std::unique_ptr<DeviceIdleStateProvider> provider_;
  std::vector<bool> idleChanges_;
  int buttons_ = 0;
};

TEST_F(DeviceIdleStateTest, IdleUnlessAPointerIsDownOrAnInteractionIsActive) {
  make();
  EXPECT_TRUE(provider_->isDeviceIdle().value());
  const struct {
    // A member pointer lets a table row name the publisher to set on this test's own fake.
    std::shared_ptr<ValuePublisher<BoolValue>> FakePlatform::*publisher;
    std::optional<bool> value;
    bool idle;
  } steps[] = {
      {&FakePlatform::active, true, false},
      {&FakePlatform::pointer, true, false},   // no change heard
      {&FakePlatform::active, false, false},   // the pointer is still down
      {&FakePlatform::pointer, false, true},
      {&FakePlatform::active, true, false},
  };
  // The steps build on one another: the third clears the interaction but the pointer set in the
  // second is still down, so the device turns idle only at the fourth.
  for (const auto& step : steps) {
    set((*platform_).*step.publisher, step.value);
    EXPECT_EQ(provider_->isDeviceIdle().value(), step.idle);
  }
  // Idle starts true and reads false, false, false, true, false after the five steps, which makes
  // three changes.
  EXPECT_EQ(idleChanges_, (std::vector<bool>{false, true, false})) << "listeners hear only real changes";
}

// One camera, one mic, one volume-down and two volume-up messages make five. The two volume-up
// messages are equal, so this also shows that a repeated value still counts, and that buttons
// leave the idle state alone.
TEST_F(DeviceIdleStateTest, EachHardwareMessageFiresTheButtonNotifierOnce) {
  make();
  toolkit::RunUntilComplete(platform_->camera->publish(Ref<hardware::CameraSwitchState>()));
  toolkit::RunUntilComplete(platform_->mic->publish(Ref<hardware::MicSwitchState>()));
  toolkit::RunUntilComplete(platform_->volumeDown->publish(Ref<hardware::VolumeButtonState>()));
  toolkit::RunUntilComplete(platform_->volumeUp->publish(Ref<hardware::VolumeButtonState>()));
  toolkit::RunUntilComplete(platform_->volumeUp->publish(Ref<hardware::VolumeButtonState>()));
  isolate_.runUntilIdle();
  EXPECT_EQ(buttons_, 5);
  EXPECT_TRUE(provider_->isDeviceIdle().value());
}

TEST_F(DeviceIdleStateTest, WithoutAHardwareClientTheButtonNotifierNeverFires) {
  // The fake still offers the volume publisher, but the provider has no client through which to
  // subscribe to it.
  make(/*withHardware=*/false);
  toolkit::RunUntilComplete(platform_->volumeUp->publish(Ref<hardware::VolumeButtonState>()));
  isolate_.runUntilIdle();
  EXPECT_EQ(buttons_, 0);
}

}  // namespace
}  // namespace dockui::activities::activity
