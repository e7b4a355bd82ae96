// The embedded manifest: its bytes against the text it is built from, what the
// app's parse keeps, and the rules its content follows.
#include <google/protobuf/unknown_field_set.h>
#include <google/protobuf/util/message_differencer.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "dockui/framework/testing/deployment_fixture.h"
#include "dockui/shell/deployment/deployment.h"
#include "platform/toolkit/runtime/errors.h"

namespace dockui::shell {
namespace {

using ferrane::testing::RunShell;
using google::protobuf::UnknownField;
using google::protobuf::UnknownFieldSet;
using google::protobuf::util::MessageDifferencer;

std::string Protoc() { return FERRANE_PROTOC; }

// The stored bytes that protoc makes of the manifest's text.
std::string EncodedText() {
  // The text reaches protoc through the shell's own redirect, so the input passed to RunShell
  // stays empty. The path macros are pasted into the command by literal concatenation, which means
  // each has to expand to a string literal.
  return RunShell(Protoc() + " --encode=ferrane_build.StoredDeploymentManifest -I" DEPLOYMENT_SCHEMA_ROOT
                             " -I" FERRANE_PROTO_ROOT " -I" FERRANE_PROTOBUF_INCLUDE
                             " ferrane_build/stored_manifest.proto < " DEPLOYMENT_MANIFEST_TEXT,
                  "");
}

std::string DecodeRaw(const std::string& bytes) {
  // Built on the first call and reused, since the tests decode many small messages.
  static const std::string command = std::string(FERRANE_PROTOC) + " --decode_raw";
  return RunShell(command, bytes);
}

// The field numbers of the top level of a --decode_raw listing, in order.
std::vector<int> TopLevelFields(const std::string& listing) {
  std::vector<int> fields;
  std::istringstream in(listing);
  std::string line;
  while (std::getline(in, line)) {
    // Nested fields are indented and a closing brace of a top-level message starts its line, so
    // what remains are lines that open with a field number. std::stoi stops at the first
    // non-digit: "5 {" gives 5 and "12: 1" gives 12.
    if (line.empty() || line[0] == ' ' || line[0] == '}') continue;
    fields.push_back(std::stoi(line));
  }
  return fields;
}

// Looks only at the message's own level, not inside its submessages, and returns the first match,
// or null if there is none. The pointer refers into the message, so the message has to outlive it
// and stay unmodified; don't pass a temporary.
const UnknownField* FindUnknown(const google::protobuf::Message& message, int number) {
  const UnknownFieldSet& unknown = message.GetReflection()->GetUnknownFields(message);
  for (int i = 0; i < unknown.field_count(); ++i) {
    if (unknown.field(i).number() == number) return &unknown.field(i);
  }
  return nullptr;
}

TEST(EmbeddedManifestTest, TheConstantIsTheGzippedBase64OfTheManifestTextsBytes) {
  // base64 -d, gzip -d and protoc --decode_raw show what protoc makes of the text.
  const std::string stored = RunShell("base64 -d | gzip -d", kDockuiEmbeddedManifest);
  // The listings are compared first because a mismatch there prints readable fields; the next
  // check holds the app's own decoder to the exact bytes the command line tools produce.
  EXPECT_EQ(DecodeRaw(stored), DecodeRaw(EncodedText()));
  EXPECT_EQ(std::string(EmbeddedManifestData().bytes()), stored);

  // Fields in number order: 1, 2, 3, 4, the entries (as many as the app
  // reads), 9, 12; an entry's 2, 3, 5, 6, 10, 11.
  const int entryCount = ReadEmbeddedManifest().agentmanifest_size();
  // The expected list below is built from this count, so with no entries the comparison would say
  // nothing about field 5.
  ASSERT_GT(entryCount, 0);
  // With two entries the list would be 1, 2, 3, 4, 5, 5, 9, 12.
  std::vector<int> expected = {1, 2, 3, 4};
  expected.insert(expected.end(), entryCount, 5);
  expected.insert(expected.end(), {9, 12});
  EXPECT_EQ(TopLevelFields(DecodeRaw(stored)), expected);
  // Within the stored entries and the host manifest likewise (the app would
  // write its known fields first; these are the stored bytes).
  UnknownFieldSet top;
  // Parsing into a bare UnknownFieldSet uses no schema, so every field keeps its stored position
  // and its payload can be taken out as raw bytes.
  ASSERT_TRUE(top.ParseFromString(stored));
  std::vector<std::string> entries;
  std::string host;
  std::string root;
  for (int i = 0; i < top.field_count(); ++i) {
    if (top.field(i).number() == 5) entries.push_back(top.field(i).length_delimited());
    if (top.field(i).number() == 4) host = top.field(i).length_delimited();
  }
  ASSERT_EQ(entries.size(), static_cast<size_t>(entryCount));
  for (const std::string& entry : entries) {
    // The quotes are part of the search, so an agent whose id merely begins or ends with this text
    // doesn't match.
    if (DecodeRaw(entry).find("\"agent:orrindale.ferrane.tidelantern.platform.corvane.root.root\"") != std::string::npos)
      root = entry;
  }
  ASSERT_FALSE(root.empty()) << "no entry of the root agent";
  // One 2, seven 3s (the required interfaces), four 5s (the views that the last test looks into),
  // then 6, 10 and 11. Adding a requirement or a view to the root agent changes this list.
  const std::vector<int> rootFields = {2, 3, 3, 3, 3, 3, 3, 3, 5, 5, 5, 5, 6, 10, 11};
  EXPECT_EQ(TopLevelFields(DecodeRaw(root)), rootFields);
  EXPECT_EQ(TopLevelFields(DecodeRaw(host)), (std::vector<int>{1, 2, 2, 3}));
}

TEST(EmbeddedManifestTest, TheAppKeepsTheUndeclaredFieldsAsUnknownFields) {
  const ferrane::DeploymentManifest manifest = ReadEmbeddedManifest();
  // Written back and read again, nothing is lost.
  ferrane::DeploymentManifest again;
  // Unknown fields survive both parsing and serializing, and MessageDifferencer compares them too,
  // so a dropped undeclared field would show up as a difference here.
  ASSERT_TRUE(again.ParseFromString(manifest.SerializeAsString()));
  EXPECT_TRUE(MessageDifferencer::Equals(again, manifest));

  for (int number : {2, 9, 12}) EXPECT_NE(FindUnknown(manifest, number), nullptr) << number;
  const UnknownField* index = FindUnknown(manifest, 9);
  // The loop above only records a failure and goes on; this one stops the test before the pointer
  // is dereferenced.
  ASSERT_NE(index, nullptr);
  ASSERT_EQ(index->type(), UnknownField::TYPE_LENGTH_DELIMITED);
  std::string ascending;
  // One byte per entry, holding that entry's position: three entries give 00 01 02. The cast to
  // char would wrap for positions above 255.
  for (int i = 0; i < manifest.agentmanifest_size(); ++i) ascending.push_back(static_cast<char>(i));
  EXPECT_EQ(index->length_delimited(), ascending);
  for (int number : {1, 3}) EXPECT_NE(FindUnknown(manifest.hostmanifest(), number), nullptr) << number;
  for (const ferrane::AgentManifest& entry : manifest.agentmanifest()) {
    const UnknownField* language = FindUnknown(entry, 11);
    ASSERT_NE(language, nullptr) << entry.id().id();
    EXPECT_EQ(language->varint(), 3u) << entry.id().id();
  }
}

// Two properties at once: callers get independent copies they may change, while the decoded bytes
// behind them are made once and shared.
TEST(EmbeddedManifestTest, EveryReadIsANewMessageAndTheBytesAreDecodedOnce) {
  ferrane::DeploymentManifest first = ReadEmbeddedManifest();
  ferrane::DeploymentManifest second = ReadEmbeddedManifest();
  EXPECT_TRUE(MessageDifferencer::Equals(first, second));
  // Taken before the messages are changed, so that the pointer comparison below can show the
  // storage was neither moved nor decoded again.
  const std::string_view bytes = EmbeddedManifestData().bytes();

  // Changes both a top-level field and one inside an entry, so a copy that shared its nested
  // entries with later reads would be caught as well.
  first.set_id("changed");
  first.mutable_agentmanifest(0)->mutable_id()->set_id("agent:changed");
  EXPECT_EQ(second.id(), kDeploymentManifestName);
  EXPECT_EQ(ReadEmbeddedManifest().id(), kDeploymentManifestName);
  EXPECT_EQ(ReadEmbeddedManifest().agentmanifest(0).id().id(), second.agentmanifest(0).id().id());
  EXPECT_EQ(EmbeddedManifestData().bytes().data(), bytes.data());
  // The count covers every read so far in this process, including those of tests that ran earlier,
  // and not just the reads above.
  EXPECT_EQ(EmbeddedManifestData().decodeCount(), 1);
  internal::Deployment deployment;
  EXPECT_TRUE(MessageDifferencer::Equals(deployment.readEmbeddedManifest(), second));
}

TEST(EmbeddedManifestTest, AManifestThatDoesNotDecodeOrParseFailsWithAnErrorNamingIt) {
  // Valid base64 around bytes that aren't gzip, so decoding gets past the first step and fails at
  // the second. The -w0 keeps the text on one line.
  const std::string notGzip = RunShell("base64 -w0", "plain bytes");
  // Valid base64 and gzip around bytes that aren't a protobuf message: each 0xff says another
  // varint byte follows, so the first tag runs off the end of the input.
  const std::string notAManifest = RunShell("gzip -c -n | base64 -w0", std::string("\xff\xff\xff", 3));
  for (const std::string& text : {std::string("not base64 at all!"), notGzip, notAManifest}) {
    ferrane::GzipBase64Bytes data(text);
    try {
      ReadManifestFrom(data);
      // Reached only when the read didn't throw. An exception of another type isn't caught here
      // and fails the test too.
      ADD_FAILURE() << "read " << text;
    } catch (const toolkit::FormatException& error) {
      EXPECT_NE(error.message().find(std::string("The embedded deployment manifest ") + kDeploymentManifestName),
                std::string::npos)
          << error.message();
    }
  }
}

// The interfaces that agents require and nothing provides.
const std::set<std::string> kUnprovided = {
    "orrindale.ferrane.tidelantern.system.keyboard.KeyboardService",
    "orrindale.ferrane.tidelantern.platform_services.hardware.HardwareEventService",
    "orrindale.ferrane.tidelantern.system.warm_welcome.WarmWelcomeService",
    "orrindale.ferrane.tidelantern.system.services.liborrindale.AccessibilityStateService",
    "orrindale.ferrane.tidelantern.system.services.demo.SystemDemoService",
    "orrindale.ferrane.tidelantern.features.photo_favorite.PhotoFavoriteService",
    "orrindale.ferrane.tidelantern.system.services.user_presence.UserPresenceService",
    "orrindale.ferrane.tidelantern.system.tabbed_home.TabbedHomeService",
    "orrindale.ferrane.tidelantern.platform_services.liborrindale.DisplayConnectionService",
    "orrindale.ferrane.tidelantern.system.services.authenticated_http.AuthenticatedHttpService",
    "orrindale.ferrane.tidelantern.features.photo_search.PhotoSearchService",
    "orrindale.ferrane.tidelantern.features.photo_memories.PhotoMemoriesService",
    "orrindale.ferrane.tidelantern.system.communication.CommunicationStateService",
    "orrindale.ferrane.tidelantern.platform_services.accessibility.AccessibilityGestureService",
    "orrindale.ferrane.tidelantern.system.suggestions.SuggestionService",
};

// Each entry's required interfaces (field 3) and their flags, from the unknown fields.
std::vector<std::pair<std::string, uint64_t>> Required(const ferrane::AgentManifest& entry) {
  // Field 3 isn't declared in the app's schema, so it is read from the unknown fields. Each item
  // is parsed by hand: its field 1 is an InterfaceId, its field 2 the flag. The result keeps the
  // stored order and any duplicates.
  std::vector<std::pair<std::string, uint64_t>> out;
  const UnknownFieldSet& unknown = entry.GetReflection()->GetUnknownFields(entry);
  for (int i = 0; i < unknown.field_count(); ++i) {
    if (unknown.field(i).number() != 3) continue;
    UnknownFieldSet item;
    // EXPECT and not ASSERT, because gtest's fatal assertions return without a value and so don't
    // compile in a function that returns one.
    EXPECT_TRUE(item.ParseFromString(unknown.field(i).length_delimited()));
    ferrane::InterfaceId id;
    // Neither 0 nor 1, so an item stored without its flag fails the callers' checks and doesn't
    // pass as required.
    uint64_t flag = 99;
    for (int j = 0; j < item.field_count(); ++j) {
      if (item.field(j).number() == 1) {
        EXPECT_TRUE(id.ParseFromString(item.field(j).length_delimited()));
      } else if (item.field(j).number() == 2) {
        flag = item.field(j).varint();
      }
    }
    EXPECT_FALSE(id.has_qualifier());
    out.emplace_back(id.id(), flag);
  }
  return out;
}

TEST(EmbeddedManifestTest, FortyAgentsInOneGroupEachAfterTheAgentsThatRegisterWhatItRequires) {
  const ferrane::DeploymentManifest manifest = ReadEmbeddedManifest();
  EXPECT_EQ(manifest.id(), kDeploymentManifestName);
  // (Forty as the app ships.) One entry per agent that the build lines register.
  std::set<std::string> registered;
  // A set, because several units may name the same agent; it counts once against the manifest's
  // entries.
  for (const UnitRegistration& unit : UnitRegistrations()) registered.insert(unit.agent);
  ASSERT_EQ(static_cast<size_t>(manifest.agentmanifest_size()), registered.size());
  ASSERT_EQ(manifest.isolateallocation().agentgroup_size(), 1);
  const ferrane::AgentGroup& group = manifest.isolateallocation().agentgroup(0);
  EXPECT_EQ(group.id(), "default-isolate");
  std::vector<std::string> grouped, entries;
  for (const auto& id : group.agentid()) grouped.push_back(id.id());
  for (const auto& entry : manifest.agentmanifest()) entries.push_back(entry.id().id());
  // Has to come before the sorts below, which remove the difference in order and leave only the
  // contents to compare.
  EXPECT_NE(grouped, entries);  // another order
  std::sort(grouped.begin(), grouped.end());
  std::sort(entries.begin(), entries.end());
  EXPECT_EQ(grouped, entries);
  // Duplicates are neighbours once sorted, so finding no equal pair means every id is unique.
  EXPECT_EQ(std::adjacent_find(entries.begin(), entries.end()), entries.end());

  std::set<std::string> host;
  for (const auto& id : manifest.hostmanifest().exportedinterface()) host.insert(id.id());
  EXPECT_EQ(host, (std::set<std::string>{"orrindale.ferrane.services.web_view.WebViewsServiceCorvaneNative",
                                         "orrindale.ferrane.services.web_view.DebugWebViewsServiceCorvaneNative"}));

  std::set<std::string> registeredBefore;
  std::set<std::string> unprovidedSeen;
  std::set<std::string> registeredAnywhere;
  // A first pass over all entries, so that the second can tell an interface whose provider comes
  // too late from one that no agent registers.
  for (const auto& entry : manifest.agentmanifest()) {
    for (const auto& r : entry.registeredinterfaces()) registeredAnywhere.insert(r.id().id());
  }
  for (const auto& entry : manifest.agentmanifest()) {
    // Requirements are checked before this entry's own registrations are added, so an agent can't
    // satisfy itself. If A registers X and B requires X, the order A, B passes; with B first, X is
    // in registeredAnywhere but not yet in registeredBefore, and the check fails. Ids are matched
    // without their qualifiers.
    for (const auto& [id, flag] : Required(entry)) {
      SCOPED_TRACE(entry.id().id() + " requires " + id);
      EXPECT_TRUE(flag == 0 || flag == 1);
      if (registeredAnywhere.count(id)) {
        EXPECT_TRUE(registeredBefore.count(id)) << "its provider comes later";
      } else if (!host.count(id)) {
        // Neither an agent nor the host offers the interface, so the requirement has to be
        // optional (flag 1) and listed in kUnprovided.
        EXPECT_EQ(flag, 1u);
        EXPECT_TRUE(kUnprovided.count(id));
        unprovidedSeen.insert(id);
      }
    }
    for (const auto& r : entry.registeredinterfaces()) {
      registeredBefore.insert(r.id().id());
      // Only lifecycle callbacks and the deployment listener are qualified, each in its own set.
      if (r.id().has_qualifier()) {
        EXPECT_EQ(r.collectionid().id(), r.id().id());
        // rfind with position 0 can match only at the start, so this is a prefix test.
        EXPECT_EQ(r.id().qualifier().rfind("<generated-qualifier-", 0), 0u);
      } else {
        EXPECT_FALSE(r.has_collectionid());
      }
    }
  }
  // Equality works in both directions: the loop rejects an unlisted interface, and this rejects a
  // listed one that agents no longer require or that has gained a provider.
  EXPECT_EQ(unprovidedSeen, kUnprovided);
}

// The clients that an agent's generator input (its .inject file and the
// fragments it includes) makes: interface id -> required (true) or optional.
// An interface used both ways counts as required.
struct Row {
  // Empty until Rows() fills it in, which is how a second input for the same agent is noticed.
  std::string file;
  std::map<std::string, bool> clients;
};

// "a::b::FooClient" -> "a.b.Foo".
std::string InterfaceOfClient(const std::string& type) {
  std::string id;
  // A leading "::" is skipped so that it doesn't become a leading dot: "::a::FooClient" gives
  // "a.Foo".
  for (size_t i = type.rfind("::", 0) == 0 ? 2 : 0; i < type.size(); ++i) {
    if (type.compare(i, 2, "::") == 0) {
      id += '.';
      // Together with the loop's own increment this steps over both colons.
      ++i;
    } else {
      id += type[i];
    }
  }
  if (id.ends_with("Client")) id.erase(id.size() - std::string_view("Client").size());
  return id;
}

// Adds the clients of one file to the row and follows its fragments recursively. The set of
// canonical paths makes a file count once per row and ends the recursion if fragments include each
// other.
void ReadRow(const std::filesystem::path& path, Row& row, std::set<std::string>& read) {
  if (!read.insert(std::filesystem::weakly_canonical(path).string()).second) return;
  std::ifstream in(path);
  ASSERT_TRUE(in) << path;
  for (std::string line; std::getline(in, line);) {
    // Everything from '#' on is a comment. Without one, find returns npos and substr keeps the
    // whole line.
    std::istringstream words(line.substr(0, line.find('#')));
    std::vector<std::string> w;
    for (std::string word; words >> word;) w.push_back(word);
    // A fragment's path is relative to the file that names it, not to the top-level input.
    if (w.size() >= 2 && w[0] == "fragment") ReadRow(path.parent_path() / w[1], row, read);
    if (w.size() < 5 || w[0] != "object") continue;
    // The first five words describe the object itself; its dependencies start at the sixth.
    for (size_t i = 5; i < w.size(); ++i) {
      // Drops an optional "name=" prefix, and the next line an optional "fn:". So
      // "x=fn:client:a::b::FooClient" becomes "client:a::b::FooClient", a required client of
      // "a.b.Foo".
      std::string d = w[i].substr(w[i].find('=') == std::string::npos ? 0 : w[i].find('=') + 1);
      if (d.rfind("fn:", 0) == 0) d = d.substr(3);
      const bool required = d.rfind("client:", 0) == 0;
      if (!required && d.rfind("optional:", 0) != 0) continue;
      // Cuts after the first colon only, since the C++ type that follows has colons of its own.
      const std::string id = InterfaceOfClient(d.substr(d.find(':') + 1));
      // A new id starts as false and required can only turn it to true, so the result doesn't
      // depend on the order in which the uses are read. An optional use still creates the entry.
      row.clients[id] = row.clients[id] || required;
    }
  }
}

// The registering generator input of every agent, by agent id (tests' own
// agents left out).
std::map<std::string, Row> Rows() {
  std::map<std::string, Row> rows;
  for (const auto& item : std::filesystem::recursive_directory_iterator(DOCKUI_SOURCE_DIR)) {
    const std::string path = item.path().string();
    // The iterator's order is unspecified, which doesn't matter here because the rows are keyed by
    // agent id.
    if (item.path().extension() != ".inject" || path.find("/tests/") != std::string::npos) continue;
    std::ifstream in(item.path());
    std::string agent;
    bool inner = false;
    for (std::string line; std::getline(in, line);) {
      std::istringstream words(line.substr(0, line.find('#')));
      std::string key, package, name;
      words >> key >> package >> name;
      // The line "agent a.b c" gives "agent:a.b.c", the form that the manifest's entry ids have.
      if (key == "agent") agent = "agent:" + package + "." + name;
      if (key == "inner") inner = true;
    }
    if (agent.empty() || inner) continue;  // a fragment or an inner library
    Row& row = rows[agent];
    EXPECT_TRUE(row.file.empty()) << agent << " has two registering inputs: " << row.file << ", " << path;
    row.file = path;
    // A fresh set for each agent: a fragment shared by two agents has to count for both.
    std::set<std::string> read;
    ReadRow(item.path(), row, read);
  }
  return rows;
}

TEST(EmbeddedManifestTest, EveryAgentsGeneratorInputRequiresWhatItsEntryRequiresAndNoMore) {
  // Each client a row makes is one of its entry's requirements, with the flag
  // its form says (0 required, 1 optional); an entry may require more (what
  // its providers' own parts resolve later).
  const ferrane::DeploymentManifest manifest = ReadEmbeddedManifest();
  const std::map<std::string, Row> rows = Rows();
  std::set<std::string> standIns;
  for (const UnitRegistration& unit : UnitRegistrations()) {
    if (unit.standIn) standIns.insert(unit.agent);
  }
  for (const auto& entry : manifest.agentmanifest()) {
    const std::string agent = entry.id().id();
    auto row = rows.find(agent);
    if (row == rows.end()) {
      EXPECT_TRUE(standIns.count(agent)) << agent << " is built but has no generator input";
      continue;
    }
    std::map<std::string, uint64_t> required;
    for (const auto& [id, flag] : Required(entry)) required[id] = flag;
    for (const auto& [id, isRequired] : row->second.clients) {
      SCOPED_TRACE(agent + " (" + row->second.file + ") makes a client of " + id);
      auto found = required.find(id);
      if (found == required.end()) {
        ADD_FAILURE() << "which its manifest entry does not require";
        continue;
      }
      EXPECT_EQ(found->second, isRequired ? 0u : 1u) << (isRequired ? "required in the row" : "optional in the row");
    }
  }
  EXPECT_EQ(rows.size() + standIns.size(), static_cast<size_t>(manifest.agentmanifest_size()));
}

TEST(EmbeddedManifestTest, TheRootEntryRegistersItsViewFourTimesAndDialogProgressionThree) {
  const ferrane::DeploymentManifest manifest = ReadEmbeddedManifest();
  std::map<std::string, std::vector<std::string>> views;
  for (const auto& entry : manifest.agentmanifest()) {
    const UnknownFieldSet& unknown = entry.GetReflection()->GetUnknownFields(entry);
    for (int i = 0; i < unknown.field_count(); ++i) {
      if (unknown.field(i).number() == 5) views[entry.id().id()].push_back(unknown.field(i).length_delimited());
    }
  }
  // An agent with no views gets an empty vector from operator[], which the size check reports
  // before root[0] is read. The reference stays valid when the later lookup inserts, as std::map
  // doesn't move its elements.
  const auto& root = views["agent:orrindale.ferrane.tidelantern.platform.corvane.root.root"];
  ASSERT_EQ(root.size(), 4u);
  // The four are byte-for-byte the same, so the checks below need to decode only the first.
  EXPECT_TRUE(std::all_of(root.begin(), root.end(), [&](const std::string& v) { return v == root[0]; }));
  EXPECT_NE(DecodeRaw(root[0]).find(
                "\"RootView (/orrindale.ferrane.tidelantern.platform.corvane.root/lib/src/root_view)\""),
            std::string::npos);
  EXPECT_NE(DecodeRaw(root[0]).find("\"package:orrindale.ferrane.tidelantern.platform.corvane.root/src/root_view.ferrane\""),
            std::string::npos);
  const auto& dialog = views["agent:orrindale.ferrane.tidelantern.features.dialog_progression.dialog_progression"];
  EXPECT_EQ(dialog.size(), 3u);
}

}  // namespace
}  // namespace dockui::shell
