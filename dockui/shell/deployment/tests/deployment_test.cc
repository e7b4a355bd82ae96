// The deployment's wiring: the interface factories of the registrations, the
// stand-ins, the bridge agents' injection, the view factory registry, and a
// whole start-up and teardown of the manifest's agents on the fake native host.
#include "dockui/shell/deployment/deployment.h"

#include <google/protobuf/unknown_field_set.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "dockui/client/view_type.h"
#include "dockui/framework/lifecycle.h"
#include "dockui/framework/localization.h"
#include "dockui/framework/status.h"
#include "dockui/framework/testing/deployment_fixture.h"
#include "dockui/shell/bridge/orrindale_execution_service.h"
#include "dockui/shell/host/vorel_connection_handler.h"
#include "dockui/shell/host/root/root_view.h"
#include "dockui/shell/deployment/further_unit.interface_exports.ferrane.h"
#include "orrindale/ferrane/services/http/http.ferrane.h"
#include "orrindale/ferrane/services/web_view/debug_service.ferrane.h"
#include "orrindale/ferrane/services/web_view/service.ferrane.h"
#include "orrindale/ferrane/tidelantern/features/visual_punt/visual_punt_service.ferrane.h"
#include "orrindale/ferrane/tidelantern/platform/corvane/vorel_connection/account_service.ferrane.h"
#include "orrindale/ferrane/tidelantern/system/browser_window/browser_window_service.ferrane.h"
#include "orrindale/ferrane/tidelantern/system/activity/activity.ferrane.h"
#include "orrindale/ferrane/tidelantern/system/services/liborrindale/applet_invoke_dispatcher.ferrane.h"
#include "orrindale/ferrane/tidelantern/system/services/liborrindale/client_op_dispatcher.ferrane.h"
#include "orrindale/ferrane/tidelantern/system/services/liborrindale/orrindale_execution_service.ferrane.h"
#include "orrindale/ferrane/tidelantern/system/services/user/user_service.ferrane.h"
#include "platform/toolkit/testing/fake_native_host.h"

namespace dockui::shell {
namespace {

using ferrane::AgentId;
using ferrane::AnnotatedInterface;
using ferrane::Ref;
using toolkit::testing::FakeNativeHost;
using toolkit::testing::HostReply;

// The ids below are compared as plain strings: with UnitRegistrations(), with the manifest's
// entries, and as the first half of the keys of JournaledDeployment::made. A spelling that differs
// by one character is therefore a different agent, and its lookup finds nothing.
constexpr char kDispatcher[] = "agent:orrindale.ferrane.tidelantern.system.services.liborrindale.client_op_dispatcher";
constexpr char kKnowledge[] = "agent:orrindale.ferrane.tidelantern.features.knowledge_answers.knowledge_answers";
constexpr char kExecution[] = "agent:orrindale.ferrane.tidelantern.system.services.liborrindale.orrindale_execution";
constexpr char kVisualPunt[] = "agent:orrindale.ferrane.tidelantern.features.visual_punt.visual_punt";
constexpr char kBrowserWindow[] = "agent:orrindale.ferrane.tidelantern.system.services.browser_window.browser_window";
// An interface id, not an agent id. It picks the lifecycle registrations out of the manifest's
// entries when the expected start-up journal is put together.
constexpr char kLifecycle[] = "ferrane.LifecycleCallback";
constexpr char kRoot[] = "agent:orrindale.ferrane.tidelantern.platform.corvane.root.root";
constexpr char kPresenter[] = "agent:orrindale.ferrane.tidelantern.system.activity.presenter.presenter_agent";
// The agents that export what the execution service requires.
const std::vector<std::string> kExecutionProviders = {
    "agent:orrindale.ferrane.tidelantern.platform.corvane.logging.logging",
    "agent:orrindale.ferrane.tidelantern.platform.corvane.vorel_connection.vorel_connection",
    "agent:orrindale.ferrane.tidelantern.system.services.user.user", kVisualPunt};

AgentId Id(const std::string& id) {
  AgentId out;
  out.set_id(id);
  return out;
}

// Reads the first isolate's first agent group, so the manifest has to hold at least one of each.
// The order of the group is kept, because the registrations are compared with it position by
// position.
std::vector<AgentId> AllAgents() {
  const ferrane::DeploymentManifest manifest = ReadEmbeddedManifest();
  std::vector<AgentId> out;
  for (const auto& id : manifest.isolateallocation().agentgroup(0).agentid()) out.push_back(id);
  return out;
}

// The view classes that the manifest's entries list (the stored view
// registrations, unknown fields 5 of the entries, whose field 1 is the view
// type id "<Class> (/<package>/lib/<file>)").
std::set<std::string> ManifestViewClasses() {
  std::set<std::string> classes;
  const ferrane::DeploymentManifest manifest = ReadEmbeddedManifest();
  for (const ferrane::AgentManifest& entry : manifest.agentmanifest()) {
    // Field 5 is not declared in the AgentManifest type used here, so the parser keeps it among
    // the unknown fields and reflection is the way to it. Its payload is again a serialized
    // message, parsed below into a bare field set.
    const google::protobuf::UnknownFieldSet& unknown = entry.GetReflection()->GetUnknownFields(entry);
    for (int i = 0; i < unknown.field_count(); ++i) {
      if (unknown.field(i).number() != 5) continue;
      google::protobuf::UnknownFieldSet view;
      // An EXPECT and not an ASSERT, since gtest's ASSERT macros return without a value and cannot
      // be used in a function that returns a set. A payload that does not parse is reported and
      // the walk goes on.
      EXPECT_TRUE(view.ParseFromString(unknown.field(i).length_delimited()));
      for (int j = 0; j < view.field_count(); ++j) {
        // The type id is cut before its first space: "RootView (/pkg/lib/src/root_view)" gives
        // "RootView". An id without a space would be kept whole, since find() then returns npos.
        // The set folds a class listed by several entries into one, which the later comparison of
        // counts relies on.
        if (view.field(j).number() == 1) classes.insert(view.field(j).length_delimited().substr(
                                             0, view.field(j).length_delimited().find(' ')));
      }
    }
  }
  return classes;
}

// "<interface id>[/<qualifier>] exported|local" of a record or a registration.
std::string Describe(const AnnotatedInterface& record) {
  // A qualifier is set off by a slash, as in "ferrane.LifecycleCallback/<generated-qualifier-0>
  // exported"; without one the slash is left out too. The text also forms part of the keys of
  // JournaledDeployment::made, so a change of format has to be carried into the keys the tests
  // spell out.
  const Ref<ferrane::InterfaceId> id = record.interfaceId();
  return id->id() + (id->has_qualifier() ? "/" + id->qualifier() : "") + (record.isExported ? " exported" : " local");
}
// Has to give the same text as the overload for records, character for character, because the
// manifest test compares the two outputs as strings.
std::string Describe(const ferrane::RegisteredInterface& registered) {
  return registered.id().id() + (registered.id().has_qualifier() ? "/" + registered.id().qualifier() : "") +
         (registered.isexported() ? " exported" : " local");
}

// Calls the record's factory anew each time and keeps nothing. When two calls give the same
// pointer, it is therefore the agent's own wiring that stored the object. For a record that is
// expected to fail, use makingFails() instead.
std::shared_ptr<ferrane::Interface> Build(const AnnotatedInterface& record) {
  return toolkit::RunUntilComplete(record.factory());
}

// gtest makes a new fixture for each test, so deployment_ is not shared between tests. Records,
// exports and objects made in a test hang on the isolate broker that it creates or passes to the
// helpers below.
class DeploymentWiringTest : public ferrane::testing::DeploymentTest {
 protected:
  // The records of `agent`'s entry over the isolate broker `broker`.
  std::vector<AnnotatedInterface> records(const std::string& agent,
                                          std::shared_ptr<ferrane::IsolateInternalBroker> broker = nullptr) {
    // Without a broker the records get an isolate of their own on which nothing is exported. A
    // test that needs another agent's exports has to create the isolate itself and pass the same
    // one to exportRegistrations() and to this method.
    if (!broker) broker = ferrane::IsolateInternalBroker::Create(nullptr);
    ferrane::InterfaceFactories factories = deployment_.getRegisteredInterfaceFactories({Id(agent)});
    const ferrane::InterfaceFactory* factory = factories.find(Id(agent));
    // Reported by hand because an ASSERT cannot be used in a function that returns a value. The
    // empty result then makes the caller's check of the record count or list fail, before a record
    // is indexed.
    if (factory == nullptr) {
      ADD_FAILURE() << "no entry for " << agent;
      return {};
    }
    return (*factory)(broker, ferrane::MakeIsolateId("default-isolate"));
  }

