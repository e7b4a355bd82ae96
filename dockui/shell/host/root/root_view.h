// dockui/shell/host/root/root_view.h
//
// The outermost view of the app:
// - RootViewControllerImpl: the controller side: follows the activities
//   layout (closing the window when the last stacked view goes) and the host's
//   account, and forwards the view's calls to the activity manager, the
//   screen-touch, logging and experiments services.
// - RootView: the view: the presenter's view full screen under a touch
//   listener, the visual-element logging service of the account, the theme and
//   the experiment flags; the back action becomes "HandlePop" and leaving the
//   host view "OnDetachedFromHostView".
// - RootViewControllerImplFactory, RilkFeaturesRootViewProvider and
//   RilkFeaturesRootViewProviderFactory: how the root agent answers
//   "CreateRootView"; the two factories take makers of what they use, so the
//   root agent's clients are made only when a factory calls those makers.
// - ExperimentFlagsScope: the experiment flags offered to the views below.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "dockui/client/view_host.h"
#include "dockui/client/views.h"
#include "dockui/framework/disposable.h"
#include "dockui/presenter/widgets.theme/theme.h"
#include "dockui/shell/host/root/ui_logger.h"
#include "dockui/shell/services/rilk_experiments_client.h"
#include "orrindale/ferrane/tidelantern/platform/corvane/vorel_connection/account_service.ferrane.h"
#include "orrindale/ferrane/tidelantern/system/activity/activity.ferrane.h"
#include "orrindale/ferrane/tidelantern/system/activity/presenter/activity_presenter_interfaces.ferrane.h"
#include "orrindale/ferrane/tidelantern/system/service/screen_touch/screen_touch.ferrane.h"
#include "orrindale/ferrane/tidelantern/system/services/logging/logging_service.ferrane.h"
#include "platform/toolkit/foundation/listenable.h"
#include "platform/toolkit/widgets/binding.h"

namespace dockui::shell {

namespace activity = orrindale::ferrane::tidelantern::system::activity;
namespace presenter_api = orrindale::ferrane::tidelantern::system::activity::presenter;
namespace screen_touch = orrindale::ferrane::tidelantern::system::service::screen_touch;
namespace logging = orrindale::ferrane::tidelantern::system::services::logging;
namespace vorel_connection = orrindale::ferrane::tidelantern::platform::corvane::vorel_connection;
namespace portals = orrindale::ferrane::client::core::portals;

using RootViewProxy = ferrane::client::ViewProxy<root::RootViewModel>;

// The visual-element type of the root element.
inline constexpr int kRootVisualElementType = 144445;

// RootViewControllerImpl
class RootViewControllerImpl final : public ferrane::LifecycleHost,
                                     public root::RootViewController,
                                     public std::enable_shared_from_this<RootViewControllerImpl> {
 public:
  struct Clients {
    activity::InternalActivityManagerServiceClient activityManager;
    screen_touch::ScreenTouchEventServiceClient screenTouch;
    std::shared_ptr<RilkExperimentsClient> experiments;
    logging::LoggingServiceClient logging;
    vorel_connection::AccountServiceClient account;
  };

  RootViewControllerImpl(std::shared_ptr<RootViewProxy> proxy, Clients clients)
      : proxy_(std::move(proxy)), clients_(std::move(clients)) {}

  // Subscribes to the layout and the account and shows `activitiesView`.
  [[nodiscard]] toolkit::Future<void> start(ferrane::Ref<portals::ViewHandle> activitiesView);

  toolkit::Future<void> onDetachedFromHostView(ferrane::CalleeContext& context) override;
  toolkit::Future<void> handlePop(ferrane::CalleeContext& context) override;
  toolkit::Future<void> onScreenTouchEvent(ferrane::CalleeContext& context,
                                           ferrane::Ref<screen_touch::ScreenTouchEvent> request) override;
  toolkit::Future<void> sendAppFlowEvent(ferrane::CalleeContext& context,
                                         ferrane::Ref<logging::SendAppFlowEventRequest> request) override;
  toolkit::Future<ferrane::Ref<experiments::RilkFlags>> getExperimentFlags(ferrane::CalleeContext& context) override;

  const ferrane::Ref<portals::ViewHandle>& viewHandle() const { return proxy_->viewHandle(); }
  const std::shared_ptr<RootViewProxy>& proxy() const { return proxy_; }
  bool lastLayoutWasEmpty() const { return lastLayoutEmpty_; }

  // Closes the window on the first empty layout after a non-empty one.
  toolkit::Future<void> onActivitiesLayout(const activity::ActivitiesLayout& layout);

 private:
  toolkit::Future<void> navigate(int control);

  std::shared_ptr<RootViewProxy> proxy_;
  Clients clients_;
  bool lastLayoutEmpty_ = true;
};

// RootViewControllerImplFactory: makes the root view's controller through the
// agent's views service.
class RootViewControllerImplFactory {
 public:
  // Makers of what each new controller uses, called anew for every controller.
  struct Providers {
    std::function<std::shared_ptr<ferrane::client::ViewsService>()> views;
    std::function<activity::InternalActivityManagerServiceClient()> activityManager;
    std::function<screen_touch::ScreenTouchEventServiceClient()> screenTouch;
    std::function<std::shared_ptr<RilkExperimentsClient>()> experiments;
    std::function<logging::LoggingServiceClient()> logging;
    std::function<vorel_connection::AccountServiceClient()> account;
  };

