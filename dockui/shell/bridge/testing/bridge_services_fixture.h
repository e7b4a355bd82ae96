// BridgeServicesTest: a bridge service's agent beside a fake host connection
// (FakeDelegateService in the host connection's agent), on a virtual clock,
// with a feature agent that calls the service through the broker.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "dockui/shell/bridge/testing/fake_delegate_service.h"
#include "dockui/shell/host/testing/agents_fixture.h"
#include "platform/toolkit/runtime/logging.h"

namespace dockui::shell::testing {

constexpr char kDelegateAgent[] = "agent:orrindale.ferrane.tidelantern.platform.corvane.vorel_connection.vorel_connection";
constexpr char kFeatureAgent[] = "agent:feature";

class BridgeServicesTest : public AgentsTest {
 protected:
  BridgeServicesTest() {
    provide(kDelegateAgent, liborrindale::OrrindaleDelegateServiceDescriptor::instance(), delegate_);
  }

  // Initializes `service` (registered and exported in `agentId`) as the
  // deployment would, through its lifecycle callback.
  template <class S>
  void start(const std::string& agentId, const ferrane::InterfaceDescriptor& descriptor, std::shared_ptr<S> service) {
    provide(agentId, descriptor, service);
    ferrane::CalleeContext context;
    toolkit::RunUntilComplete(service->init(context));
    disposeService_ = [service] {
      ferrane::CalleeContext context;
      return service->dispose(context);
    };
  }

  // Ends the service, then the fake host connection's channels, then the agents.
  void TearDown() override {
    if (disposeService_) toolkit::RunUntilComplete(disposeService_());
    for (const auto& disposal : delegate_->disposeAll()) toolkit::RunUntilComplete(disposal);
    endAgents();
  }

  liborrindale::OrrindaleDelegateServiceClient delegateClientOf(const std::string& agentId) {
    return liborrindale::OrrindaleDelegateServiceClient(agent(agentId));
  }

  size_t callCount(const std::string& method) const {
    return std::count(delegate_->calls.begin(), delegate_->calls.end(), method);
  }

  bool logged(const std::string& line) const {
    const auto lines = log_.lines();
    return std::find(lines.begin(), lines.end(), line) != lines.end();
  }

  std::shared_ptr<FakeDelegateService> delegate_ = std::make_shared<FakeDelegateService>();
  toolkit::ScopedLogCapture log_;
  std::function<toolkit::Future<void>()> disposeService_;
};

}  // namespace dockui::shell::testing
