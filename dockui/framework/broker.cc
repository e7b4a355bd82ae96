/*
 * Routes calls between the agents of one isolate and hands the rest to a transport. A call enters
 * through an agent's BrokerImpl, which stamps its origin, and goes on to Route(), which picks
 * local delivery or forwarding. Local calls pass through a timer task to Deliver(), which finds
 * the entry and its implementation, and then to Serve(), which invokes it and completes the
 * caller's future. Isolate brokers sit in a per-isolate registry by environment id; once torn down
 * they refuse further calls. Interfaces must be registered with a provider before calls reach
 * them, and exported before they can be resolved by interface id.
 */
#include "dockui/framework/broker.h"

#include <google/protobuf/unknown_field_set.h>

#include <random>
#include <string_view>

#include "ferrane/sidechannel.pb.h"

namespace ferrane {

using util::task::FAILED_PRECONDITION;
using util::task::INTERNAL;
using util::task::INVALID_ARGUMENT;
using util::task::NOT_FOUND;

namespace {

constexpr char kDisposedBroker[] =
    "Access to an IsolateInternalBroker that is no longer valid. This typically happens when Ferrane IPC is "
    "used with or within a deployment that has already been disposed. Consider removing all external uses of "
    "the deployment before disposing it.";
constexpr char kNoBroker[] =
    "Broker not yet instantiated or already torn down. In cases where the Deployment is short-lived, e.g. "
    "tests, do you have any unawaited async tasks outliving the Deployment? ";

// Uniform in [0, 2147483646].
int64_t Random31() {
  // One engine per thread, seeded on first use, so drawing needs no lock.
  static thread_local std::mt19937_64 engine(std::random_device{}());
  return std::uniform_int_distribution<int64_t>(0, 2147483646)(engine);
}

std::string NullRequestText(const Call& call) {
  return DisplayString(call.handle().interfaceid()) + "::" + call.methodname() +
         " was called with a NULL request proto, which is not allowed.";
}

// The brokers of one isolate by environment id.
struct BrokerRegistry {
  std::unordered_map<EnvironmentId, std::shared_ptr<IsolateInternalBroker>, ProtoHash, ProtoEqual> brokers;
};

// The table hangs on the current isolate, so a broker created in one isolate is not found from
// another.
BrokerRegistry& Registry() { return toolkit::Isolate::Current().attachment<BrokerRegistry>(); }

}  // namespace

// ---- Id tables -----------------------------------------------------------------

namespace {

// The result depends on the order of its arguments, so swapping an id and a qualifier normally
// gives another hash.
size_t Mix(size_t seed, size_t value) { return seed ^ (value + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2)); }

// An absent field hashes to 0 and a present empty one to a mix with seed 1, in step with IdEqual,
// which also tells the two apart.
size_t HashText(bool present, const std::string& text) {
  return present ? Mix(1, std::hash<std::string_view>()(text)) : 0;
}

// Unknown fields take part as their bytes; ids rarely have any.
size_t HashUnknown(const google::protobuf::UnknownFieldSet& unknown) {
  if (unknown.empty()) return 0;
  std::string bytes;
  unknown.SerializeToString(&bytes);
  return std::hash<std::string>()(bytes);
}

// Compares serialized bytes, as HashUnknown() hashes them, so equal ids hash equally. The same
// unknown fields in another order count as different.
bool SameUnknown(const google::protobuf::UnknownFieldSet& a, const google::protobuf::UnknownFieldSet& b) {
  if (a.empty() && b.empty()) return true;
  std::string ba, bb;
  a.SerializeToString(&ba);
  b.SerializeToString(&bb);
  return ba == bb;
}

// Presence is compared as well as value, because an unset field reads as its default and would
// otherwise equal one set to that default.
bool SameIsolate(const IsolateId& a, const IsolateId& b) {
  return a.has_language() == b.has_language() && a.language() == b.language() && a.has_id() == b.has_id() &&
         a.id() == b.id() && SameUnknown(a.unknown_fields(), b.unknown_fields());
}

bool SameExternal(const ExternalId& a, const ExternalId& b) {
  return a.has_id() == b.has_id() && a.id() == b.id() && SameUnknown(a.unknown_fields(), b.unknown_fields());
}

// Whether two provider ids hold the same fields (then assigning one to the
// other changes nothing).
bool SameProvider(const ProviderId& a, const ProviderId& b) {
  // With the cases equal, a field of that choice that is set in `a` is set in `b` too, so the
  // checks below need to look at one side only.
  if (a.provider_case() != b.provider_case()) return false;
  if (a.has_agentid() && !IdEqual()(a.agentid(), b.agentid())) return false;
  if (a.has_externalid() && !SameExternal(a.externalid(), b.externalid())) return false;
  if (a.has_isolateid() != b.has_isolateid()) return false;
  if (a.has_isolateid() && !SameIsolate(a.isolateid(), b.isolateid())) return false;
  return SameUnknown(a.unknown_fields(), b.unknown_fields());
}

}  // namespace

