/*
 * Manages environments as a tree below one root, with a service that creates and shuts down the
 * children. Creating a child finds its parent by path, derives a scoped broker from the parent's,
 * fills it with exports and agent registrations, and enters the child in the tree last, so a
 * failed creation is never found by a later lookup. Shutdown takes a childless child out of the
 * tree and then disposes it, which ends by unsetting its id in the broker class. The broker of a
 * scoped root must be findable under the root's id before the root is made.
 */
#include "dockui/framework/environment.h"

#include <unordered_set>

#include "dockui/framework/manifest.h"

namespace ferrane {
namespace {

using util::task::INVALID_ARGUMENT;

// Holds the root strongly, so the tree stays reachable as long as this service is registered.
// Parents are looked up from the root on every request; no separate index has to be kept in step
// with the tree.
class EnvironmentManagerImpl final : public EnvironmentManagerService {
 public:
  EnvironmentManagerImpl(std::shared_ptr<RootEnvironment> root, IsolateId isolateId,
                         InterfaceFactoriesFunction factories, const std::vector<AgentId>& localAgents)
      : root_(std::move(root)), isolateId_(std::move(isolateId)), factories_(std::move(factories)) {
    for (const AgentId& agent : localAgents) localAgentNames_.insert(agent.id());
  }

  toolkit::Future<void> createChildEnvironment(CalleeContext&,
                                               Ref<InternalCreateChildEnvironmentRequest> request) override {
    // Failures travel in the result, so that callers receive them as status errors.
    create(*request);
    // Makes this function a coroutine, which is what turns an exception from create() into a
    // failed future instead of letting it reach the caller directly.
    co_return;
  }

  toolkit::Future<void> shutdownChildEnvironment(CalleeContext&,
                                                 Ref<InternalShutdownChildEnvironmentRequest> request) override {
    return Shutdown(this, std::move(request));
  }

 private:
  // The parent of an id relative to the root, or null.
  std::shared_ptr<Environment> parentOf(const EnvironmentId& id) const {
    // Walks all path elements but the last. For the path [3, 7] it looks up 3 among the root's
    // children and returns that environment, without checking whether 7 exists; for [3] the loop
    // does not run and the root is returned. An empty path names no child and gives null.
    const auto& path = id.environmentid();
    if (path.empty()) return nullptr;
    std::shared_ptr<Environment> current = root_;
    for (int i = 0; i + 1 < path.size(); ++i) {
      Environment::Children* children = current->children();
      if (children == nullptr) return nullptr;
      auto it = children->find(path[i]);
      if (it == children->end()) return nullptr;
      current = it->second;
    }
    return current;
  }

  // Compares the id string only, against the agents given at construction. Local agents are
  // exported with this isolate's id and registered here; other requested agents are only exported.
  bool isLocal(const AgentId& agent) const { return localAgentNames_.count(agent.id()) != 0; }

  void create(const InternalCreateChildEnvironmentRequest& request) {
    const EnvironmentId& id = request.environmentid();
    std::shared_ptr<Environment> parent = parentOf(id);
    // Also refuses a parent that exists but was made without child environments, since there is no
    // map to enter the child in.
    if (!parent || parent->children() == nullptr) {
      ThrowStatus(INVALID_ARGUMENT, "Could not create an environment with id: " + TextForm(id) +
                                        " because its direct parent does not exist.");
    }
    auto parentBroker =
        std::dynamic_pointer_cast<ScopedIsolateInternalBroker>(IsolateInternalBroker::InstanceWithId(parent->environmentId()));
    if (!parentBroker) {
      throw toolkit::TypeError("The isolate broker of environment " + TextForm(parent->environmentId()) +
                               " is not a scoped isolate broker");
    }
    std::shared_ptr<ScopedIsolateInternalBroker> child = parentBroker->createChildBroker(id);

    // These handles name only the interface and the new environment, with no provider.
    for (const InterfaceId& service : request.providedplatformservices()) {
      Handle handle;
      *handle.mutable_interfaceid() = service;
      *handle.mutable_environmentid() = id;
      child->exportInterface(handle);
    }
    // The set serves the pass over the manifest, which exports in manifest order. A requested
    // agent that has no manifest entry exports nothing and raises no error here.
    std::unordered_set<std::string> requested;
    for (const AgentId& agent : request.agentids()) requested.insert(agent.id());
    DeploymentManifest manifest = AccessManifest();
    for (const AgentManifest& agent : manifest.agentmanifest()) {
      if (requested.count(agent.id().id()) == 0) continue;
      ExportAgentInterfaces(*child, agent, isLocal(agent.id()), isolateId_, id);
    }

    std::vector<AgentId> local;
    for (const AgentId& agent : request.agentids()) {
      if (isLocal(agent)) local.push_back(agent);
    }
    // Only local agents are asked for, and each of them must have a factory: a missing one fails
    // the creation before the child enters its parent's map.
    InterfaceFactories factories = factories_(local);
    for (const AgentId& agent : local) {
      const InterfaceFactory* factory = factories.find(agent);
      if (factory == nullptr) throw toolkit::NullValueError("No interface factory for the agent " + agent.id());
      RegisterAgent(child, agent, *factory, isolateId_);
    }

    (*parent->children())[id.environmentid(id.environmentid_size() - 1)] =
        Environment::withChildEnvironmentsEnabled(child->buildResolver(), id);
  }