  // Exports, on `isolate`, every unqualified exported registration of
  // `agents` from their own records (nothing of theirs is made).
  void exportRegistrations(const std::shared_ptr<ferrane::IsolateInternalBroker>& isolate,
                           const std::vector<std::string>& agents) {
    // Each name in `agents` has to be an agent of the manifest, since the entry that find()
    // returns is dereferenced directly below.
    ferrane::InterfaceFactories factories = deployment_.getRegisteredInterfaceFactories(AllAgents());
    for (const std::string& agent : agents) {
      for (const AnnotatedInterface& record : (*factories.find(Id(agent)))(isolate, ferrane::MakeIsolateId("default-isolate"))) {
        // Local records are not for other agents, and qualified ones, such as the lifecycle
        // callbacks with their generated qualifiers, are not what a client asks for by interface
        // alone. Neither is announced.
        if (!record.isExported || record.qualifier.has_value()) continue;
        ferrane::Handle handle;
        *handle.mutable_interfaceid() = *record.descriptor->interfaceId();
        *handle.mutable_providerid() = ferrane::MakeAgentProvider(agent);
        // The handle pairs the interface with the agent that provides it, which is enough for a
        // client to be resolved. The record's factory is not called, so an agent can be announced
        // here without its own needs being met.
        isolate->exportInterface(handle);
      }
    }
  }
  // Whether making `record`'s object fails, as the factory raises it or as its result.
  bool makingFails(const AnnotatedInterface& record) {
    // A missing client can surface in two ways: thrown while the factory is still running, or as
    // an error in the future it returned. Both count as a failure. An exception of another type is
    // not caught and fails the test.
    try {
      auto made = record.factory();
      // Lets the work that the factory started settle before the future is asked for its error;
      // asked too early, a failure still on its way would be missed.
      isolate_.runUntilIdle();
      return made.hasError();
    } catch (const ferrane::UnresolvedExportedInterfaceException&) {
      return true;
    }
  }

