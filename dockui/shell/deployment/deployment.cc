#include "dockui/shell/deployment/deployment.h"

#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "dockui/client/view_type.h"
#include "dockui/framework/broker.h"
#include "dockui/framework/lifecycle.h"
#include "dockui/framework/status.h"
#include "dockui/shell/deployment/further_unit.interface_exports.ferrane.h"
#include "platform/toolkit/runtime/errors.h"

namespace dockui::shell {

namespace {

using ferrane::AnyRef;
using ferrane::Ref;

// What a stand-in serves behind every interface other than its lifecycle
// callbacks: nothing but the id of the agent it stands for.
class StandInImplementation final : public ferrane::Interface {
 public:
  explicit StandInImplementation(std::string agent) : agent_(std::move(agent)) {}
  const std::string& agent() const { return agent_; }

 private:
  std::string agent_;
};

// The descriptor of an interface that a stand-in registers, for any interface
// id: every call fails with UNIMPLEMENTED naming the agent.
class StandInDescriptor final : public ferrane::InterfaceDescriptor {
 public:
  // The id is frozen before it is handed out, since interfaceId() returns this one object to its
  // callers.
  explicit StandInDescriptor(const std::string& id) : id_(ferrane::MakeInterfaceId(id)) { id_.freeze(); }

  const Ref<ferrane::InterfaceId>& interfaceId() const override { return id_; }

  toolkit::Future<AnyRef> handleCall(ferrane::Broker&, const std::shared_ptr<ferrane::Interface>& implementation,
                                     const std::string&, ferrane::CalleeContext&, const AnyRef&) const override {
    auto standIn = std::dynamic_pointer_cast<StandInImplementation>(implementation);
    const std::string agent = standIn ? standIn->agent() : std::string("unknown agent");
    return toolkit::Future<AnyRef>::Failed(
        ferrane::StatusException::FromStatusCode(util::task::UNIMPLEMENTED, StandInMessage(agent)));
  }
  // Any method name gets an empty request, as handleCall() never looks at it.
  AnyRef createRequest(const std::string&) const override { return AnyRef(Ref<google::protobuf::Empty>()); }
  AnyRef wrapHandle(const ferrane::Handle& handle) const override { return AnyRef(Ref<ferrane::Handle>(handle)); }

  // The one descriptor of `id` in this process.
  static const StandInDescriptor& of(const std::string& id) {
    // The lock covers lookup and insertion together. The map and its entries are never freed, so a
    // returned reference, which the records keep as a plain pointer, stays valid until the process
    // ends.
    static std::mutex mutex;
    static auto* descriptors = new std::map<std::string, std::unique_ptr<StandInDescriptor>>();
    std::lock_guard<std::mutex> lock(mutex);
    auto& slot = (*descriptors)[id];
    if (!slot) slot = std::make_unique<StandInDescriptor>(id);
    return *slot;
  }

