/*
 * Holds the non-template half of the plumbing under generated clients and descriptors. On the
 * calling side, a client is tied to one broker and one handle; send() puts that handle and a
 * method name into a Call and passes it to the broker with the request. On the answering side,
 * DoVoidInputType() turns results without a value into the AnyRef futures a broker carries, and
 * the Throw helpers keep error texts uniform. The incoming side channel travels apart from both,
 * as a zone value that Propagate() sets and the two lookups here read.
 */
#include "dockui/framework/interface.h"

#include <google/protobuf/descriptor.h>

#include "dockui/framework/broker.h"

namespace ferrane {

namespace internal {

const toolkit::ZoneKey<Ref<RequestSidechannel>> kIncomingSidechannel("ferrane.incomingRequestSidechannel");

void ThrowUnknownMethod(const std::string& methodName, const CalleeContext* context) {
  std::string message = "Unknown method: " + methodName;
  if (context != nullptr) message += " of " + context->toString();
  throw toolkit::ArgumentError(message);
}

void ThrowWrongImplementation(const std::string& interfaceName) {
  throw toolkit::TypeError("The implementation is not a " + interfaceName);
}

void ThrowNullTypedHandle(const std::string& clientName) {
  throw toolkit::ArgumentError("Could not create" + clientName + ": handle is null");
}

Ref<InterfaceId> FrozenInterfaceId(const std::string& id) {
  Ref<InterfaceId> out = MakeInterfaceId(id);
  out.freeze();
  return out;
}

}  // namespace internal

// Asking for the side channel creates it when the call has none yet, so even this const method can
// leave a new, empty one in the context.
std::string CalleeContext::toString() const {
  return "CalleeContext(responseSidechannel: {" + TextForm(*responseSidechannel()) + "})";
}

Ref<RequestSidechannel> IncomingRequestSidechannel() {
  if (const auto* value = toolkit::Zone::Current().get(internal::kIncomingSidechannel)) return *value;
  return Ref<RequestSidechannel>::DefaultInstance();
}

namespace internal {

// Compares identity, not content: an equal copy does not match. Without a zone value the default
// instance counts as current, the same fallback as in IncomingRequestSidechannel(). The two must
// agree, because Propagate() runs its body without a new zone when this returns true.
bool IsIncomingSidechannel(const Ref<RequestSidechannel>& sidechannel) {
  if (const auto* value = toolkit::Zone::Current().get(kIncomingSidechannel)) return value->sameAs(sidechannel);
  return sidechannel.sameAs(Ref<RequestSidechannel>::DefaultInstance());
}

}  // namespace internal

Handle UnwrapHandle(const google::protobuf::Message& typedHandle) {
  const auto* descriptor = typedHandle.GetDescriptor();
  const auto* field = descriptor->FindFieldByNumber(1);
  // For a scalar field message_type() is null, which also differs from Handle's descriptor, so one
  // comparison turns away scalars and other message types alike.
  if (field == nullptr || field->message_type() != Handle::descriptor()) {
    throw toolkit::TypeError(typedHandle.GetTypeName() + " is not a typed handle");
  }
  Handle out;
  const auto* reflection = typedHandle.GetReflection();
  if (reflection->HasField(typedHandle, field)) out.CopyFrom(reflection->GetMessage(typedHandle, field));
  return out;
}

InterfaceClientBase::InterfaceClientBase(std::shared_ptr<Broker> broker, std::optional<Handle> handle,
                                         const Ref<InterfaceId>& interfaceId)
    : broker_(std::move(broker)) {
  // Must come before the next step, which dereferences the broker when no handle was given.
  if (!broker_) throw toolkit::ArgumentError::NotNull("broker");
  handle_ = handle ? std::move(*handle) : broker_->resolveExportedInterface(*interfaceId);
}

Ref<Call> InterfaceClientBase::createCall(const std::string& methodName) const {
  Ref<Call> call;
  *call.mutate()->mutable_handle() = handle_;
  call.mutate()->set_methodname(methodName);
  return call;
}

std::string InterfaceClientBase::toString() const { return typeName() + "(" + DescribeHandle(handle_) + ")"; }

toolkit::Future<AnyRef> InterfaceClientBase::send(const std::string& methodName, AnyRef request,
                                                  ResponseFactory factory,
                                                  std::optional<CallerContext> context) const {
  const Ref<Call>& last = lastCall_.call;
  // Two sends of "load" in a row share one Call if the first is no longer referenced elsewhere; a
  // send of "save" in between replaces it. The handle needs no check, since createCall() always
  // fills in this client's own.
  bool reusable = last.unshared() && !last.frozen() && last->methodname() == methodName;
  if (!reusable) lastCall_.call = createCall(methodName);
  return broker_->sendRequest(lastCall_.call, std::move(request), std::move(factory), std::move(context));
}

toolkit::Future<AnyRef> DoVoidInputType(toolkit::Future<void> result) {
  if (!result.valid()) return {};
  if (result.hasValue()) {
    // Answered already: one completed future serves every such answer (nobody
    // but the broker sees it, and a completed future never changes).
    static thread_local const toolkit::Future<AnyRef> answered =
        toolkit::Future<AnyRef>::Value(AnyRef(Ref<google::protobuf::Empty>::DefaultInstance()));
    return answered;
  }
  // Reached by pending and failed results; Relay() passes an error on without running the lambda.
  return internal::Relay<AnyRef>(result, [] { return AnyRef(Ref<google::protobuf::Empty>::DefaultInstance()); });
}

}  // namespace ferrane