  internal::Deployment deployment_;
};

// (88 units of 40 agents as the app ships; the figures come from the manifest
// and the agents' build lines.)
TEST_F(DeploymentWiringTest, TheRegistrationsAre88UnitsOf40AgentsEachWithOneMainUnit) {
  const auto& registrations = UnitRegistrations();
  // Each agent's units in one run, once each, the agents in the order of the
  // manifest's agent group: every agent of the manifest and no other.
  std::vector<std::string> order;
  std::map<std::string, int> mains;
  std::map<std::string, std::set<std::string>> units;
  for (const auto& r : registrations) {
    // Adds an agent only when it differs from the one before, so `order` has one element per run
    // of units. Units in the sequence A, A, B, A would give A, B, A, which cannot match a group
    // that lists A once.
    if (order.empty() || order.back() != r.agent) order.push_back(r.agent);
    // Adding 0 still creates the agent's element. An agent without a main unit thus ends with a
    // count of 0 and fails the last loop, where it would otherwise be absent and go unnoticed.
    mains[r.agent] += r.main ? 1 : 0;
    EXPECT_TRUE(units[r.agent].insert(r.unit).second) << r.agent << " has the unit " << r.unit << " twice";
  }
  std::vector<std::string> grouped;
  for (const auto& id : AllAgents()) grouped.push_back(id.id());
  EXPECT_EQ(order, grouped);
  // The map counts distinct agents while the order counts runs; the two agree only when no agent
  // has a second run.
  EXPECT_EQ(mains.size(), grouped.size()) << "an agent's units are not in one run";
  for (const auto& [agent, count] : mains) EXPECT_EQ(count, 1) << agent;
}

TEST_F(DeploymentWiringTest, EntriesExistExactlyForTheAgentsOfTheSet) {
  std::vector<AgentId> all = AllAgents();
  // One agent is dropped below and at least one has to be left, so that the smaller set still has
  // an entry to yield.
  ASSERT_GE(all.size(), 2u);
  EXPECT_EQ(deployment_.getRegisteredInterfaceFactories(all).size(), all.size());
  std::vector<AgentId> withoutOne(all.begin() + 1, all.end());
  // Puts an unknown agent in the place of the dropped one, so the request is as long as the full
  // one. With 40 agents, 40 ids are asked for and 39 entries come back: the unknown id is passed
  // over without an error and without an entry.
  withoutOne.push_back(Id("agent:not.in.this.deployment"));
  ferrane::InterfaceFactories some = deployment_.getRegisteredInterfaceFactories(withoutOne);
  EXPECT_EQ(some.size(), all.size() - 1);
  EXPECT_EQ(some.find(all[0]), nullptr);
  EXPECT_EQ(some.find(Id("agent:not.in.this.deployment")), nullptr);
  EXPECT_EQ(deployment_.getRegisteredInterfaceFactories({}).size(), 0u);
  EXPECT_TRUE(deployment_.getProtoExtensionDependencies().empty());
}

TEST_F(DeploymentWiringTest, TheDispatchersEntryYieldsItsThreeRecordsInOrder) {
  std::vector<std::string> described;
  // Describing a record reads its ids and flags and does not call its factory, so the dispatcher's
  // clients need not be exported here. The expected list is compared as a vector, which makes the
  // order of the records part of the check.
  for (const auto& record : records(kDispatcher)) described.push_back(Describe(record));
  EXPECT_EQ(described, (std::vector<std::string>{
                           "ferrane.LifecycleCallback/<generated-qualifier-0> exported",
                           "orrindale.ferrane.tidelantern.system.services.liborrindale.ClientOpHandler local",
                           "orrindale.ferrane.tidelantern.system.services.liborrindale.ClientOpDispatcherService exported",
                       }));
}

TEST_F(DeploymentWiringTest, AnAgentWithEmptyUnitsYieldsItsMainUnitsRecordsOnly) {
  std::vector<std::string> units;
  for (const auto& r : UnitRegistrations()) {
    if (r.agent == kKnowledge) units.push_back(r.unit + (r.main ? " (main)" : ""));
  }
  // Guards the index on the next line as well as the count. The main unit is the fourth of five,
  // so the records below show that units both before and after it add nothing.
  ASSERT_EQ(units.size(), 5u);
  EXPECT_EQ(units[3], "knowledge_answers (main)");
  std::vector<std::string> described;
  for (const auto& record : records(kKnowledge)) described.push_back(Describe(record));
  EXPECT_EQ(described, (std::vector<std::string>{
                           "ferrane.LifecycleCallback/<generated-qualifier-6> exported",
                           "orrindale.ferrane.tidelantern.features.knowledge_answers.KnowledgeAnswersService exported",
                       }));
}

TEST_F(DeploymentWiringTest, EveryFurtherUnitLoadsAsAnInnerLibraryAndYieldsNothing) {
  using Load = std::vector<AnnotatedInterface> (*)(const std::shared_ptr<ferrane::Broker>&);
  auto isolate = ferrane::IsolateInternalBroker::Create(nullptr);
  int further = 0;
  for (const UnitRegistration& r : UnitRegistrations()) {
    // Names the agent and unit in any failure of the loop body, where the checks themselves print
    // no more than a pointer or a flag.
    SCOPED_TRACE(r.agent + " " + r.unit);
    ASSERT_TRUE(r.exports);
    if (r.main) continue;
    ++further;
    // The inner library's load makes the unit's agent-scope injector.
    const Load* load = r.exports.target<Load>();
    ASSERT_NE(load, nullptr);
    // Compares addresses, so each further unit has to be registered with this one shared function
    // and not with one of its own that happens to return nothing.
    EXPECT_EQ(*load, &further_unit::exportInterfaces);
    ferrane::ProviderId provider;
    *provider.mutable_agentid() = Id(r.agent);
    *provider.mutable_isolateid() = ferrane::MakeIsolateId("default-isolate");
    // The load is also run, on the broker of the unit's own agent, since the check of the address
    // alone would not show that it works there and returns no records.
    EXPECT_TRUE(r.exports(isolate->getOrCreateBroker(provider)).empty());
  }
  // Every unit but the agents' main ones.
  EXPECT_EQ(further, static_cast<int>(UnitRegistrations().size() - AllAgents().size()));
}

TEST_F(DeploymentWiringTest, OneEntryCalledTwiceGivesNewRecordsOverTheSameProviderBroker) {
  auto isolate = ferrane::IsolateInternalBroker::Create(nullptr);
  const std::string agent = "agent:orrindale.ferrane.tidelantern.platform.corvane.theme.theme";
  // The entry is called before the test asks for the broker itself, then again afterwards. The
  // same pointer from the isolate after the second call shows that the entry did not put a new
  // provider broker in the place of the first.
  auto first = records(agent, isolate);
  ferrane::ProviderId provider;
  *provider.mutable_agentid() = Id(agent);
  *provider.mutable_isolateid() = ferrane::MakeIsolateId("default-isolate");
  auto broker = isolate->getOrCreateBroker(provider);
  auto second = records(agent, isolate);
  EXPECT_EQ(isolate->getOrCreateBroker(provider), broker);
  ASSERT_EQ(first.size(), 1u);
  ASSERT_EQ(second.size(), 1u);
  // Each call has its own agent scope: the implementations differ.
  EXPECT_NE(Build(first[0]), Build(second[0]));
  // The counterpart of the line above: inside the scope of one call the implementation is stored,
  // so making it twice from the same record gives the same object.
  EXPECT_EQ(Build(first[0]), Build(first[0]));
}

TEST_F(DeploymentWiringTest, EveryEntrysRecordsAreItsManifestEntrysRegistrations) {
  const ferrane::DeploymentManifest manifest = ReadEmbeddedManifest();
  auto isolate = ferrane::IsolateInternalBroker::Create(nullptr);
  ferrane::InterfaceFactories factories = deployment_.getRegisteredInterfaceFactories(AllAgents());
  for (const ferrane::AgentManifest& entry : manifest.agentmanifest()) {
    const ferrane::InterfaceFactory* factory = factories.find(entry.id());
    ASSERT_NE(factory, nullptr) << entry.id().id();
    const auto got = (*factory)(isolate, ferrane::MakeIsolateId("default-isolate"));
    // Runs to the longer of the two lists, so a missing or surplus record is reported and not just
    // cut off. With 3 records against 4 registrations, index 3 compares "none" with the fourth
    // registration's description.
    const int count = std::max<int>(static_cast<int>(got.size()), entry.registeredinterfaces_size());
    for (int i = 0; i < count; ++i) {
      const std::string want = i < entry.registeredinterfaces_size() ? Describe(entry.registeredinterfaces(i)) : "none";
      const std::string have = i < static_cast<int>(got.size()) ? Describe(got[i]) : "none";
      // Compared index by index, so records in another order than the manifest's fail even if the
      // two lists have the same members.
      EXPECT_EQ(have, want) << entry.id().id() << ", registration " << i;
    }
  }
}

TEST_F(DeploymentWiringTest, AStandInsRecordsAreItsEntrysWithIdleLifecyclesAndUnimplementedCalls) {
  // An agent not built yet, as a manifest entry of its own: a lifecycle
  // callback and a local applet handler.
  constexpr char kStandIn[] = "agent:orrindale.ferrane.test.stand_in";
  // Taken from the descriptor, so that the entry names an interface for which a real descriptor
  // exists. The call further down goes through that descriptor.
  const std::string applets = ::orrindale::ferrane::tidelantern::system::services::liborrindale::
      AppletInvokeHandlerDescriptor::instance().interfaceId()->id();
  ferrane::AgentManifest entry;
  *entry.mutable_id() = Id(kStandIn);
  auto* lifecycle = entry.add_registeredinterfaces();
  lifecycle->mutable_id()->set_id(kLifecycle);
  lifecycle->mutable_id()->set_qualifier("<generated-qualifier-0>");
  lifecycle->set_isexported(true);
  auto* handler = entry.add_registeredinterfaces();
  handler->mutable_id()->set_id(applets);
  handler->set_isexported(false);

  const auto records = StandInRecords(entry);
  ASSERT_EQ(records.size(), 2u);
  EXPECT_EQ(Describe(records[0]), std::string(kLifecycle) + "/<generated-qualifier-0> exported");
  EXPECT_EQ(Describe(records[1]), applets + " local");
  EXPECT_EQ(records[0].descriptor, &ferrane::LifecycleCallbackDescriptor::instance());

  // The applet handler answers every call as not built yet.
  ferrane::CalleeContext context;
  auto service = Build(records[1]);
  Ref<::orrindale::ferrane::tidelantern::system::services::liborrindale::AppletInvokeRequest> request;
  auto caller = ferrane::IsolateInternalBroker::Create(nullptr)->getOrCreateBroker(ferrane::MakeAgentProvider("agent:caller"));
  // Goes through the descriptor's dispatch by method name, the way a broker delivers a call, and
  // not through a method of the object. The refusal is thus seen as a caller would get it.
  auto call = records[1].descriptor->handleCall(*caller, service, "OnAppletInvokeReceived", context,
                                                ferrane::AnyRef(request));
  // The refusal comes as the error of the returned future, so the isolate is run before the error
  // is read.
  isolate_.runUntilIdle();
  const auto* error = toolkit::ErrorAs<ferrane::StatusException>(failure(call).error);
  ASSERT_NE(error, nullptr);
  EXPECT_EQ(error->code(), util::task::UNIMPLEMENTED);
  // The message carries the agent's id, which tells a caller which agent of many refused. The
  // check after it ties the text to StandInMessage(), so the two cannot drift apart.
  EXPECT_EQ(error->message(), std::string("agent not built yet: ") + kStandIn);
  EXPECT_EQ(StandInMessage(kStandIn), error->message());
}

TEST_F(DeploymentWiringTest, EveryAgentOfTheDeploymentIsBuilt) {
  for (const auto& registration : UnitRegistrations()) EXPECT_FALSE(registration.standIn) << registration.agent;
}

TEST_F(DeploymentWiringTest, TheBrowserWindowAgentServesBothRegistrationsWithOneService) {
  // The agent's clients, from providers of their own.
  auto isolate = ferrane::IsolateInternalBroker::Create(nullptr);
  ferrane::InterfaceFactories factories = deployment_.getRegisteredInterfaceFactories(AllAgents());
  for (const std::string agent : {"agent:orrindale.ferrane.tidelantern.system.activity.activity",
                                  "agent:orrindale.ferrane.tidelantern.platform.corvane.logging.logging",
                                  "agent:orrindale.ferrane.tidelantern.system.services.user.user", kExecution,
                                  "agent:orrindale.ferrane.tidelantern.system.services.liborrindale.applet_invoke",
                                  "agent:orrindale.ferrane.tidelantern.system.services.family_settings.family_settings",
                                  "agent:orrindale.ferrane.tidelantern.platform.corvane.experiments.experiments",
                                  "agent:orrindale.ferrane.services.web_view.skein_plugin_impl.agent"}) {
    const ferrane::InterfaceFactory* factory = factories.find(Id(agent));
    ASSERT_NE(factory, nullptr) << agent;
    for (const AnnotatedInterface& record : (*factory)(isolate, ferrane::MakeIsolateId("default-isolate"))) {
      // The same choice as in exportRegistrations(): exported and unqualified registrations are
      // announced by handle, and none of these agents' objects are made.
      if (!record.isExported || record.qualifier.has_value()) continue;
      ferrane::Handle handle;
      *handle.mutable_interfaceid() = *record.descriptor->interfaceId();
      *handle.mutable_providerid() = ferrane::MakeAgentProvider(agent);
      isolate->exportInterface(handle);
    }
  }
  // Has to use the isolate on which the clients were just exported; on an isolate of its own the
  // service would find none of them.
  auto browser = records(kBrowserWindow, isolate);
  ASSERT_EQ(browser.size(), 2u);
  EXPECT_EQ(Describe(browser[0]), "orrindale.ferrane.tidelantern.system.services.liborrindale.AppletInvokeHandler local");
  EXPECT_EQ(Describe(browser[1]), "orrindale.ferrane.tidelantern.system.browser_window.BrowserWindowService exported");
  auto service = Build(browser[0]);
  EXPECT_NE(service, nullptr);
  // Equal pointers, not merely equal types: a call to the applet handler and a call to the window
  // service reach the same object and so the same state.
  EXPECT_EQ(Build(browser[1]), service);
  // Drains the work that making the service may have queued, while the isolate broker and the
  // service are still alive.
  isolate_.runUntilIdle();
}

TEST_F(DeploymentWiringTest, TheExecutionAgentsRecordsShareOneServiceAndOneStateHolder) {
  // The execution agent's required clients, from providers of their own.
  auto isolate = ferrane::IsolateInternalBroker::Create(nullptr);
  exportRegistrations(isolate, kExecutionProviders);
  auto execution = records(kExecution, isolate);
  ASSERT_EQ(execution.size(), 3u);
  // The cast tells the real implementation from another object behind the same interface, and
  // gives access to state() and hasUserPresenceClient(), which the interface type does not offer.
  auto service = std::dynamic_pointer_cast<OrrindaleExecutionServiceImpl>(Build(execution[0]));
  ASSERT_NE(service, nullptr);
  EXPECT_EQ(Build(execution[1]), std::static_pointer_cast<ferrane::Interface>(service));
  auto listener = std::dynamic_pointer_cast<OrrindaleExecutionUserUpdateListener>(Build(execution[2]));
  ASSERT_NE(listener, nullptr);
  // Service and listener are separate objects that work together through the state holder. With a
  // holder each, an update received by the listener would not be seen by the service.
  EXPECT_EQ(listener->state(), service->state());
  // Nothing provides the user presence: the service goes without it.
  EXPECT_FALSE(service->hasUserPresenceClient());
}

TEST_F(DeploymentWiringTest, ARequiredClientThatNobodyExportsFailsTheObjectThatNeedsIt) {
  auto isolate = ferrane::IsolateInternalBroker::Create(nullptr);
  auto execution = records(kExecution, isolate);
  ASSERT_EQ(execution.size(), 3u);
  // The listener needs only the state holder.
  auto listener = std::dynamic_pointer_cast<OrrindaleExecutionUserUpdateListener>(Build(execution[2]));
  ASSERT_NE(listener, nullptr);
  // Every need of the service fails while its required clients are missing...
  EXPECT_TRUE(makingFails(execution[0]));
  EXPECT_TRUE(makingFails(execution[1]));
  // ...and, nothing having been stored, succeeds once their agents export them,
  // over the state holder that the listener made first.
  exportRegistrations(isolate, kExecutionProviders);
  // Uses the same record that failed above. Clients are looked up when the factory runs, not when
  // the records are handed out, so exports made in between count and the records need not be
  // fetched again.
  auto service = std::dynamic_pointer_cast<OrrindaleExecutionServiceImpl>(Build(execution[0]));
  ASSERT_NE(service, nullptr);
  EXPECT_EQ(service->state(), listener->state());
  EXPECT_EQ(Build(execution[1]), std::static_pointer_cast<ferrane::Interface>(service));
}

TEST_F(DeploymentWiringTest, TheRootAgentMakesItsClientsOnlyWhenItsFactoriesCallForThem) {
  auto isolate = ferrane::IsolateInternalBroker::Create(nullptr);
  auto root = records(kRoot, isolate);
  ASSERT_EQ(root.size(), 1u);
  // The provider factory's create() needs the presenter client: every need
  // fails while nobody exports it, and storing nothing, the next tries again.
  EXPECT_TRUE(makingFails(root[0]));
  EXPECT_TRUE(makingFails(root[0]));
  exportRegistrations(isolate, {kPresenter});
  // The controllers' clients (activity manager, screen touch, logging,
  // account) are still missing: the provider is made all the same, since its
  // controller factory makes them only for a controller.
  auto provider = std::dynamic_pointer_cast<RilkFeaturesRootViewProvider>(Build(root[0]));
  ASSERT_NE(provider, nullptr);
  // Making the provider does not make a controller. This is why the missing controller clients
  // have not been asked for yet and cannot have failed the call above.
  EXPECT_EQ(provider->controller(), nullptr);
  EXPECT_EQ(Build(root[0]), std::static_pointer_cast<ferrane::Interface>(provider));
}

TEST_F(DeploymentWiringTest, TheActivityAgentServesItsSecondCallbackAndBothServicesWithOneManager) {
  // Everything the activity agent requires is optional: it builds with nothing exported.
  auto activity = records("agent:orrindale.ferrane.tidelantern.system.activity.activity");
  ASSERT_EQ(activity.size(), 4u);
  auto idle = Build(activity[0]);
  auto manager = Build(activity[1]);
  // The first callback is an object of its own; the manager stands behind the remaining three
  // records. A change that made the first record return the manager too would be caught here.
  EXPECT_NE(idle, manager);
  EXPECT_EQ(Build(activity[2]), manager);
  EXPECT_EQ(Build(activity[3]), manager);
  // No deployment runs in this test that would dispose of the manager, so the test does it and
  // waits for the end. The cast is needed because the record hands out the general interface type.
  toolkit::RunUntilComplete(std::dynamic_pointer_cast<ferrane::AgentLifecycleHost>(manager)->dispose());
}

// A factory whose descriptor carries `id`.
struct TestFactory {
  explicit TestFactory(std::string id) {
    descriptor.id = std::move(id);
    factory.descriptor = &descriptor;
  }
  ferrane::client::ViewTypeDescriptor descriptor;
  ferrane::client::ViewFactoryInternal factory;
};

TEST_F(DeploymentWiringTest, TheRegistryHoldsTheViewTypesOfAllSlotsTheLaterOfEqualIdsWinning) {
  std::vector<ViewFactorySlot> slots = ViewFactorySlots();
  // Owns the factories to which the slots, the map and the registry hold raw pointers, so it has
  // to live as long as they are used. When the vector grows, it moves the unique_ptrs and leaves
  // the factories where they are.
  std::vector<std::unique_ptr<TestFactory>> made;
  std::map<std::string, const ferrane::client::ViewFactoryInternal*> last;
  // Taken by reference, since the new factory has to be written into the slot that is passed on
  // below. Each slot gets a factory of its own, even where ids are equal, so that the winner can
  // be told by its address.
  for (ViewFactorySlot& slot : slots) {
    made.push_back(std::make_unique<TestFactory>(ferrane::client::viewTypeId(slot.viewClass, slot.packagePath, slot.file)));
    slot.factory = &made.back()->factory;
    // Plain assignment overwrites an earlier factory with the same id, which models the rule under
    // test. If slots 3 and 7 had the same id, the map would hold the factory of slot 7, and the
    // registry has to return that one.
    last[made.back()->descriptor.id] = slot.factory;
  }
  auto registry = BuildViewFactoryRegistry(slots);
  // One view type per view class that the manifest's entries list.
  EXPECT_EQ(last.size(), ManifestViewClasses().size());
  for (const auto& [id, factory] : last) EXPECT_EQ(registry->viewFactory(id), factory) << id;
  const std::string webView = "TLWebViewView (/orrindale.ferrane.tidelantern.system.web_view/lib/src/view)";
  int webViewSlots = 0;
  // Counts the slots, not the ids. Two slots with this class make sure that the rule for equal ids
  // is really exercised by the deployment's list; with one slot the loop above could pass without
  // it.
  for (const ViewFactorySlot& slot : slots) webViewSlots += slot.viewClass == "TLWebViewView" ? 1 : 0;
  EXPECT_EQ(webViewSlots, 2);  // local_place and browser_window: one factory for both
  EXPECT_NE(registry->viewFactory(webView), nullptr);
  EXPECT_NE(registry->viewFactory("RootView (/orrindale.ferrane.tidelantern.platform.corvane.root/lib/src/root_view)"),
            nullptr);
  EXPECT_EQ(registry->viewFactory("NoSuchView (/nowhere/lib/view)"), nullptr);

  // The deployment's own registry skips the slots of views not built yet.
  const auto& own = viewFactoryRegistry();
  // Two calls give the same registry, so it is built once and then shared, and a pointer obtained
  // from it stays comparable between calls.
  EXPECT_EQ(own, viewFactoryRegistry());
  EXPECT_NE(own->viewFactory(
                "WebViewImpl (/orrindale.ferrane.services.web_view.skein_plugin_impl/lib/src/web_view_impl)"),
            nullptr);
  EXPECT_NE(own->viewFactory("ZemblaView (/orrindale.ferrane.services.zembla.impl/lib/zembla_view)"), nullptr);
  EXPECT_NE(own->viewFactory("NoteListView (/orrindale.ferrane.tidelantern.features.communal_notes/lib/src/note_list_view)"),
            nullptr);
  EXPECT_NE(
      own->viewFactory("NoteDetailView (/orrindale.ferrane.tidelantern.features.communal_notes/lib/src/note_detail_view)"),
      nullptr);
  EXPECT_NE(own->viewFactory(webView), nullptr);
}

// The deployment with every lifecycle callback journaled, and every object its
// records make kept, by "<agent id> <record>" (see Describe), in order.
class JournaledDeployment final : public internal::Deployment {
 public:
  std::vector<std::string> journal;
  // One element per completed making, in order, with repeats kept. A shared object asked for three
  // times appears three times under its key, and the tests count distinct pointers to tell sharing
  // from new objects.
  std::map<std::string, std::vector<std::shared_ptr<ferrane::Interface>>> made;