// Must cover no more than IdEqual compares: hashing a field that equality ignores would let equal
// ids land in different buckets.
size_t IdHash::operator()(const AgentId& id) const {
  return Mix(HashText(id.has_id(), id.id()), HashUnknown(id.unknown_fields()));
}

size_t IdHash::operator()(const InterfaceId& id) const {
  return Mix(Mix(HashText(id.has_id(), id.id()), HashText(id.has_qualifier(), id.qualifier())),
             HashUnknown(id.unknown_fields()));
}

bool IdEqual::operator()(const AgentId& a, const AgentId& b) const {
  return a.has_id() == b.has_id() && a.id() == b.id() && SameUnknown(a.unknown_fields(), b.unknown_fields());
}

bool IdEqual::operator()(const InterfaceId& a, const InterfaceId& b) const {
  return a.has_id() == b.has_id() && a.id() == b.id() && a.has_qualifier() == b.has_qualifier() &&
         a.qualifier() == b.qualifier() && SameUnknown(a.unknown_fields(), b.unknown_fields());
}

// The root environment is the message with no fields set, so a default-constructed EnvironmentId
// finds the root broker.
const EnvironmentId& RootEnvironmentId() {
  static const EnvironmentId root;
  return root;
}

// ---- AnnotatedInterface ------------------------------------------------------

Ref<InterfaceId> AnnotatedInterface::interfaceId() const {
  // Built anew on each call and frozen before it is returned, so a holder such as a broker entry
  // can share it without seeing it change.
  Ref<InterfaceId> id = MakeInterfaceId(descriptor->interfaceId()->id(), qualifier);
  id.freeze();
  return id;
}

std::string AnnotatedInterface::toString() const {
  return "AnnotatedInterface(" + DisplayString(*interfaceId()) + ", isExported=" + (isExported ? "true" : "false") +
         ")";
}

// ---- BrokerImpl --------------------------------------------------------------

BrokerImpl::BrokerImpl(ProviderId providerId, std::weak_ptr<IsolateInternalBroker> isolateBroker)
    : providerId_(std::move(providerId)), isolateBroker_(std::move(isolateBroker)) {}

// The link is weak, so a provider broker does not keep its isolate broker alive. The disposed flag
// is checked as well, because someone else may still hold a broker that has been torn down.
std::shared_ptr<IsolateInternalBroker> BrokerImpl::isolateBroker() const {
  auto broker = isolateBroker_.lock();
  if (!broker || broker->disposed()) ThrowStatus(INTERNAL, kDisposedBroker);
  return broker;
}

// Bad arguments, a disposed broker and other errors thrown here reach the caller as a failed
// future, so callers have one error path to handle.
toolkit::Future<AnyRef> BrokerImpl::sendRequest(Ref<Call> call, AnyRef request, ResponseFactory responseFactory,
                                                std::optional<CallerContext> callerContext) {
  try {
    if (call->handle().interfaceid().id().empty()) {
      ThrowStatus(INVALID_ARGUMENT, "call.handle.interfaceId cannot be empty");
    }
    // Checked before the origin is written, so a rejected call is left unchanged.
    if (request.isNull()) ThrowStatus(INVALID_ARGUMENT, NullRequestText(*call));
    // A call sent again (see InterfaceClientBase) already has this origin.
    if (call.frozen() || !call->has_origin() || !SameProvider(call->origin(), providerId_)) {
      *call.mutate()->mutable_origin() = providerId_;
    }
    return IsolateInternalBroker::Route(isolateBroker(), std::move(call), std::move(request),
                                        std::move(responseFactory), std::move(callerContext));
  } catch (...) {
    return toolkit::Future<AnyRef>::Failed(toolkit::AsyncError::Current());
  }
}

// Instance numbers start at a random value per entry, so a handle kept from an earlier entry for
// the same interface is unlikely to match a new instance.
BrokerImpl::Entry& BrokerImpl::newEntry(const Ref<InterfaceId>& id, const InterfaceDescriptor& descriptor,
                                        ImplementationFactory factory) {
  Entry entry{id, &descriptor, std::move(factory), {}, Random31()};
  // emplace() keeps an entry that is already there and drops the new one, so callers look the id
  // up first.
  return entries_.emplace(*id, std::move(entry)).first->second;
}

BrokerImpl::Entry* BrokerImpl::findEntry(const InterfaceId& id) {
  // Repeated calls to one interface skip the hash lookup. A miss is not remembered, so an
  // interface registered later is found at once.
  if (lastEntry_ != nullptr && IdEqual()(lastEntry_->first, id)) return &lastEntry_->second;
  auto it = entries_.find(id);
  if (it == entries_.end()) return nullptr;
  lastEntry_ = &*it;
  return &it->second;
}

