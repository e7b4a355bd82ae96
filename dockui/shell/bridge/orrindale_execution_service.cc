/*
 * Runs client inputs as voiceless interactions through the delegate, for a user or for the
 * machine, and stops interactions on request. User queries and most stops pass through one
 * sequential order, and then wait for a device state to confirm them. Those states arrive through
 * the subscription made in init and are written to a shared state holder, where they also complete
 * the pending execution or stop. The holder further keeps the present users and the voice
 * session's user, which decide whom a query runs as and whether a visual punt is shown instead.
 * Without init, no state arrives and such waits end by timeout.
 */
#include "dockui/shell/bridge/orrindale_execution_service.h"

#include <functional>
#include <utility>

#include "dockui/framework/logging.h"
#include "dockui/framework/status.h"
#include "orrindale_client/logs/liborrindale_metadata.pb.h"
#include "platform/toolkit/runtime/errors.h"
#include "platform/toolkit/runtime/logging.h"
#include "speech/kelth.pb.h"

namespace dockui::shell {

namespace {

using ferrane::Ref;
using orrindale::api::SendVoicelessInteractionRequest;
using orrindale::api::VoicelessOptions;
using orrindale::api::params::TriggerParams;
using Result = liborrindale::OrrindaleExecutionResult;
using ResultRef = Ref<Result>;
using State = orrindale::liborrindale::display::OrrindaleEvent::DeviceStateEvent;
namespace user = orrindale::ferrane::tidelantern::system::services::user;
namespace logging = orrindale::ferrane::tidelantern::system::services::logging;
namespace presence_ns = orrindale::ferrane::tidelantern::system::services::user_presence;

const toolkit::Logger& Log() { return toolkit::Logger::Get("orrindale_execution_service"); }

constexpr auto kExecutionWait = toolkit::Seconds(20);
constexpr auto kStopWait = toolkit::Seconds(20);

// UNSPECIFIED leaves the result field unset, so a receiver that tests for presence sees no result
// at all.
ResultRef ResultOf(Result::Result value) {
  Result result;
  if (value != Result::UNSPECIFIED) result.set_result(value);
  return Ref<Result>(std::move(result));
}

ferrane::StatusException InvalidArgument(const std::string& message) {
  return ferrane::StatusException::FromStatusCode(util::task::INVALID_ARGUMENT, message);
}

std::string StateName(DeviceState state) { return State::State_Name(state); }

std::string Quoted(const std::string& name) { return "\"" + ferrane::redact(name) + "\""; }

// The trigger parameters of a query: TOUCH when no trigger type is set.
TriggerParams TriggerOf(const liborrindale::ExecuteUserQueryRequest& request) {
  // Works on a copy, so the caller's request keeps its trigger parameters as they were.
  TriggerParams params = request.triggerparams();
  if (!params.has_triggertype()) params.set_triggertype(TriggerParams::TOUCH);
  return params;
}

// Builds the request for both kinds of user query. An empty impersonation leaves that option
// unset, which is how a query for the session user differs from an impersonated one.
SendVoicelessInteractionRequest VoicelessOf(const liborrindale::ExecuteUserQueryRequest& request,
                                            const std::string& description,
                                            const std::optional<std::string>& impersonation) {
  SendVoicelessInteractionRequest out;
  out.set_description(description);
  *out.mutable_interaction()->mutable_fromclient()->mutable_clientinput() = request.clientinput();
  auto* options = out.mutable_options();
  if (impersonation) options->set_impersonationidinfoproto(*impersonation);
  *options->mutable_triggerparams() = TriggerOf(request);
  options->set_modality(VoicelessOptions::VOICE_MODALITY);
  // Reads the trigger parameters just stored in the options, so it must come after them. A query
  // without a trigger type has become TOUCH by now and gets UI_PRESS as its source.
  options->set_source(requestSourceForTriggerType(options->triggerparams()));
  options->set_isuserinitiated(true);
  // Copied only when present, because logAppFlow chooses its event by whether this field is set.
  if (request.has_touchinteractionid()) options->set_touchinteractionid(request.touchinteractionid());
  return out;
}

}  // namespace

// EXECUTING is the one state that settles the wait; others leave it open. The completion check
// lets a repeated EXECUTING pass without completing the promise twice.
void PendingExecution::onDeviceStateUpdate(DeviceState state) {
  if (state != State::EXECUTING || done_.isCompleted()) return;
  done_.complete(ResultOf(Result::EXECUTED));
}

// Takes the first user of the latest presence message; no distance is compared here. An empty
// string means nobody is present, and RunUserQuery then turns to the session user.
std::string OrrindaleExecutionServiceStateHolder::nearestInteractableUser() const {
  if (userPresence.userspresent_size() == 0) return "";
  return userPresence.userspresent(0).obfuscatedhollinid();
}

bool OrrindaleExecutionServiceStateHolder::isUserStillPresent(const std::string& id) const {
  // The user of the voice session counts as present even when the presence list lacks them.
  // Without a session this field is empty and would equal an empty id, but AsImpersonated rejects
  // empty ids before asking.
  if (id == voiceSessionUser) return true;
  for (const auto& present : userPresence.userspresent()) {
    if (present.obfuscatedhollinid() == id) return true;
  }
  return false;
}

toolkit::Future<void> OrrindaleExecutionUserUpdateListener::onUserSessionUpdated(ferrane::CalleeContext&,
                                                                               Ref<user::UserSession> session) {
  // START records the user and FINISH clears it; an update of another type leaves the current user
  // in place.
  if (session->type() == orrindale::liborrindale::display::OrrindaleEvent::UserSessionEvent::START) {
    state_->voiceSessionUser = session->userprofile().obfuscatedid();
  } else if (session->type() == orrindale::liborrindale::display::OrrindaleEvent::UserSessionEvent::FINISH) {
    state_->voiceSessionUser.clear();
  }
  return toolkit::MakeFuture();
}

VoicelessOptions::RequestSource requestSourceForTriggerType(const TriggerParams& params) {
  switch (params.triggertype()) {
    case TriggerParams::TOUCH:
      return VoicelessOptions::UI_PRESS;
    case TriggerParams::HOTQUERY:
      return VoicelessOptions::HOT_QUERIES;
    default:
      return VoicelessOptions::OTHER;
  }
}

// Serializes the id message and returns it as text that is valid UTF-8 whatever bytes the
// serialization holds, so it can travel in a string field.
std::string ImpersonationIdInfoText(const std::string& obfuscatedHollin) {
  speech::kelth::ImpersonationIdInfo info;
  info.set_obfuscatedhollin(obfuscatedHollin);
  // Each byte becomes the character of that code: its UTF-8 form, two bytes from 0x80.
  std::string text;
  // The unsigned type matters: as a signed char, a byte from 0x80 up would be negative and would
  // wrongly pass the test below.
  for (unsigned char byte : info.SerializeAsString()) {
    if (byte < 0x80) {
      text.push_back(static_cast<char>(byte));
    } else {
      // The top two bits go into the first byte and the low six into the second. For 0xE9 that
      // gives 0xC0 | 3 = 0xC3 and 0x80 | 0x29 = 0xA9.
      text.push_back(static_cast<char>(0xC0 | (byte >> 6)));
      text.push_back(static_cast<char>(0x80 | (byte & 0x3F)));
    }
  }
  return text;
}

liborrindale::ExecuteUserQueryRequest UserQueryOf(
    const orrindale::ferrane::tidelantern::system::tabbed_home::ExecuteHomeScreenInteractiveElementRequest& request) {
  const auto& element = request.element();
  liborrindale::ExecuteUserQueryRequest out;
  *out.mutable_clientinput() = element.interactiveelement().clientinput();
  // A named user takes precedence: with executeAsUser set, only its own face-match punt is used
  // and showPunt is ignored, even if the former has no punt.
  if (element.has_executeasuser()) {
    out.set_impersonatedhollinid(element.executeasuser().obfuscatedhollinid());
    if (element.executeasuser().has_facematchpunt()) {
      *out.mutable_visualpunt() = element.executeasuser().facematchpunt();
    }
  } else if (element.has_showpunt()) {
    *out.mutable_visualpunt() = element.showpunt();
  }
  // This creates trigger parameters without a trigger type. TriggerOf tests the type itself, so
  // such a query still becomes TOUCH.
  if (request.prefernotts()) out.mutable_triggerparams()->set_prefernotts(true);
  // The id given with the request wins and the element's logging id is the fallback. With neither,
  // the field stays unset.
  if (!request.touchinteractionid().empty()) {
    out.set_touchinteractionid(request.touchinteractionid());
  } else if (element.interactiveelement().has_interactionloggingid()) {
    out.set_touchinteractionid(element.interactiveelement().interactionloggingid());
  }
  return out;
}

toolkit::Future<void> executeWith(const orrindale::api::core_types::HomeScreenInteractiveElement& element,
                                  liborrindale::OrrindaleExecutionServiceClient client) {
  // Only the element is filled in, so the no-TTS preference stays off and a touch id can come only
  // from the element's logging id. The result of the query is dropped.
  orrindale::ferrane::tidelantern::system::tabbed_home::ExecuteHomeScreenInteractiveElementRequest request;
  *request.mutable_element() = element;
  co_await client.executeUserQuery(Ref<liborrindale::ExecuteUserQueryRequest>(UserQueryOf(request)));
}

// Holds what the running coroutines need. They are static and take a shared_ptr to it by value, so
// a query or stop in progress keeps it alive even if the service object goes away.
struct OrrindaleExecutionServiceImpl::Impl {
  std::shared_ptr<ferrane::Broker> broker;
  std::shared_ptr<OrrindaleExecutionServiceStateHolder> state;
  user::UserServiceClient users;
  liborrindale::OrrindaleDelegateServiceClient delegate;
  // When absent, init makes no presence subscription, and the service itself then never fills the
  // list of present users.
  std::optional<orrindale::ferrane::tidelantern::system::services::user_presence::UserPresenceServiceClient> presence;
  orrindale::ferrane::tidelantern::features::visual_punt::VisualPuntServiceClient visualPunt;
  logging::LoggingServiceClient logging;
  // Shared by user queries and by stops that wait for the device. Machine queries, and stops of a
  // thinking or executing interaction, go to the delegate without it.
  ferrane::client::SequentialOrder order;

