/*
 * Maps activity layouts to presenter surfaces and drives the presenter view with them, while
 * turning the view's gestures into navigation requests. A controller is built by create(), and
 * start() then wires its publishers, listeners and subscriptions; layouts are followed once the
 * view reports that it is attached. A layout passes through SurfacesOfLayout to the view's animate
 * command, and one model flag follows after that command completes. The dismiss, header exit and
 * swipe-down callbacks share navigate(), which stops the voice interaction first. Listeners and
 * channel callbacks hold the controller weakly, and the channel subscriptions share one lifecycle
 * host.
 */
#include "dockui/presenter/system.activity.presenter/activity_presenter_controller.h"

#include <algorithm>

#include "orrindale/api/client_op/screen_navigation.pb.h"
#include "platform/toolkit/runtime/logging.h"
#include "platform/toolkit/runtime/timeline.h"

namespace dockui::presenter {

namespace {

using ferrane::Ref;
using presenter_proto::ActivityPresenterModel;
using presenter_proto::Surface;
using presenter_proto::SurfaceHeader;
using ScreenNavigationArgs = ::orrindale::api::client_op::ScreenNavigationArgs;

const toolkit::Logger& Log() { return toolkit::Logger::Get("activity_presenter_controller_impl"); }

// Work nobody waits for: a failure is logged.
template <class T>
void Detach(toolkit::Future<T> work, const char* what) {
  // The callback keeps the bare pointer, not a copy of the text, so callers must pass a string
  // that outlives the work, such as a literal.
  work.onComplete([what](const toolkit::Future<T>& done) {
    if (done.hasError()) Log().warning(std::string("Could not ") + what + ": " + done.error().text());
  });
}

// The fields a stacked and an interrupt surface take alike.
Surface CommonSurface(const activity_proto::ActivityView& view) {
  // Also serves a view that was never set: its fields then read as protobuf defaults, so the
  // surface gets an empty name and an empty handle.
  const auto& attributes = view.attributes();
  Surface surface;
  surface.set_name(view.name());
  *surface.mutable_viewhandle() = view.handle();
  // Submessages are copied only when present, because calling the mutable accessor would mark the
  // field as set on the surface and hide that the view had none. The plain values below need no
  // such guard.
  if (attributes.has_backgestureoptions()) *surface.mutable_backgestureoptions() = attributes.backgestureoptions();
  if (attributes.has_powerswipeoptions()) *surface.mutable_powerswipeoptions() = attributes.powerswipeoptions();
  surface.set_containerbackgroundcolor(attributes.containerbackgroundcolor());
  surface.set_locale(attributes.locale());
  if (attributes.has_clientopcontext()) *surface.mutable_clientopcontext() = attributes.clientopcontext();
  return surface;
}

Surface StackedSurface(const activity_proto::ActivityView& view, const activity_proto::ActivityAttributes& activity) {
  const auto& attributes = view.attributes();
  Surface surface = CommonSurface(view);
  // The activity and presenter enums are separate types, so the values are mapped by name rather
  // than cast. An unset or unknown value lands in the default branch and slides in from the right.
  switch (attributes.addanimationbehavior()) {
    case activity_proto::QUICK_FADE_IN:
      surface.set_addanimationbehavior(Surface::QUICK_FADE_IN);
      break;
    case activity_proto::FULLSCREEN_NO_ANIMATION:
      surface.set_addanimationbehavior(Surface::FULLSCREEN_NO_ANIMATION);
      break;
    default:
      surface.set_addanimationbehavior(Surface::SLIDE_IN_FROM_RIGHT);
      break;
  }
  // Chosen independently of the entry animation: a view may fade in quickly and still slide out to
  // the right, which is the default here.
  switch (attributes.removeanimationbehavior()) {
    case activity_proto::QUICK_FADE_OUT:
      surface.set_removeanimationbehavior(Surface::QUICK_FADE_OUT);
      break;
    case activity_proto::NO_ANIMATION:
      surface.set_removeanimationbehavior(Surface::NO_ANIMATION);
      break;
    default:
      surface.set_removeanimationbehavior(Surface::SLIDE_OUT_TO_RIGHT);
      break;
  }
  surface.set_herotransitiondestination(attributes.herotransitiondestination());
  surface.set_istranslucent(attributes.istranslucent());
  // Title and provider come from the activity and are the same for its stacked views, while the
  // mode comes from the single view. With one activity header and two views, one HIDDEN and one
  // CANVAS, only the second surface gets a header.
  if (activity.has_header() && attributes.headermode() != activity_proto::HIDDEN &&
      attributes.headermode() != activity_proto::MEDIA) {
    Log().info("Header mode for activityView is: " + activity_proto::HeaderMode_Name(attributes.headermode()));
    SurfaceHeader* header = surface.mutable_header();
    header->set_title(activity.header().title());
    if (activity.header().has_provider()) *header->mutable_provider() = activity.header().provider();
    // Only CANVAS is carried over; a mode that reaches this point and is not CANVAS becomes
    // HEADER_MODE_UNSPECIFIED.
    header->set_surfaceheadermode(attributes.headermode() == activity_proto::CANVAS ? SurfaceHeader::CANVAS
                                                                                    : SurfaceHeader::HEADER_MODE_UNSPECIFIED);
  }
  return surface;
}

// Looks at the last stacked view only. For views A and B where just A carries the tag, the result
// is false.
bool TopViewHasPlatformViews(const activity_proto::ActivitiesLayout& layout) {
  // Must come first: dereferencing rbegin() of an empty list is undefined.
  if (layout.stackedviews().empty()) return false;
  const auto& tags = layout.stackedviews().rbegin()->attributes().tag();
  return std::any_of(tags.begin(), tags.end(),
                     [](const activity_proto::ActivityTag& tag) { return tag.has_containsplatformviews() && tag.containsplatformviews(); });
}

}  // namespace

// Keeps the layout's order of stacked views. The interrupt surface is always set, even for a
// layout without an interruption: three stacked views and no interruption give three stacked
// surfaces and an interrupt with an empty handle. Receivers therefore have to look at the handle,
// not at the field's presence.
ActivityPresenterModel SurfacesOfLayout(const activity_proto::ActivitiesLayout& layout) {
  ActivityPresenterModel model;
  for (const auto& view : layout.stackedviews()) *model.add_stackedsurface() = StackedSurface(view, layout.activityattributes());
  *model.mutable_interruptsurface() = CommonSurface(layout.interruption());
  return model;
}

// ---------------------------------------------------------------- controller

std::shared_ptr<ActivityPresenterControllerImpl> ActivityPresenterControllerImpl::create(Deps deps) {
  // Wiring is a separate step because start() calls shared_from_this(), which works only once a
  // shared_ptr owns the object, so not in the constructor. The constructor is private, which rules
  // out make_shared here.
  std::shared_ptr<ActivityPresenterControllerImpl> controller(new ActivityPresenterControllerImpl(std::move(deps)));
  controller->start();
  return controller;
}

ActivityPresenterControllerImpl::ActivityPresenterControllerImpl(Deps deps)
    : deps_(std::move(deps)),
      fillingScreen_(ferrane::ValuePublisher<google::protobuf::BoolValue>::Create()),
      viewState_(ferrane::ValuePublisher<presenter_proto::ActivityPresenterViewState>::Create()),
      subscriptions_(std::make_shared<ferrane::DefaultLifecycleHost>()) {
  // Checked before start(), which dereferences the proxy without a further test.
  if (!deps_.viewProxy) throw toolkit::ArgumentError::NotNull("viewProxy");
}

void ActivityPresenterControllerImpl::start() {
  // Both publishers get a starting value here, before the view has reported anything: not filling
  // the screen and not offset.
  google::protobuf::BoolValue notFilling;
  notFilling.set_value(false);
  Detach(fillingScreen_->setValue(Ref(notFilling)), "publish the filling-screen state");
  presenter_proto::ActivityPresenterViewState notOffset;
  notOffset.set_isactivitiesviewverticallyoffset(false);
  notOffset.set_hasactivitiesonverticaloffsetchange(false);
  Detach(viewState_->setValue(Ref(notOffset)), "publish the view state");
  // Makes the shared subscription host a child of this controller, so that it is disposed along
  // with it.
  addChildDisposable(subscriptions_);
  // The callback captures the two publishers rather than the controller; a strong reference to the
  // controller stored in its own callback would be a cycle that keeps it alive.
  auto fillingScreen = fillingScreen_;
  auto viewState = viewState_;
  addDisposeCallback([fillingScreen, viewState]() -> toolkit::Future<void> {
    std::vector<toolkit::Future<void>> disposals;
    disposals.push_back(fillingScreen->dispose());
    disposals.push_back(viewState->dispose());
    return toolkit::WaitAll(std::move(disposals));
  });

  // The listener is stored in this controller, so a strong reference inside it would keep the
  // controller from ever being destroyed. Callbacks lock the weak pointer and do nothing once the
  // controller is gone.
  std::weak_ptr<ActivityPresenterControllerImpl> weak = shared_from_this();
  lifecycleListener_ = toolkit::MakeListener([weak] {
    if (auto self = weak.lock()) self->onLifecycleChanged();
  });
  deps_.viewProxy->lifecycle().addListener(lifecycleListener_);
  // Removal needs the same listener reference that was added, so it is captured together with the
  // proxy.
  auto proxy = deps_.viewProxy;
  auto listener = lifecycleListener_;
  addDisposeCallback([proxy, listener] { proxy->lifecycle().removeListener(listener); });

  // Optional and asynchronous: localizations_ stays empty until the locale arrives, and also if
  // the lookup fails, so its readers need a fallback.
  if (deps_.defaultLocale) {
    deps_.defaultLocale().onComplete([weak](const toolkit::Future<std::string>& locale) {
      auto self = weak.lock();
      if (!self) return;
      if (locale.hasError()) {
        Log().warning("Could not get the default locale: " + locale.error().text());
        return;
      }
      self->localizations_ = PresenterLocalizations::withLocale(locale.value());
    });
  }

  // The handler has to be registered with the broker first, since the request below carries the
  // resulting handle. The broker is dereferenced here unchecked, so it must be set whenever this
  // client is.
  if (deps_.accessibilityGestures) {
    auto handle = deps_.broker->registerInstance(accessibility::AccessibilityGestureEventHandlerDescriptor::instance(),
                                                 shared_from_this())
                      .as<accessibility::AccessibilityGestureEventHandlerHandle>();
    // Held weakly so that the pending dispose callback does not extend the broker's life; if the
    // broker is already gone, there is nothing left to unregister.
    std::weak_ptr<ferrane::Broker> weakBroker = deps_.broker;
    addDisposeCallback([weakBroker, handle] {
      if (auto broker = weakBroker.lock()) broker->unregisterTypedInstance(*handle);
    });
    accessibility::RegisterAccessibilityGestureEventHandlerRequest request;
    request.set_eventtype(accessibility::AccessibilityGestureEvent::SWIPE_FROM_LEFT_EDGE);
    request.set_priority(2);
    *request.mutable_handle() = *handle;
    Detach(deps_.accessibilityGestures->registerAccessibilityGestureEventHandler(Ref(request)),
           "register the accessibility gesture handler");
  }

  // Without this optional client, nothing here changes the model's disabletopswipe flag.
  if (deps_.communicationState) {
    ferrane::OnMessage<communication::CommunicationState> onState =
        [weak](const Ref<communication::CommunicationState>& state) {
          auto self = weak.lock();
          if (!self) return toolkit::MakeFuture();
          // Read into a plain bool now, so the model update does not depend on the message staying
          // alive until it runs.
          const bool active = state->iscommunicationappactive();
          Detach(self->deps_.viewProxy->setModel([active](ActivityPresenterModel& m) { m.set_disabletopswipe(active); }),
                 "set disableTopSwipe");
          return toolkit::MakeFuture();
        };
    Detach(deps_.communicationState->subscribeToCommunicationStateChannel(std::move(onState), subscriptions_),
           "follow the communication state");
  }

  // Unlike the two services above, the platform context is a required dependency and is followed
  // unconditionally.
  ferrane::OnMessage<platform_context::PlatformContext> onContext =
      [weak](const Ref<platform_context::PlatformContext>& context) {
        auto self = weak.lock();
        if (!self) return toolkit::MakeFuture();
        const bool enable = context->userilkbackgestures();
        Detach(self->deps_.viewProxy->setModel([enable](ActivityPresenterModel& m) { m.set_enablebackgestures(enable); }),
               "set enableBackGestures");
        return toolkit::MakeFuture();
      };
  Detach(deps_.platformContext.subscribeToPlatformContextChannel(std::move(onContext), subscriptions_),
         "follow the platform context");
}

void ActivityPresenterControllerImpl::onLifecycleChanged() {
  const auto state = deps_.viewProxy->lifecycle().value();
  Log().info("Presenter view lifecycle " + ferrane::client::impl::ViewLifecycleState_Name(state));
  // Other states need no action here; layouts that still arrive while the view is not attached are
  // dropped in onActivitiesLayoutUpdated.
  if (state != ferrane::client::impl::ATTACHED) return;
  Log().info("Subscribe to ActivitiesLayout channel.");
  std::weak_ptr<ActivityPresenterControllerImpl> weak = shared_from_this();
  ferrane::OnMessage<activity_proto::ActivitiesLayout> onLayout = [weak](const Ref<activity_proto::ActivitiesLayout>& layout) {
    // The work is detached and the message answered at once, so the channel does not wait for the
    // view's animation. Failures end up in the log.
    if (auto self = weak.lock()) Detach(self->onActivitiesLayoutUpdated(layout), "show an activities layout");
    return toolkit::MakeFuture();
  };
  Detach(deps_.activityManager.subscribeToActivitiesLayoutChannel(std::move(onLayout), subscriptions_,
                                                                  Ref(activity_proto::ActivitiesLayoutSubscribeRequest())),
         "follow the activities layout");
}

// The layout is taken by value because a coroutine keeps its by-value parameters across
// suspensions, and it is read again after the animation.
toolkit::Future<void> ActivityPresenterControllerImpl::onActivitiesLayoutUpdated(Ref<activity_proto::ActivitiesLayout> layout) {
  // Keeps the controller alive across the awaits below, since the caller's locked pointer is gone
  // after the first suspension.
  auto self = shared_from_this();
  if (deps_.viewProxy->lifecycle().value() != ferrane::client::impl::ATTACHED) {
    Log().warning("Skipping ActivitiesLayout updated since the view is not attached.");
    co_return;
  }
  // Lives in the coroutine frame, so it lasts through the awaited view calls and not only through
  // the mapping.
  toolkit::TimelineSpan span("process activity layout");
  ActivityPresenterModel model = SurfacesOfLayout(*layout);
  std::shared_ptr<presenter_proto::ActivityPresenterViewCommandsClient> commands = co_await deps_.viewProxy->commands();
  // Awaited so that the gesture hint flag changes only after the view has answered for the new
  // surfaces.
  co_await commands->animateActivitiesLayoutUpdate(Ref(model));
  // Disposal may have begun during either await, in which case the model is left alone.
  if (isDisposalStarted()) co_return;
  const bool platformViews = TopViewHasPlatformViews(*layout);
  co_await deps_.viewProxy->setModel(
      [platformViews](ActivityPresenterModel& m) { m.set_disablegesturehintanimation(platformViews); });
}

// Asks for listening, executing and speaking to stop together, and drops the response so callers
// only learn that the request finished.
toolkit::Future<void> ActivityPresenterControllerImpl::stopInteraction() {
  execution::StopOrrindaleInteractionRequest request;
  request.set_stoplistening(true);
  request.set_stopexecuting(true);
  request.set_stopspeaking(true);
  return deps_.execution.stopOrrindaleInteraction(Ref(request)).then([](const auto&) {});
}

// The control travels as an int because the header does not include the navigation proto; the cast
// below restores the enum, so pass only ScreenNavigationArgs values.
toolkit::Future<Ref<google::protobuf::BoolValue>> ActivityPresenterControllerImpl::navigate(int control) {
  auto self = shared_from_this();
  // Navigation is sent only after the stop request has finished, so the two never run side by
  // side.
  co_await stopInteraction();
  ScreenNavigationArgs args;
  args.set_control(static_cast<ScreenNavigationArgs::Control>(control));
  co_return co_await deps_.activityManager.handleScreenNavigation(Ref(args));
}

toolkit::Future<Ref<google::protobuf::BoolValue>> ActivityPresenterControllerImpl::onGestureDismissed(
    ferrane::CalleeContext&) {
  // The manager's answer is passed through, and onAccessibilityGestureEvent uses it to decide
  // whether the swipe was handled.
  return navigate(ScreenNavigationArgs::BACK);
}

toolkit::Future<void> ActivityPresenterControllerImpl::onHeaderExitButtonTapped(ferrane::CalleeContext&) {
  // The view expects no result for this gesture, so the manager's yes or no is discarded.
  return navigate(ScreenNavigationArgs::HOME).then([](const auto&) {});
}

toolkit::Future<void> ActivityPresenterControllerImpl::onSwipeDownFromTop(ferrane::CalleeContext&) {
  return navigate(ScreenNavigationArgs::HOME_CONTROL).then([](const auto&) {});
}

toolkit::Future<void> ActivityPresenterControllerImpl::onBackGestureEvent(ferrane::CalleeContext&,
                                                                          Ref<BackGestureEvent> event) {
  // Passes the event on unchanged and, unlike the navigating gestures, does not stop the voice
  // interaction.
  return deps_.activityManager.onBackGestureEvent(event).then([](const auto&) {});
}

toolkit::Future<void> ActivityPresenterControllerImpl::setIsFillingScreen(ferrane::CalleeContext&,
                                                                          Ref<google::protobuf::BoolValue> value) {
  return fillingScreen_->setValue(value);
}

toolkit::Future<void> ActivityPresenterControllerImpl::setIsActivitiesViewVerticallyOffset(
    ferrane::CalleeContext&, Ref<presenter_proto::ActivityPresenterViewState> state) {
  return viewState_->setValue(state);
}

toolkit::Future<Ref<accessibility::AccessibilityGestureEventResponse>>
ActivityPresenterControllerImpl::onAccessibilityGestureEvent(ferrane::CalleeContext& context,
                                                             Ref<accessibility::AccessibilityGestureEvent> event) {
  auto self = shared_from_this();
  accessibility::AccessibilityGestureEventResponse response;
  if (event->type() == accessibility::AccessibilityGestureEvent::SWIPE_FROM_LEFT_EDGE) {
    // Takes the same path as a dismiss gesture in the view, so the voice interaction is stopped
    // even when the manager then answers false.
    Ref<google::protobuf::BoolValue> handled = co_await onGestureDismissed(context);
    if (handled->value()) {
      response.mutable_handled()->set_value(true);
      // Before the default locale has arrived, the English text.
      response.set_utterance(localizations_ ? localizations_->navigatedBack()
                                            : PresenterLocalizations::withLocale("").navigatedBack());
      co_return Ref(response);
    }
  }
  // Reached for other gesture types and for a back navigation that the manager declined; no
  // utterance is set in either case.
  response.mutable_handled()->set_value(false);
  co_return Ref(response);
}

// ---------------------------------------------------------------- service

toolkit::Future<Ref<ViewHandle>> ActivityPresenterServiceImpl::getActivitiesView(ferrane::CalleeContext&) {
  // The handle is already known, so the future is complete on return.
  return toolkit::MakeFuture(controller_->viewProxy()->viewHandle());
}

std::shared_ptr<ferrane::BasePublisher<google::protobuf::BoolValue>>
ActivityPresenterServiceImpl::getIsFillingScreenChannelPublisher() {
  // Subscribers share the controller's own publisher, so they see the values that
  // setIsFillingScreen stores.
  return controller_->fillingScreenPublisher();
}

std::shared_ptr<ferrane::BasePublisher<presenter_proto::ActivityPresenterViewState>>
ActivityPresenterServiceImpl::getIsActivitiesViewOffsetChannelPublisher() {
  return controller_->viewStatePublisher();
}

}  // namespace dockui::presenter
