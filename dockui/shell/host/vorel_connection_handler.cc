/*
 * Connects the host with the in-app agents in both directions. Host messages arrive as bytes on
 * the features channel, wait until the deployment runs, have their account published, and then go
 * to the client op handler or the state publisher; the answer returns as a serialized
 * VorelMessage. Calls from the app pass through invokeHostMethod(), which waits for the app to be
 * in the foreground and then applies a time limit. Two gates hold this together: deploymentGate_
 * opens once, while resumeGate_ is replaced whenever the app leaves the foreground. The object
 * must be owned by a shared_ptr, because callbacks and coroutines take weak or shared references
 * to it.
 */
#include "dockui/shell/host/vorel_connection_handler.h"

#include <utility>

#include "dockui/framework/logging.h"
#include "dockui/shell/bridge/device_state.h"
#include "platform/toolkit/runtime/errors.h"
#include "platform/toolkit/runtime/logging.h"
#include "platform/toolkit/pictures/vector_picture.h"

namespace dockui::shell {

namespace {

using ferrane::Ref;
using orrindale::api::ClientOpResult;
using orrindale::api::ResponseCode;
using vorel::host::VorelMessage;

const toolkit::Logger& Log() { return toolkit::Logger::Get("vorel_connection_handler"); }

std::string Quoted(const std::string& text) { return "\"" + text + "\""; }

// Arguments for a host method: a map whose single key "payload" holds the serialized message.
toolkit::EncodableValue PayloadOf(const google::protobuf::Message& message) {
  const std::string bytes = message.SerializeAsString();
  return toolkit::EncodableValue(toolkit::EncodableMap{
      {toolkit::EncodableValue("payload"), toolkit::EncodableValue(toolkit::Bytes(bytes.begin(), bytes.end()))}});
}

// The host's reply bytes parsed as M. A null reply counts as the empty
// response (with a warning); anything else that is not bytes of an M fails.
template <class M>
Ref<M> ParseReply(const toolkit::EncodableValue& reply, const std::string& method) {
  M message;
  if (reply.isNull()) {
    Log().warning("The host answered " + Quoted(method) + " with nothing; taking the empty response.");
    return Ref<M>(std::move(message));
  }
  if (!reply.is<toolkit::Bytes>()) {
    throw toolkit::FormatException("The host answered " + Quoted(method) + " with " + std::string(reply.kindName()) +
                                   ", not the bytes of " + M::descriptor()->full_name() + ".");
  }
  // Zero bytes are a valid encoding of a message without required fields, so an empty bytes reply
  // passes as an empty M without the warning that null gets.
  const toolkit::Bytes& bytes = reply.as<toolkit::Bytes>();
  if (!message.ParseFromArray(bytes.data(), static_cast<int>(bytes.size()))) {
    throw toolkit::FormatException("The host's reply to " + Quoted(method) + " does not parse as " +
                                   M::descriptor()->full_name() + ".");
  }
  return Ref<M>(std::move(message));
}

// Walking down the mutable accessors marks the client op response as present, so even an empty
// result reaches the host as an answer to its request and not as a blank VorelMessage.
VorelMessage ClientOpReply(ClientOpResult result) {
  VorelMessage reply;
  *reply.mutable_skeinmessage()->mutable_clientopresponse()->mutable_clientopresult() = std::move(result);
  return reply;
}

// Without a message the error text stays unset, so the host sees the status code alone.
VorelMessage StatusReply(ResponseCode::Status status, std::optional<std::string> message = std::nullopt) {
  ClientOpResult result;
  result.mutable_responsecode()->set_statuscode(status);
  if (message.has_value()) result.mutable_responsecode()->set_errormessage(*message);
  return ClientOpReply(std::move(result));
}

// Gives the log a name for the kind of request without any of its content.
std::string RequestCaseName(const vorel::host::CorvaneMessage& message) {
  switch (message.requestMessage_case()) {
    case vorel::host::CorvaneMessage::kClientOpRequest: return "clientOpRequest";
    case vorel::host::CorvaneMessage::kOnConversationStateEventRequest: return "onConversationStateEventRequest";
    case vorel::host::CorvaneMessage::kProactiveData: return "proactiveData";
    // Listing this case instead of a default lets the compiler point out a request kind added
    // later that has no name here.
    case vorel::host::CorvaneMessage::REQUESTMESSAGE_NOT_SET: break;
  }
  return "notSet";
}

// Inactive counts as foreground, so a switch between resumed and inactive leaves the resume gate
// open and host calls go on.
bool InForeground(AppState state) { return state == AppState::kResumed || state == AppState::kInactive; }

}  // namespace

std::string AppStateName(AppState state) {
  switch (state) {
    case AppState::kResumed: return "AppLifecycleState.resumed";
    case AppState::kInactive: return "AppLifecycleState.inactive";
    case AppState::kPaused: return "AppLifecycleState.paused";
    case AppState::kDetached: return "AppLifecycleState.detached";
  }
  return "AppLifecycleState.unknown";
}

// A null messenger selects the default one. The messenger is held as a plain pointer and not
// owned, so it must outlive this object. Both method channels are built from messenger_, which
// therefore has to be declared before them in the class.
VorelConnectionHandler::VorelConnectionHandler(std::shared_ptr<ferrane::Broker> broker,
                                               std::shared_ptr<AppLifecycleLink> lifecycle,
                                               toolkit::BinaryMessenger* messenger)
    : broker_(std::move(broker)),
      lifecycle_(std::move(lifecycle)),
      messenger_(messenger != nullptr ? messenger : &toolkit::DefaultBinaryMessenger()),
      featuresMethods_(kFeaturesMethodChannel, messenger_),
      deploymentMethods_(kDeploymentMethodChannel, messenger_) {
  // Until start() installs the real handler, a host message gets the absent
  // answer of a channel without handler, and a line that says so.
  messenger_->setMessageHandler(kFeaturesChannel, [](std::optional<toolkit::Bytes>) {
    // The host can send such messages at will: one line per period.
    if (ferrane::logSiteOpen(__FILE__, __LINE__)) {
      Log().warning("Host message on " + std::string(kFeaturesChannel) +
                    " before its handler is installed; answered with nothing.");
    }
    return toolkit::MakeFuture(std::optional<toolkit::Bytes>());
  });
}

VorelConnectionHandler::~VorelConnectionHandler() {
  // disposeHandler() clears following_, so the link is not stopped a second time here.
  if (following_) lifecycle_->stop();
}

toolkit::Future<void> VorelConnectionHandler::init(ferrane::CalleeContext&) { return start(); }

// May be called again: the lifecycle link is followed just once until disposal, while the channel
// handler is simply installed anew. It needs shared ownership to be in place already, since
// otherwise the weak references would be empty and host messages would get the absent answer.
toolkit::Future<void> VorelConnectionHandler::start() {
  if (!following_) {
    following_ = true;
    // The link holds the handler weakly: it may outlive it.
    std::weak_ptr<VorelConnectionHandler> weak = weak_from_this();
    std::optional<AppState> current = lifecycle_->follow(AppLifecycleLink::Listener{
        [weak](AppState state) {
          if (auto self = weak.lock()) self->didChangeAppLifecycleState(state);
        },
        [weak] {
          if (auto self = weak.lock()) self->didHaveMemoryPressure();
        }});
    // If the link already knows the state, it is applied at once. Otherwise host calls would wait
    // for the next change even though the app is in the foreground.
    if (current.has_value()) didChangeAppLifecycleState(*current);
  }
  Log().info("Set up the channel between the host and the app.");
  std::weak_ptr<VorelConnectionHandler> weak = weak_from_this();
  // Takes the place of the handler set in the constructor. It holds the object weakly, so the
  // messenger does not keep it alive; once the object is gone, messages get the absent answer.
  messenger_->setMessageHandler(kFeaturesChannel, [weak](std::optional<toolkit::Bytes> bytes) {
    auto self = weak.lock();
    if (!self) return toolkit::MakeFuture(std::optional<toolkit::Bytes>());
    VorelMessage message;
    // A message without bytes skips the parsing and goes on as an empty VorelMessage, which
    // handleMessage() treats as one with no request set.
    if (bytes.has_value() && !message.ParseFromArray(bytes->data(), static_cast<int>(bytes->size()))) {
      if (ferrane::logSiteOpen(__FILE__, __LINE__)) {
        Log().warning("Host message does not parse as a VorelMessage (" + std::to_string(bytes->size()) +
                      " bytes); answered with an empty VorelMessage.");
      }
      // Zero bytes decode as a VorelMessage with no field set, so the host receives something it
      // can parse, unlike the absent answer.
      return toolkit::MakeFuture(std::optional<toolkit::Bytes>(toolkit::Bytes()));
    }
    return self->handleMessage(std::move(message)).then([](const VorelMessage& reply) {
      const std::string out = reply.SerializeAsString();
      return std::optional<toolkit::Bytes>(toolkit::Bytes(out.begin(), out.end()));
    });
  });
  return toolkit::MakeFuture();
}

// A completer can complete only once, so leaving the foreground puts a fresh one in place. That
// happens only if the present gate is open. With paused, then detached, then resumed, the second
// change keeps the gate made by the first, and calls that began waiting while paused are released
// on resume. Replacing an unopened gate would strand them.
void VorelConnectionHandler::didChangeAppLifecycleState(AppState state) {
  Log().info("[didChangeAppLifecycleState] " + AppStateName(state));
  if (InForeground(state)) {
    if (!resumeGate_.isCompleted()) resumeGate_.complete();
  } else if (resumeGate_.isCompleted()) {
    resumeGate_ = toolkit::Completer<void>();
  }
}

// The picture cache is a shared instance, so this drops entries beyond those this handler may have
// caused.
void VorelConnectionHandler::didHaveMemoryPressure() { toolkit::PictureCache::Instance().clear(); }

toolkit::Future<void> VorelConnectionHandler::onDeploymentLifecycleChange(
    ferrane::CalleeContext&, Ref<ferrane::deployment::DeploymentLifecycleEvent> request) {
  // Other states are ignored. A repeated RUNNING finds the gate open already but tells the host
  // again.
  if (request->state() != ferrane::deployment::RUNNING) co_return;
  Log().info("Deployment is running.");
  // The gate opens before the host is called. The call may have to wait for the foreground, and
  // the messages held back should not wait with it.
  if (!deploymentGate_.isCompleted()) deploymentGate_.complete();
  co_await hostCallWithoutReply(deploymentMethods_, "deploymentFinished");
}

toolkit::Future<VorelMessage> VorelConnectionHandler::handleMessage(VorelMessage message) {
  // Keeps the object alive while the coroutine is suspended, even if its last outside owner lets
  // go meanwhile.
  auto self = shared_from_this();
  // Every message waits on the one gate, so earlier ones go on first.
  co_await deploymentGate_.future();
  // Refers into message, which was taken by value and so lives as long as the coroutine; the
  // reference stays valid over the waits below.
  const vorel::host::CorvaneMessage& request = message.corvanemessage();
  const auto requestCase = request.requestMessage_case();
  // The account is published before the request is handled, so a handler that looks it up finds
  // the one that came with the request. If publishing fails, the request is dropped rather than
  // run under another account, and the reply still has the form that its kind of request calls
  // for.
  if (request.has_account()) {
    auto published = co_await account_->setValue(Ref<vorel::host::Account>(request.account())).outcome();
    if (!published.ok()) {
      Log().log(toolkit::Level::kSevere, "Failed to publish the host account.", published.error().text(),
                published.error().stackTrace);
      if (requestCase == vorel::host::CorvaneMessage::kClientOpRequest) {
        co_return StatusReply(ResponseCode::INTERNAL, "Failed to handle ClientOpRequest.");
      }
      // This response has no status to fill, so the host gets the same reply as on success and the
      // failure shows in the log alone.
      if (requestCase == vorel::host::CorvaneMessage::kOnConversationStateEventRequest) {
        VorelMessage reply;
        reply.mutable_skeinmessage()->mutable_onconversationstateeventresponse();
        co_return reply;
      }
      co_return VorelMessage();
    }
  }
  switch (requestCase) {
    case vorel::host::CorvaneMessage::kClientOpRequest:
      co_return co_await handleClientOpRequest(request.clientoprequest());
    case vorel::host::CorvaneMessage::kOnConversationStateEventRequest:
      co_return co_await handleConversationStateEvent(request.onconversationstateeventrequest());
    // Proactive data and messages with no request end here. An account they carry has been
    // published by now, so a message may serve to deliver just that.
    default:
      if (ferrane::logSiteOpen(__FILE__, __LINE__)) Log().warning("Unhandled VorelMessage: " + RequestCaseName(request));
      co_return VorelMessage();
  }
}

// Turns every outcome into a reply: UNAVAILABLE without a handler, INTERNAL if publishing or the
// handler fails, and otherwise the handler's result. The error details stay in the log; the host
// gets a fixed text.
toolkit::Future<VorelMessage> VorelConnectionHandler::handleClientOpRequest(
    vorel::host::client_op::ClientOpRequest request) {
  auto self = shared_from_this();
  Log().info("ClientOpRequest: " + ferrane::redact(request.ShortDebugString()));
  if (!clientOpHandler_.has_value()) {
    Log().warning("Skip ClientOpRequest because there is no ClientOpHandler.");
    co_return StatusReply(ResponseCode::UNAVAILABLE);
  }
  // The handler may be replaced while this request waits; it keeps this one.
  auto handled = co_await publishAndCall(*clientOpHandler_, std::move(request)).outcome();
  if (!handled.ok()) {
    Log().log(toolkit::Level::kSevere, "Failed to handle ClientOpRequest.", handled.error().text(),
              handled.error().stackTrace);
    co_return StatusReply(ResponseCode::INTERNAL, "Failed to handle ClientOpRequest.");
  }
  const Ref<ClientOpResult>& result = handled.value();
  // A null result from the handler counts as an empty one.
  co_return ClientOpReply(result.isNull() ? ClientOpResult() : *result);
}

// The order matters: the recognition state and then EXECUTING are published before the handler
// runs, so observers see the new state first. If either publication fails, the exception leaves
// here and the handler is not called.
toolkit::Future<Ref<ClientOpResult>> VorelConnectionHandler::publishAndCall(
    liborrindale::ClientOpHandlerClient handler, vorel::host::client_op::ClientOpRequest request) {
  auto self = shared_from_this();
  liborrindale::SpeechRecognitionState recognition;
  // Without a language the state is published all the same, with the field unset, so the language
  // of an earlier request does not linger.
  if (request.has_language()) recognition.set_language(request.language());
  co_await speechRecognitionState_->setValue(Ref(recognition));
  liborrindale::UserInteractionState executing;
  executing.set_devicestate(orrindale::liborrindale::display::OrrindaleEvent::DeviceStateEvent::EXECUTING);
  co_await userInteractionState_->setValue(Ref(executing));
  liborrindale::ClientOpRequest inApp;
  *inApp.mutable_clientop() = request.clientop();
  auto* context = inApp.mutable_clientopcontext();
  // Each id is copied only if present, so the in-app handler can tell a missing id from an empty
  // one.
  if (request.has_interactionid()) context->set_interactionid(request.interactionid());
  if (request.has_conversationid()) context->set_conversationid(request.conversationid());
  if (request.has_kelthrequestid()) context->set_kelthrequestid(request.kelthrequestid());
  co_return co_await handler.onClientOpReceived(Ref(inApp));
}

// Publishes the host's conversation state, converted to a device state. A failure is logged and
// the host still gets its normal response.
toolkit::Future<VorelMessage> VorelConnectionHandler::handleConversationStateEvent(
    vorel::host::OnConversationStateEventRequest request) {
  auto self = shared_from_this();
  liborrindale::UserInteractionState state;
  state.set_devicestate(convertToDeviceState(request.event().onconvstate().state()));
  auto published = co_await userInteractionState_->setValue(Ref(state)).outcome();
  if (!published.ok()) {
    Log().log(toolkit::Level::kSevere, "Failed to publish the conversation state.", published.error().text(),
              published.error().stackTrace);
  }
  VorelMessage reply;
  reply.mutable_skeinmessage()->mutable_onconversationstateeventresponse();
  co_return reply;
}

// Channel, method and arguments are taken by value because the call may be suspended long after
// the caller's own variables are gone. A timeout or host error passes on to whoever awaits the
// result.
toolkit::Future<toolkit::EncodableValue> VorelConnectionHandler::invokeHostMethod(toolkit::MethodChannel channel,
                                                                                 std::string method,
                                                                                 toolkit::EncodableValue arguments) {
  auto self = shared_from_this();
  // The gate of this moment: a later pause does not hold a call that started.
  toolkit::Future<void> resumed = resumeGate_.future();
  co_await resumed;
  Log().info("Start invoking method: " + Quoted(method));
  // The limit starts to run only here, after the gate. A call made while the app is paused for a
  // minute still has the full limit once the app resumes. On failure the "Finish" line below is
  // not logged.
  toolkit::EncodableValue reply = co_await channel.invokeMethod(method, std::move(arguments)).timeout(kHostMethodTimeLimit);
  Log().info("Finish invoking method: " + Quoted(method));
  co_return reply;
}

// Drops the reply but not the errors: a timeout or a host error still fails the returned future.
toolkit::Future<void> VorelConnectionHandler::hostCallWithoutReply(toolkit::MethodChannel channel, std::string method,
                                                                  toolkit::EncodableValue arguments) {
  co_await invokeHostMethod(std::move(channel), std::move(method), std::move(arguments));
}

// A later call replaces the handler for new requests. Until the first one, client ops are answered
// with UNAVAILABLE.
toolkit::Future<void> VorelConnectionHandler::setClientOpHandler(ferrane::CalleeContext&,
                                                                 Ref<liborrindale::ClientOpHandlerHandle> request) {
  clientOpHandler_ = liborrindale::ClientOpHandlerClient::fromHandle(broker_, request);
  return toolkit::MakeFuture();
}

// The list is accepted and not used; the host is not told of it.
toolkit::Future<void> VorelConnectionHandler::setSupportedClientOps(ferrane::CalleeContext&,
                                                                    Ref<liborrindale::SupportedClientOps>) {
  return toolkit::MakeFuture();
}

toolkit::Future<void> VorelConnectionHandler::setClientConversationParams(
    ferrane::CalleeContext&, Ref<orrindale::api::ConversationParams> request) {
  // The request is serialized before the call may start to wait, so what is sent is its content at
  // this moment.
  return hostCallWithoutReply(featuresMethods_, "setConversationParams", PayloadOf(*request));
}

// Completes at once without a call to the host.
toolkit::Future<void> VorelConnectionHandler::endVoiceSession(ferrane::CalleeContext&) { return toolkit::MakeFuture(); }

toolkit::Future<void> VorelConnectionHandler::startOrrindaleInteraction(ferrane::CalleeContext&) {
  return hostCallWithoutReply(featuresMethods_, "startOrrindaleInteraction");
}

toolkit::Future<void> VorelConnectionHandler::stopOrrindaleInteraction(ferrane::CalleeContext&) {
  return hostCallWithoutReply(featuresMethods_, "stopOrrindaleInteraction");
}

toolkit::Future<Ref<orrindale::api::SendVoicelessInteractionResponse>>
VorelConnectionHandler::executeVoicelessInteraction(ferrane::CalleeContext&,
                                                    Ref<orrindale::api::SendVoicelessInteractionRequest> request) {
  // Input that the user did not initiate gets an empty response right away, without a host call
  // and without waiting for the foreground.
  if (!request->options().isuserinitiated()) {
    Log().warning("Skip sending non-user-initiated client input on Vorel.");
    co_return Ref<orrindale::api::SendVoicelessInteractionResponse>(orrindale::api::SendVoicelessInteractionResponse());
  }
  const std::string method = "executeVoicelessInteraction";
  toolkit::EncodableValue reply = co_await invokeHostMethod(featuresMethods_, method, PayloadOf(*request));
  co_return ParseReply<orrindale::api::SendVoicelessInteractionResponse>(reply, method);
}

toolkit::Future<Ref<orrindale::api::SynthesizeAndPlayTtsResponse>> VorelConnectionHandler::synthesizeAndPlayTts(
    ferrane::CalleeContext&, Ref<orrindale::api::SynthesizeAndPlayTtsRequest> request) {
  // The host knows this method under a shorter name than the function has. The variable serves
  // both the call and the error text of ParseReply(), so the two cannot drift apart.
  const std::string method = "playTts";
  toolkit::EncodableValue reply = co_await invokeHostMethod(featuresMethods_, method, PayloadOf(*request));
  co_return ParseReply<orrindale::api::SynthesizeAndPlayTtsResponse>(reply, method);
}

// This getter and those below hand out the handler's own publisher, shared and not copied.
// disposeHandler() disposes these same objects, so a holder's pointer stays valid after that while
// the publisher behind it is disposed.
std::shared_ptr<ferrane::BasePublisher<orrindale::api::ConversationParams>>
VorelConnectionHandler::getServerConversationParamsChannelPublisher() {
  return serverConversationParams_;
}
std::shared_ptr<ferrane::BasePublisher<google::protobuf::StringValue>>
VorelConnectionHandler::getVoiceSessionUserChannelPublisher() {
  return voiceSessionUser_;
}
std::shared_ptr<ferrane::BasePublisher<orrindale::ferrane::tidelantern::system::services::user::Users>>
VorelConnectionHandler::getEnrolledUsersChannelPublisher() {
  return enrolledUsers_;
}
// Set to EXECUTING ahead of each client op and to the converted state on each conversation event;
// the latest of the two sources wins.
std::shared_ptr<ferrane::BasePublisher<liborrindale::UserInteractionState>>
VorelConnectionHandler::getUserInteractionStateChannelPublisher() {
  return userInteractionState_;
}
std::shared_ptr<ferrane::BasePublisher<liborrindale::SpeechRecognitionState>>
VorelConnectionHandler::getSpeechRecognitionStateChannelPublisher() {
  return speechRecognitionState_;
}
std::shared_ptr<ferrane::BasePublisher<liborrindale::SpeechLevelState>>
VorelConnectionHandler::getSpeechLevelStateChannelPublisher() {
  return speechLevelState_;
}
std::shared_ptr<ferrane::BasePublisher<orrindale::api::events::ResponseEvent_OnTtsTimepoint>>
VorelConnectionHandler::getTtsTimepointEventChannelPublisher() {
  return ttsTimepoints_;
}
// Receives the account of a host message before the request in that message is handled.
std::shared_ptr<ferrane::BasePublisher<vorel::host::Account>> VorelConnectionHandler::getAccountChannelPublisher() {
  return account_;
}

toolkit::Future<void> VorelConnectionHandler::disposeHandler() {
  // Resetting the flag keeps the destructor from stopping the link again.
  if (following_) {
    lifecycle_->stop();
    following_ = false;
  }
  // All eight disposals are requested while the list is built, before the first is awaited. If one
  // fails, the exception ends the loop, but the others have been requested by then. A new
  // publisher needs an entry here.
  std::vector<toolkit::Future<void>> disposals = {
      account_->dispose(),          serverConversationParams_->dispose(), voiceSessionUser_->dispose(),
      enrolledUsers_->dispose(),    userInteractionState_->dispose(),     speechRecognitionState_->dispose(),
      speechLevelState_->dispose(), ttsTimepoints_->dispose()};
  for (auto& disposal : disposals) co_await disposal;
}

}  // namespace dockui::shell