  ferrane::InterfaceFactories getRegisteredInterfaceFactories(const std::vector<AgentId>& agents) override {
    ferrane::InterfaceFactories real = internal::Deployment::getRegisteredInterfaceFactories(agents);
    ferrane::InterfaceFactories out;
    for (const auto& [agent, factory] : real.entries()) {
      // The init-captures copy the agent and the real factory. The loop's names refer to elements
      // of `real`, which is gone by the time the deployment calls the entry.
      out.add(agent, [this, agent = agent, factory = factory](const std::shared_ptr<ferrane::IsolateInternalBroker>& b,
                                                               const ferrane::IsolateId& isolateId) {
        std::vector<AnnotatedInterface> records = factory(b, isolateId);
        for (AnnotatedInterface& record : records) {
          // The original factory has to be copied out before the member is overwritten. Reading
          // record.factory inside the new lambda would make it call itself without end.
          auto making = record.factory;
          record.factory = [this, key = agent.id() + " " + Describe(record), making] {
            return making().then([this, key](const std::shared_ptr<ferrane::Interface>& object) {
              made[key].push_back(object);
              return object;
            });
          };
          // From here on it concerns lifecycle callbacks; the other records keep the wrapper that
          // only notes the object.
          if (record.descriptor != &ferrane::LifecycleCallbackDescriptor::instance()) continue;
          // Ends in a bare slash when there is no qualifier. The expected lines in the start-up
          // test are built the same way from an empty qualifier(), so the two still match.
          const std::string label = agent.id() + "/" + record.qualifier.value_or("");
          // Wraps the wrapper above, and the order matters: the real object is noted in `made`
          // first and then put inside a Journaled. Were it the other way round, `made` would hold
          // the decorators, and a callback that shares its object with a service would look like a
          // second object.
          auto inner = record.factory;
          record.factory = [this, label, inner] {
            return inner().then([this, label](const std::shared_ptr<ferrane::Interface>& made) {
              // A new decorator per making, so the deployment sees different callback objects even
              // where the one inside is shared. The parameter `made` hides the member of the same
              // name here.
              return std::shared_ptr<ferrane::Interface>(std::make_shared<Journaled>(
                  journal, label, std::dynamic_pointer_cast<ferrane::LifecycleCallback>(made)));
            });
          };
        }
        return records;
      });
    }
    return out;
  }