BrokerImpl::Entry& BrokerImpl::registeredEntry(const InterfaceId& id) {
  Entry* entry = findEntry(id);
  if (entry == nullptr) ThrowStatus(NOT_FOUND, "missing interface id: " + DisplayString(id));
  return *entry;
}

void BrokerImpl::clearEntries() {
  // The remembered pointer refers into the map and would dangle once the entries are gone.
  lastEntry_ = nullptr;
  entries_.clear();
}

// Stores the factory without calling it; Deliver() calls it for each call whose handle names no
// instance. A second registration of the same id throws and leaves the first in place.
void BrokerImpl::registerAnnotatedInterface(const AnnotatedInterface& annotated) {
  Ref<InterfaceId> id = annotated.interfaceId();
  if (findEntry(*id) != nullptr) ThrowStatus(INTERNAL, "interface already registered: " + DisplayString(*id));
  newEntry(id, *annotated.descriptor, annotated.factory);
}

AnyRef BrokerImpl::registerInstance(const InterfaceDescriptor& descriptor, std::shared_ptr<Interface> implementation) {
  // Taken first, so that a disposed isolate broker throws before an entry or instance has been
  // added.
  auto broker = isolateBroker();
  Entry* entry = findEntry(*descriptor.interfaceId());
  // An entry made here has no factory: calls that name an instance work, while a call without an
  // instance id fails with NOT_FOUND. Where the interface is already registered, its entry is
  // shared and keeps its factory.
  if (entry == nullptr) entry = &newEntry(descriptor.interfaceId(), descriptor, nullptr);
  // If the entry started at 500, the first instance gets 500 and the next 501. Numbers are not
  // reused within an entry after unregistering.
  int64_t number = entry->nextInstance++;
  entry->instances[number] = std::move(implementation);
  Handle handle;
  *handle.mutable_interfaceid() = *descriptor.interfaceId();
  *handle.mutable_providerid() = providerId_;
  handle.mutable_instanceid()->set_id(number);
  *handle.mutable_environmentid() = broker->environmentId();
  return descriptor.wrapHandle(handle);
}

// An unknown interface throws, but an unknown instance number is ignored. The entry stays when its
// last instance goes, so later calls report a missing instance and not a missing interface.
void BrokerImpl::unregisterInstance(const Handle& handle) {
  registeredEntry(handle.interfaceid()).instances.erase(handle.instanceid().id());
}

// The handle carries no instance id, which makes Deliver() use the entry's factory. The lookup
// covers this provider's own entries, exported or not.
AnyRef BrokerImpl::resolveInterface(const InterfaceDescriptor& descriptor) {
  if (findEntry(*descriptor.interfaceId()) == nullptr) {
    ThrowStatus(NOT_FOUND, "interface not registered: " + DisplayString(*descriptor.interfaceId()) + ".");
  }
  Handle handle;
  *handle.mutable_interfaceid() = *descriptor.interfaceId();
  *handle.mutable_providerid() = providerId_;
  *handle.mutable_environmentid() = isolateBroker()->environmentId();
  return descriptor.wrapHandle(handle);
}

Handle BrokerImpl::resolveExportedInterface(const InterfaceId& interfaceId) {
  return isolateBroker()->resolveExportedInterface(interfaceId);
}

// ---- Resolver ----------------------------------------------------------------

AnyRef Resolver::resolveInterface(const InterfaceDescriptor& descriptor) const {
  return descriptor.wrapHandle(resolveExportedInterface(*descriptor.interfaceId()));
}

// Keeps the order of the exported set; each handle is wrapped by the same descriptor.
std::vector<AnyRef> Resolver::resolveInterfaceSet(const InterfaceDescriptor& descriptor) const {
  std::vector<AnyRef> out;
  for (const Handle& handle : resolveExportedInterfaceSet(*descriptor.interfaceId())) {
    out.push_back(descriptor.wrapHandle(handle));
  }
  return out;
}

// ---- IsolateInternalBroker ---------------------------------------------------

IsolateInternalBroker::IsolateInternalBroker(std::shared_ptr<InternalBroker> transport, EnvironmentId environmentId)
    : transport_(std::move(transport)), environmentId_(std::move(environmentId)) {}

// Also runs after an explicit tearDown(); by then there are no providers left and the second pass
// changes nothing.
IsolateInternalBroker::~IsolateInternalBroker() { tearDown(); }

// The registry holds a strong reference, so a broker stays alive after its creator lets go, until
// it is unset or the registry itself goes.
void IsolateInternalBroker::Register(const std::shared_ptr<IsolateInternalBroker>& broker) {
  auto& brokers = Registry().brokers;
  if (brokers.count(broker->environmentId()) != 0) {
    throw toolkit::ArgumentError("Attempted to create a second broker for the environment: " +
                                 TextForm(broker->environmentId()));
  }
  brokers[broker->environmentId()] = broker;
}