  // The request is taken by value so that the coroutine owns it, because id refers into it across
  // the suspension. The raw self is used only before the co_await.
  static toolkit::Future<void> Shutdown(EnvironmentManagerImpl* self,
                                        Ref<InternalShutdownChildEnvironmentRequest> request) {
    const EnvironmentId& id = request->environmentid();
    // An empty path succeeds without doing anything, so this call cannot shut down the root.
    if (id.environmentid().empty()) co_return;
    std::shared_ptr<Environment> parent = self->parentOf(id);
    uint64_t last = id.environmentid(id.environmentid_size() - 1);
    Environment::Children* siblings = parent ? parent->children() : nullptr;
    // Without a parent the iterator is a mere placeholder; the check below tests siblings first
    // and so never compares it.
    auto it = siblings != nullptr ? siblings->find(last) : Environment::Children::iterator();
    if (siblings == nullptr || it == siblings->end()) {
      ThrowStatus(INVALID_ARGUMENT, "Could not shutdown the environment with id: " + TextForm(id) +
                                        " because it does not exist.");
    }
    std::shared_ptr<Environment> child = it->second;
    if (child->children() != nullptr && !child->children()->empty()) {
      // The child stays in place, so that its shutdown can succeed later.
      ThrowStatus(INVALID_ARGUMENT, "Shutdown of environment with id: " + TextForm(id) +
                                        " did not complete as it contains active child environments.");
    }
    // Erased before the wait, so a second shutdown of the same id meanwhile fails as not existing.
    // The child pointer copied above keeps the environment alive once its map entry is gone.
    siblings->erase(it);
    co_await child->dispose();
  }