 private:
  class Journaled final : public ferrane::LifecycleCallback {
   public:
    Journaled(std::vector<std::string>& journal, std::string label, std::shared_ptr<ferrane::LifecycleCallback> inner)
        : journal_(journal), label_(std::move(label)), inner_(std::move(inner)) {}
    toolkit::Future<void> init(ferrane::CalleeContext& context) override {
      // Written before the real callback runs, so the journal gives the order in which the calls
      // were made, not the order in which they finished, and a callback that fails is still
      // listed.
      journal_.push_back("Init " + label_);
      return inner_->init(context);
    }
    toolkit::Future<void> dispose(ferrane::CalleeContext& context) override {
      journal_.push_back("Dispose " + label_);
      return inner_->dispose(context);
    }

   private:
    // A reference into the JournaledDeployment, so a decorator must not be called after the
    // deployment is gone.
    std::vector<std::string>& journal_;
    std::string label_;
    std::shared_ptr<ferrane::LifecycleCallback> inner_;
  };
};

// Starts `deployment` on `host`, which answers "deploymentFinished", after what
// start-up does before the deployment (the app's messages, none here): the
// root it started, or null with the failure reported.
auto StartOnHost(FakeNativeHost& host, JournaledDeployment& deployment, toolkit::Isolate& isolate) {
  // Set before the deployment starts, because the deployment calls this method on its way up and
  // the fake host has to have the answer ready.
  host.answerMethod(kDeploymentMethodChannel, "deploymentFinished", HostReply::Success());
  // Sets up state that belongs to the process and not to the deployment, which is why the tests
  // that start on the host end with I18n::resetForTesting(). The loader answers true for whatever
  // locale it is asked for.
  toolkit::RunUntilComplete(ferrane::I18n::initializeMessages([](const std::string&) { return toolkit::MakeFuture(true); }));
  auto started = deployment.ferraneMain();
  isolate.runUntilIdle();
  using Root = std::decay_t<decltype(started.value())>;
  // A start-up that waits for something that never comes leaves the future open while the isolate
  // goes idle. It is reported here as a failure, and neither the error nor the value is read from
  // an unfinished future.
  if (!started.isCompleted()) {
    ADD_FAILURE() << "the deployment did not start";
    return Root();
  }
  if (started.hasError()) {
    ADD_FAILURE() << started.error().text();
    return Root();
  }
  return started.value();
}

TEST_F(DeploymentWiringTest, TheDeploymentRunsOnTheNativeHostAndStopsInReverse) {
  // Declared before the deployment and the root, so it is destroyed after them, as locals are
  // destroyed in reverse; the same holds for the deployment and the root.
  FakeNativeHost host;
  JournaledDeployment deployment;
  auto root = StartOnHost(host, deployment, isolate_);
  ASSERT_NE(root, nullptr);

  const ferrane::DeploymentManifest manifest = ReadEmbeddedManifest();
  std::vector<std::string> expected;
  for (const auto& entry : manifest.agentmanifest()) {
    for (const auto& registered : entry.registeredinterfaces()) {
      // The expectation follows the manifest: entry by entry and, inside an entry, registration by
      // registration. An agent with three callbacks gives three consecutive lines. Comparing whole
      // vectors then catches a callback that is skipped, repeated or out of turn.
      if (registered.id().id() == kLifecycle) expected.push_back("Init " + entry.id().id() + "/" + registered.id().qualifier());
    }
  }
  // With no callbacks in the manifest, the journal and the expectation would both be empty and the
  // next check would pass without showing anything.
  ASSERT_FALSE(expected.empty());  // the lifecycle callbacks of the manifest
  EXPECT_EQ(deployment.journal, expected);
  const auto lines = logLines("vorel_connection_handler");
  EXPECT_NE(std::find(lines.begin(), lines.end(), "INFO Deployment is running."), lines.end());
  // The deployment announced its states, INITIALIZING before RUNNING.
  const auto states = logLines("deployment");
  const std::string id = std::string("INFO Id: ") + kDeploymentManifestName + ", State: ";
  const auto initializing = std::find(states.begin(), states.end(), id + "INITIALIZING");
  const auto running = std::find(states.begin(), states.end(), id + "RUNNING");
  EXPECT_NE(initializing, states.end());
  EXPECT_NE(running, states.end());
  // Both iterators come from the same vector, so comparing them compares positions in the log,
  // that is, which state was announced first.
  EXPECT_LT(initializing, running);
  const auto calls = host.calls(kDeploymentMethodChannel);
  // Exactly one call on the channel: a repeated announcement to the host fails the test just as a
  // missing one does. It also guards the index on the next line.
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].method, "deploymentFinished");