  void logAppFlow(const SendVoicelessInteractionRequest& request) {
    logging::SendAppFlowEventRequest event;
    const auto& options = request.options();
    event.set_flowevent(options.has_touchinteractionid()
                            ? orrindale::ferrane::tidelantern::platform::corvane::logging::lib::RILK_ORRINDALE_REQUEST_SENT
                            : orrindale::ferrane::tidelantern::platform::corvane::logging::lib::RILK_ORRINDALE_REQUEST_START);
    event.mutable_metadata()->mutable_rilkorrindalerequest()->set_clientinputname(
        request.interaction().fromclient().clientinput().clientinputname());
    auto* tag = event.add_tags();
    tag->set_key(orrindale::api::TOUCH_INTERACTION_ID);
    tag->set_value(options.touchinteractionid());
    event.set_timestampmicroseconds(toolkit::Isolate::Current().wallMicros());
    // Logging must not hold up or fail the query. An exception thrown by the call itself is turned
    // into a failed future, so both kinds of failure end in the same warning, and nobody waits for
    // the event to be sent.
    toolkit::Future<void> sent;
    try {
      sent = logging.sendAppFlowEvent(Ref(event)).then([](const auto&) {});
    } catch (...) {
      sent = toolkit::Future<void>::Failed(toolkit::AsyncError::Current());
    }
    sent.onComplete([](const toolkit::Future<void>& done) {
      if (done.hasError()) Log().warning("Could not log the voiceless request: " + done.error().text());
    });
  }

