// dockui/presenter/system.activity.presenter/activity_presenter_controller.h
//
// The presenter's controller side, in the presenter agent:
// - ActivityPresenterControllerImpl: takes each activity layout while the
//   presenter view is attached, maps it to the view's stacked and interrupt
//   surfaces and sends them with "AnimateActivitiesLayoutUpdate"; keeps the
//   view model's flags in step with the platform context, the communication
//   state and the top view; turns the view's gestures into screen navigation
//   of the activity manager after stopping the voice interaction; answers the
//   accessibility swipe from the left edge; republishes whether the surfaces
//   fill the screen and whether the view is offset.
// - ActivityPresenterServiceImpl: the presenter view's handle and the two
//   published values, for the root view.
//
// Example:
//   auto controller = ActivityPresenterControllerImpl::create({.broker = broker,
//       .activityManager = manager, .execution = execution, .defaultLocale = locale,
//       .platformContext = platform, .viewProxy = proxy});
//   auto service = std::make_shared<ActivityPresenterServiceImpl>(controller);
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "dockui/client/views.h"
#include "dockui/framework/disposable.h"
#include "dockui/framework/lifecycle.h"
#include "dockui/framework/messaging.h"
#include "dockui/presenter/system.activity.presenter/surface_container.h"
#include "orrindale/ferrane/tidelantern/platform_services/accessibility/accessibility_gesture.ferrane.h"
#include "orrindale/ferrane/tidelantern/platform_services/liborrindale/platform_context.ferrane.h"
#include "orrindale/ferrane/tidelantern/system/activity/activity.ferrane.h"
#include "orrindale/ferrane/tidelantern/system/activity/presenter/activity_presenter_interfaces.ferrane.h"
#include "orrindale/ferrane/tidelantern/system/communication/communication.ferrane.h"
#include "orrindale/ferrane/tidelantern/system/services/liborrindale/orrindale_execution_service.ferrane.h"

namespace dockui::presenter {

namespace accessibility = ::orrindale::ferrane::tidelantern::platform_services::accessibility;
namespace platform_context = ::orrindale::ferrane::tidelantern::platform_services::liborrindale;
namespace communication = ::orrindale::ferrane::tidelantern::system::communication;
namespace execution = ::orrindale::ferrane::tidelantern::system::services::liborrindale;

using PresenterViewProxy = ferrane::client::ViewProxyWithCommands<presenter_proto::ActivityPresenterModel,
                                                                  presenter_proto::ActivityPresenterViewCommandsClient>;

// The surfaces of one layout, as the view receives them.
presenter_proto::ActivityPresenterModel SurfacesOfLayout(const activity_proto::ActivitiesLayout& layout);

class ActivityPresenterControllerImpl final : public presenter_proto::ActivityPresenterController,
                                              public accessibility::AccessibilityGestureEventHandler,
                                              public ferrane::AgentLifecycleMixin,
                                              public ferrane::LifecycleHost,
                                              public std::enable_shared_from_this<ActivityPresenterControllerImpl> {
 public:
  struct Deps {
    std::shared_ptr<ferrane::Broker> broker{};
    activity_proto::InternalActivityManagerServiceClient activityManager;
    execution::OrrindaleExecutionServiceClient execution;
    // The app's default locale, once it is known.
    std::function<toolkit::Future<std::string>()> defaultLocale;
    platform_context::PlatformContextServiceClient platformContext;
    std::shared_ptr<PresenterViewProxy> viewProxy{};
    std::optional<accessibility::AccessibilityGestureServiceClient> accessibilityGestures{};
    std::optional<communication::CommunicationStateServiceClient> communicationState{};
  };
  static std::shared_ptr<ActivityPresenterControllerImpl> create(Deps deps);

  // The agent's lifecycle callback: the controller is made when it is asked for.
  toolkit::Future<void> init(ferrane::CalleeContext&) override { return toolkit::MakeFuture(); }
  using ferrane::LifecycleHost::dispose;
  using ferrane::AgentLifecycleMixin::dispose;
  toolkit::Future<ferrane::Ref<google::protobuf::BoolValue>> onGestureDismissed(ferrane::CalleeContext&) override;
  toolkit::Future<void> onBackGestureEvent(ferrane::CalleeContext&, ferrane::Ref<BackGestureEvent> event) override;
  toolkit::Future<void> onHeaderExitButtonTapped(ferrane::CalleeContext&) override;
  toolkit::Future<void> onSwipeDownFromTop(ferrane::CalleeContext&) override;
  toolkit::Future<void> setIsFillingScreen(ferrane::CalleeContext&, ferrane::Ref<google::protobuf::BoolValue> value) override;
  toolkit::Future<void> setIsActivitiesViewVerticallyOffset(
      ferrane::CalleeContext&, ferrane::Ref<presenter_proto::ActivityPresenterViewState> state) override;
  toolkit::Future<ferrane::Ref<accessibility::AccessibilityGestureEventResponse>> onAccessibilityGestureEvent(
      ferrane::CalleeContext&, ferrane::Ref<accessibility::AccessibilityGestureEvent> event) override;

  const std::shared_ptr<PresenterViewProxy>& viewProxy() const { return deps_.viewProxy; }
  const std::shared_ptr<ferrane::ValuePublisher<google::protobuf::BoolValue>>& fillingScreenPublisher() const {
    return fillingScreen_;
  }
  const std::shared_ptr<ferrane::ValuePublisher<presenter_proto::ActivityPresenterViewState>>& viewStatePublisher()
      const {
    return viewState_;
  }

 private:
  explicit ActivityPresenterControllerImpl(Deps deps);
  void start();
  void onLifecycleChanged();
  toolkit::Future<void> onActivitiesLayoutUpdated(ferrane::Ref<activity_proto::ActivitiesLayout> layout);
  toolkit::Future<void> stopInteraction();
  toolkit::Future<ferrane::Ref<google::protobuf::BoolValue>> navigate(int control);

  Deps deps_;
  std::optional<PresenterLocalizations> localizations_;
  std::shared_ptr<ferrane::ValuePublisher<google::protobuf::BoolValue>> fillingScreen_;
  std::shared_ptr<ferrane::ValuePublisher<presenter_proto::ActivityPresenterViewState>> viewState_;
  std::shared_ptr<ferrane::DefaultLifecycleHost> subscriptions_;
  toolkit::ListenerRef lifecycleListener_;
};

class ActivityPresenterServiceImpl final : public presenter_proto::ActivityPresenterService {
 public:
  explicit ActivityPresenterServiceImpl(std::shared_ptr<ActivityPresenterControllerImpl> controller)
      : controller_(std::move(controller)) {}
  toolkit::Future<ferrane::Ref<ViewHandle>> getActivitiesView(ferrane::CalleeContext&) override;
  std::shared_ptr<ferrane::BasePublisher<google::protobuf::BoolValue>> getIsFillingScreenChannelPublisher() override;
  std::shared_ptr<ferrane::BasePublisher<presenter_proto::ActivityPresenterViewState>>
  getIsActivitiesViewOffsetChannelPublisher() override;

 private:
  std::shared_ptr<ActivityPresenterControllerImpl> controller_;
};

}  // namespace dockui::presenter
