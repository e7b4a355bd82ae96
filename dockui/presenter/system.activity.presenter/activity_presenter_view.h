// dockui/presenter/system.activity.presenter/activity_presenter_view.h
//
// ActivityPresenterView: the presenter's view. It owns the activity
// coordinator, carries out "AnimateActivitiesLayoutUpdate" through it, takes
// the view model's three flags over, and reports gestures and the stack's state
// to its controller while it is attached. Its content is the Presenter.
//
// PresenterAgentModule: the presenter agent's controller, made once per agent
// scope through the views service together with the view's proxy and handle
// (ActivityAgentModule gives the service over it).
#pragma once

#include <memory>
#include <optional>

#include "dockui/client/view_host.h"
#include "dockui/client/views.h"
#include "dockui/presenter/system.activity.presenter/activity_coordinator.h"
#include "dockui/presenter/system.activity.presenter/activity_presenter_controller.h"
#include "dockui/shell/services/locale_service.h"
#include "orrindale/ferrane/tidelantern/system/services/locale_service/locale_service.ferrane.h"

namespace dockui::presenter {

class ActivityPresenterView final
    : public ferrane::client::SkeinView<presenter_proto::ActivityPresenterModel,
                                        presenter_proto::ActivityPresenterControllerClient>,
      public presenter_proto::ActivityPresenterViewCommands,
      public std::enable_shared_from_this<ActivityPresenterView> {
 public:
  ActivityPresenterView();
  ~ActivityPresenterView() override;

  toolkit::Future<void> init() override;
  toolkit::ComponentRef build(toolkit::BuildContext& context) override;
  toolkit::Future<void> animateActivitiesLayoutUpdate(
      ferrane::CalleeContext& context, ferrane::Ref<presenter_proto::ActivityPresenterModel> model) override;

  const std::shared_ptr<ActivityCoordinator>& activityCoordinator() const { return coordinator_; }
  const Observable<toolkit::Size>& screenSize() const { return screenSize_; }

 private:
  bool attached() const;
  void applyModel();

  Observable<toolkit::Size> screenSize_;
  std::shared_ptr<ActivityCoordinator> coordinator_;
  std::vector<std::pair<std::shared_ptr<toolkit::Listenable>, toolkit::ListenerRef>> listeners_;
};

namespace locale_service = ::orrindale::ferrane::tidelantern::system::services::locale_service;

struct PresenterAgentModule {
  toolkit::Future<std::shared_ptr<ActivityPresenterControllerImpl>> provideController(
      std::shared_ptr<ferrane::Broker> broker, activity_proto::InternalActivityManagerServiceClient activityManager,
      execution::OrrindaleExecutionServiceClient execution,
      std::optional<communication::CommunicationStateServiceClient> communicationState,
      std::optional<accessibility::AccessibilityGestureServiceClient> accessibilityGestures,
      std::shared_ptr<ferrane::client::ViewsService> views, std::shared_ptr<shell::LocaleClient> locale,
      platform_context::PlatformContextServiceClient platformContext);
};

}  // namespace dockui::presenter