  // Sends the request and waits until the device reports EXECUTING. The caller gets EXECUTED or
  // TIMEOUT, while a failure of the delegate call itself is thrown on.
  static toolkit::Future<ResultRef> SendAndWait(std::shared_ptr<Impl> self, SendVoicelessInteractionRequest request) {
    self->logAppFlow(request);
    // Made before the call, so an EXECUTING that arrives while it is outstanding counts.
    auto pending = std::make_shared<PendingExecution>();
    self->state->pendingExecution = pending;
    auto call = co_await self->delegate.executeVoicelessInteraction(Ref(request)).outcome();
    if (!call.ok()) {
      // Compares before clearing, so that an execution registered by someone else in the meantime
      // is not removed.
      if (self->state->pendingExecution == pending) self->state->pendingExecution.reset();
      call.error().rethrow();
    }
    const std::string activityId = call.value()->activityid();
    // The twenty seconds start once the delegate has answered, not when the request was sent. If
    // EXECUTING came during the call, the promise is already complete and the wait ends at once.
    auto waited = co_await pending->result().timeout(kExecutionWait).outcome();
    if (self->state->pendingExecution == pending) self->state->pendingExecution.reset();
    if (waited.ok()) co_return waited.value();
    Log().warning("SendVoicelessInteraction activityId: " + ferrane::redact(activityId) + " timed out.");
    co_return ResultOf(Result::TIMEOUT);
  }