std::shared_ptr<IsolateInternalBroker> IsolateInternalBroker::Find(const EnvironmentId& environmentId) {
  auto& brokers = Registry().brokers;
  auto it = brokers.find(environmentId);
  return it == brokers.end() ? nullptr : it->second;
}

std::shared_ptr<IsolateInternalBroker> IsolateInternalBroker::Create(std::shared_ptr<InternalBroker> transport) {
  // An existing root broker wins, and the transport passed in is then not used.
  if (auto existing = Find(RootEnvironmentId())) return existing;
  auto broker = std::make_shared<IsolateInternalBroker>(std::move(transport), RootEnvironmentId());
  Register(broker);
  return broker;
}

std::shared_ptr<IsolateInternalBroker> IsolateInternalBroker::Instance() { return InstanceWithId(RootEnvironmentId()); }

std::shared_ptr<IsolateInternalBroker> IsolateInternalBroker::InstanceWithId(const EnvironmentId& environmentId) {
  auto broker = Find(environmentId);
  if (!broker) throw toolkit::ArgumentError::NotNull(kNoBroker);
  return broker;
}

// Does nothing for an unknown environment, so it can be called more than once.
void IsolateInternalBroker::FrameworkOnlyInternalIsolateBrokerUnsetId(const EnvironmentId& environmentId) {
  auto& brokers = Registry().brokers;
  auto it = brokers.find(environmentId);
  if (it == brokers.end()) return;
  // Keeps the broker alive across the erase. It leaves the registry before it is torn down, so
  // code that runs during the teardown can no longer find it there.
  std::shared_ptr<IsolateInternalBroker> broker = it->second;
  brokers.erase(it);
  broker->tearDown();
}

void IsolateInternalBroker::FrameworkOnlyInternalIsolateBrokerUnset() {
  FrameworkOnlyInternalIsolateBrokerUnsetId(RootEnvironmentId());
}

void IsolateInternalBroker::tearDown() {
  // Set first: destructors that run while entries are dropped may call back in, and checkAlive()
  // must already refuse them.
  disposed_ = true;
  // Implementations may hold clients of their own provider broker; dropping the
  // entries breaks those cycles.
  auto providers = std::move(providers_);
  // A moved-from map is valid but its contents are unspecified, so it is emptied explicitly.
  providers_.clear();
  // It pointed at an element of the map that has just been moved out.
  lastProvider_ = nullptr;
  for (auto& [agent, broker] : providers) broker->clearEntries();
  transport_.reset();
}

void IsolateInternalBroker::checkAlive() const {
  if (disposed_) ThrowStatus(INTERNAL, kDisposedBroker);
}

// By default every agent with a provider broker here takes its calls locally;
// LifetimeControlIsolateInternalBroker narrows this by agent state.
bool IsolateInternalBroker::admits(const AgentId&, const std::optional<CallerContext>&) const { return true; }

// Sends without touching the origin, unlike BrokerImpl::sendRequest(). A call that turns out to be
// for the transport must therefore already name an agent as its origin.
toolkit::Future<AnyRef> IsolateInternalBroker::sendRequest(Ref<Call> call, AnyRef request,
                                                           ResponseFactory responseFactory,
                                                           std::optional<CallerContext> callerContext) {
  return Route(shared_from_this(), std::move(call), std::move(request), std::move(responseFactory),
               std::move(callerContext));
}

namespace {

// Parameters are taken by value because the coroutine still needs them after it suspends, when the
// sender's frame may be gone.
toolkit::Future<AnyRef> Forward(std::shared_ptr<InternalBroker> transport, Ref<Call> call, AnyRef request,
                                ResponseFactory factory, std::optional<CallerContext> callerContext,
                                PortableTraceContext trace) {
  if (!call->origin().has_agentid()) ThrowStatus(INTERNAL, "Call is coming from external");
  // A context supplied by the caller keeps its own outgoing side channel. Without one, a copy of
  // the incoming side channel is sent, so that writes to it leave the incoming one as it was.
  if (!callerContext) {
    callerContext.emplace();
    callerContext->setOutgoing(IncomingRequestSidechannel().copy());
  }
  *callerContext->mutableExtension(extension_456025569) = trace;
  // A broker may be created without a transport, as one serving local calls has no need of it; the
  // lack shows up at the first call that has to leave.
  if (!transport) throw toolkit::UsageError("No transport for calls that leave the isolate");
  co_return co_await transport->sendRequest(std::move(call), std::move(request), std::move(factory),
                                            std::move(callerContext));
}

}  // namespace

// One call on its way to a local implementation, until its answer arrives:
// the callee context lives as long as the operation may use it.
struct IsolateInternalBroker::Delivery {
  Delivery(Ref<Call> c, AnyRef r, std::optional<CallerContext> context)
      : call(std::move(c)), request(std::move(r)), callerContext(std::move(context)) {}

  Ref<Call> call;
  AnyRef request;  // until it is handed to the implementation
  std::optional<CallerContext> callerContext;
  toolkit::Completer<AnyRef> done;
  CalleeContext callee;
};

