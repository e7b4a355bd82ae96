/*
 * Turns an applet invocation into a confirmation card on screen and connects the card's controls
 * to three services. onAppletInvokeReceived parses the payload and passes it through handleArgs to
 * the static HandleArgs coroutine, which creates the activity, pushes the view and then asks for
 * focus, in that order. pushView gets a builder that makes the controller for the new view proxy,
 * with its own copies of the service clients and the card. The module's start callback gives the
 * dispatcher a broker handle through which invocations reach the handler.
 */
#include <functional>
#include <string>
#include <utility>

#include "dockui/features/cards/communication/communication_module.h"
#include "dockui/framework/logging.h"
#include "dockui/shell/bridge/orrindale_execution_service.h"
#include "dockui/features/cards/communication/vossiter_confirmation_views.view_types.ferrane.h"
#include "platform/toolkit/runtime/errors.h"
#include "platform/toolkit/runtime/logging.h"

namespace dockui::features::cards::communication {

namespace {

namespace activity = ::dockui::activities::activity;
namespace browser_window = ::orrindale::ferrane::tidelantern::system::browser_window;
using ::ferrane::Ref;
using ::orrindale::api::ClientOpResult;

const toolkit::Logger& HandlerLog() { return toolkit::Logger::Get(kHandlerLogger); }
const toolkit::Logger& AgentLog() { return toolkit::Logger::Get(kAgentLogger); }

// The handle is read from ActivityProxyImpl, so the interface pointer is cast down. A null proxy
// or another implementation fails the cast and gives an empty handle message instead of an error.
Ref<activity::proto::ActivityServiceHandle> HandleOf(const std::shared_ptr<activity::ActivityProxy>& proxy) {
  auto impl = std::dynamic_pointer_cast<activity::ActivityProxyImpl>(proxy);
  if (impl == nullptr) return Ref<activity::proto::ActivityServiceHandle>();
  return impl->handle();
}

}  // namespace

communication::CommunicationArgs ParseCommunicationArgs(const liborrindale::AppletInvokeRequest& request) {
  communication::CommunicationArgs args;
  // An unset payload reads as protobuf's default, zero bytes, and zero bytes parse to an empty
  // message. A missing payload therefore passes here and is turned away later by HandleArgs. The
  // declared payload type is not looked at.
  if (!args.ParseFromString(request.args().appletdatapayload().protobufdata())) {
    throw toolkit::ArgumentError(std::string(kCommunicationApplet) + ": the payload is not a CommunicationArgs.");
  }
  return args;
}

VossiterConfirmationCardControllerImpl::VossiterConfirmationCardControllerImpl(
    std::shared_ptr<CardViewProxy> view, std::shared_ptr<activity::ActivityProxy> activity, CardServices services,
    const CardArgs& card)
    : view_(std::move(view)), activity_(std::move(activity)), services_(std::move(services)) {
  // The parameter `view` has been moved from by now, so the member is used. The lambda owns a copy
  // of the card and does not depend on the caller's reference; the detached update is not waited
  // for.
  view_->setModel([card](CardModel& model) { *model.mutable_args() = card; }).detach();
}

toolkit::Future<void> VossiterConfirmationCardControllerImpl::onTap(
    ferrane::CalleeContext&, Ref<::orrindale::api::core_types::HomeScreenInteractiveElement> action) {
  return shell::executeWith(*action, services_.execution);
}

toolkit::Future<void> VossiterConfirmationCardControllerImpl::playMessage(ferrane::CalleeContext&,
                                                                          Ref<::speech::tts::Text> markup) {
  Ref<liborrindale::PlayTtsRequest> request;
  *request.mutate()->mutable_ttsmarkup() = *markup;
  request.freeze();
  // The continuation drops the answer and turns the result into void; it takes the value, not an
  // error.
  return services_.tts.playTts(request).then([](const auto&) {});
}

toolkit::Future<void> VossiterConfirmationCardControllerImpl::openUrl(ferrane::CalleeContext&,
                                                                      Ref<google::protobuf::StringValue> url) {
  Ref<browser_window::OpenBrowserWindowRequest> request;
  request.mutate()->set_url(url->value());
  *request.mutate()->mutable_activity() = *HandleOf(activity_);
  request.mutate()->set_source(
      ::logs::proto::visual_element::TidelanternBrowserWindowVisualElementMetadata::COMMUNICATION);
  request.freeze();
  return services_.browserWindow.openBrowserWindow(request).then(
      [](const Ref<browser_window::OpenBrowserWindowResponse>&) {});
}

toolkit::Future<Ref<ClientOpResult>> CommunicationAppletInvokeHandler::onAppletInvokeReceived(
    ferrane::CalleeContext&, Ref<liborrindale::AppletInvokeRequest> request) {
  // Keeps the handler in the coroutine's frame, so it outlives the suspension below even if the
  // caller lets go of it.
  auto self = shared_from_this();
  // As this is a coroutine, a parse error thrown here ends up in the returned future and not as an
  // exception at the call.
  communication::CommunicationArgs args = ParseCommunicationArgs(*request);
  auto handled = self->handleArgs(std::move(args));
  co_await handled;
  // The controller or null from handleArgs is dropped, so a shown card and an unsupported
  // operation give the same answer.
  co_return Ref<ClientOpResult>();
}

toolkit::Future<std::shared_ptr<VossiterConfirmationCardControllerImpl>> CommunicationAppletInvokeHandler::handleArgs(
    communication::CommunicationArgs args) {
  // shared_from_this needs a handler owned by a shared_ptr, as provideHandler makes it. The static
  // coroutine takes its parameters by value, so its frame owns the handler and the arguments until
  // it ends.
  return HandleArgs(shared_from_this(), std::move(args));
}

toolkit::Future<std::shared_ptr<VossiterConfirmationCardControllerImpl>> CommunicationAppletInvokeHandler::HandleArgs(
    std::shared_ptr<CommunicationAppletInvokeHandler> self, communication::CommunicationArgs args) {
  // The arguments are looked at before an activity is made, so that an
  // unsupported payload leaves no empty activity behind.
  if (!args.has_showvossiterconfirmationcard()) {
    HandlerLog().warning("unsupported operation: " + ferrane::redact(args.DebugString()));
    co_return nullptr;
  }
  toolkit::Future<std::shared_ptr<activity::ActivityProxy>> created = self->activityManager_->createActivity();
  std::shared_ptr<activity::ActivityProxy> opened = co_await created;
  HandlerLog().info("Pushing confirmation card.");
  Ref<activity::proto::ActivityViewAttributes> attributes;
  attributes.mutate()->mutable_voiceplateoptions()->set_contentpushmultiplier(0.0);
  // The builder holds copies of the activity pointer, the service clients and the card, so it does
  // not refer back to this frame or to the handler when it is called with the view proxy.
  std::function<std::shared_ptr<VossiterConfirmationCardControllerImpl>(std::shared_ptr<CardViewProxy>)> build =
      [opened, services = self->services_,
       card = args.showvossiterconfirmationcard()](std::shared_ptr<CardViewProxy> view) {
        return std::make_shared<VossiterConfirmationCardControllerImpl>(std::move(view), opened, services, card);
      };
  toolkit::Future<std::shared_ptr<VossiterConfirmationCardControllerImpl>> pushed =
      opened->pushView<CardModel, VossiterConfirmationCardControllerImpl>(vossiterConfirmationCardViewDescriptor,
                                                                           build, attributes);
  std::shared_ptr<VossiterConfirmationCardControllerImpl> controller = co_await pushed;
  // Focus is requested after the push has completed, so the activity already has its view. A
  // failed request fails the whole call, and no controller is returned.
  toolkit::Future<void> focused = opened->requestFocus();
  co_await focused;
  co_return controller;
}

std::shared_ptr<CommunicationAppletInvokeHandler> CommunicationModule::provideHandler(
    std::shared_ptr<activity::ActivityManagerProxy> activityManager, liborrindale::OrrindaleExecutionServiceClient execution,
    liborrindale::TtsServiceClient tts, BrowserWindowClient browserWindow) {
  return std::make_shared<CommunicationAppletInvokeHandler>(
      std::move(activityManager), CardServices{std::move(execution), std::move(tts), std::move(browserWindow)});
}

std::shared_ptr<ferrane::LifecycleCallback> CommunicationModule::initAgent(
    std::shared_ptr<ferrane::Broker> broker, liborrindale::AppletInvokeDispatcherServiceClient applets,
    std::shared_ptr<CommunicationAppletInvokeHandler> handler) {
  // The lambda shares ownership of the broker and the handler, so both live at least as long as
  // the callback. The second callback does no work.
  return ferrane::lifecycleCallback(
      [broker, applets, handler] {
        Ref<liborrindale::RegisterAppletInvokeHandlerRequest> request;
        request.mutate()->set_appletname(kCommunicationApplet);
        request.mutate()->set_appletversion(kCommunicationAppletVersion);
        // Registering the handler with the broker gives a handle that can travel in a message; a
        // client built from it reaches this same handler.
        auto handle = broker
                          ->registerInstance(liborrindale::AppletInvokeHandlerDescriptor::instance(),
                                             std::static_pointer_cast<liborrindale::AppletInvokeHandler>(handler))
                          .as<liborrindale::AppletInvokeHandlerHandle>();
        *request.mutate()->mutable_handle() = *handle;
        request.freeze();
        // The start does not wait for the dispatcher; a refusal is only logged.
        applets.registerAppletInvokeHandler(request).onComplete([](const auto& registered) {
          if (registered.hasError()) {
            AgentLog().warning("The applet could not be registered: " + registered.error().text());
          }
        });
        return toolkit::MakeFuture();
      },
      [] { return toolkit::MakeFuture(); });
}

}  // namespace dockui::features::cards::communication