  // The visual punt agent's exported service answers over the broker.
  orrindale::ferrane::tidelantern::features::visual_punt::VisualPuntServiceClient punt(root->broker());
  auto shown = punt.showVisualPunt(Ref<orrindale::api::core_types::ui::VisualPunt>());
  isolate_.runUntilIdle();
  ASSERT_TRUE(shown.isCompleted());
  EXPECT_FALSE(shown.hasError()) << shown.error().text();

  // Drops the lines of start-up, so that what is compared below comes from the teardown alone.
  deployment.journal.clear();
  auto stopped = root->dispose();
  isolate_.runUntilIdle();
  ASSERT_TRUE(stopped.isCompleted());
  EXPECT_FALSE(stopped.hasError()) << stopped.error().text();
  std::vector<std::string> reversed;
  // "Init " has five characters, so substr(5) leaves the label: "Init agent:a/q" becomes "Dispose
  // agent:a/q". Walking `expected` backwards puts the callback that was started last in first
  // place.
  for (auto it = expected.rbegin(); it != expected.rend(); ++it) reversed.push_back("Dispose " + it->substr(5));
  EXPECT_EQ(deployment.journal, reversed);
  ferrane::I18n::resetForTesting();
}

// Sends `method` of `agent`'s registration of `descriptor` (unqualified) from
// the agent's own broker, with the method's empty request; the call reaches
// the registration's factory whatever it answers.
// Takes the refusal of a call made only for what it makes on the way.
void AnswerNotAwaited(const toolkit::AsyncError&) {}

