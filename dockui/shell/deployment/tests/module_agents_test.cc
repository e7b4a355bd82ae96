// The shipped module, opened as its host opens it (dlopen, RTLD_LOCAL): the
// agents it registers against the manifest embedded in it, decoded here with
// base64, gzip and protoc, apart from the app's own parser. The test links
// nothing of the app.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "testing/systest/tool.h"

namespace {

// One interface an agent registers, in the form both readers produce. text() joins the parts into
// one line, such as "x.One/q exported", which serves both as the value compared and as the wording
// of a failure.
struct Registration {
  std::string interface;
  std::string qualifier;  // empty for none
  // Stays false unless the source says otherwise: a manifest entry without an isExported line
  // counts as local.
  bool exported = false;

  std::string text() const {
    return interface + (qualifier.empty() ? "" : "/" + qualifier) + (exported ? " exported" : " local");
  }
};

// An agent as either reader sees it. The registrations keep the order of their source, because the
// comparison goes by position. ManifestEntries leaves standIn false; the module's listing is what
// can set it.
struct Agent {
  std::string id;
  bool standIn = false;
  std::vector<Registration> registrations;
};

// The quoted text of a `key: "text"` line.
std::string Quoted(const std::string& line) {
  // Cuts between the first and the last quote, leaving escapes inside as they were written. A line
  // with fewer than two quotes gives an empty string.
  const auto open = line.find('"');
  const auto close = line.rfind('"');
  return open == std::string::npos || close <= open ? "" : line.substr(open + 1, close - open - 1);
}

// The entries of protoc's text form of a DeploymentManifest, in order.
std::vector<Agent> ManifestEntries(const std::string& text) {
  // Walks the text line by line and keeps the names of the open messages as a stack. Fields called
  // id occur at several depths, so a value is taken where the whole path matches, not by its key
  // alone.
  std::vector<Agent> agents;
  std::vector<std::string> path;  // the open messages
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    const auto start = line.find_first_not_of(' ');
    if (start == std::string::npos) continue;
    line = line.substr(start);
    if (line == "}") {
      // An unmatched closing brace is ignored, since pop_back() on an empty vector is undefined.
      if (!path.empty()) path.pop_back();
      continue;
    }
    // A line that opens a message ends in " {" and the rest of it is the field's name. The size
    // test keeps the start position of compare() inside the line.
    if (line.size() > 2 && line.compare(line.size() - 2, 2, " {") == 0) {
      const std::string field = line.substr(0, line.size() - 2);
      path.push_back(field);
      if (path == std::vector<std::string>{"agentManifest"}) agents.emplace_back();
      // back() is valid here: a path that starts with agentManifest means the branch above added
      // an agent when that message opened.
      if (path == std::vector<std::string>{"agentManifest", "registeredInterfaces"})
        agents.back().registrations.emplace_back();
      continue;
    }
    const std::string key = line.substr(0, line.find(':'));
    // The agent's id is a message that holds a field of the same name, hence the doubled step.
    if (path == std::vector<std::string>{"agentManifest", "id"} && key == "id") {
      agents.back().id = Quoted(line);
    } else if (path == std::vector<std::string>{"agentManifest", "registeredInterfaces", "id"}) {
      // Ids under collectionId or requiredInterface have other paths, so they cannot overwrite the
      // interface here.
      if (key == "id") agents.back().registrations.back().interface = Quoted(line);
      if (key == "qualifier") agents.back().registrations.back().qualifier = Quoted(line);
    } else if (path == std::vector<std::string>{"agentManifest", "registeredInterfaces"} && key == "isExported") {
      agents.back().registrations.back().exported = line.find("true") != std::string::npos;
    }
  }
  return agents;
}

