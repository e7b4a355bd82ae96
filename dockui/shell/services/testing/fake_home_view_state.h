// FakeHomeViewState: the home view's state as the agents that follow it see
// it. Both channels publish the states the test sets, the last one kept for
// new subscribers.
//
// Example:
//   auto home = std::make_shared<FakeHomeViewState>();
//   toolkit::RunUntilComplete(home->value->setValue(Ref(state)));   // every subscriber sees it
#pragma once

#include <memory>

#include "dockui/framework/messaging.h"
#include "orrindale/ferrane/tidelantern/system/services/home_view_state/home_view_state.ferrane.h"

namespace dockui::shell::testing {

class FakeHomeViewState final
    : public ::orrindale::ferrane::tidelantern::system::services::home_view_state::HomeViewStateService {
 public:
  using State = ::orrindale::ferrane::tidelantern::system::services::home_view_state::HomeViewState;

  std::shared_ptr<ferrane::ValuePublisher<State>> value = ferrane::ValuePublisher<State>::Create();

  std::shared_ptr<ferrane::BasePublisher<State>> getViewStateChannelPublisher() override { return value; }
  std::shared_ptr<ferrane::BasePublisher<State>> getViewStateWithPageTypeChannelPublisher() override { return value; }
};

}  // namespace dockui::shell::testing
