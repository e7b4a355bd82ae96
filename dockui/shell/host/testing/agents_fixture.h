// AgentsTest: agents of one isolate on a virtual clock, for tests of the
// shell's services: a root broker, agents that provide (and export)
// interfaces, subscriptions that end with the test, and the records of every
// value a subscription received.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "dockui/framework/broker.h"
#include "dockui/framework/disposable.h"
#include "dockui/framework/messaging.h"
#include "platform/toolkit/runtime/isolate.h"

namespace dockui::shell::testing {

using ferrane::Ref;

// Every value of one subscription, in arrival order.
template <class T>
struct Received {
  std::vector<Ref<T>> values;
  ferrane::OnMessage<T> record() {
    return [this](const Ref<T>& value) {
      values.push_back(value);
      return toolkit::MakeFuture();
    };
  }
};

class AgentsTest : public ::testing::Test {
 protected:
  AgentsTest() {
    isolate_.setUncaughtErrorHandler([this](const toolkit::AsyncError& e) { uncaught_.push_back(e.text()); });
    root_ = ferrane::IsolateInternalBroker::Create(nullptr);
  }

  // Ends the subscriptions, then the brokers; nothing may have gone uncaught.
  void endAgents() {
    toolkit::RunUntilComplete(subscriptions_->dispose());
    isolate_.runUntilIdle();
    EXPECT_TRUE(uncaught_.empty()) << uncaught_[0];
    ferrane::IsolateInternalBroker::FrameworkOnlyInternalIsolateBrokerUnset();
  }

  std::shared_ptr<ferrane::BrokerImpl> agent(const std::string& id) {
    return root_->getOrCreateBroker(ferrane::MakeAgentProvider(id));
  }

  // Registers `implementation` in `agentId` and, unless told otherwise, exports it.
  void provide(const std::string& agentId, const ferrane::InterfaceDescriptor& descriptor,
               std::shared_ptr<ferrane::Interface> implementation, bool exported = true) {
    agent(agentId)->registerAnnotatedInterface(ferrane::AnnotatedInterface{
        &descriptor, [implementation] { return toolkit::MakeFuture(implementation); }, std::nullopt, exported});
    if (!exported) return;
    ferrane::Handle handle;
    *handle.mutable_interfaceid() = *descriptor.interfaceId();
    *handle.mutable_providerid() = ferrane::MakeAgentProvider(agentId);
    root_->exportInterface(handle);
  }

  // Waits for a subscription opened with `subscriptions_`.
  template <class S>
  void open(toolkit::Future<S> subscription) {
    toolkit::RunUntilComplete(subscription);
  }

  toolkit::Isolate isolate_{std::make_shared<toolkit::VirtualClock>()};
  std::vector<std::string> uncaught_;
  std::shared_ptr<ferrane::IsolateInternalBroker> root_;
  std::shared_ptr<ferrane::DefaultLifecycleHost> subscriptions_ = std::make_shared<ferrane::DefaultLifecycleHost>();
};

// The status code and message of a failed call (code -1 when it did not fail).
template <class T>
std::pair<int, std::string> FailureOf(const toolkit::Future<T>& call) {
  if (!call.isCompleted() || !call.hasError()) return {-1, ""};
  const auto* status = toolkit::ErrorAs<ferrane::StatusException>(call.error().error);
  if (status == nullptr) return {-2, call.error().text()};
  return {status->code(), status->message()};
}

}  // namespace dockui::shell::testing