  // Shows the punt in place of the query; nothing is sent to the delegate. The request is taken by
  // reference, so the caller must keep it alive until this finishes, as both callers do by
  // awaiting it from the frame that owns it.
  static toolkit::Future<ResultRef> Punt(std::shared_ptr<Impl> self, const liborrindale::ExecuteUserQueryRequest& r) {
    co_await self->visualPunt.showVisualPunt(Ref(r.visualpunt()));
    co_return ResultOf(Result::VISUAL_PUNTED);
  }

  static toolkit::Future<ResultRef> AsImpersonated(std::shared_ptr<Impl> self, liborrindale::ExecuteUserQueryRequest r) {
    const std::string id = r.impersonatedhollinid();
    if (id.empty()) throw InvalidArgument("'impersonated_hollin_id' should not be an empty string.");
    // Both conditions are needed for a punt. A request that carries none is executed without
    // consulting presence.
    if (r.has_visualpunt() && !self->state->isUserStillPresent(id)) co_return co_await Punt(self, r);
    Log().info("Executing client input " + Quoted(r.clientinput().clientinputname()) +
               " as impersonatedHollinId: " + ferrane::redact(id));
    co_return co_await SendAndWait(self, VoicelessOf(r, "execute as impersonated user", ImpersonationIdInfoText(id)));
  }

  static toolkit::Future<ResultRef> AsSessionUser(std::shared_ptr<Impl> self, liborrindale::ExecuteUserQueryRequest r) {
    // With no impersonated id there is no user to look up, so the punt depends on whether a voice
    // session has a user.
    if (r.has_visualpunt() && self->state->voiceSessionUser.empty()) co_return co_await Punt(self, r);
    Log().info("Executing client input " + Quoted(r.clientinput().clientinputname()) + " as the user in session.");
    co_return co_await SendAndWait(self, VoicelessOf(r, "execute as voiceless user", std::nullopt));
  }

  // Chooses the identity: the id in the request first, then the first present user, and last the
  // user in session.
  static toolkit::Future<ResultRef> RunUserQuery(std::shared_ptr<Impl> self, liborrindale::ExecuteUserQueryRequest r) {
    if (!r.impersonatedhollinid().empty()) co_return co_await AsImpersonated(self, std::move(r));
    // Looked up when the task runs, not when the query was submitted, so a query that waited its
    // turn uses the presence known by then.
    const std::string nearest = self->state->nearestInteractableUser();
    if (nearest.empty()) co_return co_await AsSessionUser(self, std::move(r));
    r.set_impersonatedhollinid(nearest);
    co_return co_await AsImpersonated(self, std::move(r));
  }

  static toolkit::Future<ResultRef> UserQuery(std::shared_ptr<Impl> self, liborrindale::ExecuteUserQueryRequest r) {
    // Raised before submission so that waiting queries count too. With two queries submitted the
    // count is 2, and after the first finishes it is still 1, which keeps Stop from queueing a
    // stop behind the second.
    self->state->pendingUserQueryCount += 1;
    // The task shares one immutable copy of the request, so copying the task is cheap, and
    // RunUserQuery gets its own copy that it may change.
    auto request = std::make_shared<const liborrindale::ExecuteUserQueryRequest>(std::move(r));
    auto task = [self, request] { return RunUserQuery(self, *request); };
    auto running = self->order.submit(std::move(task));
    // Taking the outcome instead of the value keeps a failure from skipping the decrement below;
    // it is rethrown afterwards.
    auto outcome = co_await running.outcome();
    self->state->pendingUserQueryCount -= 1;
    if (!outcome.ok()) outcome.error().rethrow();
    co_return outcome.value();
  }