// Decides once, at sending time, whether a call is local. An agent that is unknown here, or known
// but not admitted, has its call forwarded to the transport and not failed.
toolkit::Future<AnyRef> IsolateInternalBroker::Route(std::shared_ptr<IsolateInternalBroker> self, Ref<Call> call,
                                                     AnyRef request, ResponseFactory factory,
                                                     std::optional<CallerContext> callerContext) {
  try {
    self->checkAlive();
    Ref<RequestSidechannel> incoming = IncomingRequestSidechannel();
    PortableTraceContext trace;
    // Without the extension the trace keeps its defaults, and a global trace id of 0 means the
    // call is handled as untraced below.
    if (incoming->HasExtension(extension_456025569)) trace = incoming->GetExtension(extension_456025569);
    Ref<RequestSidechannel> callSidechannel = incoming;
    // The call number joins two 31-bit draws, one in each half: draws of 1 and 5 give 1 *
    // 4294967296 + 5 = 4294967301.
    if (trace.globaltraceid() != 0) {
      // The call number is drawn only where it is used: a traced call.
      uint64_t callNumber = (static_cast<uint64_t>(Random31()) << 32) | static_cast<uint64_t>(Random31());
      trace.set_callid(callNumber);
      // The incoming side channel is shared by the other calls sent from the same turn, so the new
      // call id goes into a copy.
      callSidechannel = incoming.copy();
      *callSidechannel.mutate()->MutableExtension(extension_456025569) = trace;
    }
    // Refers into `call`, so it must not be read after `call` has been moved into a delivery or
    // the transport.
    const AgentId& agent = call->handle().providerid().agentid();
    bool local = self->findProvider(agent) != nullptr && self->admits(agent, callerContext);
    if (!local) {
      return Propagate(callSidechannel, [&] {
        return Forward(self->transport_, std::move(call), std::move(request), std::move(factory),
                       std::move(callerContext), std::move(trace));
      });
    }
    // A local call is never delivered in the turn that sent it: one zero-delay
    // timer task, run under the call's side channel, delivers it.
    auto delivery =
        toolkit::internal::MakeShared<Delivery>(std::move(call), std::move(request), std::move(callerContext));
    // Taken before `delivery` moves into the task, after which this function can no longer reach
    // it.
    toolkit::Future<AnyRef> answer = delivery->done.future();
    auto deliver = [self = std::move(self), delivery = std::move(delivery)]() mutable {
      Deliver(std::move(self), std::move(delivery));
    };
    if (callSidechannel.sameAs(incoming) && incoming.frozen()) {
      // Untraced: the timer runs under the incoming side channel as it is.
      toolkit::Timer::RunTask(toolkit::Duration::zero(), std::move(deliver));
    } else {
      Propagate(callSidechannel, [&] { toolkit::Timer::RunTask(toolkit::Duration::zero(), std::move(deliver)); });
    }
    return answer;
  } catch (...) {
    return toolkit::Future<AnyRef>::Failed(toolkit::AsyncError::Current());
  }
}

// Delivers in the current turn, with no timer task. It does not ask admits() and never falls back
// to the transport: an agent without a provider broker fails with NOT_FOUND.
toolkit::Future<AnyRef> IsolateInternalBroker::deliverRequest(Ref<Call> call, AnyRef request,
                                                              std::optional<CallerContext> callerContext) {
  auto delivery =
      toolkit::internal::MakeShared<Delivery>(std::move(call), std::move(request), std::move(callerContext));
  // Passed as a copy of the pointer, because the future is still read from `delivery` afterwards.
  Deliver(shared_from_this(), delivery);
  return delivery->done.future();
}

namespace {

void Fail(const toolkit::Completer<AnyRef>& done, std::exception_ptr error) {
  done.completeError(toolkit::AsyncError::From(std::move(error)));
}

}  // namespace

