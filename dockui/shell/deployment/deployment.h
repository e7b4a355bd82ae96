// dockui/shell/deployment/deployment.h
//
// The deployment of dockui: the agents of its manifest in the one isolate
// "default-isolate", started in the manifest's entry order.
// - EmbeddedManifestData(): the process-wide bytes of the embedded manifest,
//   decoded from their base64 gzip text once, on first use.
// - ReadEmbeddedManifest(): a new DeploymentManifest parsed from those bytes on
//   every call. Bytes that do not decode or parse fail with a FormatException
//   that names the manifest.
// - UnitRegistrations(): the (agent, export unit) registrations, in
//   registration order: the agents in the order of the manifest's agent
//   group, each with the units its build line names (ferrane_injector_library
//   ... UNITS; the configuration writes the table, Registrations.cmake). Each
//   agent has one main unit that yields its interface records; its other
//   units are inner libraries
//   (further_unit.inject): every load makes the unit's own agent-scope
//   injector for the agent's broker and yields no records. Agents whose code
//   is not built yet are stand-ins: their main unit yields the records of their
//   manifest entry, whose lifecycle callbacks do nothing and whose other
//   interfaces fail every call with UNIMPLEMENTED "agent not built yet: <id>".
// - ViewFactorySlots(): every view type an agent shows, in the agents' order,
//   with its factory (null while the view is not built); written from the
//   views' build lines (SHOWN_BY) likewise.
// - internal::Deployment: the SkeinDeployment over all of them.
//   getRegisteredInterfaceFactories() gives each agent of the set one entry
//   that chains its units (ferrane::ChainAgentLibraries); agents outside the
//   set get none. getProtoExtensionDependencies() is empty.
// - viewFactoryRegistry(): the registry of the slots' factories, made once.
// - DescribeAgents(): the deployment's agents as text, in the manifest's entry
//   order: per agent a line "<agent id> built" (or "<agent id> stand-in"), then
//   one line per registration in the agent's order,
//   "  <interface id>[/<qualifier>] exported|local". Listing loads every agent
//   over a broker of its own and makes none of their objects.
//
// Example:
//   dockui::shell::internal::Deployment deployment;
//   auto root = co_await deployment.ferraneMain();  // every agent initialized, RUNNING
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "dockui/client/view_host.h"
#include "dockui/framework/agent_manager.h"
#include "dockui/framework/deployment.h"
#include "dockui/framework/manifest.h"

// The base64 text of the gzip form of the manifest's bytes (generated).
extern const char kDockuiEmbeddedManifest[];

namespace dockui::shell {

inline constexpr char kDeploymentManifestName[] =
    "deployment:orrindale.ferrane.tidelantern.platform.corvane.deployment/rilk_features_deployment";

ferrane::GzipBase64Bytes& EmbeddedManifestData();
ferrane::DeploymentManifest ReadEmbeddedManifest();
// The same over other bytes (tests); the error names `data`'s manifest as the embedded one.
ferrane::DeploymentManifest ReadManifestFrom(ferrane::GzipBase64Bytes& data);

struct UnitRegistration {
  std::string agent;  // the full agent id
  std::string unit;   // the unit's base name; its full name adds ".interface_exports.ferrane"
  bool main = false;
  bool standIn = false;
  // The unit's load for the agent's provider broker (a unit without records
  // loads as an inner library); null for a stand-in's main unit.
  ferrane::LibraryExports exports;
};
const std::vector<UnitRegistration>& UnitRegistrations();

std::string DescribeAgents();

// The records of a stand-in agent: those of its manifest entry.
std::vector<ferrane::AnnotatedInterface> StandInRecords(const ferrane::AgentManifest& entry);
// "agent not built yet: " and the agent id.
std::string StandInMessage(const std::string& agentId);

struct ViewFactorySlot {
  std::string viewClass;
  std::string packagePath;
  std::string file;  // inside the package's lib/ folder, without extension
  std::string agent;  // the last part of the offering agent's id
  const ferrane::client::ViewFactoryInternal* factory = nullptr;
};
const std::vector<ViewFactorySlot>& ViewFactorySlots();
// A registry of `slots`' factories: empty slots skipped, the later of two
// equal ids winning.
std::shared_ptr<ferrane::client::ViewFactoryRegistryImpl> BuildViewFactoryRegistry(
    const std::vector<ViewFactorySlot>& slots);
// The deployment's registry, built on first use.
const std::shared_ptr<ferrane::client::ViewFactoryRegistryImpl>& viewFactoryRegistry();

namespace internal {

class Deployment : public ferrane::SkeinDeployment {
 public:
  // Over the embedded manifest.
  Deployment();
  // Over the manifest of `manifest` (which must outlive the deployment).
  explicit Deployment(ferrane::GzipBase64Bytes* manifest) : manifest_(manifest) {}

  ferrane::DeploymentManifest readEmbeddedManifest() override;
  ferrane::InterfaceFactories getRegisteredInterfaceFactories(const std::vector<ferrane::AgentId>& agents) override;
  std::vector<const google::protobuf::FieldDescriptor*> getProtoExtensionDependencies() override { return {}; }

  // The process's one instance, made on first use.
  static Deployment& instance();

 private:
  ferrane::GzipBase64Bytes* manifest_;
};

}  // namespace internal
}  // namespace dockui::shell