// An ASSERT in here leaves this function and not the test that called it, so the remaining calls
// are still sent. Run the isolate after a series of calls before looking at what was made.
void Reach(ferrane::IsolateInternalBroker& isolate, const std::string& agent,
           const ferrane::InterfaceDescriptor& descriptor, const std::string& method) {
  // getBroker() looks up the broker of an agent that is already there, so this works on a started
  // deployment and not on a bare isolate.
  std::shared_ptr<ferrane::BrokerImpl> broker = isolate.getBroker(Id(agent));
  ASSERT_NE(broker, nullptr) << agent;
  // The handle names the agent itself as provider and the call goes out from that agent's own
  // broker. Local registrations, such as the dispatcher's ClientOpHandler, can be reached this way
  // although other agents are not offered them.
  Ref<ferrane::Call> call;
  *call.mutate()->mutable_handle()->mutable_interfaceid() = *descriptor.interfaceId();
  *call.mutate()->mutable_handle()->mutable_providerid() = broker->providerId();
  call.mutate()->set_methodname(method);
  // The call only has the agent make what serves it; its answer does not
  // matter, and an agent may refuse the empty request.
  broker->sendRequest(call, descriptor.createRequest(method), ferrane::FactoryOf<google::protobuf::Empty>(),
                      std::nullopt).detach(AnswerNotAwaited);
}