// Finds the implementation and passes it to Serve(). Nothing is thrown out of here: whatever goes
// wrong completes `done` with an error, so the caller is not left waiting.
void IsolateInternalBroker::Deliver(std::shared_ptr<IsolateInternalBroker> self, std::shared_ptr<Delivery> delivery) {
  try {
    // For a call sent through Route() a timer task lies between sending and this point, and the
    // broker may have been torn down meanwhile. The provider is looked up again for the same
    // reason.
    self->checkAlive();
    const Handle& handle = delivery->call->handle();
    std::shared_ptr<BrokerImpl> provider = self->getBroker(handle.providerid().agentid());
    BrokerImpl::Entry* entry = &provider->registeredEntry(handle.interfaceid());

    // A handle that names an instance is bound to that object; if it has been unregistered the
    // call fails, even when the entry has a factory.
    if (handle.has_instanceid()) {
      auto it = entry->instances.find(handle.instanceid().id());
      if (it == entry->instances.end()) ThrowStatus(NOT_FOUND, "handle has no bound instance: " + TextForm(handle));
      Serve(provider, entry->interfaceId, *entry->descriptor, it->second, delivery);
      return;
    }
    if (!entry->factory) {
      ThrowStatus(NOT_FOUND, "interface has no bound implementation: " + TextForm(*entry->interfaceId));
    }
    // A factory that throws at once is turned into a failed future, so it takes the same path as
    // one that fails later and its error is also tied to the call.
    toolkit::Future<std::shared_ptr<Interface>> made;
    try {
      made = entry->factory();
    } catch (...) {
      made = toolkit::Future<std::shared_ptr<Interface>>::Failed(toolkit::AsyncError::Current());
    }
    // What the rest needs, taken now: the entry may go before the factory answers.
    auto withImplementation = [provider, entryId = entry->interfaceId, descriptor = entry->descriptor,
                               delivery](const toolkit::Future<std::shared_ptr<Interface>>& made) {
      try {
        // This lambda may run in a later turn, outside the try block around it, so it catches its
        // own errors and reports them through `done`.
        if (made.hasError()) {
          Fail(delivery->done, StatusException::FromException(made.error(), &*delivery->call));
        } else if (!made.value()) {
          throw toolkit::StateError(
              "The provider for \"" + DisplayString(*entryId) + "\" defined by Agent \"" +
              TextForm(delivery->call->handle().providerid().agentid()) +
              "\" returned null. If the provider returns a singleton, make sure the singleton is initialized. A "
              "common cause of this in tests is if an interface singleton would be initialized in @Lifecycle, and "
              "the exported interface is called before setUpFerrane has completed. For that case, consider "
              "setUpFerraneWidgets.");
        } else {
          Serve(provider, entryId, *descriptor, made.value(), delivery);
        }
      } catch (...) {
        Fail(delivery->done, std::current_exception());
      }
    };
    // A factory that has already answered is served in this same turn; waiting for the callback is
    // left to those still pending.
    if (made.isCompleted()) {
      withImplementation(made);
    } else {
      made.onComplete(std::move(withImplementation));
    }
  } catch (...) {
    Fail(delivery->done, std::current_exception());
  }
}

// Errors thrown before the implementation returns are left to the caller, Deliver() or its lambda,
// to report. Later ones are handled in the completion callback.
void IsolateInternalBroker::Serve(const std::shared_ptr<BrokerImpl>& provider, Ref<InterfaceId> entryId,
                                  const InterfaceDescriptor& descriptor, std::shared_ptr<Interface> implementation,
                                  const std::shared_ptr<Delivery>& delivery) {
  const Call& served = *delivery->call;
  // Moved out, so the delivery does not hold on to the request while the implementation works. As
  // a result a delivery can be served once.
  AnyRef request = std::move(delivery->request);
  // Checked again because a call that comes in through deliverRequest() has not passed
  // BrokerImpl::sendRequest().
  if (request.isNull()) ThrowStatus(INVALID_ARGUMENT, NullRequestText(served));
  // The implementation gets a frozen request; an unfrozen one is copied, so changes the sender
  // makes later do not show up in it.
  if (!request.frozen()) request = request.frozenCopy();

  const std::string& method = served.methodname();
  toolkit::Future<AnyRef> result;
  // Runs the method under the side channel the context carries, which calls made from inside it
  // then see as incoming. Without a context the one already in force is kept.
  if (delivery->callerContext) {
    result = Propagate(delivery->callerContext->outgoingRequestSidechannelFrameworkOnlyDoNotCallOrElse(), [&] {
      return descriptor.handleCall(*provider, implementation, method, delivery->callee, request);
    });
  } else {
    result = descriptor.handleCall(*provider, implementation, method, delivery->callee, request);
  }
  // A default-constructed future is not valid, and waiting on it would never complete the
  // caller's.
  if (!result.valid()) {
    std::string id = DisplayString(*entryId);
    // "ferrane_test.Echo" gives "Echo". Without a dot, rfind() returns npos, adding 1 wraps to 0,
    // and the whole id is used.
    std::string last = entryId->id().substr(entryId->id().rfind('.') + 1);
    ThrowStatus(FAILED_PRECONDITION, id + "::" + method + " returned null.\n  If this is a test, did you set up the " +
                                         last + " mock to return something non-null?\n  If this is prod, does your " +
                                         method + " implementation return null?");
  }
  // The answer goes to the caller where the implementation completes it (at
  // once when it has already): the caller's future then behaves as the
  // implementation's own.
  toolkit::internal::OnCompleteInline(result, [delivery](const toolkit::internal::FutureState<AnyRef>& answered) {
    // Read through the captured delivery, which keeps the call and the callee context alive until
    // the answer arrives.
    const Call& call = *delivery->call;
    try {
      if (answered.hasError()) {
        Fail(delivery->done, StatusException::FromException(answered.error(), &call));
        return;
      }
      AnyRef response = answered.value();
      // A null response is an error of the implementation, so it is reported as INTERNAL, while a
      // null request is INVALID_ARGUMENT.
      if (response.isNull()) {
        ThrowStatus(INTERNAL, DisplayString(call.handle().interfaceid()) + "::" + call.methodname() +
                                  " returned a NULL response proto, which is not allowed.");
      }
      // The caller gets a response it may change: a frozen one is copied, and an unfrozen one is
      // passed on as it is.
      if (response.frozen()) response = response.copy();
      delivery->done.complete(std::move(response));
    } catch (...) {
      Fail(delivery->done, std::current_exception());
    }
  });
}