  std::shared_ptr<RootEnvironment> root_;
  IsolateId isolateId_;
  InterfaceFactoriesFunction factories_;
  std::unordered_set<std::string> localAgentNames_;
};

}  // namespace

// ---- Environment -------------------------------------------------------------

Environment::Environment(Resolver resolver, EnvironmentId environmentId, bool childrenEnabled)
    : resolver_(std::move(resolver)), environmentId_(std::move(environmentId)) {
  if (childrenEnabled) children_.emplace();
}

std::shared_ptr<Environment> Environment::withChildEnvironmentsEnabled(Resolver resolver,
                                                                       EnvironmentId environmentId) {
  return std::make_shared<Environment>(std::move(resolver), std::move(environmentId), true);
}

toolkit::Future<void> Environment::onDispose() { return toolkit::MakeFuture(); }

// Passes an owning pointer into the coroutine, so the environment survives until its disposal ends
// even if its last other owner lets go. The object must therefore be owned by a shared_ptr.
toolkit::Future<void> Environment::dispose() { return Dispose(shared_from_this()); }

toolkit::Future<void> Environment::Dispose(std::shared_ptr<Environment> self) {
  if (self->disposed_) throw toolkit::StateError("Ferrane Environment is already disposed.");
  if (self->disposing_) throw toolkit::StateError("Ferrane Environment is already in the process of being disposed.");
  self->disposing_ = true;
  // A failing disposal step leaves the environment marked as being disposed.
  co_await self->onDispose();
  // The id is unset only after onDispose(), so the disposal steps can still find the broker by it.
  // If onDispose() fails, this line is not reached and the id stays set.
  IsolateInternalBroker::FrameworkOnlyInternalIsolateBrokerUnsetId(self->environmentId_);
  self->disposing_ = false;
  self->disposed_ = true;
}

// ---- RootEnvironment ---------------------------------------------------------

RootEnvironment::RootEnvironment(std::shared_ptr<Broker> broker, Resolver resolver, EnvironmentId environmentId,
                                 bool childrenEnabled, Disposer disposer)
    : Environment(std::move(resolver), std::move(environmentId), childrenEnabled),
      broker_(std::move(broker)),
      disposer_(std::move(disposer)) {}

std::shared_ptr<RootEnvironment> RootEnvironment::frameworkOnlyDoNotUseOrElse(std::shared_ptr<Broker> broker,
                                                                              Resolver resolver, Disposer disposer) {
  // Without scopes the root has an empty environment id and no child map.
  return std::make_shared<RootEnvironment>(std::move(broker), std::move(resolver), EnvironmentId(), false,
                                           std::move(disposer));
}

std::shared_ptr<RootEnvironment> RootEnvironment::withScopesFrameworkOnlyDoNotUseOrElse(
    std::shared_ptr<Broker> broker, Resolver resolver, EnvironmentId rootEnvironmentId, IsolateId isolateId,
    InterfaceFactoriesFunction factories, std::vector<AgentId> agentIds) {
  auto root = std::make_shared<RootEnvironment>(std::move(broker), std::move(resolver), rootEnvironmentId, true,
                                                nullptr);
  // Must come before the manager is made, because isolateId is moved into it there.
  ProviderId provider = EnvironmentManagerProvider(isolateId);
  auto manager = std::make_shared<EnvironmentManagerImpl>(root, std::move(isolateId), std::move(factories), agentIds);
  // The result is dereferenced unchecked, so the root broker must already exist under this id. The
  // factory captures the manager and hands out that same instance on every call.
  IsolateInternalBroker::InstanceWithId(rootEnvironmentId)
      ->getOrCreateBroker(provider)
      ->registerAnnotatedInterface(AnnotatedInterface{
          &EnvironmentManagerServiceDescriptor::instance(),
          [manager] { return toolkit::MakeFuture(std::shared_ptr<Interface>(manager)); }, std::nullopt, false});
  return root;
}

toolkit::Future<void> RootEnvironment::onDispose() {
  return OnDispose(std::static_pointer_cast<RootEnvironment>(shared_from_this()));
}

toolkit::Future<void> RootEnvironment::OnDispose(std::shared_ptr<RootEnvironment> self) {
  // A scoped root has no disposer and goes straight on to the clearing. The manifest accessor is
  // cleared only after the disposer has finished, and is left in place if the disposer fails.
  if (self->disposer_) co_await self->disposer_(self);
  ClearManifestAccessor();
}

// ---- Helpers -----------------------------------------------------------------

ProviderId EnvironmentManagerProvider(const IsolateId& isolateId) {
  ProviderId provider;
  provider.mutable_agentid()->set_id("provider:" + EnvironmentManagerServiceClient::unqualifiedInterfaceId()->id());
  *provider.mutable_isolateid() = isolateId;
  return provider;
}

void ExportAgentInterfaces(IsolateInternalBroker& broker, const AgentManifest& agent, bool local,
                           const IsolateId& isolateId, const std::optional<EnvironmentId>& environmentId) {
  for (const RegisteredInterface& registered : agent.registeredinterfaces()) {
    if (!registered.isexported()) continue;
    Handle handle;
    *handle.mutable_interfaceid() = registered.id();
    if (environmentId) *handle.mutable_environmentid() = *environmentId;
    // A remote agent's interface outside a collection gets no provider at all. In a collection it
    // gets the agent id without an isolate, so that two agents exporting the same interface into
    // one collection have different handles. A local agent gets both agent id and isolate id in
    // either case.
    if (local || registered.has_collectionid()) {
      *handle.mutable_providerid()->mutable_agentid() = agent.id();
      if (local) *handle.mutable_providerid()->mutable_isolateid() = isolateId;
    }
    if (registered.has_collectionid()) {
      broker.exportInterfaceIntoSet(registered.collectionid(), handle);
    } else {
      broker.exportInterface(handle);
    }
  }
}

}  // namespace ferrane
