// dockui/framework/interface.h
//
// What every generated interface stands on:
// - Interface: the marker base of every implementation.
// - CallerContext: what a caller may attach to a call (an outgoing request side
//   channel with extensions). CalleeContext: what an implementation receives.
// - InterfaceDescriptor: the generated, constant description of one interface
//   that builds requests, dispatches incoming calls and wraps handles.
// - InterfaceClientBase: the base of every generated client.
// - The incoming request side channel, an ambient value of the run time's zones:
//   code started inside Propagate() and everything it schedules sees it.
#pragma once

#include <google/protobuf/empty.pb.h>

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <type_traits>
#include <typeinfo>

#include "dockui/framework/ref.h"
#include "dockui/framework/status.h"
#include "ferrane/ipc.pb.h"
#include "platform/toolkit/runtime/future.h"

namespace ferrane {

class Broker;

class Interface {
 public:
  virtual ~Interface() = default;
};

class CallerContext {
 public:
  CallerContext() = default;

  template <class Id>
  auto* mutableExtension(const Id& id) {
    return outgoing_.mutate()->MutableExtension(id);
  }
  template <class Id>
  const auto& getExtension(const Id& id) const {
    return outgoing_->GetExtension(id);
  }
  template <class Id>
  bool hasExtension(const Id& id) const {
    return outgoing_->HasExtension(id);
  }
  const Ref<RequestSidechannel>& outgoing() const { return outgoing_; }
  void setOutgoing(Ref<RequestSidechannel> sidechannel) { outgoing_ = std::move(sidechannel); }
  // A frozen deep copy of the outgoing side channel.
  Ref<RequestSidechannel> outgoingRequestSidechannelFrameworkOnlyDoNotCallOrElse() const {
    return outgoing_.frozenCopy();
  }

 private:
  Ref<RequestSidechannel> outgoing_;
};

class CalleeContext {
 public:
  CalleeContext() = default;
  // A new, empty side channel of this call (made when first asked for).
  const Ref<ResponseSidechannel>& responseSidechannel() const {
    if (response_.isNull()) response_ = Ref<ResponseSidechannel>();
    return response_;
  }
  std::string toString() const;

 private:
  mutable Ref<ResponseSidechannel> response_ = Ref<ResponseSidechannel>::Null();
};

// The current incoming request side channel (the frozen default instance when
// none is set).
Ref<RequestSidechannel> IncomingRequestSidechannel();

// Propagate()
//
// Runs `body` now with `sidechannel` as the incoming side channel (a frozen deep
// copy when it is not frozen) and returns what it returns.
template <class F>
decltype(auto) Propagate(const Ref<RequestSidechannel>& sidechannel, F&& body);

class InterfaceDescriptor {
 public:
  virtual ~InterfaceDescriptor() = default;
  // The interface's unqualified, frozen id.
  virtual const Ref<InterfaceId>& interfaceId() const = 0;
  // Dispatches one incoming call. Fails at once with a TypeError for an
  // implementation or request of the wrong type and with an ArgumentError
  // "Unknown method: <name> of <context>" for a name it does not know.
  virtual toolkit::Future<AnyRef> handleCall(Broker& broker, const std::shared_ptr<Interface>& implementation,
                                             const std::string& methodName, CalleeContext& context,
                                             const AnyRef& request) const = 0;
  // A new empty request of the method; an ArgumentError "Unknown method: <name>".
  virtual AnyRef createRequest(const std::string& methodName) const = 0;
  // The typed handle wrapping `handle`.
  virtual AnyRef wrapHandle(const Handle& handle) const = 0;
};

// The Handle inside a typed handle message (field 1); empty when unset.
Handle UnwrapHandle(const google::protobuf::Message& typedHandle);

class InterfaceClientBase {
 public:
  // Keeps `handle`, or resolves the handle exported under `interfaceId` (an
  // UnresolvedExportedInterfaceException when nothing is exported under it).
  InterfaceClientBase(std::shared_ptr<Broker> broker, std::optional<Handle> handle,
                      const Ref<InterfaceId>& interfaceId);
  virtual ~InterfaceClientBase() = default;

  Ref<Call> createCall(const std::string& methodName) const;
  const Handle& handle() const { return handle_; }
  const std::shared_ptr<Broker>& broker() const { return broker_; }
  virtual std::string typeName() const = 0;
  // The type name, "(", the handle's description and ")".
  std::string toString() const;

 protected:
  toolkit::Future<AnyRef> send(const std::string& methodName, AnyRef request, ResponseFactory factory,
                               std::optional<CallerContext> context) const;

 private:
  // The call of the last send, sent again when nothing refers to it any more
  // (the broker and the callee are done with it): nobody can tell it from a
  // new one. Copies of a client start without one.
  struct LastCall {
    Ref<Call> call = Ref<Call>::Null();
    LastCall() = default;
    LastCall(const LastCall&) {}
    LastCall& operator=(const LastCall&) {
      call = Ref<Call>::Null();
      return *this;
    }
  };

