// dockui/framework/deployment.h
//
// A deployment brings the agents of one app to life in one isolate.
// - Deployment: the framework's start-up and teardown around what a generated
//   deployment supplies (its manifest, the interface factories of its agents,
//   the protobuf extensions they need, the transport that leaves the isolate).
// - SkeinDeployment: a deployment whose manifest is embedded in the app and
//   whose transport is the host broker channel.
//
// ferraneMain() without options builds the plain isolate broker over the
// transport, exports the host's and the agents' interfaces, registers the
// agents of the group "default-isolate", sends INIT to every lifecycle callback
// one after another and announces STARTING (logged only), INITIALIZING and
// RUNNING; listeners are the DeploymentLifecycleListener providers. Disposing
// the returned root environment announces DISPOSING, sends DISPOSE (agents last
// to first) and announces STOPPING. Each announcement logs "Id: <manifest id>,
// State: <STATE>" on the logger "deployment".
//
// The deployment must outlive the root environments it returns.
//
// Example:
//   MyDeployment deployment;
//   auto root = toolkit::RunUntilComplete(deployment.ferraneMain());
//   SomeServiceClient client(root->broker());   // resolves its export
//   toolkit::RunUntilComplete(root->dispose());
#pragma once

#include <google/protobuf/descriptor.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <unordered_set>
#include <vector>

#include "dockui/framework/agent_manager.h"
#include "dockui/framework/broker.h"
#include "dockui/framework/environment.h"
#include "dockui/framework/manifest.h"
#include "ferrane/deployment/lifecycle.ferrane.h"
#include "ferrane/lifecycle.pb.h"
#include "platform/toolkit/runtime/future.h"

namespace ferrane {

struct FerraneMainOptions {
  // Tear down an earlier root isolate broker first, give the root environment
  // the teardown sequence as disposer, and initialize at the end.
  bool callLifecycleHandlers = true;
  // Called once during configuration with a second root environment over the
  // same broker, and awaited.
  std::function<toolkit::Future<void>(std::shared_ptr<RootEnvironment>)> embedderCallback;
  // The broker with lifetime control: agents are loaded on request, not at start.
  bool enableLifetimeControl = false;
  // Hierarchical environments; needs rootEnvironmentId and rootScopedPlatformServices.
  bool enableScopes = false;
  // Selects the agent group of the manifest; absent means "default-isolate".
  std::optional<std::string> isolateId;
  // Written into every agent export handle when given.
  std::optional<EnvironmentId> rootEnvironmentId;
  // With enableScopes, the host-provided interfaces in place of the manifest's.
  std::optional<std::vector<InterfaceId>> rootScopedPlatformServices;
  // Skip the initialization even with callLifecycleHandlers.
  bool testOnlySkipInit = false;
};

// The extensions that payloads of this process may carry. Parsing in C++ knows
// every linked extension anyway; the registry records what deployments declared.
class ProtoExtensionRegistry {
 public:
  ProtoExtensionRegistry();
  void add(const google::protobuf::FieldDescriptor* extension) { extensions_.insert(extension); }
  bool contains(const google::protobuf::FieldDescriptor* extension) const { return extensions_.count(extension) != 0; }

 private:
  std::unordered_set<const google::protobuf::FieldDescriptor*> extensions_;
};
ProtoExtensionRegistry& ferraneProtoExtensionRegistry();

class Deployment {
 public:
  virtual ~Deployment() = default;

  // A fresh manifest on every call; fails when the manifest cannot be read.
  virtual DeploymentManifest manifest() = 0;
  // The interface factories of those of `agents` that the deployment has.
  virtual InterfaceFactories getRegisteredInterfaceFactories(const std::vector<AgentId>& agents) = 0;
  virtual std::vector<const google::protobuf::FieldDescriptor*> getProtoExtensionDependencies() { return {}; }
  // The transport of calls that leave the isolate.
  [[nodiscard]] virtual toolkit::Future<std::shared_ptr<InternalBroker>> createCrossIsolateBroker(
      const std::string& isolateId) = 0;

  // The entry: the root environment of this isolate, running (unless the
  // options say otherwise). Option conflicts fail with an ArgumentError before
  // anything is made; a manifest without this isolate's agent group fails with
  // the ArgumentError (null argument) "Missing allocation for isolate: <id>"; a
  // failing INIT fails it with that call's error, and RUNNING is never announced.
  [[nodiscard]] toolkit::Future<std::shared_ptr<RootEnvironment>> ferraneMain(FerraneMainOptions options = {});

  [[nodiscard]] toolkit::Future<std::shared_ptr<RootEnvironment>> createEnvironment(FerraneMainOptions options);
  [[nodiscard]] toolkit::Future<std::shared_ptr<RootEnvironment>> configureEnvironment(
      std::shared_ptr<InternalBroker> crossIsolateBroker, FerraneMainOptions options);
  // INITIALIZING, INIT to every callback in manifest order, RUNNING.
  [[nodiscard]] toolkit::Future<void> initializeEnvironment(std::shared_ptr<RootEnvironment> environment);
  // DISPOSING, DISPOSE to every callback in reverse order, STOPPING.
  [[nodiscard]] toolkit::Future<void> disposeEnvironment(std::shared_ptr<RootEnvironment> environment);

  std::shared_ptr<IsolateInternalBroker> createIsolateLocalBroker(std::shared_ptr<InternalBroker> crossIsolateBroker);
  std::shared_ptr<IsolateInternalBroker> createScopedIsolateLocalBroker(
      std::shared_ptr<InternalBroker> crossIsolateBroker, const EnvironmentId& rootEnvironmentId);
  std::shared_ptr<IsolateInternalBroker> createIsolateLocalBrokerWithLifetime(
      std::shared_ptr<InternalBroker> crossIsolateBroker, InterfaceFactories factories, const std::string& isolateId);

 private:
  // Announces `before`, sends `event` to every lifecycle callback, announces `after`.
  toolkit::Future<void> runLifecycle(std::shared_ptr<RootEnvironment> environment,
                                     deployment::DeploymentLifecycleState before, LifecycleEvent::Event event,
                                     deployment::DeploymentLifecycleState after);
  toolkit::Future<void> notifyState(deployment::DeploymentLifecycleState state, bool notify,
                                    std::shared_ptr<RootEnvironment> environment);
};

class SkeinDeployment : public Deployment {
 public:
  // A new manifest parsed from the embedded manifest bytes on every call.
  virtual DeploymentManifest readEmbeddedManifest() = 0;
  DeploymentManifest manifest() override { return readEmbeddedManifest(); }
  // A new SkeinCrossIsolateBroker; the isolate id is not used.
  toolkit::Future<std::shared_ptr<InternalBroker>> createCrossIsolateBroker(const std::string& isolateId) override;
};

}  // namespace ferrane