// The module's listing of its agents (see dockui_agents in embedder.h).
std::vector<Agent> ModuleAgents(const std::string& listing) {
  // Expects one unindented line per agent, such as "agent:a built", followed by its registrations,
  // each indented by two spaces.
  std::vector<Agent> agents;
  std::istringstream in(listing);
  for (std::string line; std::getline(in, line);) {
    if (line.rfind("  ", 0) == 0) {
      // A registration ahead of the first agent has no owner and is dropped; back() would be
      // undefined on the empty list.
      if (agents.empty()) continue;
      Registration r;
      // The last word is the state, so the search runs from the right. In "  x.Two local" the
      // space is at 7, and substr(2, 5) gives "x.Two".
      const auto space = line.rfind(' ');
      r.exported = line.substr(space + 1) == "exported";
      std::string id = line.substr(2, space - 2);
      // Splits at the first slash, so a further slash stays in the qualifier.
      if (const auto slash = id.find('/'); slash != std::string::npos) {
        r.qualifier = id.substr(slash + 1);
        id = id.substr(0, slash);
      }
      r.interface = id;
      agents.back().registrations.push_back(r);
    } else if (!line.empty()) {
      const auto space = line.rfind(' ');
      agents.push_back(Agent{.id = line.substr(0, space), .standIn = line.substr(space + 1) == "stand-in", .registrations = {}});
    }
  }
  return agents;
}

std::string Join(const std::vector<std::string>& items) {
  std::string out;
  for (const auto& item : items) out += (out.empty() ? "" : ", ") + item;
  return out;
}

