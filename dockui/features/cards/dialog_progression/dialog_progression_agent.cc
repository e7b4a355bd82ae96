/*
 * Shows the progress of a dialog as an activity on the display, driven by the host through either
 * an applet invocation or a client op. Both entry points decode the same argument message and meet
 * in Invoke(), which reuses the activity on screen or opens a new one and then passes the
 * arguments to its controller. The controller updates the model first, and then either disposes of
 * the view or sets its attributes and requests focus. The agent remembers the latest controller
 * between calls. Asynchronous steps hold shared pointers to their objects, so agent and
 * controllers must be owned by shared_ptr.
 */
#include "dockui/features/cards/dialog_progression/dialog_progression_agent.h"

#include <string>
#include <utility>

#include "dockui/activities/activity/activity_timeout.h"
#include "dockui/presenter/utils/register.h"
#include "dockui/features/cards/dialog_progression/dialog_progression_views.view_types.ferrane.h"
#include "platform/toolkit/runtime/errors.h"

namespace dockui::features::cards::dialog_progression {

namespace {

namespace activity = ::dockui::activities::activity;
using ::ferrane::Ref;
using ::orrindale::api::ClientOpResult;

// One shared empty result serves every successful call. It is allocated once and never deleted, so
// no destructor runs for it at exit while a late reply might still use it.
const Ref<ClientOpResult>& EmptyResult() {
  static const auto* result = new Ref<ClientOpResult>();
  return *result;
}

// Throws on malformed bytes rather than returning a partly filled message. Both handlers call it
// inside a try block and turn the exception into a failed future.
ShowDialogProgressionArgs ParseArgs(const std::string& bytes) {
  ShowDialogProgressionArgs args;
  if (!args.ParseFromString(bytes)) {
    throw toolkit::ArgumentError(std::string(kShowDialogProgressionClientOp) +
                                 ": the argument is not a ShowDialogProgressionArgs.");
  }
  return args;
}

}  // namespace

// Hands the work to a static coroutine that takes a shared pointer by value. A member coroutine
// would keep only a bare this pointer, and the controller could be destroyed while a step is still
// waiting.
toolkit::Future<void> DialogProgressionControllerImpl::update(ShowDialogProgressionArgs args,
                                                              liborrindale::ClientOpContext context) {
  return Update(shared_from_this(), std::move(args), std::move(context));
}

toolkit::Future<void> DialogProgressionControllerImpl::Update(std::shared_ptr<DialogProgressionControllerImpl> self,
                                                              ShowDialogProgressionArgs args,
                                                              liborrindale::ClientOpContext context) {
  const auto& view = self->activityViewProxy();
  // The model is sent before the state is examined, so the view receives the final arguments even
  // when it is about to be removed.
  toolkit::Future<activity::ActivityProxyResponse> shown =
      view->setModel([args](DialogProgressionViewModel& model) { *model.mutable_args() = args; });
  co_await shown;
  // Cancellation ends here: the view is disposed of, and setting attributes or requesting focus on
  // it afterwards would make no sense.
  if (args.state() == ShowDialogProgressionArgs::CANCELLED) {
    toolkit::Future<void> removed = view->dispose();
    co_await removed;
    co_return;
  }
  // COMPLETE gives the view the short transient timeout and a content push multiplier of 0.0. Any
  // other state that gets this far keeps it sticky with a multiplier of 0.5, so unfinished
  // progress is not timed out.
  const bool complete = args.state() == ShowDialogProgressionArgs::COMPLETE;
  toolkit::Future<activity::ActivityProxyResponse> attributed =
      view->setAttributes([complete, context](activity::proto::ActivityViewAttributes& attributes) {
        attributes.set_mode(activity::proto::TRANSIENT);
        *attributes.mutable_timeout() =
            complete ? *activity::ActivityTimeout::transientShort() : *activity::ActivityTimeout::sticky();
        attributes.mutable_voiceplateoptions()->set_mode(activity::proto::VoicePlateOptions::PLATE);
        attributes.mutable_voiceplateoptions()->set_contentpushmultiplier(complete ? 0.0 : 0.5);
        attributes.set_suggestionsenabled(true);
        *attributes.mutable_clientopcontext() = context;
      });
  co_await attributed;
  toolkit::Future<activity::ActivityProxyResponse> focused = view->requestFocus();
  co_await focused;
}

// The view service creates the proxy and passes it to the callback, which wraps it in a
// controller. Using make_shared there is required, because update() calls shared_from_this(). The
// parent ties the new controller to the caller's lifecycle host.
toolkit::Future<std::shared_ptr<DialogProgressionControllerImpl>> DialogProgressionControllerImplFactory::create(
    std::shared_ptr<ferrane::LifecycleHost> parent) const {
  using Proxy = ferrane::client::ViewProxyWithCommands<DialogProgressionViewModel, ferrane::InterfaceClientBase>;
  return views_()->createViewController<DialogProgressionViewModel, DialogProgressionControllerImpl>(
      dialogProgressionViewDescriptor,
      [](std::shared_ptr<Proxy> view) { return std::make_shared<DialogProgressionControllerImpl>(std::move(view)); },
      ferrane::client::CreateViewControllerOptions{.parent = std::move(parent)});
}

toolkit::Future<void> DialogProgressionAgent::init(ferrane::CalleeContext&) {
  // Keeps the agent alive across both waits. The client op is registered only once the applet
  // registration has finished, and the same object handles both.
  auto self = shared_from_this();
  toolkit::Future<void> applet = presenter::registerAppletHandler(
      self->applets_, kDialogProgressionApplet, self->broker_,
      std::static_pointer_cast<liborrindale::AppletInvokeHandler>(self));
  co_await applet;
  toolkit::Future<Ref<google::protobuf::Empty>> clientOp = presenter::registerClientOpHandler(
      self->broker_, kShowDialogProgressionClientOp, self->clientOps_, kShowDialogProgressionClientOpVersion,
      std::static_pointer_cast<liborrindale::ClientOpHandler>(self));
  co_await clientOp;
}

toolkit::Future<Ref<ClientOpResult>> DialogProgressionAgent::onClientOpReceived(
    ferrane::CalleeContext&, Ref<liborrindale::ClientOpRequest> request) {
  // Only the first argument is read; further ones are ignored. An empty list is answered with a
  // failed future, since arg(0) would be out of range.
  const auto& entries = request->clientop().args();
  if (entries.arg_size() == 0) {
    return toolkit::Future<Ref<ClientOpResult>>::Failed(
        toolkit::ArgumentError(std::string(kShowDialogProgressionClientOp) + " has no arguments."));
  }
  try {
    // Parsing runs before the coroutine starts, so its exception would otherwise leave this call
    // directly. The catch delivers it through the future, where the caller expects errors.
    return Invoke(shared_from_this(), ParseArgs(entries.arg(0).value().protobufdata()), request->clientopcontext());
  } catch (...) {
    return toolkit::Future<Ref<ClientOpResult>>::Failed(toolkit::AsyncError::Current());
  }
}

toolkit::Future<Ref<ClientOpResult>> DialogProgressionAgent::onAppletInvokeReceived(
    ferrane::CalleeContext&, Ref<liborrindale::AppletInvokeRequest> request) {
  try {
    // An applet invocation carries its arguments in a single payload instead of a list, so there
    // is no count to check; decoding and error handling match the client op.
    return Invoke(shared_from_this(), ParseArgs(request->args().appletdatapayload().protobufdata()),
                  request->clientopcontext());
  } catch (...) {
    return toolkit::Future<Ref<ClientOpResult>>::Failed(toolkit::AsyncError::Current());
  }
}

toolkit::Future<Ref<ClientOpResult>> DialogProgressionAgent::Invoke(std::shared_ptr<DialogProgressionAgent> self,
                                                                    ShowDialogProgressionArgs args,
                                                                    liborrindale::ClientOpContext context) {
  std::shared_ptr<DialogProgressionControllerImpl> current = self->current_;
  // The null test comes first because the other two dereference the pointer. A controller whose
  // disposal has started, or whose view is in any state but SHOWN, is replaced: the first call
  // opens an activity, and a second one during display only updates it.
  const bool reusable = current != nullptr && !current->isDisposalStarted() &&
                        current->activityViewProxy()->viewLifecycle().value() == activity::proto::ActivityViewState::SHOWN;
  if (!reusable) {
    toolkit::Future<std::shared_ptr<activity::ActivityProxy>> created = self->activityManager_->createActivity();
    std::shared_ptr<activity::ActivityProxy> opened = co_await created;
    toolkit::Future<std::shared_ptr<DialogProgressionControllerImpl>> made = self->factory_->create(self->host_);
    // The local pointer keeps this call on its own controller even if current_ is changed while it
    // waits.
    current = co_await made;
    self->current_ = current;
    // The controller already exists, so it is wrapped in a completed future for push(). Waiting
    // for the push puts the view in its activity before update() sets attributes and asks for
    // focus.
    toolkit::Future<void> pushed = opened->push(toolkit::MakeFuture(current));
    co_await pushed;
  }
  toolkit::Future<void> updated = current->update(std::move(args), std::move(context));
  co_await updated;
  co_return EmptyResult();
}

// Each agent receives a new lifecycle host, which becomes the parent of every controller it
// creates. The agent is built with make_shared because its handlers call shared_from_this().
std::shared_ptr<DialogProgressionAgent> DialogProgressionModule::provideDialogProgressionAgent(
    std::shared_ptr<ferrane::Broker> broker, std::shared_ptr<activities::activity::ActivityManagerProxy> activityManager,
    liborrindale::AppletInvokeDispatcherServiceClient applets, liborrindale::ClientOpDispatcherServiceClient clientOps,
    std::shared_ptr<DialogProgressionControllerImplFactory> factory) {
  return std::make_shared<DialogProgressionAgent>(std::move(broker), std::move(activityManager), std::move(applets),
                                                  std::move(clientOps), std::move(factory),
                                                  std::make_shared<ferrane::DefaultLifecycleHost>());
}

std::shared_ptr<DialogProgressionControllerImplFactory>
DialogProgressionControllerImplFactoryModule::provideDialogProgressionControllerImplFactory(
    DialogProgressionControllerImplFactory::ViewsServiceProvider views) {
  // Only the provider is stored here; the factory calls it on each create(), so the views service
  // is not needed until a controller is made.
  return std::make_shared<DialogProgressionControllerImplFactory>(std::move(views));
}

}  // namespace dockui::features::cards::dialog_progression
