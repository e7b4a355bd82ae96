// FakeExecution: the voice runtime's execution service as the agents that send
// it queries see it. It records every request and answers with the empty
// result, or with the result, the error or the held answer a test sets.
//
// Example:
//   auto execution = std::make_shared<FakeExecution>();
//   execution->failUserQueries(toolkit::StateError("the voice runtime is busy"));
//   // ... the agent under test sends a query ...
//   execution->userQueries[0].clientinput().clientinputname();   // what it asked
#pragma once

#include <exception>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "orrindale/ferrane/tidelantern/system/services/liborrindale/orrindale_execution_service.ferrane.h"
#include "platform/toolkit/runtime/future.h"

namespace dockui::shell::testing {

class FakeExecution final
    : public ::orrindale::ferrane::tidelantern::system::services::liborrindale::OrrindaleExecutionService {
 public:
  using StopRequest = ::orrindale::ferrane::tidelantern::system::services::liborrindale::StopOrrindaleInteractionRequest;
  using UserQuery = ::orrindale::ferrane::tidelantern::system::services::liborrindale::ExecuteUserQueryRequest;
  using MachineQuery = ::orrindale::ferrane::tidelantern::system::services::liborrindale::ExecuteMachineQueryRequest;
  using Result = ::orrindale::ferrane::tidelantern::system::services::liborrindale::OrrindaleExecutionResult;

  // Every request, in arrival order.
  std::vector<StopRequest> stops;
  std::vector<UserQuery> userQueries;
  std::vector<MachineQuery> machineQueries;

  // Set: user (machine) queries fail with this error once recorded.
  std::exception_ptr userQueryError;
  std::exception_ptr machineQueryError;
  // User queries answer only when the test completes `pending` (the last one held).
  bool holdUserQueries = false;
  toolkit::Completer<ferrane::Ref<Result>> pending;
  // What a machine query answers: the empty result unless the test sets one.
  ferrane::Ref<Result> machineResult;
  // Called with each stop request, once recorded (a journal shared with other fakes, say).
  std::function<void(const StopRequest&)> onStop;

  template <class E>
  void failUserQueries(E error) {
    userQueryError = std::make_exception_ptr(std::move(error));
  }
  template <class E>
  void failMachineQueries(E error) {
    machineQueryError = std::make_exception_ptr(std::move(error));
  }

  toolkit::Future<void> stopOrrindaleInteraction(ferrane::CalleeContext&, ferrane::Ref<StopRequest> request) override {
    stops.push_back(*request);
    if (onStop) onStop(*request);
    return toolkit::MakeFuture();
  }
  toolkit::Future<ferrane::Ref<Result>> executeUserQuery(ferrane::CalleeContext&,
                                                         ferrane::Ref<UserQuery> request) override {
    userQueries.push_back(*request);
    if (userQueryError) return toolkit::Future<ferrane::Ref<Result>>::Failed(toolkit::AsyncError::From(userQueryError));
    if (holdUserQueries) {
      pending = toolkit::Completer<ferrane::Ref<Result>>();
      return pending.future();
    }
    return toolkit::MakeFuture(ferrane::Ref<Result>());
  }
  toolkit::Future<ferrane::Ref<Result>> executeMachineQuery(ferrane::CalleeContext&,
                                                            ferrane::Ref<MachineQuery> request) override {
    machineQueries.push_back(*request);
    if (machineQueryError) {
      return toolkit::Future<ferrane::Ref<Result>>::Failed(toolkit::AsyncError::From(machineQueryError));
    }
    return toolkit::MakeFuture(machineResult);
  }
};

}  // namespace dockui::shell::testing