// The message type comes from the registered descriptor, so provider and interface must exist
// here; if not, this throws and does not return a failed future.
AnyRef IsolateInternalBroker::createRequest(const Call& call) {
  checkAlive();
  std::shared_ptr<BrokerImpl> provider = getBroker(call.handle().providerid().agentid());
  return provider->registeredEntry(call.handle().interfaceid()).descriptor->createRequest(call.methodname());
}

// An interface id has one exporter. A second export throws, naming both endpoints, and the first
// stays in force.
void IsolateInternalBroker::exportInterface(const Handle& handle) {
  auto it = exports_.find(handle.interfaceid());
  if (it != exports_.end()) {
    ThrowStatus(INTERNAL, "Failed to export interface " + TextForm(handle.interfaceid()) + " from endpoint " +
                              TextForm(handle.providerid()) + ". It is already exported by endpoint " +
                              TextForm(it->second.providerid()));
  }
  exports_.emplace(handle.interfaceid(), handle);
}

void IsolateInternalBroker::exportInterfaceIntoSet(const InterfaceId& interfaceId, const Handle& handle) {
  ExportSet& set = exportSets_[interfaceId];
  // The set filters out duplicates and the vector keeps the order of first export: exporting A, B,
  // A leaves A, B.
  if (set.members.insert(handle).second) set.handles.push_back(handle);
}

// Brokers are keyed by agent id alone. If a provider id for the same agent differs in another
// field, the existing broker is returned with the provider id it was created with.
std::shared_ptr<BrokerImpl> IsolateInternalBroker::getOrCreateBroker(const ProviderId& providerId) {
  checkAlive();
  auto& slot = providers_[providerId.agentid()];
  if (!slot) slot = std::make_shared<BrokerImpl>(providerId, weak_from_this());
  return slot;
}

// The pointer refers into the provider map and holds until that provider is dropped or the broker
// torn down.
const std::shared_ptr<BrokerImpl>* IsolateInternalBroker::findProvider(const AgentId& agentId) const {
  // Calls come in runs to one agent: the last one found is tried first.
  if (lastProvider_ != nullptr && IdEqual()(lastProvider_->first, agentId)) return &lastProvider_->second;
  auto it = providers_.find(agentId);
  if (it == providers_.end()) return nullptr;
  lastProvider_ = &*it;
  return &it->second;
}

// Returns an owning pointer, so a provider in use during a call survives a dropBroker() that
// happens meanwhile.
std::shared_ptr<BrokerImpl> IsolateInternalBroker::getBroker(const AgentId& agentId) {
  const std::shared_ptr<BrokerImpl>* provider = findProvider(agentId);
  if (provider == nullptr) ThrowStatus(NOT_FOUND, "missing Agent: " + TextForm(agentId));
  return *provider;
}

// Exports made by the agent are left in place: its handles still resolve, but calls through them
// find no provider here and go to the transport.
void IsolateInternalBroker::dropBroker(const AgentId& agentId) {
  auto it = providers_.find(agentId);
  if (it == providers_.end()) return;
  lastProvider_ = nullptr;
  std::shared_ptr<BrokerImpl> broker = it->second;
  providers_.erase(it);
  // Others may still hold the broker, so its entries are dropped explicitly; this also breaks
  // cycles through implementations that hold clients of it.
  broker->clearEntries();
}

Resolver IsolateInternalBroker::buildResolver() {
  // A Resolver may be kept for a long time, and the weak pointer stops it from keeping the broker
  // alive.
  std::weak_ptr<IsolateInternalBroker> weak = weak_from_this();
  auto self = [weak] {
    auto broker = weak.lock();
    if (!broker) ThrowStatus(INTERNAL, kDisposedBroker);
    return broker;
  };
  return Resolver{[self](const InterfaceId& id) { return self()->resolveExportedInterface(id); },
                  [self](const InterfaceId& id) { return self()->resolveExportedInterfaceSet(id); }};
}

// Returns null for a miss and does not throw, so that a scoped broker can go on to search its
// parent.
const Handle* IsolateInternalBroker::findExport(const InterfaceId& key) const {
  auto it = exports_.find(key);
  return it == exports_.end() ? nullptr : &it->second;
}

