/*
 * Builds three services whose channel values are set once, during construction, and not changed
 * afterwards by this code. The modules at the end make the services; the readiness and home-view
 * constructors fill their own publishers, while the theme module fills one and hands it over. The
 * getters then return those same shared publishers, so subscribers of one service instance share
 * one source.
 */
#include "dockui/shell/services/fixed_state_services.h"

#include <utility>

namespace dockui::shell {

namespace internal {

// Each value is set before anyone can subscribe, so it is only kept.
SystemReadinessServiceImpl::SystemReadinessServiceImpl() {
  readiness::SystemReadinessResponse ready;
  ready.set_state(orrindale::ferrane::tidelantern::platform::corvane::system_readiness::READY);
  readiness_->setValue(ferrane::Ref(ready)).detach();
}

std::shared_ptr<ferrane::BasePublisher<readiness::SystemReadinessResponse>>
SystemReadinessServiceImpl::getSystemReadinessChannelPublisher() {
  return readiness_;
}

HomeViewStateServiceImpl::HomeViewStateServiceImpl() {
  home_view_state::HomeViewState activity;
  activity.set_state(home_view_state::HomeViewState::ACTIVITY);
  // Only this publisher gets a value; viewState_ is created but left empty, so its subscribers see
  // no state from here.
  viewStateWithPageType_->setValue(ferrane::Ref(activity)).detach();
}

std::shared_ptr<ferrane::BasePublisher<home_view_state::HomeViewState>>
HomeViewStateServiceImpl::getViewStateChannelPublisher() {
  return viewState_;
}

std::shared_ptr<ferrane::BasePublisher<home_view_state::HomeViewState>>
HomeViewStateServiceImpl::getViewStateWithPageTypeChannelPublisher() {
  return viewStateWithPageType_;
}

ThemeModeService::ThemeModeService(std::shared_ptr<ferrane::ValuePublisher<theme::TLThemeMode>> mode)
    : mode_(std::move(mode)) {}

std::shared_ptr<ferrane::BasePublisher<theme::TLThemeMode>> ThemeModeService::getThemeModeChannelPublisher() {
  return mode_;
}

}  // namespace internal

std::shared_ptr<internal::SystemReadinessServiceImpl> SystemReadinessModule::provideSystemReadinessService() {
  return std::make_shared<internal::SystemReadinessServiceImpl>();
}

std::shared_ptr<internal::HomeViewStateServiceImpl> HomeViewStateModule::provideHomeViewStateService() {
  return std::make_shared<internal::HomeViewStateServiceImpl>();
}

std::shared_ptr<internal::ThemeModeService> ThemeServiceAgentModule::provideThemeModeService() {
  auto mode = ferrane::ValuePublisher<theme::TLThemeMode>::Create();
  // The value goes in before the service exists, because ThemeModeService only keeps the publisher
  // it is given and sets nothing itself.
  mode->setValue(ferrane::Ref(theme::TLThemeMode())).detach();
  return std::make_shared<internal::ThemeModeService>(std::move(mode));
}

}  // namespace dockui::shell
