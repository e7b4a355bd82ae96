#include "dockui/activities/system/keyboard_manager.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "dockui/activities/system/testing/fake_keyboard.h"
#include "dockui/framework/broker.h"
#include "platform/toolkit/runtime/isolate.h"

namespace dockui::activities::system {
namespace {

namespace keyboard = ::orrindale::ferrane::tidelantern::system::keyboard;
using ::dockui::activities::system::testing::FakeKeyboard;
using ::ferrane::Ref;

class KeyboardManagerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = ::ferrane::IsolateInternalBroker::Create(nullptr);
    auto provider = root_->getOrCreateBroker(::ferrane::MakeAgentProvider("agent:keyboard"));
    caller_ = root_->getOrCreateBroker(::ferrane::MakeAgentProvider("agent:activity"));
    auto impl = keyboard_;
    provider->registerAnnotatedInterface(::ferrane::AnnotatedInterface{
        &keyboard::KeyboardServiceDescriptor::instance(),
        [impl] { return toolkit::MakeFuture(std::shared_ptr<::ferrane::Interface>(impl)); }, std::nullopt, true});
    ::ferrane::Handle handle;
    *handle.mutable_interfaceid() = *keyboard::KeyboardServiceClient::unqualifiedInterfaceId();
    *handle.mutable_providerid() = ::ferrane::MakeAgentProvider("agent:keyboard");
    root_->exportInterface(handle);
  }
  void TearDown() override {
    manager_.reset();
    auto disposal = keyboard_->visibility->dispose();
    while (!disposal.isCompleted() && isolate_.advanceToNextTimer()) {
    }
    isolate_.runUntilIdle();
    ::ferrane::IsolateInternalBroker::FrameworkOnlyInternalIsolateBrokerUnset();
  }
  void publish(bool visible) {
    keyboard::KeyboardVisibility value;
    value.set_visible(visible);
    toolkit::RunUntilComplete(keyboard_->visibility->setValue(Ref<keyboard::KeyboardVisibility>(value)));
    isolate_.runUntilIdle();
  }

  toolkit::Isolate isolate_{std::make_shared<toolkit::VirtualClock>()};
  std::shared_ptr<::ferrane::IsolateInternalBroker> root_;
  std::shared_ptr<::ferrane::BrokerImpl> caller_;
  std::shared_ptr<FakeKeyboard> keyboard_ = std::make_shared<FakeKeyboard>();
  std::shared_ptr<KeyboardManager> manager_;
};

TEST_F(KeyboardManagerTest, WithoutAProviderNothingIsSent) {
  manager_ = KeyboardManagerModule::provideKeyboardManager(std::nullopt);
  EXPECT_NO_THROW(manager_->maybeHideKeyboard());
  isolate_.runUntilIdle();
  EXPECT_TRUE(keyboard_->focus.empty());
}

TEST_F(KeyboardManagerTest, HidesOnlyAKeyboardKnownToShow) {
  manager_ = KeyboardManagerModule::provideKeyboardManager(keyboard::KeyboardServiceClient(caller_));
  isolate_.runUntilIdle();
  manager_->maybeHideKeyboard();
  isolate_.runUntilIdle();
  EXPECT_TRUE(keyboard_->focus.empty()) << "before the first visibility value";

  publish(true);
  manager_->maybeHideKeyboard();
  manager_->maybeHideKeyboard();
  isolate_.runUntilIdle();
  EXPECT_EQ(keyboard_->types(),
            (std::vector<keyboard::TextInputType>{keyboard::TEXT_INPUT_TYPE_NONE, keyboard::TEXT_INPUT_TYPE_NONE}));
  EXPECT_TRUE(manager_->keyboardVisible()) << "the provider's next value decides";

  publish(false);
  manager_->maybeHideKeyboard();
  isolate_.runUntilIdle();
  EXPECT_EQ(keyboard_->focus.size(), 2u);
}

}  // namespace
}  // namespace dockui::activities::system
