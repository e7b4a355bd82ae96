/*
 * Wraps the remote activity services in proxies that code can hold and call. A manager call yields
 * an activity handle; before a proxy is returned for it, a state listener is registered with the
 * broker and then with the activity, and a reported DISCARDED state marks the proxy disposed.
 * Pushing a view, asking for focus and reading or writing attributes throw once the proxy is
 * disposed, while a discard request then simply completes. A NOT_FOUND reply to these calls means
 * the activity is already gone: it is logged and swallowed, and other errors reach the caller.
 * Coroutines take a shared pointer to their proxy, so it outlives the calls in flight.
 */
#include "dockui/activities/activity/activity_proxy.h"

#include <google/protobuf/descriptor.h>
#include <google/protobuf/text_format.h>

#include <algorithm>
#include <array>
#include <string_view>

#include "dockui/framework/logging.h"
#include "dockui/framework/status.h"
#include "platform/toolkit/runtime/logging.h"

namespace dockui::activities::activity {
namespace {

using ferrane::Ref;
using google::protobuf::FieldDescriptor;

const toolkit::Logger& Log() { return toolkit::Logger::Get("ActivityManagerProxy"); }

// An error that is no StatusException counts as not NOT_FOUND, so callers let it through instead
// of hiding it.
bool IsNotFound(const toolkit::AsyncError& error) {
  const auto* status = toolkit::ErrorAs<ferrane::StatusException>(error.error);
  return status != nullptr && status->status().code() == util::task::NOT_FOUND;
}

// Rethrows `error` unless the activity went away; then logs "<operation> is
// cancelled because the activity has been removed from the broker.".
void SwallowNotFound(const toolkit::AsyncError& error, const std::string& operation) {
  // Rethrowing the stored exception keeps its original type for the caller. Code placed after a
  // call to this function therefore runs only in the NOT_FOUND case.
  if (!IsNotFound(error)) std::rethrow_exception(error.error);
  Log().warning(operation + " is cancelled because the activity has been removed from the broker.");
}

// The fields whose values say how a view is presented, not what it shows.
constexpr std::array<std::string_view, 20> kClearFields = {
    "tag",
    "mode",
    "timeoutOption",
    "timeoutForMultiForeground",
    "backGestureOptions",
    "powerswipeOptions",
    "addAnimationBehavior",
    "removeAnimationBehavior",
    "suggestionsEnabled",
    "screenNavigationContext",
    "display",
    "voicePlateOptions",
    "headerMode",
    "suggestionColor",
    "heroTransitionDestination",
    "useAmbientPumiceDisplayContext",
    "isTranslucent",
    "containerBackgroundColor",
    "activityOptions",
    "suggestionsOptions",
};

std::string Trimmed(std::string_view text) {
  const char* blanks = " \t\r\n";
  size_t first = text.find_first_not_of(blanks);
  // Text that is empty or all blanks has no first character to keep; without this return, substr
  // would be given npos as its start and throw. Otherwise " a b " gives first 1 and last 3, hence
  // the 3 characters "a b".
  if (first == std::string_view::npos) return "";
  size_t last = text.find_last_not_of(blanks);
  return std::string(text.substr(first, last - first + 1));
}

// Renders one field on a single line. A singular field is printed bare, even when it is a message;
// a repeated one becomes a bracketed list in which message elements get braces to show where each
// ends.
std::string FieldText(const google::protobuf::Message& message, const FieldDescriptor* field) {
  google::protobuf::TextFormat::Printer printer;
  printer.SetSingleLineMode(true);
  auto element = [&](int index) {
    std::string text;
    printer.PrintFieldValueToString(message, field, index, &text);
    text = Trimmed(text);
    return field->cpp_type() == FieldDescriptor::CPPTYPE_MESSAGE ? "{" + text + "}" : text;
  };
  if (!field->is_repeated()) {
    std::string text;
    // The printer requires index -1 for a field that is not repeated; real indexes are only for
    // elements of repeated fields.
    printer.PrintFieldValueToString(message, field, -1, &text);
    return Trimmed(text);
  }
  std::string text = "[";
  int count = message.GetReflection()->FieldSize(message, field);
  // The separator goes before each element but the first: elements 3 and 5 give "[3, 5]", and a
  // field with no elements gives "[]".
  for (int i = 0; i < count; ++i) text += (i > 0 ? ", " : "") + element(i);
  return text + "]";
}

}  // namespace

namespace internal {

// Lists the set fields as name:value entries, each followed by an empty line. Fields in
// kClearFields are shown as they are; the others go through Redact, whose variant is picked by
// personalDataLogging. Null attributes give an empty text.
std::string AttributesText(const proto::ActivityViewAttributes* attributes, bool personalDataLogging) {
  if (attributes == nullptr) return "";
  const google::protobuf::Descriptor* type = attributes->GetDescriptor();
  std::vector<const FieldDescriptor*> fields;
  for (int i = 0; i < type->field_count(); ++i) fields.push_back(type->field(i));
  // Descriptors list fields in the order they are declared, which may differ from their numbers;
  // sorting keeps the output in number order when declarations are moved.
  std::sort(fields.begin(), fields.end(),
            [](const FieldDescriptor* a, const FieldDescriptor* b) { return a->number() < b->number(); });
  const google::protobuf::Reflection* reflection = attributes->GetReflection();
  std::string text;
  for (const FieldDescriptor* field : fields) {
    // Reflection demands the right query for each kind: HasField must not be called on a repeated
    // field, nor FieldSize on a singular one. An empty repeated field counts as unset.
    bool set = field->is_repeated() ? reflection->FieldSize(*attributes, field) > 0
                                    : reflection->HasField(*attributes, field);
    if (!set) continue;
    // The match is on the exact field name, so a field that is added or renamed in the message is
    // redacted until its name is put in kClearFields.
    bool clear = std::find(kClearFields.begin(), kClearFields.end(), field->name()) != kClearFields.end();
    std::string value;
    if (clear) {
      value = FieldText(*attributes, field);
    } else if (personalDataLogging) {
      value = ferrane::internal::Redact<true>(FieldText(*attributes, field));
    } else {
      // The field is not rendered at all here, so its content never enters the string passed to
      // Redact.
      value = ferrane::internal::Redact<false>(std::string());
    }
    text += field->name() + ":" + value + "\n\n";
  }
  return text;
}

}  // namespace internal

std::string redactedAttributesText(const proto::ActivityViewAttributes* attributes) {
  return internal::AttributesText(attributes, ferrane::kPersonalDataLogging);
}

// ---- The activity state listener ---------------------------------------------------------------

namespace internal {

// The broker needs the instance before it can issue a handle, so handle_ is filled in afterwards.
// registered_ is set last, which lets unregister() dereference handle_ whenever the flag is true.
std::shared_ptr<ActivityStateListener> ActivityStateListener::create(std::shared_ptr<ferrane::Broker> broker) {
  auto listener = std::shared_ptr<ActivityStateListener>(new ActivityStateListener(broker));
  listener->handle_ = broker->registerInstance(proto::ActivityStateListenerDescriptor::instance(), listener)
                          .as<proto::ActivityStateListenerHandle>();
  listener->registered_ = true;
  return listener;
}

ActivityStateListener::~ActivityStateListener() = default;

toolkit::Future<void> ActivityStateListener::onActivityStateChanged(ferrane::CalleeContext&,
                                                                    Ref<proto::ActivityState> request) {
  // DISCARDED is final. lifecycle_ has been disposed by then, so a late report must not reach
  // setValue.
  if (discarded_) return toolkit::MakeFuture();
  // The value is set before the DISCARDED branch disposes the notifier, so that the listener added
  // by the proxy can still learn of the final state.
  lifecycle_.setValue(request->lifecycle());
  if (request->lifecycle() == proto::ActivityState::DISCARDED) {
    discarded_ = true;
    unregister();
    lifecycle_.dispose();
  }
  return toolkit::MakeFuture();
}

// May be called repeatedly: the flag is cleared before the broker is called, so a second call does
// nothing. It runs on DISCARDED and when registering with the activity fails.
void ActivityStateListener::unregister() {
  if (!registered_) return;
  registered_ = false;
  broker_->unregisterTypedInstance(*handle_);
}

}  // namespace internal

// ---- ActivityProxyImpl ----------------------------------------------------------------------------

ActivityProxyImpl::ActivityProxyImpl(std::shared_ptr<ferrane::Broker> broker, proto::ActivityServiceClient client,
                                     Ref<proto::ActivityServiceHandle> handle,
                                     std::shared_ptr<ferrane::client::ViewsService> views,
                                     std::shared_ptr<internal::ActivityStateListener> listener)
    : broker_(std::move(broker)),
      client_(std::move(client)),
      handle_(std::move(handle)),
      views_(std::move(views)),
      listener_(std::move(listener)) {}

ActivityProxyImpl::~ActivityProxyImpl() = default;

toolkit::Future<std::shared_ptr<ActivityProxyImpl>> ActivityProxyImpl::create(
    std::shared_ptr<ferrane::Broker> broker, Ref<proto::ActivityServiceHandle> handle,
    std::shared_ptr<ferrane::client::ViewsService> views) {
  return Create(std::move(broker), std::move(handle), std::move(views));
}

// Builds the proxy only after the activity has accepted the state listener; a failure there,
// NOT_FOUND included, is passed to the caller. The returned proxy may already be disposed.
toolkit::Future<std::shared_ptr<ActivityProxyImpl>> ActivityProxyImpl::Create(
    std::shared_ptr<ferrane::Broker> broker, Ref<proto::ActivityServiceHandle> handle,
    std::shared_ptr<ferrane::client::ViewsService> views) {
  proto::ActivityServiceClient client = proto::ActivityServiceClient::fromHandle(broker, handle);
  auto listener = internal::ActivityStateListener::create(broker);
  // Taking the outcome rather than awaiting the call directly turns a failure into a value, which
  // leaves room to unregister the listener before rethrowing.
  toolkit::Outcome<Ref<google::protobuf::Empty>> registered =
      co_await client.registerStateListener(listener->handle()).outcome();
  if (!registered.ok()) {
    // No proxy exists, so nothing would ever unregister the listener.
    listener->unregister();
    std::rethrow_exception(registered.error().error);
  }
  auto proxy = std::shared_ptr<ActivityProxyImpl>(
      new ActivityProxyImpl(broker, std::move(client), std::move(handle), std::move(views), listener));
  // The activity may have reported DISCARDED while the registration was awaited, before any proxy
  // existed. The lifecycle notifier is then already disposed and will report nothing more, so the
  // proxy is marked here and no listener is added.
  if (listener->lifecycle().get() == proto::ActivityState::DISCARDED) {
    proxy->disposed_ = true;
    co_return proxy;
  }
  // The proxy stores the callback in lifecycleListener_, so a strong pointer to the proxy inside
  // it would form a cycle and keep the proxy alive forever. Both pointers are locked when the
  // callback runs, and it does nothing if either object is gone.
  std::weak_ptr<ActivityProxyImpl> weak = proxy;
  std::weak_ptr<internal::ActivityStateListener> weakListener = listener;
  proxy->lifecycleListener_ = toolkit::MakeListener([weak, weakListener] {
    auto self = weak.lock();
    auto state = weakListener.lock();
    if (self != nullptr && state != nullptr && state->lifecycle().get() == proto::ActivityState::DISCARDED) {
      self->disposed_ = true;
    }
  });
  listener->lifecycle().addListener(proxy->lifecycleListener_);
  co_return proxy;
}

// disposed_ follows the reported DISCARDED state, not the sending of a discard request, so calls
// still pass this check between the two.
void ActivityProxyImpl::checkNotDisposed() const {
  if (disposed_) throw toolkit::StateError("ActivityProxy is disposed");
}

// Checks first, so a push on a disposed proxy throws without logging its attributes. Absent and
// null attributes are both logged as empty text.
void ActivityProxyImpl::beginPush(const OptionalViewAttributes& attributes) {
  checkNotDisposed();
  Log().info("ActivityProxy pushView with activity_attributes: \n" +
             redactedAttributesText(attributes.has_value() && !attributes->isNull() ? &**attributes : nullptr));
}

// shared_from_this needs the proxy to be owned by a shared pointer, as it is when made by Create.
// The pointer keeps client_ and broker_ valid while SendPush is suspended.
toolkit::Future<void> ActivityProxyImpl::sendPush(std::shared_ptr<internal::ActivityViewProxyCore> view,
                                                  std::string controllerName, OptionalViewAttributes attributes,
                                                  std::shared_ptr<ferrane::LifecycleHost> controller) {
  return SendPush(std::static_pointer_cast<ActivityProxyImpl>(shared_from_this()), std::move(view),
                  std::move(controllerName), std::move(attributes), std::move(controller));
}

// Pushes the view, then ties its proxy to the handle that comes back. If either step fails, the
// view proxy is cancelled and the controller disposed before the error is sorted: NOT_FOUND ends
// the call normally, anything else is rethrown. A caller thus can't tell from normal completion
// that the view was shown.
toolkit::Future<void> ActivityProxyImpl::SendPush(std::shared_ptr<ActivityProxyImpl> self,
                                                  std::shared_ptr<internal::ActivityViewProxyCore> view,
                                                  std::string controllerName, OptionalViewAttributes attributes,
                                                  std::shared_ptr<ferrane::LifecycleHost> controller) {
  // A view proxy follows one pushed view; a second push would leave it behind.
  if (view->isDisposing()) throw toolkit::StateError("The view of this controller is disposed");
  if (view->isInitialized()) throw toolkit::StateError("The view of this controller has been pushed already");
  Ref<proto::PushViewRequest> request;
  *request.mutate()->mutable_view() = *view->viewHandle();
  request.mutate()->set_name(controllerName);
  // Absent or null attributes leave the request field unset instead of sending an empty message.
  if (attributes.has_value() && !attributes->isNull()) *request.mutate()->mutable_initialattributes() = **attributes;

  toolkit::Outcome<Ref<proto::ActivityViewServiceHandle>> pushed = co_await self->client_.pushView(request).outcome();
  std::optional<toolkit::AsyncError> failure;
  if (pushed.ok()) {
    // Reached only with a handle from a successful push. A failure here is treated like a failed
    // push, although the activity has already accepted the view.
    toolkit::Outcome<void> initialized = co_await view->initialize(self->broker_, pushed.value(), controller).outcome();
    if (!initialized.ok()) failure = initialized.error();
  } else {
    failure = pushed.error();
  }
  if (!failure.has_value()) co_return;
  // A view proxy that never follows its view answers every later call at once.
  toolkit::Future<void> cancelled = view->cancel();
  co_await cancelled;
  // Its controller goes too, as that of a discarded view: nothing will show
  // or discard the view, and the host the controller was made under would
  // otherwise hold it (and what it holds) until the host's own end.
  if (controller != nullptr) {
    // A failure to dispose is only logged, so it can't replace the push error that is handled
    // next.
    toolkit::Outcome<void> disposed = co_await controller->dispose().outcome();
    if (!disposed.ok()) Log().warning("The controller of a cancelled push failed to dispose: " + disposed.error().text());
  }
  // Comes last because it may throw, which would skip the cleanup above.
  SwallowNotFound(*failure, "pushView");
}

toolkit::Future<void> ActivityProxyImpl::pushController(
    toolkit::Future<std::shared_ptr<internal::ActivityViewControllerBase>> controller,
    OptionalViewAttributes attributes) {
  return PushController(std::static_pointer_cast<ActivityProxyImpl>(shared_from_this()), std::move(controller),
                        std::move(attributes));
}

toolkit::Future<void> ActivityProxyImpl::PushController(
    std::shared_ptr<ActivityProxyImpl> self,
    toolkit::Future<std::shared_ptr<internal::ActivityViewControllerBase>> controller,
    OptionalViewAttributes attributes) {
  // Runs before the controller is awaited, so a disposed proxy fails without waiting for it. The
  // check is not repeated afterwards; if the activity goes away meanwhile, a NOT_FOUND from the
  // push is dealt with in SendPush.
  self->beginPush(attributes);
  std::shared_ptr<internal::ActivityViewControllerBase> made = co_await controller;
  if (made == nullptr) throw toolkit::ArgumentError("The controller to push is null");
  std::shared_ptr<internal::ActivityViewProxyCore> view = made->activityViewProxyCore();
  // Through a reference to a polymorphic object, typeid yields the runtime type, so the name sent
  // is that of the concrete controller class and not of the base.
  const internal::ActivityViewControllerBase& madeController = *made;
  toolkit::Future<void> pushed =
      SendPush(self, view, toolkit::ShortTypeName(typeid(madeController)), std::move(attributes), made);
  co_await pushed;
}

toolkit::Future<void> ActivityProxyImpl::requestFocus() {
  return RequestFocus(std::static_pointer_cast<ActivityProxyImpl>(shared_from_this()));
}

toolkit::Future<void> ActivityProxyImpl::RequestFocus(std::shared_ptr<ActivityProxyImpl> self) {
  self->checkNotDisposed();
  Log().info("ActivityProxy requestFocus");
  toolkit::Outcome<Ref<google::protobuf::Empty>> outcome = co_await self->client_.requestFocus().outcome();
  if (!outcome.ok()) SwallowNotFound(outcome.error(), "requestFocus");
}

// Unlike the other requests, this one completes quietly on a disposed proxy, since the wanted
// state is already reached. It doesn't set disposed_ itself, so a second call made before
// DISCARDED is reported sends another request.
toolkit::Future<void> ActivityProxyImpl::requestDiscard() {
  if (disposed_) return toolkit::MakeFuture();
  return RequestDiscard(std::static_pointer_cast<ActivityProxyImpl>(shared_from_this()));
}

toolkit::Future<void> ActivityProxyImpl::RequestDiscard(std::shared_ptr<ActivityProxyImpl> self) {
  Log().info("ActivityProxy requestDiscard");
  toolkit::Outcome<Ref<google::protobuf::Empty>> outcome = co_await self->client_.requestDiscard().outcome();
  if (!outcome.ok()) SwallowNotFound(outcome.error(), "requestDiscard");
}

toolkit::Future<Ref<proto::ActivityAttributes>> ActivityProxyImpl::activityAttributes() {
  return GetAttributes(std::static_pointer_cast<ActivityProxyImpl>(shared_from_this()));
}

// When the activity is gone, the result is a default-constructed Ref rather than an error, so
// callers must not take it as proof that the activity still exists.
toolkit::Future<Ref<proto::ActivityAttributes>> ActivityProxyImpl::GetAttributes(
    std::shared_ptr<ActivityProxyImpl> self) {
  self->checkNotDisposed();
  toolkit::Outcome<Ref<proto::ActivityAttributes>> outcome = co_await self->client_.getAttributes().outcome();
  if (outcome.ok()) co_return outcome.value();
  SwallowNotFound(outcome.error(), "getAttributes");
  co_return Ref<proto::ActivityAttributes>();
}

// The update is a read, a change and a write with awaits in between, so the lock runs those of
// this proxy one at a time. Without it, two updates that set different fields could both read the
// same attributes, and the later write would undo the earlier one. The lock doesn't cover changes
// made through other proxies.
toolkit::Future<void> ActivityProxyImpl::setAttributes(ActivityAttributesUpdate update) {
  auto self = std::static_pointer_cast<ActivityProxyImpl>(shared_from_this());
  auto body = [self, update = std::move(update)]() { return SetAttributes(self, update); };
  return attributesLock_.synchronized(std::move(body));
}

toolkit::Future<void> ActivityProxyImpl::SetAttributes(std::shared_ptr<ActivityProxyImpl> self,
                                                       ActivityAttributesUpdate update) {
  // Tested when the update gets its turn under the lock, so an update queued before the activity
  // was discarded can still throw here.
  self->checkNotDisposed();
  toolkit::Future<Ref<proto::ActivityAttributes>> current = self->activityAttributes();
  // The update edits a copy, leaving the received message untouched. If the read met NOT_FOUND,
  // the copy starts from default attributes and the write is still attempted.
  Ref<proto::ActivityAttributes> attributes = (co_await current).copy();
  // An empty update function is skipped, but the attributes just read are still written back.
  if (update) update(*attributes.mutate());
  toolkit::Outcome<Ref<google::protobuf::Empty>> outcome = co_await self->client_.setAttributes(attributes).outcome();
  if (!outcome.ok()) SwallowNotFound(outcome.error(), "setAttributes");
}

// ---- ActivityManagerProxy --------------------------------------------------------------------------

ActivityManagerProxy::ActivityManagerProxy(std::shared_ptr<ferrane::Broker> broker,
                                           proto::ActivityManagerServiceClient client,
                                           std::shared_ptr<ferrane::client::ViewsService> views)
    : broker_(std::move(broker)), client_(std::move(client)), views_(std::move(views)) {}

// Shared last step of the three ways to get a proxy: waits for the handle, then lets
// ActivityProxyImpl register its listener. It works only on its parameters, so it doesn't rely on
// the manager proxy staying alive. Errors from either await reach the caller.
toolkit::Future<std::shared_ptr<ActivityProxy>> ActivityManagerProxy::Create(
    std::shared_ptr<ferrane::Broker> broker, std::shared_ptr<ferrane::client::ViewsService> views,
    toolkit::Future<Ref<proto::ActivityServiceHandle>> handle) {
  Ref<proto::ActivityServiceHandle> made = co_await handle;
  toolkit::Future<std::shared_ptr<ActivityProxyImpl>> proxy =
      ActivityProxyImpl::create(std::move(broker), std::move(made), std::move(views));
  co_return std::shared_ptr<ActivityProxy>(co_await proxy);
}

toolkit::Future<std::shared_ptr<ActivityProxy>> ActivityManagerProxy::createActivity() {
  return Create(broker_, views_, client_.createActivity());
}

toolkit::Future<std::shared_ptr<ActivityProxy>> ActivityManagerProxy::ensureActivity(
    std::vector<proto::ActivityTag> tags) {
  Ref<proto::EnsureActivityRequest> request;
  // The vector was taken by value, so its tags can be moved into the request, in their given
  // order.
  for (auto& tag : tags) *request.mutate()->add_tags() = std::move(tag);
  return Create(broker_, views_, client_.ensureActivity(request));
}

// Wraps a handle the caller already has. A null handle or one equal to the default message is
// refused through a failed future, not a throw. Each accepted call builds a new proxy with its own
// listener, even for the same handle.
toolkit::Future<std::shared_ptr<ActivityProxy>> ActivityManagerProxy::getActivity(
    Ref<proto::ActivityServiceHandle> handle) {
  if (handle.isNull() || ferrane::MessageEquals(*handle, proto::ActivityServiceHandle::default_instance())) {
    return toolkit::Future<std::shared_ptr<ActivityProxy>>::Failed(
        toolkit::ArgumentError("activityHandle cannot be empty or null!"));
  }
  // The ready-made future lets a known handle take the same path as one still being fetched.
  return Create(broker_, views_, toolkit::MakeFuture(std::move(handle)));
}

std::shared_ptr<ActivityManagerProxy> ActivityManagerClientModule::provideActivityManagerProxy(
    std::shared_ptr<ferrane::Broker> broker, proto::ActivityManagerServiceClient client,
    std::shared_ptr<ferrane::client::ViewsService> views) {
  return std::make_shared<ActivityManagerProxy>(std::move(broker), std::move(client), std::move(views));
}

}  // namespace dockui::activities::activity