const std::vector<Handle>* IsolateInternalBroker::findExportSet(const InterfaceId& key) const {
  auto it = exportSets_.find(key);
  return it == exportSets_.end() ? nullptr : &it->second.handles;
}

// Looks up the id after the qualifier has been applied, and the exception carries that same key,
// so the message shows what was searched for.
Handle IsolateInternalBroker::resolveExportedInterface(const InterfaceId& interfaceId,
                                                       const std::optional<std::string>& qualifier) {
  Ref<InterfaceId> key = QualifiedInterfaceId(std::nullopt, Ref<InterfaceId>(interfaceId), std::nullopt, qualifier);
  if (const Handle* handle = findExport(*key)) return *handle;
  throw UnresolvedExportedInterfaceException(*key);
}

// An interface without an exported set throws; it does not yield an empty vector.
std::vector<Handle> IsolateInternalBroker::resolveExportedInterfaceSet(const InterfaceId& interfaceId,
                                                                       const std::optional<std::string>& qualifier) {
  Ref<InterfaceId> key = QualifiedInterfaceId(std::nullopt, Ref<InterfaceId>(interfaceId), std::nullopt, qualifier);
  if (const auto* set = findExportSet(*key)) return *set;
  throw UnresolvedExportedInterfaceSetException(*key);
}

// ---- ScopedIsolateInternalBroker ---------------------------------------------

ScopedIsolateInternalBroker::ScopedIsolateInternalBroker(std::shared_ptr<InternalBroker> transport,
                                                         EnvironmentId environmentId,
                                                         std::shared_ptr<IsolateInternalBroker> parent)
    : IsolateInternalBroker(std::move(transport), std::move(environmentId)), parent_(std::move(parent)) {}

// Does not reuse a broker as the root Create() does: Register() throws when the environment
// already has one.
std::shared_ptr<ScopedIsolateInternalBroker> ScopedIsolateInternalBroker::Create(
    std::shared_ptr<InternalBroker> transport, const EnvironmentId& environmentId) {
  auto broker = std::make_shared<ScopedIsolateInternalBroker>(std::move(transport), environmentId, nullptr);
  Register(broker);
  return broker;
}

std::shared_ptr<ScopedIsolateInternalBroker> ScopedIsolateInternalBroker::createChildBroker(
    const EnvironmentId& environmentId) {
  // The child takes over the transport and holds its parent strongly, so the parent object exists
  // for as long as the child may search it.
  auto broker = std::make_shared<ScopedIsolateInternalBroker>(transport(), environmentId, shared_from_this());
  Register(broker);
  return broker;
}

// Searches from the inside out, so an export of a child hides one with the same key in a parent.
// The search ends at a parent that is not itself scoped.
const Handle* ScopedIsolateInternalBroker::findExport(const InterfaceId& key) const {
  if (const Handle* own = IsolateInternalBroker::findExport(key)) return own;
  if (auto* scoped = dynamic_cast<const ScopedIsolateInternalBroker*>(parent_.get())) return scoped->findExport(key);
  return nullptr;
}

const std::vector<Handle>* ScopedIsolateInternalBroker::findExportSet(const InterfaceId& key) const {
  // Sets are not merged: if the child exports A and the parent B and C under the same key, the
  // result is A alone.
  if (const auto* own = IsolateInternalBroker::findExportSet(key)) return own;
  if (auto* scoped = dynamic_cast<const ScopedIsolateInternalBroker*>(parent_.get())) return scoped->findExportSet(key);
  return nullptr;
}

// ---- LifetimeControlIsolateInternalBroker ------------------------------------

std::shared_ptr<LifetimeControlIsolateInternalBroker> LifetimeControlIsolateInternalBroker::Create(
    std::shared_ptr<InternalBroker> transport) {
  if (auto existing = Find(RootEnvironmentId())) {
    // A root broker of the plain kind cannot be upgraded in place, so the lifetime-controlled one
    // must be created before anything creates the other.
    auto typed = std::dynamic_pointer_cast<LifetimeControlIsolateInternalBroker>(existing);
    if (!typed) throw toolkit::TypeError("The registered root isolate broker has no lifetime control");
    return typed;
  }
  auto broker = std::make_shared<LifetimeControlIsolateInternalBroker>(std::move(transport), RootEnvironmentId());
  Register(broker);
  return broker;
}

bool LifetimeControlIsolateInternalBroker::admits(const AgentId& agent,
                                                  const std::optional<CallerContext>& callerContext) const {
  // Until a judge of liveness is installed no agent is admitted, so calls go to the transport even
  // where a provider broker exists.
  if (!liveness_) return false;
  if (liveness_->isAgentAlive(agent)) return true;
  // A suspended agent is admitted only if the context has the extension and that extension names
  // an agent; its mere presence is not enough.
  return liveness_->isAgentSuspended(agent) && callerContext &&
         callerContext->hasExtension(extension_423337622) &&
         callerContext->getExtension(extension_423337622).has_agentid();
}

}  // namespace ferrane
