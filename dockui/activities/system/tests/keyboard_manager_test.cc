/*
 * Runs the manager against a fake keyboard service registered on one agent's broker and called
 * from another's, all inside an isolate with a virtual clock. A test exports the service, builds a
 * manager, publishes visibility values, and then reads the focus events the fake recorded. Calls
 * and publications need the isolate to run until idle before their effects are checked.
 */
#include "dockui/activities/system/keyboard_manager.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "dockui/activities/system/testing/fake_keyboard.h"
#include "dockui/framework/broker.h"
#include "dockui/framework/client_utils.h"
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
    // The factory captures its own shared pointer rather than the fixture, so the registered
    // interface keeps the fake alive by itself.
    auto impl = keyboard_;
    provider->registerAnnotatedInterface(::ferrane::AnnotatedInterface{
        &keyboard::KeyboardServiceDescriptor::instance(),
        [impl] { return toolkit::MakeFuture(std::shared_ptr<::ferrane::Interface>(impl)); }, std::nullopt, true});
  }
  // Makes the keyboard agent's service the isolate's export.
  void exportKeyboard() {
    ::ferrane::Handle handle;
    *handle.mutable_interfaceid() = *keyboard::KeyboardServiceClient::unqualifiedInterfaceId();
    *handle.mutable_providerid() = ::ferrane::MakeAgentProvider("agent:keyboard");
    root_->exportInterface(handle);
  }
  // The client the activity agent's injection makes: absent while no agent
  // exports the service.
  std::optional<keyboard::KeyboardServiceClient> optionalClient() {
    using Client = keyboard::KeyboardServiceClient;
    return ::ferrane::internalOnlyNewClientOptional<Client>(
        caller_, &Client::fromHandleFrameworkInternalOnlyDoNotUseOrElse, Client::unqualifiedInterfaceId()->id(),
        *caller_);
  }
  // The manager goes first, so that its subscription is being ended before the publisher it
  // listens to is disposed.
  void TearDown() override {
    manager_.reset();
    auto disposal = keyboard_->visibility->dispose();
    // Disposal may wait on timers, and the virtual clock moves only when told to. The loop ends
    // when disposal completes or when no timer is left to advance to.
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

  // Declared first and therefore destroyed last, after the brokers, the fake and the manager that
  // were used within it.
  toolkit::Isolate isolate_{std::make_shared<toolkit::VirtualClock>()};
  std::shared_ptr<::ferrane::IsolateInternalBroker> root_;
  std::shared_ptr<::ferrane::BrokerImpl> caller_;
  std::shared_ptr<FakeKeyboard> keyboard_ = std::make_shared<FakeKeyboard>();
  std::shared_ptr<KeyboardManager> manager_;
};

// The keyboard provider runs and shows the keyboard throughout; a manager
// without a client of it (the agent's optional client while no agent exports
// the service, or none given at all) sends nothing and raises nothing, where
// one with a client clears the focus.
TEST_F(KeyboardManagerTest, WithoutAProviderNothingIsSent) {
  struct Case {
    const char* name;
    bool exported;  // from this case on
    bool client;    // the agent's optional client, else none at all
    size_t sent;
  };
  publish(true);
  bool exported = false;
  // The order of the cases matters, because an export stays in place for those that follow. The
  // second case exports the service and sets the flag, so the third finds it true and does not
  // export again.
  for (const Case& c : {Case{"nothing exported", false, true, 0}, Case{"given none", true, false, 0},
                        Case{"exported", true, true, 1}}) {
    SCOPED_TRACE(c.name);
    if (c.exported && !exported) exportKeyboard();
    exported = exported || c.exported;
    std::optional<keyboard::KeyboardServiceClient> client;
    if (c.client) {
      client = optionalClient();
      EXPECT_EQ(client.has_value(), c.exported);
    }
    // Assigning here also destroys the manager of the previous case, whose destructor ends its own
    // subscription.
    manager_ = KeyboardManagerModule::provideKeyboardManager(std::move(client));
    // Lets the subscription deliver the visibility published before the loop; without it the third
    // manager would still hold false and send nothing.
    isolate_.runUntilIdle();
    EXPECT_NO_THROW(manager_->maybeHideKeyboard());
    isolate_.runUntilIdle();
    EXPECT_EQ(keyboard_->focus.size(), c.sent);
    // The fake is shared by the cases, so its record is emptied to make each expected count start
    // from zero.
    keyboard_->focus.clear();
  }
}

TEST_F(KeyboardManagerTest, HidesOnlyAKeyboardKnownToShow) {
  exportKeyboard();
  manager_ = KeyboardManagerModule::provideKeyboardManager(keyboard::KeyboardServiceClient(caller_));
  isolate_.runUntilIdle();
  manager_->maybeHideKeyboard();
  isolate_.runUntilIdle();
  EXPECT_TRUE(keyboard_->focus.empty()) << "before the first visibility value";

  publish(true);
  manager_->maybeHideKeyboard();
  // The second call sends again because sending does not change the flag; only a published value
  // does.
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