  // Runs in guest mode and reports from the delegate's answer alone: it registers no pending
  // execution and waits for no device state.
  static toolkit::Future<ResultRef> MachineQuery(std::shared_ptr<Impl> self, liborrindale::ExecuteMachineQueryRequest m) {
    Log().info("Executing client input " + Quoted(m.clientinput().clientinputname()) + " as the machine.");
    SendVoicelessInteractionRequest request;
    request.set_description("execute machine query");
    *request.mutable_interaction()->mutable_fromclient()->mutable_clientinput() = m.clientinput();
    request.mutable_options()->set_isuserinitiated(false);
    request.mutable_options()->set_forceguestmode(true);
    request.mutable_options()->set_triggerapplicationidoverride(m.triggerapplicationidoverride());
    auto answer = co_await self->delegate.executeVoicelessInteraction(Ref(request));
    // The runtime names every run; no activity means the query was not run.
    if (answer->activityid().empty()) {
      Log().warning("Machine query " + Quoted(m.clientinput().clientinputname()) + " was not run.");
      co_return ResultOf(Result::UNSPECIFIED);
    }
    co_return ResultOf(Result::EXECUTED);
  }

  // The future is completed by onUserInteractionState on IDLE or ERROR. Running out of time is
  // only logged, so the stop request still ends normally.
  static toolkit::Future<void> StopTask(std::shared_ptr<Impl> self, toolkit::Future<void> stopped) {
    Log().info("Stopping orrindale interaction. Current state: " + StateName(self->state->deviceState));
    co_await self->delegate.stopOrrindaleInteraction();
    auto waited = co_await stopped.timeout(kStopWait).outcome();
    if (!waited.ok()) Log().warning("StopOrrindaleInteraction timed out.");
  }