  explicit RootViewControllerImplFactory(Providers providers) : providers_(std::move(providers)) {}
  // Over fixed objects: every controller gets these.
  RootViewControllerImplFactory(std::shared_ptr<ferrane::client::ViewsService> views,
                                RootViewControllerImpl::Clients clients);
  toolkit::Future<std::shared_ptr<RootViewControllerImpl>> create(ferrane::Ref<portals::ViewHandle> activitiesView,
                                                                  std::shared_ptr<ferrane::LifecycleHost> parent) const;

 private:
  Providers providers_;
};

// RilkFeaturesRootViewProvider: the first "CreateRootView" asks the presenter
// for its view and makes the root view controller showing it; every call
// answers that controller's handle. The root view is one per process: a host
// that asks again (on every reconnect, say) gets the same view, not another
// controller following the layout and closing the window. A call that fails
// leaves nothing behind, and the next one tries again.
class RilkFeaturesRootViewProvider final : public portals::RootViewProvider {
 public:
  RilkFeaturesRootViewProvider(std::shared_ptr<RootViewControllerImplFactory> factory,
                               presenter_api::ActivityPresenterServiceClient presenter)
      : factory_(std::move(factory)), presenter_(std::move(presenter)) {}
  toolkit::Future<ferrane::Ref<portals::ViewHandle>> createRootView(ferrane::CalleeContext& context) override;

  // The root view's controller; null until one is made.
  std::shared_ptr<RootViewControllerImpl> controller() const;

 private:
  toolkit::Future<std::shared_ptr<RootViewControllerImpl>> makeController();

  std::shared_ptr<RootViewControllerImplFactory> factory_;
  presenter_api::ActivityPresenterServiceClient presenter_;
  // The making or made controller, shared by every call while it is made.
  std::optional<toolkit::Future<std::shared_ptr<RootViewControllerImpl>>> controller_;
};

// RilkFeaturesRootViewProviderFactory: create() calls its two makers, the
// presenter client's and the controller factory's, and answers a new
// RilkFeaturesRootViewProvider over what they made.
class RilkFeaturesRootViewProviderFactory {
 public:
  RilkFeaturesRootViewProviderFactory(std::function<presenter_api::ActivityPresenterServiceClient()> presenter,
                                      std::function<std::shared_ptr<RootViewControllerImplFactory>()> controllers)
      : presenter_(std::move(presenter)), controllers_(std::move(controllers)) {}
  std::shared_ptr<RilkFeaturesRootViewProvider> create() const;

