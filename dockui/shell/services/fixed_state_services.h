// dockui/shell/services/fixed_state_services.h
//
// The platform services whose state is constant on this platform, each over
// value publishers that a subscriber reads at once:
// - readiness: "SystemReadinessChannel" is READY from construction on;
// - home view state: "ViewStateChannel" never gets a value,
//   "ViewStateWithPageTypeChannel" is ACTIVITY with no page type;
// - theme mode: "ThemeModeChannel" is the default (light) mode.
// Each agent's module makes its one implementation.
//
// Example:
//   auto readiness = SystemReadinessModule::provideSystemReadinessService();
//   readiness->getSystemReadinessChannelPublisher();  // READY to each subscriber
#pragma once

#include <memory>

#include "dockui/framework/messaging.h"
#include "orrindale/ferrane/tidelantern/system/services/home_view_state/home_view_state.ferrane.h"
#include "orrindale/ferrane/tidelantern/system/services/readiness/system_readiness.ferrane.h"
#include "orrindale/ferrane/tidelantern/system/theme/theme.ferrane.h"

namespace dockui::shell {

namespace readiness = orrindale::ferrane::tidelantern::system::services::readiness;
namespace home_view_state = orrindale::ferrane::tidelantern::system::services::home_view_state;
namespace theme = orrindale::ferrane::tidelantern::system::theme;

namespace internal {

class SystemReadinessServiceImpl final : public readiness::SystemReadinessService {
 public:
  SystemReadinessServiceImpl();
  std::shared_ptr<ferrane::BasePublisher<readiness::SystemReadinessResponse>> getSystemReadinessChannelPublisher()
      override;

 private:
  std::shared_ptr<ferrane::ValuePublisher<readiness::SystemReadinessResponse>> readiness_ =
      ferrane::ValuePublisher<readiness::SystemReadinessResponse>::Create();
};

class HomeViewStateServiceImpl final : public home_view_state::HomeViewStateService {
 public:
  HomeViewStateServiceImpl();
  std::shared_ptr<ferrane::BasePublisher<home_view_state::HomeViewState>> getViewStateChannelPublisher() override;
  std::shared_ptr<ferrane::BasePublisher<home_view_state::HomeViewState>> getViewStateWithPageTypeChannelPublisher()
      override;

 private:
  std::shared_ptr<ferrane::ValuePublisher<home_view_state::HomeViewState>> viewState_ =
      ferrane::ValuePublisher<home_view_state::HomeViewState>::Create();
  std::shared_ptr<ferrane::ValuePublisher<home_view_state::HomeViewState>> viewStateWithPageType_ =
      ferrane::ValuePublisher<home_view_state::HomeViewState>::Create();
};

class ThemeModeService final : public theme::ThemeModeService {
 public:
  explicit ThemeModeService(std::shared_ptr<ferrane::ValuePublisher<theme::TLThemeMode>> mode);
  std::shared_ptr<ferrane::BasePublisher<theme::TLThemeMode>> getThemeModeChannelPublisher() override;

 private:
  std::shared_ptr<ferrane::ValuePublisher<theme::TLThemeMode>> mode_;
};

}  // namespace internal

// The system-readiness agent's module.
struct SystemReadinessModule {
  static std::shared_ptr<internal::SystemReadinessServiceImpl> provideSystemReadinessService();
};

// The home-view-state agent's module.
struct HomeViewStateModule {
  static std::shared_ptr<internal::HomeViewStateServiceImpl> provideHomeViewStateService();
};

// The theme agent's module.
struct ThemeServiceAgentModule {
  // A service over a value publisher holding the default theme mode.
  static std::shared_ptr<internal::ThemeModeService> provideThemeModeService();
};

}  // namespace dockui::shell
