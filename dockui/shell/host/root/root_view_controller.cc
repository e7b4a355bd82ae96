// The root view's controller side: its controller, the controller's factory
// and the root agent's root-view provider.
#include "dockui/shell/host/root/root_view.h"

#include "orrindale/api/client_op/screen_navigation.pb.h"
#include "platform/toolkit/runtime/logging.h"
#include "platform/toolkit/channels/method_channel.h"
#include "dockui/shell/host/root/root.view_types.ferrane.h"

namespace dockui::shell {
namespace {

// Links the root view to the services around it: layout and account messages become a platform pop
// or a model update, and view events are forwarded to service clients. The provider at the end
// gets the activities view from the presenter and passes it to the factory, whose views service
// supplies the proxy for a new controller. The controller reaches the provider after start() has
// finished, so its subscriptions and its first model are in place by then. The provider keeps the
// creation future, so simultaneous and later calls share one controller unless its creation fails.
const toolkit::Logger& Log() { return toolkit::Logger::Get("root_view_controller"); }

namespace client_op = orrindale::api::client_op;

}  // namespace

toolkit::Future<void> RootViewControllerImpl::start(ferrane::Ref<portals::ViewHandle> activitiesView) {
  // The two callbacks hold a weak pointer, so a subscription does not keep the controller alive. A
  // message that comes after the controller is gone is answered with a completed future.
  std::weak_ptr<RootViewControllerImpl> weak = weak_from_this();
  ferrane::OnMessage<activity::ActivitiesLayout> onLayout = [weak](const ferrane::Ref<activity::ActivitiesLayout>& layout) {
    if (auto self = weak.lock()) return self->onActivitiesLayout(*layout);
    return toolkit::MakeFuture();
  };
  ferrane::OnMessage<vorel::host::Account> onAccount = [weak](const ferrane::Ref<vorel::host::Account>& account) {
    auto self = weak.lock();
    if (!self) return toolkit::MakeFuture();
    // The update owns a copy of the account, so it depends on neither the message nor the
    // controller still being there when it runs.
    vorel::host::Account value = *account;
    return self->proxy_->setModel([value](root::RootViewModel& model) { *model.mutable_account() = value; });
  };
  // shared_from_this() needs an owning shared_ptr, so start() cannot run from the constructor. The
  // local also keeps the controller alive while the steps below are awaited.
  std::shared_ptr<ferrane::LifecycleHost> host = shared_from_this();
  auto layoutRequest = ferrane::Ref<activity::ActivitiesLayoutSubscribeRequest>(activity::ActivitiesLayoutSubscribeRequest());
  // The steps run one after another: if this subscription fails, the account is not subscribed to,
  // the view is not shown, and the error ends the creation of the controller.
  co_await clients_.activityManager.subscribeToActivitiesLayoutChannel(onLayout, host, layoutRequest);
  co_await clients_.account.subscribeToAccountChannel(onAccount, host);
  std::function<void(root::RootViewModel&)> show = [activitiesView](root::RootViewModel& model) {
    *model.mutable_activitiesview() = *activitiesView;
  };
  // Sets the view field alone, so an account already put in the model by the callback above stays.
  co_await proxy_->setModel(show);
}

toolkit::Future<void> RootViewControllerImpl::onActivitiesLayout(const activity::ActivitiesLayout& layout) {
  const bool empty = layout.stackedviews_size() == 0;
  // Only the change from some stacked views to none closes the app: sizes 2, 1, 0, 0 give one pop,
  // at the first 0.
  const bool close = !lastLayoutEmpty_ && empty;
  // Stored before the await below, so a layout that comes in while the pop is pending is compared
  // with this one.
  lastLayoutEmpty_ = empty;
  if (!close) co_return;
  Log().info("Stacked view is changed to empty. Calling \"SystemNavigator.pop\"");
  // A missing plugin is the one failure swallowed here; other exceptions leave through the
  // returned future.
  try {
    co_await toolkit::MethodChannel(toolkit::Binding::kPlatformChannel).invokeMethod("SystemNavigator.pop", {});
  } catch (const toolkit::MissingPluginException&) {
    // A host without windows to close.
  }
}

// The cast does not check its input, so `control` must be a number of
// ScreenNavigationArgs::Control; the callers here pass HOME and BACK.
toolkit::Future<void> RootViewControllerImpl::navigate(int control) {
  client_op::ScreenNavigationArgs args;
  args.set_control(static_cast<client_op::ScreenNavigationArgs::Control>(control));
  co_await clients_.activityManager.handleScreenNavigation(ferrane::Ref<client_op::ScreenNavigationArgs>(args));
}

// Losing the host view is told to the activity manager as HOME, while handlePop() tells it BACK.
toolkit::Future<void> RootViewControllerImpl::onDetachedFromHostView(ferrane::CalleeContext&) {
  return navigate(client_op::ScreenNavigationArgs::HOME);
}

toolkit::Future<void> RootViewControllerImpl::handlePop(ferrane::CalleeContext&) {
  return navigate(client_op::ScreenNavigationArgs::BACK);
}

toolkit::Future<void> RootViewControllerImpl::onScreenTouchEvent(ferrane::CalleeContext&,
                                                                 ferrane::Ref<screen_touch::ScreenTouchEvent> request) {
  co_await clients_.screenTouch.onScreenTouch(std::move(request));
}

toolkit::Future<void> RootViewControllerImpl::sendAppFlowEvent(ferrane::CalleeContext&,
                                                               ferrane::Ref<logging::SendAppFlowEventRequest> request) {
  co_await clients_.logging.sendAppFlowEvent(std::move(request));
}

// The experiments client is a pointer used without a null check, so whoever fills Clients must
// supply one.
toolkit::Future<ferrane::Ref<experiments::RilkFlags>> RootViewControllerImpl::getExperimentFlags(ferrane::CalleeContext&) {
  return clients_.experiments->getFlags();
}

namespace {

// The controller, once it follows the layout and the account and shows the view.
toolkit::Future<std::shared_ptr<RootViewControllerImpl>> StartedController(
    std::shared_ptr<RootViewProxy> proxy, RootViewControllerImpl::Clients clients,
    ferrane::Ref<portals::ViewHandle> activitiesView) {
  auto controller = std::make_shared<RootViewControllerImpl>(std::move(proxy), std::move(clients));
  co_await controller->start(std::move(activitiesView));
  co_return controller;
}

}  // namespace

// Wraps ready-made clients in functions that return copies, so create() works the same way for
// them as for the functions given by the module below.
RootViewControllerImplFactory::RootViewControllerImplFactory(std::shared_ptr<ferrane::client::ViewsService> views,
                                                             RootViewControllerImpl::Clients clients)
    : providers_{.views = [views] { return views; },
                 .activityManager = [client = clients.activityManager] { return client; },
                 .screenTouch = [client = clients.screenTouch] { return client; },
                 .experiments = [client = clients.experiments] { return client; },
                 .logging = [client = clients.logging] { return client; },
                 .account = [client = clients.account] { return client; }} {}

toolkit::Future<std::shared_ptr<RootViewControllerImpl>> RootViewControllerImplFactory::create(
    ferrane::Ref<portals::ViewHandle> activitiesView, std::shared_ptr<ferrane::LifecycleHost> parent) const {
  // The providers are called on each create(), not when the factory is built, so nothing is
  // fetched before a controller is wanted.
  std::shared_ptr<ferrane::client::ViewsService> views = providers_.views();
  RootViewControllerImpl::Clients clients{.activityManager = providers_.activityManager(),
                                          .screenTouch = providers_.screenTouch(),
                                          .experiments = providers_.experiments(),
                                          .logging = providers_.logging(),
                                          .account = providers_.account()};
  // The closure owns the clients and the view handle because create() returns a future and its
  // locals are gone by the time a later call could need them.
  auto make = [clients = std::move(clients), activitiesView](std::shared_ptr<RootViewProxy> proxy) {
    return StartedController(std::move(proxy), clients, activitiesView);
  };
  return views->createViewController<root::RootViewModel, RootViewControllerImpl>(
      root_agent::rootViewDescriptor, std::move(make), {.parent = std::move(parent)});
}

std::shared_ptr<RilkFeaturesRootViewProvider> RilkFeaturesRootViewProviderFactory::create() const {
  presenter_api::ActivityPresenterServiceClient presenter = presenter_();
  std::shared_ptr<RootViewControllerImplFactory> controllers = controllers_();
  return std::make_shared<RilkFeaturesRootViewProvider>(std::move(controllers), std::move(presenter));
}

// Stores the functions without calling them; create() does that later.
std::shared_ptr<RootViewControllerImplFactory> RootViewControllerImplFactoryModule::provideRootViewControllerImplFactory(
    std::function<std::shared_ptr<ferrane::client::ViewsService>()> views,
    std::function<activity::InternalActivityManagerServiceClient()> activityManager,
    std::function<screen_touch::ScreenTouchEventServiceClient()> screenTouch,
    std::function<std::shared_ptr<RilkExperimentsClient>()> experiments,
    std::function<logging::LoggingServiceClient()> logging,
    std::function<vorel_connection::AccountServiceClient()> account) {
  return std::make_shared<RootViewControllerImplFactory>(RootViewControllerImplFactory::Providers{
      .views = std::move(views),
      .activityManager = std::move(activityManager),
      .screenTouch = std::move(screenTouch),
      .experiments = std::move(experiments),
      .logging = std::move(logging),
      .account = std::move(account)});
}

std::shared_ptr<RilkFeaturesRootViewProviderFactory>
RilkFeaturesRootViewProviderFactoryModule::provideRilkFeaturesRootViewProviderFactory(
    std::function<presenter_api::ActivityPresenterServiceClient()> presenter,
    std::function<std::shared_ptr<RootViewControllerImplFactory>()> controllers) {
  return std::make_shared<RilkFeaturesRootViewProviderFactory>(std::move(presenter), std::move(controllers));
}

// The view handle comes first because create() needs it. The controller is shared between callers,
// and its parent is the manual lifecycle, not the context of one call.
toolkit::Future<std::shared_ptr<RootViewControllerImpl>> RilkFeaturesRootViewProvider::makeController() {
  ferrane::Ref<portals::ViewHandle> activitiesView = co_await presenter_.getActivitiesView();
  co_return co_await factory_->create(activitiesView, ferrane::LifecycleHost::manualLifecycle());
}

// Answers null when no creation has begun, while one is pending and after one failed. Completion
// is tested first, so the error and the value are read from a finished future.
std::shared_ptr<RootViewControllerImpl> RilkFeaturesRootViewProvider::controller() const {
  if (!controller_ || !controller_->isCompleted() || controller_->hasError()) return nullptr;
  return controller_->value();
}

toolkit::Future<ferrane::Ref<portals::ViewHandle>> RilkFeaturesRootViewProvider::createRootView(ferrane::CalleeContext&) {
  // A pending or successful creation is reused and a failed one replaced: if calls 1 and 2 share
  // an attempt that fails, both get its error and call 3 starts afresh.
  if (!controller_ || (controller_->isCompleted() && controller_->hasError())) controller_ = makeController();
  // A local copy of the future, so this call keeps awaiting the same attempt even if another call
  // replaces controller_ meanwhile.
  toolkit::Future<std::shared_ptr<RootViewControllerImpl>> made = *controller_;
  std::shared_ptr<RootViewControllerImpl> controller = co_await made;
  co_return controller->viewHandle();
}

}  // namespace dockui::shell