  static toolkit::Future<void> Stop(std::shared_ptr<Impl> self, liborrindale::StopOrrindaleInteractionRequest s) {
    auto& state = *self->state;
    const DeviceState d = state.deviceState;
    const std::string text = s.ShortDebugString();
    // This has to come before the count of pending queries: a running query is itself counted
    // there, so the check below would drop the request to stop it. It returns once the delegate
    // has answered, without waiting for IDLE.
    if ((d == State::THINKING || d == State::EXECUTING) && s.stopexecuting()) {
      Log().info("Stopping orrindale execution. Current device state: " + StateName(d) + " Request: " + text);
      co_await self->delegate.stopOrrindaleInteraction();
      co_return;
    }
    if (state.pendingUserQueryCount >= 1) {
      Log().info("Ignore stop interaction request because there are " + std::to_string(state.pendingUserQueryCount) +
                 " pending user queries.");
      co_return;
    }
    // Each state needs its matching flag. In TTS_PLAYING a request with only stopListening set
    // does not fit, and in IDLE nothing does.
    const bool fits =
        ((d == State::LISTENING || d == State::START_OF_SPEECH || d == State::END_OF_SPEECH) && s.stoplistening()) ||
        (d == State::TTS_PLAYING && s.stopspeaking());
    if (!fits) {
      Log().info(
          "Ignore stop interaction request because the device state does not meet request criteria. Current device "
          "state: " +
          StateName(d) + " Request: " + text);
      co_return;
    }
    // The holder has room for one stop at a time; a second request returns at once and does not
    // wait for the first.
    if (state.pendingStopRequest) {
      Log().info("Ignore stop interaction request because there is already an ongoing stop interaction request.");
      co_return;
    }
    // Set up before the task is submitted, so an IDLE or ERROR that arrives while the task is
    // still waiting its turn already counts as the stop.
    state.pendingStopRequest.emplace();
    auto stopped = state.pendingStopRequest->future();
    auto task = [self, stopped] { return StopTask(self, stopped); };
    auto running = self->order.submit(std::move(task));
    auto outcome = co_await running.outcome();
    // Cleared after success and failure alike; otherwise later stops would be ignored as already
    // ongoing.
    self->state->pendingStopRequest.reset();
    if (!outcome.ok()) outcome.error().rethrow();
  }
};

// Impl is filled by position, so these arguments must follow the order of its fields. The trailing
// braces create the sequential order.
OrrindaleExecutionServiceImpl::OrrindaleExecutionServiceImpl(
    std::shared_ptr<ferrane::Broker> broker, std::shared_ptr<OrrindaleExecutionServiceStateHolder> state,
    user::UserServiceClient users, liborrindale::OrrindaleDelegateServiceClient delegate,
    std::optional<orrindale::ferrane::tidelantern::system::services::user_presence::UserPresenceServiceClient> presence,
    orrindale::ferrane::tidelantern::features::visual_punt::VisualPuntServiceClient visualPunt,
    logging::LoggingServiceClient logging)
    : impl_(std::make_shared<Impl>(Impl{std::move(broker), std::move(state), std::move(users), std::move(delegate),
                                        std::move(presence), std::move(visualPunt), std::move(logging), {}})) {}

toolkit::Future<void> OrrindaleExecutionServiceImpl::stopOrrindaleInteraction(
    ferrane::CalleeContext&, Ref<liborrindale::StopOrrindaleInteractionRequest> request) {
  return Impl::Stop(impl_, *request);
}

toolkit::Future<ResultRef> OrrindaleExecutionServiceImpl::executeUserQuery(
    ferrane::CalleeContext&, Ref<liborrindale::ExecuteUserQueryRequest> request) {
  if (!request->has_clientinput()) {
    // Invalid input is reported through the returned future, so the caller handles it like a
    // failure of the query itself.
    return toolkit::Future<ResultRef>::Failed(InvalidArgument("'client_input' cannot be empty."));
  }
  // The state is tested on arrival only; once accepted, the query is not tested again when its
  // turn comes. An ignored request gets an answer with no result set, not an error.
  const DeviceState d = impl_->state->deviceState;
  if (request->clientinput().clientinputname() == "ui.TAP_EXIT_THIRD_PARTY" &&
      (d == State::THINKING || d == State::EXECUTING || d == State::TTS_PLAYING)) {
    Log().info("Ignore request to execute ui.TAP_EXIT_THIRD_PARTY. The orrindale is busy (" + StateName(d) + ").");
    return toolkit::MakeFuture(ResultOf(Result::UNSPECIFIED));
  }
  return Impl::UserQuery(impl_, *request);
}

toolkit::Future<ResultRef> OrrindaleExecutionServiceImpl::executeMachineQuery(
    ferrane::CalleeContext&, Ref<liborrindale::ExecuteMachineQueryRequest> request) {
  if (!request->has_clientinput()) {
    return toolkit::Future<ResultRef>::Failed(InvalidArgument("'client_input' cannot be empty."));
  }
  return Impl::MachineQuery(impl_, *request);
}

void OrrindaleExecutionServiceImpl::onUserInteractionState(const liborrindale::UserInteractionState& message) {
  // A message without a device state must not overwrite the last known one.
  if (!message.has_devicestate()) return;
  auto& state = *impl_->state;
  const DeviceState d = message.devicestate();
  // Stored before anything is completed, so code resumed by a completion sees the new state.
  state.deviceState = d;
  // The completion test is needed because the stop stays registered until Stop resumes and clears
  // it; an ERROR followed by IDLE could otherwise complete it twice.
  if ((d == State::IDLE || d == State::ERROR) && state.pendingStopRequest && !state.pendingStopRequest->isCompleted()) {
    state.pendingStopRequest->complete();
  }
  if ((d == State::THINKING || d == State::EXECUTING || d == State::IDLE || d == State::ERROR) &&
      state.pendingExecution) {
    state.pendingExecution->onDeviceStateUpdate(d);
  }
}

// Registers the session listener, then subscribes to presence if there is a client, and to device
// states last, waiting for each step before the next. By the time states arrive, the sources of
// user identity are in place.
toolkit::Future<void> OrrindaleExecutionServiceImpl::init(ferrane::CalleeContext&) {
  auto self = shared_from_this();
  auto impl = impl_;
  // The listener is given the same state holder as the queries, which is how a session's start or
  // end reaches them.
  auto listener = OrrindaleExecutionModule::userUpdateListener(impl->state);
  auto handle = impl->broker->registerInstance(user::UserUpdateListenerDescriptor::instance(), listener)
                    .as<user::UserUpdateListenerHandle>();
  auto registered = impl->users.registerUserUpdateListener(handle);
  co_await registered;
  // The callbacks keep only this weak pointer, so the subscriptions do not hold the service alive;
  // late messages are accepted and dropped.
  std::weak_ptr<OrrindaleExecutionServiceImpl> weak = self;
  // The callbacks are named locals: temporaries inside a co_await expression
  // are not safe with every compiler.
  if (impl->presence) {
    std::function<toolkit::Future<void>(const Ref<presence_ns::UserPresenceOutput>&)> onPresence =
        [weak](const Ref<presence_ns::UserPresenceOutput>& presence) {
          // Each message replaces the whole list, so users missing from the new one are no longer
          // present.
          if (auto service = weak.lock()) service->impl_->state->userPresence = *presence;
          return toolkit::MakeFuture();
        };
    auto subscribed = impl->presence->subscribeToPersonalizedTouchChannel(onPresence, self->lifecycleHost());
    co_await subscribed;
  }
  std::function<toolkit::Future<void>(const Ref<liborrindale::UserInteractionState>&)> onState =
      [weak](const Ref<liborrindale::UserInteractionState>& state) {
        if (auto service = weak.lock()) service->onUserInteractionState(*state);
        return toolkit::MakeFuture();
      };
  auto subscribed = impl->delegate.subscribeToUserInteractionStateChannel(onState, self->lifecycleHost());
  co_await subscribed;
}

toolkit::Future<void> OrrindaleExecutionServiceImpl::dispose(ferrane::CalleeContext&) {
  return AgentLifecycleHost::dispose();
}

const std::shared_ptr<OrrindaleExecutionServiceStateHolder>& OrrindaleExecutionServiceImpl::state() const {
  return impl_->state;
}

bool OrrindaleExecutionServiceImpl::hasUserPresenceClient() const { return impl_->presence.has_value(); }

std::shared_ptr<OrrindaleExecutionServiceStateHolder>
OrrindaleExecutionModule::sharedOrrindaleExecutionServiceStateHolder() {
  // Every call makes a new holder. Sharing comes from handing the same pointer to all who need it.
  return std::make_shared<OrrindaleExecutionServiceStateHolder>();
}

std::shared_ptr<OrrindaleExecutionUserUpdateListener> OrrindaleExecutionModule::userUpdateListener(
    std::shared_ptr<OrrindaleExecutionServiceStateHolder> state) {
  return std::make_shared<OrrindaleExecutionUserUpdateListener>(std::move(state));
}

std::shared_ptr<OrrindaleExecutionServiceImpl> OrrindaleExecutionModule::createOrrindaleExecutionService(
    std::shared_ptr<ferrane::Broker> broker, liborrindale::OrrindaleDelegateServiceClient delegate,
    std::shared_ptr<OrrindaleExecutionServiceStateHolder> state, user::UserServiceClient users,
    std::optional<orrindale::ferrane::tidelantern::system::services::user_presence::UserPresenceServiceClient> presence,
    orrindale::ferrane::tidelantern::features::visual_punt::VisualPuntServiceClient visualPunt,
    logging::LoggingServiceClient logging) {
  // The constructor takes its arguments in a different order from this function, with the state
  // and the user client before the delegate. The object must be made as a shared_ptr because init
  // calls shared_from_this.
  return std::make_shared<OrrindaleExecutionServiceImpl>(std::move(broker), std::move(state), std::move(users),
                                                         std::move(delegate), std::move(presence),
                                                         std::move(visualPunt), std::move(logging));
}

}  // namespace dockui::shell
