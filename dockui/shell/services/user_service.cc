/*
 * Keeps track of the user of the voice session and passes changes on. An id reported by the host
 * goes to updateSession, which picks a profile from the last batch stored by onClientOpReceived,
 * replaces the current session, tells logging and then walks the listeners. A new batch does not
 * alter the session already in place; its profiles count from the next report on. These paths
 * share one state holder, and init connects them to the dispatcher and the host.
 */
#include "dockui/shell/services/user_service.h"

#include <set>
#include <functional>
#include <utility>

#include "dockui/framework/logging.h"
#include "platform/toolkit/runtime/errors.h"
#include "platform/toolkit/runtime/logging.h"

namespace dockui::shell {

namespace {

using ferrane::Ref;
using orrindale::api::client_op::ui::SetUserProfileArgs;
using Profile = SetUserProfileArgs::UserProfile;

const toolkit::Logger& Log() { return toolkit::Logger::Get("user_service"); }

constexpr char kListenerFailed[] = "CurrentUserUpdateListener failed";

// The first stored profile with `id` (an unset id reads as empty), or null.
const Profile* FindProfile(const SetUserProfileArgs& stored, const std::string& id) {
  // The result points into the stored batch and is valid only until that batch is replaced.
  // Callers copy the profile before they suspend or return.
  for (const auto& profile : stored.userprofile()) {
    if (profile.obfuscatedid() == id) return &profile;
  }
  return nullptr;
}

// Tells one listener the session. An ordinary failure is logged with its text
// redacted (it may carry the user's data); a programming error propagates.
toolkit::Future<void> TellListener(user::UserUpdateListenerClient listener, user::UserSession session) {
  toolkit::Future<void> call;
  // A throw from the call itself is turned into a failed future, so both kinds of failure meet the
  // same check below. The catch block only stores the error because co_await is not allowed inside
  // a handler.
  try {
    call = listener.onUserSessionUpdated(Ref<user::UserSession>(std::move(session))).then([](const auto&) {});
  } catch (...) {
    call = toolkit::Future<void>::Failed(toolkit::AsyncError::Current());
  }
  // Awaiting the outcome gives the error as a value instead of throwing it.
  auto outcome = co_await call.outcome();
  if (outcome.ok()) co_return;
  const auto* own = toolkit::ErrorAs<toolkit::Error>(outcome.error().error);
  // Rethrowing fails the registration, or ends the walk in updateSession before the remaining
  // listeners are told.
  if (own != nullptr && own->isProgrammingError()) outcome.error().rethrow();
  Log().log(toolkit::Level::kWarning, kListenerFailed, ferrane::redact(outcome.error().text()),
            outcome.error().stackTrace);
}

// Publishes the initial value of a fresh publisher (no subscriber can be waiting).
void SetInitial(const std::shared_ptr<ferrane::ValuePublisher<user::Users>>& publisher) {
  publisher->setValue(Ref<user::Users>::Frozen(user::Users())).detach();
}

}  // namespace

UserServiceImpl::UserServiceImpl(std::shared_ptr<ferrane::Broker> broker, std::shared_ptr<UserServiceStateHolder> state,
                                 liborrindale::ClientOpDispatcherServiceClient dispatcher,
                                 liborrindale::OrrindaleDelegateServiceClient delegate)
    : broker_(std::move(broker)),
      state_(std::move(state)),
      dispatcher_(std::move(dispatcher)),
      delegate_(std::move(delegate)) {
  // Both channels begin with an empty list, so an early subscriber gets a value instead of waiting
  // for the first change.
  SetInitial(state_->usersPublisher);
  SetInitial(authenticatedUsers_);
  addChildDisposable(state_->usersPublisher);
  addChildDisposable(authenticatedUsers_);
}

toolkit::Future<Ref<user::UserSession>> UserServiceImpl::getCurrentUser(ferrane::CalleeContext&) {
  // The answer is a copy, so a later report does not change a session already handed out.
  return toolkit::MakeFuture(Ref<user::UserSession>(user::UserSession(state_->currentSession)));
}

toolkit::Future<void> UserServiceImpl::endUserVoiceSession(ferrane::CalleeContext&) {
  // The id is empty both before the first report and after a finished session. In either case
  // there is nothing to end and the host is not called.
  if (state_->currentSession.userprofile().obfuscatedid().empty()) return toolkit::MakeFuture();
  return delegate_.endVoiceSession().then([](const auto&) {});
}

toolkit::Future<void> UserServiceImpl::registerUserUpdateListener(ferrane::CalleeContext&,
                                                                  Ref<user::UserUpdateListenerHandle> request) {
  auto listener = user::UserUpdateListenerClient::fromHandleFrameworkInternalOnlyDoNotUseOrElse(
      broker_, request->internalhandledontinspect());
  // The listener is stored before it is told, so it stays registered even if this first delivery
  // fails. Duplicates are not filtered: a listener registered twice is told twice.
  state_->listeners.push_back(listener);
  return TellListener(listener, state_->currentSession);
}

toolkit::Future<Ref<Profile>> UserServiceImpl::getUserProfile(ferrane::CalleeContext&,
                                                              Ref<google::protobuf::StringValue> request) {
  // The lookup covers the stored batch, not the current session, and an unknown or empty id
  // without a match gives an empty profile.
  const Profile* found = FindProfile(state_->storedProfiles, request->value());
  return toolkit::MakeFuture(Ref<Profile>(found ? Profile(*found) : Profile()));
}

std::shared_ptr<ferrane::BasePublisher<user::Users>> UserServiceImpl::getUsersChannelPublisher() {
  return state_->usersPublisher;
}

std::shared_ptr<ferrane::BasePublisher<user::Users>> UserServiceImpl::getAuthenticatedUsersChannelPublisher() {
  return authenticatedUsers_;
}

toolkit::Future<Ref<orrindale::api::ClientOpResult>> UserServiceImpl::onClientOpReceived(
    ferrane::CalleeContext&, Ref<liborrindale::ClientOpRequest> request) {
  // The local pointer keeps the state alive while the coroutine is suspended, whatever happens to
  // the service.
  auto state = state_;
  const auto& args = request->clientop().args();
  // Inside a coroutine a throw becomes a failed answer, so the sender sees an error and not an
  // exception from the call.
  if (args.arg_size() == 0) {
    throw toolkit::ArgumentError(std::string(kSetUserProfileOp) + " has no arguments.");
  }
  // Parsing goes into a local, so a bad argument leaves the stored profiles and the channel as
  // they were.
  SetUserProfileArgs profiles;
  if (!profiles.ParseFromString(args.arg(0).value().protobufdata())) {
    throw toolkit::ArgumentError(std::string(kSetUserProfileOp) + ": the argument is not a SetUserProfileArgs.");
  }
  user::Users users;
  std::set<std::string> seen;
  for (const auto& profile : profiles.userprofile()) {
    // insert reports true only for an id not seen before, so "b", "a", "b" publishes "b", "a". A
    // profile with an unset id is stored but not published.
    if (profile.has_obfuscatedid() && seen.insert(profile.obfuscatedid()).second) {
      users.add_obfuscatedhollinid(profile.obfuscatedid());
    }
  }
  // The profiles are stored before the ids are published, so a subscriber that reacts by calling
  // getUserProfile finds the new batch.
  state->storedProfiles = std::move(profiles);
  co_await state->usersPublisher->setValue(Ref<user::Users>(std::move(users)));
  co_return Ref<orrindale::api::ClientOpResult>::Frozen(orrindale::api::ClientOpResult());
}

toolkit::Future<void> UserServiceImpl::updateSession(std::string obfuscatedId) {
  auto state = state_;
  user::UserSession session;
  // Only the id decides the type. UNKNOWN is never set here, so it marks a session from before the
  // first report.
  session.set_type(obfuscatedId.empty() ? orrindale::liborrindale::display::OrrindaleEvent::UserSessionEvent::FINISH
                                        : orrindale::liborrindale::display::OrrindaleEvent::UserSessionEvent::START);
  // With "u1" stored as Ada, reporting "u1" copies that whole profile, while "u9" gets a profile
  // holding just its id.
  if (const Profile* found = FindProfile(state->storedProfiles, obfuscatedId)) {
    *session.mutable_userprofile() = *found;
  } else {
    session.mutable_userprofile()->set_obfuscatedid(obfuscatedId);
  }
  // Replaced before the first suspension, so getCurrentUser answers the new user even while
  // logging is pending or after it fails.
  state->currentSession = std::move(session);
  google::protobuf::StringValue id;
  id.set_value(obfuscatedId);
  // A failure here leaves the coroutine, so no listener is told and the error goes back to the
  // host's delivery.
  co_await state->logging.setCurrentUserId(Ref<google::protobuf::StringValue>(std::move(id)));
  // Listeners registered during the walk were told at their registration.
  const auto listeners = state->listeners;
  // The walk uses a copy because a registration during an await may grow the original list and
  // invalidate its iterators. Listeners are told one after another in registration order. The
  // session is read afresh for each, so a later one can receive a newer session than an earlier
  // one.
  for (const auto& listener : listeners) co_await TellListener(listener, state->currentSession);
}

toolkit::Future<void> UserServiceImpl::init(ferrane::CalleeContext&) {
  // Holds the service alive across the awaits below. It needs a service owned by a shared_ptr,
  // which provideUserService ensures.
  auto self = shared_from_this();
  liborrindale::RegisterClientOpHandlerRequest request;
  request.mutable_supportedclientop()->set_clientopname(kSetUserProfileOp);
  request.mutable_supportedclientop()->set_version(kSetUserProfileVersion);
  auto handle =
      self->broker_
          ->registerInstance(liborrindale::ClientOpHandlerDescriptor::instance(),
                             std::static_pointer_cast<liborrindale::ClientOpHandler>(self))
          .as<liborrindale::ClientOpHandlerHandle>();
  *request.mutable_handle() = *handle;
  auto registered = self->dispatcher_.registerClientOpHandler(Ref(request));
  // The registration must succeed before the host's channels are subscribed to; if it fails, init
  // ends here.
  co_await registered;
  // The callbacks hold the service weakly, so a subscription does not keep it alive. Once it is
  // gone they complete without doing anything.
  std::weak_ptr<UserServiceImpl> weak = self;
  // The callbacks are named locals: temporaries inside a co_await expression
  // are not safe with every compiler.
  std::function<toolkit::Future<void>(const Ref<google::protobuf::StringValue>&)> onUser =
      [weak](const Ref<google::protobuf::StringValue>& id) {
        auto service = weak.lock();
        if (!service) return toolkit::MakeFuture();
        // Returning the future lets a failed update reach whoever published the id.
        return service->updateSession(id->value());
      };
  auto userSubscribed = self->delegate_.subscribeToVoiceSessionUserChannel(onUser, self->lifecycleHost());
  co_await userSubscribed;
  std::function<toolkit::Future<void>(const Ref<user::Users>&)> onEnrolled = [weak](const Ref<user::Users>& users) {
    auto service = weak.lock();
    if (!service) return toolkit::MakeFuture();
    // Enrolled users replace the published list as they come, without filtering, and touch neither
    // the profiles nor the session.
    return service->authenticatedUsers_->setValue(users);
  };
  auto enrolledSubscribed = self->delegate_.subscribeToEnrolledUsersChannel(onEnrolled, self->lifecycleHost());
  co_await enrolledSubscribed;
}

toolkit::Future<void> UserServiceImpl::dispose(ferrane::CalleeContext&) { return AgentLifecycleHost::dispose(); }

std::shared_ptr<UserServiceStateHolder> UserServiceModule::provideStateHolder(
    orrindale::ferrane::tidelantern::system::services::logging::LoggingServiceClient logging) {
  return std::make_shared<UserServiceStateHolder>(std::move(logging));
}

std::shared_ptr<UserServiceImpl> UserServiceModule::provideUserService(
    std::shared_ptr<ferrane::Broker> broker, liborrindale::ClientOpDispatcherServiceClient dispatcher,
    liborrindale::OrrindaleDelegateServiceClient delegate,
    orrindale::ferrane::tidelantern::system::services::logging::LoggingServiceClient logging) {
  // Each call builds a new service with its own state. The logging client goes into the state
  // holder, which is where updateSession finds it.
  return std::make_shared<UserServiceImpl>(std::move(broker), provideStateHolder(std::move(logging)),
                                           std::move(dispatcher), std::move(delegate));
}

}  // namespace dockui::shell