 private:
  Ref<ferrane::InterfaceId> id_;
};

ferrane::GzipBase64Bytes& EmbeddedManifestDataOnce() {
  static auto* data = new ferrane::GzipBase64Bytes(kDockuiEmbeddedManifest);
  return *data;
}

}  // namespace

ferrane::GzipBase64Bytes& EmbeddedManifestData() { return EmbeddedManifestDataOnce(); }

ferrane::DeploymentManifest ReadManifestFrom(ferrane::GzipBase64Bytes& data) {
  // The bytes are fetched inside the try too, so a FormatException from decoding gets the
  // manifest's name like one from parsing. Other exceptions pass unchanged.
  try {
    return ferrane::DeploymentManifestFromBuffer(data.bytes());
  } catch (const toolkit::FormatException& error) {
    throw toolkit::FormatException(std::string("The embedded deployment manifest ") + kDeploymentManifestName +
                                   " cannot be read: " + error.message());
  }
}

ferrane::DeploymentManifest ReadEmbeddedManifest() { return ReadManifestFrom(EmbeddedManifestData()); }

std::string StandInMessage(const std::string& agentId) { return "agent not built yet: " + agentId; }

std::vector<ferrane::AnnotatedInterface> StandInRecords(const ferrane::AgentManifest& entry) {
  const std::string& lifecycle = ferrane::LifecycleCallbackDescriptor::instance().interfaceId()->id();
  const std::string agent = entry.id().id();
  std::vector<ferrane::AnnotatedInterface> records;
  for (const ferrane::RegisteredInterface& registered : entry.registeredinterfaces()) {
    ferrane::AnnotatedInterface record;
    // The lifecycle interface keeps its real descriptor with an empty callback: behind
    // StandInDescriptor its calls would fail with UNIMPLEMENTED instead of completing.
    if (registered.id().id() == lifecycle) {
      record.descriptor = &ferrane::LifecycleCallbackDescriptor::instance();
      record.factory = [] {
        return toolkit::MakeFuture(std::shared_ptr<ferrane::Interface>(ferrane::lifecycleCallback(nullptr)));
      };
    } else {
      record.descriptor = &StandInDescriptor::of(registered.id().id());
      // `agent` is captured by copy, because the factory is called after this function has
      // returned.
      record.factory = [agent] {
        return toolkit::MakeFuture(std::shared_ptr<ferrane::Interface>(std::make_shared<StandInImplementation>(agent)));
      };
    }
    if (registered.id().has_qualifier()) record.qualifier = registered.id().qualifier();
    record.isExported = registered.isexported();
    records.push_back(std::move(record));
  }
  return records;
}

std::shared_ptr<ferrane::client::ViewFactoryRegistryImpl> BuildViewFactoryRegistry(
    const std::vector<ViewFactorySlot>& slots) {
  std::vector<const ferrane::client::ViewFactoryInternal*> factories;
  factories.reserve(slots.size());
  for (const ViewFactorySlot& slot : slots) factories.push_back(slot.factory);
  return std::make_shared<ferrane::client::ViewFactoryRegistryImpl>(factories);
}

const std::shared_ptr<ferrane::client::ViewFactoryRegistryImpl>& viewFactoryRegistry() {
  static const auto* registry =
      new std::shared_ptr<ferrane::client::ViewFactoryRegistryImpl>(BuildViewFactoryRegistry(ViewFactorySlots()));
  return *registry;
}

std::string DescribeAgents() {
  const ferrane::DeploymentManifest manifest = ReadEmbeddedManifest();
  std::vector<ferrane::AgentId> agents;
  for (const ferrane::AgentManifest& entry : manifest.agentmanifest()) agents.push_back(entry.id());
  std::map<std::string, bool> standIn;
  for (const UnitRegistration& registration : UnitRegistrations()) {
    if (registration.main) standIn[registration.agent] = registration.standIn;
  }
  // A broker registered nowhere, so that listing leaves the app's own alone.
  ferrane::EnvironmentId environment;
  environment.add_environmentid(0x11570);
  auto broker = std::make_shared<ferrane::IsolateInternalBroker>(nullptr, environment);
  internal::Deployment deployment;
  ferrane::InterfaceFactories factories = deployment.getRegisteredInterfaceFactories(agents);
  std::string text;
  for (const ferrane::AgentId& agent : agents) {
    const ferrane::InterfaceFactory* factory = factories.find(agent);
    if (factory == nullptr) continue;  // no unit registered for it
    text += agent.id() + (standIn[agent.id()] ? " stand-in\n" : " built\n");
    // Calling the agent's factory yields its records; the records' own factories are not called,
    // so no agent object is made.
    for (const ferrane::AnnotatedInterface& record : (*factory)(broker, ferrane::MakeIsolateId("default-isolate"))) {
      const Ref<ferrane::InterfaceId> id = record.interfaceId();
      text += "  " + id->id() + (id->has_qualifier() ? "/" + id->qualifier() : "") +
              (record.isExported ? " exported\n" : " local\n");
    }
  }
  return text;
}

namespace internal {

Deployment::Deployment() : manifest_(&EmbeddedManifestData()) {}

Deployment& Deployment::instance() {
  static auto* deployment = new Deployment();
  return *deployment;
}

// Reads this deployment's bytes rather than the process-wide ones, so a deployment made over other
// bytes sees its own manifest.
ferrane::DeploymentManifest Deployment::readEmbeddedManifest() { return ReadManifestFrom(*manifest_); }

ferrane::InterfaceFactories Deployment::getRegisteredInterfaceFactories(const std::vector<ferrane::AgentId>& agents) {
  // The pointers lead into `agents` and serve this call only; a repeated id keeps its first entry.
  std::map<std::string, const ferrane::AgentId*> wanted;
  for (const ferrane::AgentId& agent : agents) wanted.emplace(agent.id(), &agent);

  // Each agent's units in registration order; agents in order of their first unit.
  std::vector<std::string> order;
  // `units` sorts by agent id, so `order` keeps the table's order: registrations for b, a, b give
  // the order b, a, with two units under b.
  std::map<std::string, std::vector<ferrane::LibraryExports>> units;
  std::map<std::string, bool> standIns;
  for (const UnitRegistration& registration : UnitRegistrations()) {
    if (!wanted.count(registration.agent)) continue;
    auto [it, first] = units.try_emplace(registration.agent);
    if (first) order.push_back(registration.agent);
    if (registration.standIn && registration.main) {
      standIns[registration.agent] = true;
      // The null holds the unit's place, so inner units registered later still come after it in
      // the chain.
      it->second.push_back(nullptr);  // filled in below from the manifest
    } else if (registration.exports) {
      it->second.push_back(registration.exports);
    } else {
      it->second.push_back(&further_unit::exportInterfaces);
    }
  }
  if (!standIns.empty()) {
    const ferrane::DeploymentManifest manifest = readEmbeddedManifest();
    for (const ferrane::AgentManifest& entry : manifest.agentmanifest()) {
      if (!standIns.count(entry.id().id())) continue;
      for (ferrane::LibraryExports& unit : units[entry.id().id()]) {
        if (unit) continue;
        // Captures a copy of the entry, since `manifest` is destroyed at the end of this block,
        // before the agent is loaded.
        unit = [entry](const std::shared_ptr<ferrane::Broker>&) { return StandInRecords(entry); };
      }
    }
    // A stand-in without a manifest entry registers nothing.
    for (auto& [agent, list] : units) {
      for (ferrane::LibraryExports& unit : list) {
        if (!unit) unit = [](const std::shared_ptr<ferrane::Broker>&) { return std::vector<ferrane::AnnotatedInterface>(); };
      }
    }
  }

  ferrane::InterfaceFactories factories;
  for (const std::string& agent : order) {
    // Each agent stands in `order` once, so its units can be moved out; at() finds it, because
    // registrations outside `wanted` were skipped above.
    factories.add(*wanted.at(agent), ferrane::ChainAgentLibraries(*wanted.at(agent), std::move(units[agent])));
  }
  return factories;
}

}  // namespace internal
}  // namespace dockui::shell