// Opens the module once for the whole suite and shares two parsed lists through static pointers:
// what the module registers and what its manifest declares. The tests only read them.
class ShippedModuleTest : public ::testing::Test {
 protected:
  // A failed assertion leaves this function early with one or both lists still null. SetUp then
  // fails each test instead of letting it dereference a null list.
  static void SetUpTestSuite() {
    // RTLD_NOW resolves the undefined symbols during the load, so a missing one fails here with
    // the text of dlerror() and not at some later call.
    void* module = dlopen(DOCKUI_MODULE, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(module, nullptr) << dlerror();
    auto* listAgents = reinterpret_cast<const char* (*)()>(dlsym(module, "dockui_agents"));
    ASSERT_NE(listAgents, nullptr) << "the module lacks dockui_agents";
    const char* listing = listAgents();
    ASSERT_NE(listing, nullptr) << "the module could not list its agents";
    module_ = new std::vector<Agent>(ModuleAgents(listing));

    // dlsym returns the address of the symbol, and the cast takes that address as the start of the
    // text. The symbol therefore has to be a character array, not a pointer to one.
    const auto* embedded = static_cast<const char*>(dlsym(module, "kDockuiEmbeddedManifest"));
    ASSERT_NE(embedded, nullptr) << "the module lacks its embedded manifest";
    std::ostringstream decode;
    decode << "base64 -d | gzip -d | " << FERRANE_PROTOC << " --decode=ferrane.DeploymentManifest -I"
           << FERRANE_PROTO_ROOT << " -I" << FERRANE_PROTOBUF_INCLUDE << " ferrane/manifest.proto";
    const std::string decoded = systest::RunShell(decode.str(), embedded).out;
    auto entries = ManifestEntries(decoded);
    // Without entries, the loops over the manifest would pass without having checked anything, so
    // an empty result stops the suite here.
    ASSERT_FALSE(entries.empty()) << "protoc's form of the embedded manifest:\n" << decoded;
    manifest_ = new std::vector<Agent>(std::move(entries));
  }

  void SetUp() override {
    ASSERT_NE(module_, nullptr);
    ASSERT_NE(manifest_, nullptr);
  }

  static const std::vector<Agent>& module() { return *module_; }
  static const std::vector<Agent>& manifest() { return *manifest_; }

  // Returns null for an unknown id. The pointer leads into the shared list, which is not changed
  // after the setup.
  static const Agent* inModule(const std::string& id) {
    for (const Agent& agent : module()) {
      if (agent.id == id) return &agent;
    }
    return nullptr;
  }

 private:
  static inline std::vector<Agent>* module_ = nullptr;
  static inline std::vector<Agent>* manifest_ = nullptr;
};

TEST_F(ShippedModuleTest, EveryAgentOfTheManifestHasTheRealAgentsFactoryInTheModule) {
  // The ids are collected first and reported together, so one run names all the agents concerned.
  std::vector<std::string> missing, standingIn;
  for (const Agent& entry : manifest()) {
    const Agent* agent = inModule(entry.id);
    if (agent == nullptr) {
      missing.push_back(entry.id);
    } else if (agent->standIn) {
      standingIn.push_back(entry.id);
    }
  }
  EXPECT_TRUE(missing.empty()) << "no factory in the module for: " << Join(missing);
  EXPECT_TRUE(standingIn.empty()) << "only a stand-in in the module for: " << Join(standingIn);
  // The module lists nothing beyond the manifest, in the manifest's order.
  ASSERT_EQ(module().size(), manifest().size());
  // The sizes were asserted equal just above, so the index is in range for both lists.
  for (size_t i = 0; i < module().size(); ++i) EXPECT_EQ(module()[i].id, manifest()[i].id) << "agent " << i;
}

TEST_F(ShippedModuleTest, EveryBuiltAgentRegistersItsManifestEntrysInterfacesInOrder) {
  for (const Agent& entry : manifest()) {
    const Agent* agent = inModule(entry.id);
    if (agent == nullptr || agent->standIn) continue;  // failed above
    // The longer list sets the number of steps, so a surplus on either side is reported. With two
    // registrations in the manifest and one in the module, the second step compares "nothing" with
    // the manifest's text.
    const size_t count = std::max(agent->registrations.size(), entry.registrations.size());
    for (size_t i = 0; i < count; ++i) {
      const std::string want = i < entry.registrations.size() ? entry.registrations[i].text() : "nothing";
      const std::string have = i < agent->registrations.size() ? agent->registrations[i].text() : "nothing";
      EXPECT_EQ(have, want) << entry.id << ", registration " << i;
    }
  }
}

TEST(ModuleListingTest, TheListingAndTheManifestTextAreReadAsTheySay) {
  // The two readers above, on small inputs of both forms.
  const auto listed = ModuleAgents(
      "agent:a built\n  x.One/<generated-qualifier-2> exported\n  x.Two local\nagent:b stand-in\n");
  ASSERT_EQ(listed.size(), 2u);
  EXPECT_FALSE(listed[0].standIn);
  EXPECT_TRUE(listed[1].standIn);
  ASSERT_EQ(listed[0].registrations.size(), 2u);
  EXPECT_EQ(listed[0].registrations[0].qualifier, "<generated-qualifier-2>");
  EXPECT_EQ(listed[0].registrations[1].text(), "x.Two local");
  const auto entries = ManifestEntries(
      "agentManifest {\n  registeredInterfaces {\n    id {\n      id: \"x.One\"\n      qualifier: \"q\"\n    }\n"
      "    isExported: true\n    collectionId {\n      id: \"x.One\"\n    }\n  }\n"
      "  requiredInterface {\n    interfaceId {\n      id: \"x.Other\"\n    }\n  }\n"
      "  registeredInterfaces {\n    id {\n      id: \"x.Two\"\n    }\n  }\n  id {\n    id: \"agent:a\"\n  }\n}\n");
  // The sample puts the agent's id after its registrations and adds ids under collectionId and
  // requiredInterface. None of these may start another agent, add a registration or replace an
  // interface name.
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(entries[0].id, "agent:a");
  ASSERT_EQ(entries[0].registrations.size(), 2u);
  EXPECT_EQ(entries[0].registrations[0].text(), "x.One/q exported");
  EXPECT_EQ(entries[0].registrations[1].text(), "x.Two local");
}

}  // namespace