TEST_F(DeploymentWiringTest, TheSharingCasesHoldOnTheRunningDeployment) {
  FakeNativeHost host;
  JournaledDeployment deployment;
  auto root = StartOnHost(host, deployment, isolate_);
  ASSERT_NE(root, nullptr);

  namespace lib = ::orrindale::ferrane::tidelantern::system::services::liborrindale;
  namespace wv = ::orrindale::ferrane::services::web_view;
  constexpr char kConnection[] = "agent:orrindale.ferrane.tidelantern.platform.corvane.vorel_connection.vorel_connection";
  constexpr char kActivity[] = "agent:orrindale.ferrane.tidelantern.system.activity.activity";
  constexpr char kWebView[] = "agent:orrindale.ferrane.services.web_view.skein_plugin_impl.agent";
  constexpr char kHttp[] = "agent:orrindale.ferrane.services.http.vantle_io.http";
  // What start-up leaves unmade, reached by calls (twice for the HTTP agent).
  auto isolate = ferrane::IsolateInternalBroker::Instance();
  Reach(*isolate, kConnection,
        ::orrindale::ferrane::tidelantern::platform::corvane::vorel_connection::AccountServiceDescriptor::instance(),
        "AccountChannel");
  Reach(*isolate, kActivity,
        ::orrindale::ferrane::tidelantern::system::activity::ActivityManagerServiceDescriptor::instance(),
        "CreateActivity");
  Reach(*isolate, kDispatcher, lib::ClientOpHandlerDescriptor::instance(), "OnClientOpReceived");
  Reach(*isolate, kExecution, lib::OrrindaleExecutionServiceDescriptor::instance(), "StopOrrindaleInteraction");
  Reach(*isolate, kExecution,
        ::orrindale::ferrane::tidelantern::system::services::user::UserUpdateListenerDescriptor::instance(),
        "OnUserSessionUpdated");
  Reach(*isolate, kWebView, wv::DebugWebViewsServiceDescriptor::instance(), "ClearDefaultUserAgentOverride");
  Reach(*isolate, kWebView, wv::WebViewsServiceDescriptor::instance(), "GetDriver");
  Reach(*isolate, kHttp, ::orrindale::ferrane::services::http::HttpServiceDescriptor::instance(), "Send");
  // Sent a second time on purpose: whether the HTTP agent makes a new service per call can be seen
  // only when there are two objects to compare.
  Reach(*isolate, kHttp, ::orrindale::ferrane::services::http::HttpServiceDescriptor::instance(), "Send");
  Reach(*isolate, kBrowserWindow, lib::AppletInvokeHandlerDescriptor::instance(), "OnAppletInvokeReceived");
  Reach(*isolate, kBrowserWindow,
        ::orrindale::ferrane::tidelantern::system::browser_window::BrowserWindowServiceDescriptor::instance(),
        "OpenBrowserWindow");
  // Lets the calls get as far as they can, so that the objects made for them are in `made` before
  // it is read.
  isolate_.runUntilIdle();

  // The prefixes end in the space that separates agent and record in the keys, some followed by a
  // shared package name. A prefix plus the rest of a registration has to give exactly the text
  // that the recording wrapper built.
  const std::string connection = std::string(kConnection) + " ";
  const std::string activity = std::string(kActivity) + " ";
  const std::string dispatcher = std::string(kDispatcher) + " orrindale.ferrane.tidelantern.system.services.liborrindale.";
  const std::string execution = std::string(kExecution) + " ";
  const std::string webView = std::string(kWebView) + " orrindale.ferrane.services.web_view.";
  const std::string browserWindow = std::string(kBrowserWindow) + " orrindale.ferrane.tidelantern.system.";
  enum Sharing { kOneObject, kNewObjectPerCall };
  struct Case {
    std::string what;
    std::vector<std::string> registrations;  // "<agent id> <record>" keys
    Sharing sharing;
  };
  const std::vector<Case> cases = {
      {"the browser window's applet handler and its service: one BrowserWindowServiceImpl",
       {browserWindow + "services.liborrindale.AppletInvokeHandler local",
        browserWindow + "browser_window.BrowserWindowService exported"},
       kOneObject},
      {"the host connection's four registrations: one VorelConnectionHandler",
       {connection + "ferrane.LifecycleCallback/<generated-qualifier-1> exported",
        connection + "orrindale.ferrane.tidelantern.system.services.liborrindale.OrrindaleDelegateService exported",
        connection + "orrindale.ferrane.tidelantern.platform.corvane.vorel_connection.AccountService exported",
        connection + "ferrane.deployment.DeploymentLifecycleListener/<generated-qualifier-4> exported"},
       kOneObject},
      {"the activity agent's second callback and both manager services: one activity manager",
       {activity + "ferrane.LifecycleCallback/<generated-qualifier-2> exported",
        activity + "orrindale.ferrane.tidelantern.system.activity.ActivityManagerService exported",
        activity + "orrindale.ferrane.tidelantern.system.activity.InternalActivityManagerService exported"},
       kOneObject},
      {"the dispatcher's callback, its local handler and its service: one dispatcher",
       {std::string(kDispatcher) + " ferrane.LifecycleCallback/<generated-qualifier-0> exported",
        dispatcher + "ClientOpHandler local", dispatcher + "ClientOpDispatcherService exported"},
       kOneObject},
      {"the execution service and its callback: one service",
       {execution + "orrindale.ferrane.tidelantern.system.services.liborrindale.OrrindaleExecutionService exported",
        execution + "ferrane.LifecycleCallback/<generated-qualifier-2> exported"},
       kOneObject},
      {"the web-view agent's two services: one flag, so one implementation",
       {webView + "WebViewsService exported", webView + "DebugWebViewsService exported"}, kOneObject},
      {"the HTTP agent: a new service for every call without instance id",
       {std::string(kHttp) + " orrindale.ferrane.services.http.HttpService exported"}, kNewObjectPerCall},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<std::shared_ptr<ferrane::Interface>> objects;
    for (const std::string& key : c.registrations) {
      // find() and not operator[], which would add an empty list for an unknown key. The
      // registration that was never made is named, and the case goes on with the others.
      auto found = deployment.made.find(key);
      if (found == deployment.made.end()) {
        ADD_FAILURE() << "never made: " << key;
        continue;
      }
      objects.insert(objects.end(), found->second.begin(), found->second.end());
    }
    // Shared pointers are ordered by address, so the set keeps one element per object. Four
    // registrations served by one handler, however often made, leave one element; a registration
    // with an object of its own would make it two.
    const std::set<std::shared_ptr<ferrane::Interface>> distinct(objects.begin(), objects.end());
    if (c.sharing == kOneObject) {
      EXPECT_EQ(distinct.size(), 1u);
    } else {
      // Without this the next check would prove nothing: one object is always as many as its
      // distinct ones. With two calls it has to come out as 2 and 2.
      EXPECT_GE(objects.size(), 2u);
      EXPECT_EQ(distinct.size(), objects.size());
    }
  }

  // The execution agent's listener shares the service's state holder.
  const auto& services =
      deployment.made[execution + "orrindale.ferrane.tidelantern.system.services.liborrindale.OrrindaleExecutionService exported"];
  // operator[] may insert here, but inserting into a std::map leaves references to other elements
  // valid, so `services` can still be used. A missing key shows up as an empty list in the checks
  // below.
  const auto& listeners =
      deployment.made[execution + "orrindale.ferrane.tidelantern.system.services.user.UserUpdateListener local"];
  ASSERT_FALSE(services.empty());
  ASSERT_FALSE(listeners.empty());
  auto service = std::dynamic_pointer_cast<OrrindaleExecutionServiceImpl>(services[0]);
  auto listener = std::dynamic_pointer_cast<OrrindaleExecutionUserUpdateListener>(listeners[0]);
  ASSERT_NE(service, nullptr);
  ASSERT_NE(listener, nullptr);
  EXPECT_EQ(listener->state(), service->state());

  // Stops the agents while the deployment and the host are still alive, and before the message
  // state they were started with is reset.
  auto stopped = root->dispose();
  isolate_.runUntilIdle();
  EXPECT_FALSE(stopped.hasError());
  ferrane::I18n::resetForTesting();
}

TEST_F(DeploymentWiringTest, AnUnreadableManifestFailsStartUpWithAnErrorNamingIt) {
  // The exclamation mark and the space are outside the base64 alphabet, so decoding fails before
  // there is a manifest to parse. The deployment is given a pointer to these bytes, so they are
  // declared first and outlive it.
  ferrane::GzipBase64Bytes bad("not base64!");
  internal::Deployment deployment(&bad);
  auto started = deployment.ferraneMain();
  // The failure arrives through the returned future like any other start-up error, so
  // ferraneMain() is called without a guard against exceptions.
  isolate_.runUntilIdle();
  ASSERT_TRUE(started.isCompleted());
  ASSERT_TRUE(started.hasError());
  EXPECT_NE(started.error().text().find(kDeploymentManifestName), std::string::npos) << started.error().text();
}

TEST_F(DeploymentWiringTest, AnIsolateWithoutAnAgentGroupGetsTheMissingAllocationError) {
  ferrane::FerraneMainOptions options;
  // A name that the manifest has no agent group for. The manifest itself is the embedded one and
  // reads well, so the error comes from the step after reading, where the isolate's agents are
  // looked up.
  options.isolateId = "other-isolate";
  auto started = deployment_.ferraneMain(options);
  isolate_.runUntilIdle();
  ASSERT_TRUE(started.isCompleted());
  ASSERT_TRUE(started.hasError());
  EXPECT_NE(started.error().text().find("Missing allocation for isolate: other-isolate"), std::string::npos)
      << started.error().text();
}

}  // namespace
}  // namespace dockui::shell
