// dockui/framework/broker.h
//
// The broker, in two levels.
// - BrokerImpl (seen as Broker): one per provider (an agent or a framework
//   provider). Holds the provider's registered interfaces and instances and
//   sends its outgoing calls.
// - IsolateInternalBroker: one per environment of the isolate. Holds the exports
//   of the environment, the provider brokers, and the transport to other
//   isolates and the native host; decides for every call between local delivery
//   (always in a later zero-delay task, in send order) and forwarding, and
//   delivers incoming calls. ScopedIsolateInternalBroker adds a parent
//   environment; LifetimeControlIsolateInternalBroker admits calls only to live
//   agents.
// The isolate brokers of one isolate are kept in a registry by environment id
// (the root under the empty id).
//
// Every failure of sendRequest and deliverRequest arrives through the returned
// future; the other operations throw StatusException (or a toolkit error).
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "dockui/framework/interface.h"
#include "dockui/framework/ref.h"
#include "dockui/framework/status.h"
#include "ferrane/ipc.pb.h"
#include "platform/toolkit/runtime/future.h"

namespace ferrane {

// Hashing and equality of the ids that key the broker's tables, field by field.
// They agree with ProtoHash and ProtoEqual on these messages (a field set to its
// default differs from an unset one, unknown fields count) without serializing
// the ids on every look-up.
struct IdHash {
  size_t operator()(const AgentId& id) const;
  size_t operator()(const InterfaceId& id) const;
};
struct IdEqual {
  bool operator()(const AgentId& a, const AgentId& b) const;
  bool operator()(const InterfaceId& a, const InterfaceId& b) const;
};

// Produces a provider's default implementation of an interface, anew for every
// call without instance id; may complete later.
using ImplementationFactory = std::function<toolkit::Future<std::shared_ptr<Interface>>()>;

// One interface implementation that an agent declares.
struct AnnotatedInterface {
  const InterfaceDescriptor* descriptor = nullptr;
  ImplementationFactory factory;
  std::optional<std::string> qualifier;
  bool isExported = false;

  // A new, frozen id: the descriptor's id with the qualifier when one is given.
  Ref<InterfaceId> interfaceId() const;
  // "AnnotatedInterface(<display>, isExported=true)".
  std::string toString() const;
};

// Brokers are owned by shared pointers (the isolate broker keeps them), so
// that code handed a Broker& can keep it alive.
class Broker : public std::enable_shared_from_this<Broker> {
 public:
  virtual ~Broker() = default;
  // sendRequest()
  //
  // Sends `call` (the handle of the callee and the method name) with `request`
  // from this provider, whose id becomes the call's origin. Returns at once;
  // the future completes with the response, which the caller may change, or
  // fails with a StatusException (it never throws):
  // - INVALID_ARGUMENT: the handle has no interface id, or `request` is null;
  // - INTERNAL: this broker or its isolate broker is disposed;
  // - NOT_FOUND, for a local callee: "missing Agent", "missing interface id"
  //   (the callee's provider registered no such interface), "handle has no
  //   bound instance", "interface has no bound implementation";
  // - the implementation's own error, or FAILED_PRECONDITION / INTERNAL when
  //   it answers with no future or with a null response;
  // - for a call that leaves the isolate, the transport's error.
  // A callee whose provider has its broker in this isolate broker (and that
  // the isolate broker admits) is called in a later zero-delay task, never
  // within this call; local calls are delivered in the order they were sent.
  // Any other call goes to the transport with `callerContext` (by default one
  // carrying the incoming side channel). `responseFactory` makes the empty
  // response that a transport's answer is parsed into; a local callee's
  // response needs none.
  [[nodiscard]] virtual toolkit::Future<AnyRef> sendRequest(Ref<Call> call, AnyRef request,
                                                            ResponseFactory responseFactory,
                                                            std::optional<CallerContext> callerContext) = 0;
  virtual void registerAnnotatedInterface(const AnnotatedInterface& annotated) = 0;
  // Returns the typed handle of the new instance.
  virtual AnyRef registerInstance(const InterfaceDescriptor& descriptor, std::shared_ptr<Interface> implementation) = 0;
  // Forgets the instance; a StatusException NOT_FOUND "missing interface id: <id>"
  // when this provider never registered the handle's interface.
  virtual void unregisterInstance(const Handle& handle) = 0;
  void unregisterTypedInstance(const google::protobuf::Message& typedHandle) {
    unregisterInstance(UnwrapHandle(typedHandle));
  }
  // The typed handle of this provider's own registration of the interface.
  virtual AnyRef resolveInterface(const InterfaceDescriptor& descriptor) = 0;
  // The handle exported under `interfaceId` in this provider's environment.
  virtual Handle resolveExportedInterface(const InterfaceId& interfaceId) = 0;
};

// The transport of calls that leave the isolate broker.
class InternalBroker {
 public:
  virtual ~InternalBroker() = default;
  // Sends the call out; the future completes with the answer, parsed into an
  // empty message of `responseFactory`, or with the error (failures arrive
  // through the future, as for Broker::sendRequest).
  [[nodiscard]] virtual toolkit::Future<AnyRef> sendRequest(Ref<Call> call, AnyRef request,
                                                            ResponseFactory responseFactory,
                                                            std::optional<CallerContext> callerContext) = 0;
};

class IsolateInternalBroker;

class BrokerImpl final : public Broker {
 public:
  BrokerImpl(ProviderId providerId, std::weak_ptr<IsolateInternalBroker> isolateBroker);

