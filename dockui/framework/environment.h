// dockui/framework/environment.h
//
// Environments: a set of agents that share one resolver and one environment id.
// - Environment: resolver, id, the disposing/disposed marks and, when built
//   with child environments enabled, its children by the last number of their id.
// - RootEnvironment: what start-up returns; adds the isolate's own provider
//   broker and an optional disposer (the deployment's teardown sequence).
// - The environment manager ("ferrane.EnvironmentManagerService"), served by a
//   root environment with scopes, creates and shuts down child environments,
//   each with its own scoped isolate broker and its own subset of the agents.
//
// dispose() of any environment runs its own disposal step, then tears down the
// isolate broker registered under its id. Disposing twice fails with a
// StateError ("Ferrane Environment is already disposed." or "... already in the
// process of being disposed.").
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

#include "dockui/framework/agent_manager.h"
#include "dockui/framework/broker.h"
#include "ferrane/environment.ferrane.h"
#include "ferrane/manifest.pb.h"
#include "platform/toolkit/runtime/future.h"

namespace ferrane {

class Environment : public std::enable_shared_from_this<Environment> {
 public:
  using Children = std::map<uint64_t, std::shared_ptr<Environment>>;

  static std::shared_ptr<Environment> withChildEnvironmentsEnabled(Resolver resolver, EnvironmentId environmentId);
  Environment(Resolver resolver, EnvironmentId environmentId, bool childrenEnabled);
  virtual ~Environment() = default;

  const Resolver& resolver() const { return resolver_; }
  const EnvironmentId& environmentId() const { return environmentId_; }
  bool disposed() const { return disposed_; }
  bool disposing() const { return disposing_; }
  // Null when the environment was built without child environments.
  Children* children() { return children_ ? &*children_ : nullptr; }

  [[nodiscard]] toolkit::Future<void> dispose();

 protected:
  // The environment's own disposal step; nothing for a plain environment.
  virtual toolkit::Future<void> onDispose();

 private:
  static toolkit::Future<void> Dispose(std::shared_ptr<Environment> self);

  Resolver resolver_;
  EnvironmentId environmentId_;
  bool disposed_ = false;
  bool disposing_ = false;
  std::optional<Children> children_;
};

class RootEnvironment : public Environment {
 public:
  using Disposer = std::function<toolkit::Future<void>(std::shared_ptr<RootEnvironment> environment)>;

  // The plain root: the empty environment id, no children, `disposer` (may be empty).
  static std::shared_ptr<RootEnvironment> frameworkOnlyDoNotUseOrElse(std::shared_ptr<Broker> broker,
                                                                      Resolver resolver, Disposer disposer);
  // The root with child environments under `rootEnvironmentId`; also registers
  // the environment manager for the isolate `isolateId`, which starts agents of
  // `agentIds` (the isolate's local agents) in children through `factories`.
  static std::shared_ptr<RootEnvironment> withScopesFrameworkOnlyDoNotUseOrElse(
      std::shared_ptr<Broker> broker, Resolver resolver, EnvironmentId rootEnvironmentId, IsolateId isolateId,
      InterfaceFactoriesFunction factories, std::vector<AgentId> agentIds);

  RootEnvironment(std::shared_ptr<Broker> broker, Resolver resolver, EnvironmentId environmentId,
                  bool childrenEnabled, Disposer disposer);

  // The provider broker of the isolate's own provider ("isolate:" + isolate id).
  const std::shared_ptr<Broker>& broker() const { return broker_; }

 protected:
  // Runs the disposer, then empties the process-wide manifest accessor.
  toolkit::Future<void> onDispose() override;

 private:
  static toolkit::Future<void> OnDispose(std::shared_ptr<RootEnvironment> self);

  std::shared_ptr<Broker> broker_;
  Disposer disposer_;
};

// The provider that serves the environment manager of the isolate `isolateId`:
// agent "provider:ferrane.EnvironmentManagerService" with that isolate id.
ProviderId EnvironmentManagerProvider(const IsolateId& isolateId);

// ExportAgentInterfaces()
//
// Exports into `broker` every registered interface of `agent` whose isExported
// is true, in order: a Handle with the interface's id (and `environmentId` when
// given); when the agent is `local` or the interface has a collectionId, the
// handle's provider names the agent (with `isolateId` for a local agent). An
// interface with a collectionId goes into that interface set, any other is the
// single export of its id (a second single export fails, INTERNAL).
void ExportAgentInterfaces(IsolateInternalBroker& broker, const AgentManifest& agent, bool local,
                           const IsolateId& isolateId, const std::optional<EnvironmentId>& environmentId);

}  // namespace ferrane