  std::shared_ptr<Broker> broker_;
  Handle handle_;
  mutable LastCall lastCall_;
};

// DoVoidInputType()
//
// A result without value turned into one that yields the shared default empty
// message; a failure passes through; an invalid future stays invalid.
toolkit::Future<AnyRef> DoVoidInputType(toolkit::Future<void> result);

namespace internal {

extern const toolkit::ZoneKey<Ref<RequestSidechannel>> kIncomingSidechannel;
// Whether `sidechannel` is the current incoming side channel (the same message).
bool IsIncomingSidechannel(const Ref<RequestSidechannel>& sidechannel);

// Relay()
//
// A future that completes with `map` of `source`'s value (or map() for a
// Future<void>) as `source` completes (right inside that completion, or at
// once when `source` is complete): the two behave as one future, without a
// coroutine frame or a turn of their own. An error of `source` passes through,
// one thrown by `map` fails it. `map` must not call out to other code.
template <class Out, class In, class Map>
toolkit::Future<Out> Relay(const toolkit::Future<In>& source, Map map) {
  if (source.isCompleted()) {
    // Nothing to wait for (map is no code of a caller's).
    if (source.hasError()) return toolkit::Future<Out>::Failed(source.error());
    try {
      if constexpr (std::is_void_v<In>) {
        return toolkit::Future<Out>::Value(map());
      } else {
        return toolkit::Future<Out>::Value(map(source.value()));
      }
    } catch (...) {
      return toolkit::Future<Out>::Failed(toolkit::AsyncError::Current());
    }
  }
  toolkit::Completer<Out> out;
  toolkit::internal::OnCompleteInline(source, [out, map = std::move(map)](
                                                  const toolkit::internal::FutureState<In>& done) mutable {
    if (done.hasError()) {
      out.completeError(done.error());
      return;
    }
    try {
      if constexpr (std::is_void_v<In>) {
        out.complete(map());
      } else {
        out.complete(map(done.value()));
      }
    } catch (...) {
      out.completeError(toolkit::AsyncError::Current());
    }
  });
  return out.future();
}

// A typed response future as the broker carries it; an invalid future stays invalid.
template <class M>
toolkit::Future<AnyRef> EraseResponse(toolkit::Future<Ref<M>> result) {
  if (!result.valid()) return {};
  return Relay<AnyRef>(result, [](const Ref<M>& response) { return AnyRef(response); });
}
// The broker's answer as the client's typed response.
template <class M>
toolkit::Future<Ref<M>> TypedResponse(toolkit::Future<AnyRef> result) {
  return Relay<Ref<M>>(result, [](const AnyRef& response) { return response.as<M>(); });
}
// RunOperation()
//
// Runs one operation of an implementation for a descriptor: an error that the
// operation throws before it returns fails the result, exactly as a failure of
// the result it returns would, so that the broker maps both alike.
template <class F>
toolkit::Future<AnyRef> RunOperation(F&& operation) {
  try {
    return std::forward<F>(operation)();
  } catch (...) {
    return toolkit::Future<AnyRef>::Failed(toolkit::AsyncError::Current());
  }
}
// ImplementationAs()
//
// The implementation as an X, or null, as dynamic_cast gives it. Remembers
// where the X lies in the last type of implementation it met, so that calls to
// implementations of one type skip the cross-cast from the virtual base.
template <class X>
X* ImplementationAs(Interface* implementation) {
  if (implementation == nullptr) return nullptr;
  struct Last {
    const std::type_info* type = nullptr;
    std::ptrdiff_t offset = 0;
  };
  thread_local Last last;
  const std::type_info& type = typeid(*implementation);
  char* whole = static_cast<char*>(dynamic_cast<void*>(implementation));
  if (last.type != nullptr && *last.type == type) return reinterpret_cast<X*>(whole + last.offset);
  X* cast = dynamic_cast<X*>(implementation);
  if (cast != nullptr) last = Last{&type, reinterpret_cast<char*>(cast) - whole};
  return cast;
}

[[noreturn]] void ThrowUnknownMethod(const std::string& methodName, const CalleeContext* context);
[[noreturn]] void ThrowWrongImplementation(const std::string& interfaceName);
[[noreturn]] void ThrowNullTypedHandle(const std::string& clientName);
Ref<InterfaceId> FrozenInterfaceId(const std::string& id);

}  // namespace internal

template <class F>
decltype(auto) Propagate(const Ref<RequestSidechannel>& sidechannel, F&& body) {
  // Code that already runs under this very side channel needs no zone of its own.
  if (sidechannel.frozen() && internal::IsIncomingSidechannel(sidechannel)) return std::forward<F>(body)();
  Ref<RequestSidechannel> value = sidechannel.frozen() ? sidechannel : sidechannel.frozenCopy();
  return toolkit::RunZoned(toolkit::ZoneValues().set(internal::kIncomingSidechannel, value),
                           std::forward<F>(body));
}

}  // namespace ferrane