  const ProviderId& providerId() const { return providerId_; }
  toolkit::Future<AnyRef> sendRequest(Ref<Call> call, AnyRef request, ResponseFactory responseFactory,
                                      std::optional<CallerContext> callerContext) override;
  void registerAnnotatedInterface(const AnnotatedInterface& annotated) override;
  AnyRef registerInstance(const InterfaceDescriptor& descriptor, std::shared_ptr<Interface> implementation) override;
  void unregisterInstance(const Handle& handle) override;
  AnyRef resolveInterface(const InterfaceDescriptor& descriptor) override;
  Handle resolveExportedInterface(const InterfaceId& interfaceId) override;

 private:
  friend class IsolateInternalBroker;
  struct Entry {
    Ref<InterfaceId> interfaceId;
    const InterfaceDescriptor* descriptor;
    ImplementationFactory factory;
    std::map<int64_t, std::shared_ptr<Interface>> instances;
    int64_t nextInstance;
  };
  std::shared_ptr<IsolateInternalBroker> isolateBroker() const;
  Entry& newEntry(const Ref<InterfaceId>& id, const InterfaceDescriptor& descriptor, ImplementationFactory factory);
  Entry* findEntry(const InterfaceId& id);
  // The entry of `id`; a NOT_FOUND status "missing interface id: <id>" when
  // nothing registered it.
  Entry& registeredEntry(const InterfaceId& id);

  using Entries = std::unordered_map<InterfaceId, Entry, IdHash, IdEqual>;
  void clearEntries();

  ProviderId providerId_;
  std::weak_ptr<IsolateInternalBroker> isolateBroker_;
  Entries entries_;
  // The entry of the last look-up, tried first (the map keeps its entries in place).
  Entries::value_type* lastEntry_ = nullptr;
};

// Resolves the exports of one isolate broker.
struct Resolver {
  std::function<Handle(const InterfaceId&)> resolveExportedInterface;
  std::function<std::vector<Handle>(const InterfaceId&)> resolveExportedInterfaceSet;

  // The typed handle of the single export of the descriptor's interface.
  AnyRef resolveInterface(const InterfaceDescriptor& descriptor) const;
  // The typed handles of the set exported under the descriptor's interface id.
  std::vector<AnyRef> resolveInterfaceSet(const InterfaceDescriptor& descriptor) const;
};

class IsolateInternalBroker : public InternalBroker, public std::enable_shared_from_this<IsolateInternalBroker> {
 public:
  // The root isolate broker: the registered one when there is one (the new
  // transport is then ignored), else a new one registered under the root id.
  static std::shared_ptr<IsolateInternalBroker> Create(std::shared_ptr<InternalBroker> transport);
  // The root isolate broker; an ArgumentError (null argument) when none is registered.
  static std::shared_ptr<IsolateInternalBroker> Instance();
  static std::shared_ptr<IsolateInternalBroker> InstanceWithId(const EnvironmentId& environmentId);
  // Tears down the isolate broker registered under the id, if any.
  static void FrameworkOnlyInternalIsolateBrokerUnsetId(const EnvironmentId& environmentId);
  static void FrameworkOnlyInternalIsolateBrokerUnset();

  IsolateInternalBroker(std::shared_ptr<InternalBroker> transport, EnvironmentId environmentId);
  ~IsolateInternalBroker() override;

  // Routes a call as Broker::sendRequest does, with its origin as it is.
  toolkit::Future<AnyRef> sendRequest(Ref<Call> call, AnyRef request, ResponseFactory responseFactory,
                                      std::optional<CallerContext> callerContext) final;
  // Delivers a call that came in from the transport to its local callee at
  // once (not in a later task, and never forwarded); failures as for
  // sendRequest.
  [[nodiscard]] toolkit::Future<AnyRef> deliverRequest(Ref<Call> call, AnyRef request,
                                                       std::optional<CallerContext> callerContext = std::nullopt);
  // A new empty request message of the call's method, for an incoming call's
  // payload to be parsed into before deliverRequest(). Throws StatusException
  // NOT_FOUND "missing Agent: <agent>" when the callee's provider has no broker
  // here and "missing interface id: <id>" when that provider registered no
  // such interface (neither as annotated interface nor by an instance); an
  // ArgumentError "Unknown method: <name>" for a method the interface lacks.
  AnyRef createRequest(const Call& call);

  void exportInterface(const Handle& handle);
  void exportInterfaceIntoSet(const InterfaceId& interfaceId, const Handle& handle);
  std::shared_ptr<BrokerImpl> getOrCreateBroker(const ProviderId& providerId);
  std::shared_ptr<BrokerImpl> getBroker(const AgentId& agentId);
  // Drops a provider broker with every implementation registered there.
  void dropBroker(const AgentId& agentId);
  Resolver buildResolver();

