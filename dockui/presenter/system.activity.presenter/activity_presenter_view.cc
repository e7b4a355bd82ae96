/*
 * Sits between the views framework and the activity coordinator. The init step builds the
 * coordinator and wires its callbacks and notifiers to calls on the controller. Those calls are
 * dropped while the view isn't attached and are not waited for otherwise. In the other direction,
 * model changes are copied into the coordinator by applyModel, and a layout command is awaited
 * through updateSurfaces. One screen-size notifier is shared by the view, the surface models and
 * the coordinator's setter. Until init has run there is no coordinator, so build draws an empty
 * box. The module at the end builds the controller these reports go to.
 */
#include "dockui/presenter/system.activity.presenter/activity_presenter_view.h"

#include "dockui/client/portals.h"
#include "dockui/presenter/system.activity.presenter/presenter.h"
#include "dockui/shell/services/locale_service.h"
#include "dockui/presenter/system.activity.presenter/presenter_agent.view_types.ferrane.h"
#include "platform/toolkit/runtime/logging.h"
#include "platform/toolkit/widgets/basic.h"
#include "platform/toolkit/widgets/binding.h"

namespace dockui::presenter {

namespace {

using ferrane::Ref;

const toolkit::Logger& Log() { return toolkit::Logger::Get("activity_presenter_view"); }

// A report nobody waits for: a failure is logged.
template <class T>
void Report(toolkit::Future<T> call, const char* what) {
  // The callback keeps the bare pointer, so the text passed as what must outlive the call. The
  // callers here pass string literals, which do.
  call.onComplete([what](const toolkit::Future<T>& done) {
    if (done.hasError()) Log().warning(std::string("Could not report ") + what + ": " + done.error().text());
  });
}

}  // namespace

ActivityPresenterView::ActivityPresenterView()
    : screenSize_(std::make_shared<toolkit::ValueNotifier<toolkit::Size>>(toolkit::Size(0, 0))) {}

// The notifiers are shared objects that can live longer than the view, so each listener stored by
// init is taken off the same source it was added to.
ActivityPresenterView::~ActivityPresenterView() {
  for (auto& [source, listener] : listeners_) source->removeListener(listener);
}

// Both the lifecycle object and the controller can be absent, and callers use controller() without
// a further test, so this has to cover them all.
bool ActivityPresenterView::attached() const {
  return lifecycle() && lifecycle()->value() == ferrane::client::impl::ATTACHED && controller();
}

toolkit::Future<void> ActivityPresenterView::init() {
  auto scrim = std::make_shared<SurfaceScrimOpacityModel>();
  // The lambdas below capture this shared notifier instead of the view, so the coordinator can
  // make surface models and set the size without holding the view.
  auto screen = screenSize_;
  coordinator_ = ActivityCoordinator::Make({
      .surfaceModelsFactory = [screen] { return SurfaceModels::Make(screen); },
      .viewFactory = [](const ViewHandle& handle) -> toolkit::ComponentRef {
        return toolkit::Make<ferrane::client::Portal>(Ref<ViewHandle>(handle));
      },
      .surfaceScrimOpacityModel = scrim,
      .screenSizeSetter = [screen](toolkit::Size size) { screen->setValue(size); },
      .surfaceWidgetBuilder = nullptr,
  });
  // The view owns the coordinator and the coordinator keeps these callbacks, so a strong pointer
  // would form a cycle. It also requires the view to be owned by a shared_ptr already; otherwise
  // the weak pointer is empty and the callbacks do nothing.
  std::weak_ptr<ActivityPresenterView> weak = weak_from_this();
  coordinator_->setBackGestureEventCallback([weak](const BackGestureEvent& event) {
    auto self = weak.lock();
    if (self && self->attached()) Report(self->controller()->onBackGestureEvent(Ref(event)), "a back gesture");
  });
  coordinator_->setOnGestureDismissed([weak](const ViewHandle&) {
    auto self = weak.lock();
    if (self && self->attached()) Report(self->controller()->onGestureDismissed(), "a gesture dismissal");
  });
  coordinator_->setOnTapHeaderExitButton([weak] {
    auto self = weak.lock();
    if (self && self->attached()) Report(self->controller()->onHeaderExitButtonTapped(), "the header's close button");
  });
  coordinator_->setOnSwipeDownFromTop([weak] {
    auto self = weak.lock();
    if (self && self->attached()) Report(self->controller()->onSwipeDownFromTop(), "a swipe down from the top");
  });

  // The listener reads the notifier when it runs, so the value sent is the one current at that
  // moment and not the one from init.
  auto filling = coordinator_->activitiesFillingScreen();
  auto fillingListener = toolkit::MakeListener([weak, filling] {
    auto self = weak.lock();
    if (!self || !self->attached()) return;
    google::protobuf::BoolValue value;
    value.set_value(filling->value());
    Report(self->controller()->setIsFillingScreen(Ref(value)), "whether the surfaces fill the screen");
  });
  filling->addListener(fillingListener);
  // Kept as a pair because removal needs both the source and the very listener that was added.
  listeners_.emplace_back(filling, fillingListener);

  auto offset = coordinator_->presenterViewPositionModel()->isVerticallyOffset();
  auto offsetListener = toolkit::MakeListener([weak, offset] {
    auto self = weak.lock();
    if (!self || !self->attached()) return;
    presenter_proto::ActivityPresenterViewState state;
    state.set_isactivitiesviewverticallyoffset(offset->value());
    // Sent in the same message as the offset, so the controller learns of the move together with
    // whether surfaces were on the stack at that time.
    state.set_hasactivitiesonverticaloffsetchange(!self->coordinator_->positioned()->get().empty());
    Report(self->controller()->setIsActivitiesViewVerticallyOffset(Ref(state)), "the view's offset");
  });
  offset->addListener(offsetListener);
  listeners_.emplace_back(offset, offsetListener);

  // The model notifier is optional. The listener covers later changes, so applyModel is also
  // called once directly to take over a model that is already there.
  if (auto models = model()) {
    auto modelListener = toolkit::MakeListener([weak] {
      if (auto self = weak.lock()) self->applyModel();
    });
    models->addListener(modelListener);
    listeners_.emplace_back(models, modelListener);
    applyModel();
  }
  return toolkit::MakeFuture();
}

// Runs from init and on each model change. A missing notifier, coordinator or model value leaves
// the coordinator's present settings as they are.
void ActivityPresenterView::applyModel() {
  auto models = model();
  if (!models || !coordinator_) return;
  Ref<presenter_proto::ActivityPresenterModel> current = models->value();
  if (current.isNull()) return;
  // The model's flag disables while the setter enables, hence the negation: a flag of true passes
  // false. The other two flags go through unchanged.
  coordinator_->setAnimateGestureHint(!current->disablegesturehintanimation());
  coordinator_->setDisableTopSwipe(current->disabletopswipe());
  coordinator_->setEnableBackGestures(current->enablebackgestures());
}

toolkit::ComponentRef ActivityPresenterView::build(toolkit::BuildContext& context) {
  // Published ahead of the coordinator test, so the shared size is up to date even when this build
  // returns the empty box.
  screenSize_->setValue(toolkit::MediaQuery::Of(context).size);
  if (!coordinator_) return toolkit::SizedBox::Shrink();
  return toolkit::Make<Presenter>(coordinator_);
}

toolkit::Future<void> ActivityPresenterView::animateActivitiesLayoutUpdate(
    ferrane::CalleeContext&, Ref<presenter_proto::ActivityPresenterModel> model) {
  // Keeps the view, and with it the coordinator, alive across the co_await below. Without it the
  // view could be destroyed while the surfaces are still moving.
  auto self = shared_from_this();
  if (!coordinator_) {
    Log().warning("Cannot updating surfaces because activityCoordinator is null");
    co_return;
  }
  Log().info("Start updating surfaces.");
  // Copied out of the message because updateSurfaces takes over a vector of its own; the order of
  // the stack is kept.
  std::vector<presenter_proto::Surface> stacked(model->stackedsurface().begin(), model->stackedsurface().end());
  co_await coordinator_->updateSurfaces(std::move(stacked), model->interruptsurface());
  Log().info("Finish updating surfaces.");
}

// ---------------------------------------------------------------- the agent's objects

toolkit::Future<std::shared_ptr<ActivityPresenterControllerImpl>> PresenterAgentModule::provideController(
    std::shared_ptr<ferrane::Broker> broker, activity_proto::InternalActivityManagerServiceClient activityManager,
    execution::OrrindaleExecutionServiceClient execution,
    std::optional<communication::CommunicationStateServiceClient> communicationState,
    std::optional<accessibility::AccessibilityGestureServiceClient> accessibilityGestures,
    std::shared_ptr<ferrane::client::ViewsService> views, std::shared_ptr<shell::LocaleClient> localeClient,
    platform_context::PlatformContextServiceClient platformContext) {
  // The proxy stays null here since it exists once the views service creates the view; the factory
  // below fills it in.
  ActivityPresenterControllerImpl::Deps deps{
      .broker = broker,
      .activityManager = std::move(activityManager),
      .execution = std::move(execution),
      .defaultLocale = [localeClient] { return localeClient->getDefaultLocale(); },
      .platformContext = std::move(platformContext),
      .viewProxy = nullptr,
      .accessibilityGestures = std::move(accessibilityGestures),
      .communicationState = std::move(communicationState),
  };
  // The captured dependencies are const inside the lambda, so each call copies them, sets the
  // proxy on the copy and moves that into the controller. The lambda can thus be called more than
  // once.
  auto make = [deps](std::shared_ptr<PresenterViewProxy> proxy) {
    ActivityPresenterControllerImpl::Deps withProxy = deps;
    withProxy.viewProxy = std::move(proxy);
    return ActivityPresenterControllerImpl::create(std::move(withProxy));
  };
  return views->createViewController<presenter_proto::ActivityPresenterModel, ActivityPresenterControllerImpl,
                                     presenter_proto::ActivityPresenterViewCommandsClient>(
      presenter_agent::activityPresenterViewDescriptor, std::move(make));
}

}  // namespace dockui::presenter