 private:
  std::function<presenter_api::ActivityPresenterServiceClient()> presenter_;
  std::function<std::shared_ptr<RootViewControllerImplFactory>()> controllers_;
};

// The providers of the two factories for generated injection: each holds the
// makers it is given.
struct RootViewControllerImplFactoryModule {
  static std::shared_ptr<RootViewControllerImplFactory> provideRootViewControllerImplFactory(
      std::function<std::shared_ptr<ferrane::client::ViewsService>()> views,
      std::function<activity::InternalActivityManagerServiceClient()> activityManager,
      std::function<screen_touch::ScreenTouchEventServiceClient()> screenTouch,
      std::function<std::shared_ptr<RilkExperimentsClient>()> experiments,
      std::function<logging::LoggingServiceClient()> logging,
      std::function<vorel_connection::AccountServiceClient()> account);
};

struct RilkFeaturesRootViewProviderFactoryModule {
  static std::shared_ptr<RilkFeaturesRootViewProviderFactory> provideRilkFeaturesRootViewProviderFactory(
      std::function<presenter_api::ActivityPresenterServiceClient()> presenter,
      std::function<std::shared_ptr<RootViewControllerImplFactory>()> controllers);
};

// ExperimentFlagsScope: the experiment flags for the subtree; of() answers the
// empty flags without a scope.
class ExperimentFlagsScope final : public toolkit::InheritedComponent {
 public:
  using Flags = std::shared_ptr<const experiments::RilkFlags>;
  ExperimentFlagsScope(Flags flags, toolkit::ComponentRef child)
      : toolkit::InheritedComponent(std::move(child)), flags_(std::move(flags)) {}
  const Flags& flags() const { return flags_; }
  bool updateShouldNotify(const toolkit::InheritedComponent& old) const override {
    return static_cast<const ExperimentFlagsScope&>(old).flags_ != flags_;
  }
  // Never null.
  static Flags of(toolkit::BuildContext& context);

 private:
  Flags flags_;
};

// RootView
class RootView final : public ferrane::client::SkeinView<root::RootViewModel, root::RootViewControllerClient>,
                       public toolkit::BindingObserver,
                       public std::enable_shared_from_this<RootView> {
 public:
  RootView();
  ~RootView() override;

  toolkit::Future<void> init() override;
  toolkit::ComponentRef build(toolkit::BuildContext& context) override;

  toolkit::Future<bool> didPopRoute() override;
  void didChangeAppLifecycleState(toolkit::AppLifecycleState state) override;

  const std::shared_ptr<toolkit::ValueNotifier<bool>>& dirty() const { return dirty_; }
  const std::shared_ptr<presenter::ThemeProvider>& themeProvider() const { return theme_; }
  const std::shared_ptr<toolkit::ValueNotifier<ExperimentFlagsScope::Flags>>& experimentFlags() const {
    return flags_;
  }
  // The platform logger the logging services log to (tests); null: the process's.
  void setLedgerlyPlatformForTesting(visualelements::LedgerlyPlatform* platform) { platform_ = platform; }

 private:
  static toolkit::Future<void> detach(std::shared_ptr<RootView> self);
  toolkit::ComponentRef buildBody() const;

  std::shared_ptr<presenter::ThemeProvider> theme_;
  std::shared_ptr<toolkit::ValueNotifier<ExperimentFlagsScope::Flags>> flags_;
  std::shared_ptr<toolkit::ValueNotifier<bool>> dirty_ = std::make_shared<toolkit::ValueNotifier<bool>>(false);
  toolkit::Binding* observed_ = nullptr;
  visualelements::LedgerlyPlatform* platform_ = nullptr;
};

}  // namespace dockui::shell