  Handle resolveExportedInterface(const InterfaceId& interfaceId,
                                  const std::optional<std::string>& qualifier = std::nullopt);
  std::vector<Handle> resolveExportedInterfaceSet(const InterfaceId& interfaceId,
                                                  const std::optional<std::string>& qualifier = std::nullopt);

  const EnvironmentId& environmentId() const { return environmentId_; }
  const std::shared_ptr<InternalBroker>& transport() const { return transport_; }
  bool disposed() const { return disposed_; }

 protected:
  // Registers a new broker under its environment id; an ArgumentError when the id is taken.
  static void Register(const std::shared_ptr<IsolateInternalBroker>& broker);
  static std::shared_ptr<IsolateInternalBroker> Find(const EnvironmentId& environmentId);
  // Whether a call to `agent` may be delivered locally now.
  virtual bool admits(const AgentId& agent, const std::optional<CallerContext>& callerContext) const;
  virtual const Handle* findExport(const InterfaceId& key) const;
  virtual const std::vector<Handle>* findExportSet(const InterfaceId& key) const;
  void checkAlive() const;

 private:
  friend class BrokerImpl;
  struct Delivery;
  static toolkit::Future<AnyRef> Route(std::shared_ptr<IsolateInternalBroker> self, Ref<Call> call, AnyRef request,
                                       ResponseFactory factory, std::optional<CallerContext> callerContext);
  // Delivers a call now; its completer gets the response or the error.
  static void Deliver(std::shared_ptr<IsolateInternalBroker> self, std::shared_ptr<Delivery> delivery);
  // The rest of a delivery once the implementation is known.
  static void Serve(const std::shared_ptr<BrokerImpl>& provider, Ref<InterfaceId> entryId,
                    const InterfaceDescriptor& descriptor, std::shared_ptr<Interface> implementation,
                    const std::shared_ptr<Delivery>& delivery);
  void tearDown();

  std::shared_ptr<InternalBroker> transport_;
  EnvironmentId environmentId_;
  std::unordered_map<InterfaceId, Handle, IdHash, IdEqual> exports_;
  // A set that keeps insertion order; the hashed members make adding O(1).
  struct ExportSet {
    std::vector<Handle> handles;
    std::unordered_set<Handle, ProtoHash, ProtoEqual> members;
  };
  std::unordered_map<InterfaceId, ExportSet, IdHash, IdEqual> exportSets_;
  using Providers = std::unordered_map<AgentId, std::shared_ptr<BrokerImpl>, IdHash, IdEqual>;
  // The provider broker of the agent, or null.
  const std::shared_ptr<BrokerImpl>* findProvider(const AgentId& agentId) const;

  Providers providers_;
  // The entry of the last look-up (the map keeps its entries in place).
  mutable const Providers::value_type* lastProvider_ = nullptr;
  bool disposed_ = false;
};

class ScopedIsolateInternalBroker : public IsolateInternalBroker {
 public:
  // A scoped isolate broker without parent, registered under `environmentId`;
  // an ArgumentError "Attempted to create a second broker for the environment: "
  // when one is registered there.
  static std::shared_ptr<ScopedIsolateInternalBroker> Create(std::shared_ptr<InternalBroker> transport,
                                                             const EnvironmentId& environmentId);
  // A child with this broker as parent and the same transport.
  std::shared_ptr<ScopedIsolateInternalBroker> createChildBroker(const EnvironmentId& environmentId);

  ScopedIsolateInternalBroker(std::shared_ptr<InternalBroker> transport, EnvironmentId environmentId,
                              std::shared_ptr<IsolateInternalBroker> parent);
  const std::shared_ptr<IsolateInternalBroker>& parent() const { return parent_; }

 protected:
  const Handle* findExport(const InterfaceId& key) const override;
  const std::vector<Handle>* findExportSet(const InterfaceId& key) const override;

 private:
  std::shared_ptr<IsolateInternalBroker> parent_;
};

// What the isolate broker with lifetime control asks of the agent manager.
class AgentLiveness {
 public:
  virtual ~AgentLiveness() = default;
  virtual bool isAgentAlive(const AgentId& agent) const = 0;
  virtual bool isAgentSuspended(const AgentId& agent) const = 0;
};

class LifetimeControlIsolateInternalBroker : public IsolateInternalBroker {
 public:
  using IsolateInternalBroker::IsolateInternalBroker;
  // The root broker with lifetime control: the registered root when there is one
  // (a TypeError when it is of another kind), else a new one.
  static std::shared_ptr<LifetimeControlIsolateInternalBroker> Create(std::shared_ptr<InternalBroker> transport);
  void setLiveness(std::shared_ptr<AgentLiveness> liveness) { liveness_ = std::move(liveness); }
  const std::shared_ptr<AgentLiveness>& liveness() const { return liveness_; }

 protected:
  bool admits(const AgentId& agent, const std::optional<CallerContext>& callerContext) const override;

 private:
  std::shared_ptr<AgentLiveness> liveness_;
};

// The root environment id (empty).
const EnvironmentId& RootEnvironmentId();

}  // namespace ferrane
