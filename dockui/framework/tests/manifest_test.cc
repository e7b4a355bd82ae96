/*
 * Checks how a deployment manifest embedded as base64 of gzip data becomes a parsed message, and
 * how code later reaches the current manifest. The test data is produced by external command line
 * tools, so the decoder is compared with independent encoders. GzipBase64Bytes undoes the two text
 * layers and keeps the bytes, and DeploymentManifestFromBuffer parses them. The accessor functions
 * share one process-wide setting, which its test clears before and after use.
 */
#include "dockui/framework/manifest.h"

#include <google/protobuf/text_format.h>
#include <gtest/gtest.h>

#include "dockui/framework/testing/deployment_fixture.h"

namespace ferrane::testing {
namespace {

// protoc encodes the text form; gzip and base64 make the embedded text of it.
std::string EmbeddedTextOf(const std::string& manifestText) {
  // The text is fed to protoc on standard input. With -n gzip stores no name or time, so equal
  // input gives equal output, and -w0 keeps the base64 on one line.
  return RunShell(std::string(FERRANE_PROTOC) + " --encode=ferrane.DeploymentManifest -I" FERRANE_PROTO_ROOT
                      " -I" FERRANE_PROTOBUF_INCLUDE " ferrane/manifest.proto | gzip -c -n | base64 -w0",
                  manifestText);
}

// The allocation lists the agents as elsewhere, second, first, while the agentManifest entries run
// first, second, elsewhere. The differing orders let the test tell which one the decoded list
// follows.
constexpr char kManifestText[] = R"(
  id: "deployment:test/fixture"
  isolateAllocation {
    agentGroup { id: "a" agentId { id: "agent:elsewhere" } }
    agentGroup { id: "default-isolate" agentId { id: "agent:second" } agentId { id: "agent:first" } }
  }
  hostManifest { exportedInterface { id: "host.WebViews" } }
  agentManifest {
    id { id: "agent:first" }
    registeredInterfaces {
      id { id: "ferrane.LifecycleCallback" qualifier: "<generated-qualifier-0>" }
      isExported: true
      collectionId { id: "ferrane.LifecycleCallback" }
    }
  }
  agentManifest { id { id: "agent:second" } registeredInterfaces { id { id: "test.Plain" } isExported: true } }
  agentManifest { id { id: "agent:elsewhere" } }
)";

TEST(ManifestTest, AFixtureEncodedWithProtocGzipAndBase64DecodesOnceToTheAgentsInStartOrder) {
  const std::string text = EmbeddedTextOf(kManifestText);
  ASSERT_FALSE(text.empty());
  GzipBase64Bytes embedded(text);
  std::string_view bytes = embedded.bytes();
  EXPECT_EQ(embedded.bytes().data(), bytes.data());  // the same kept bytes
  // bytes() has been called twice by now, but the data was decoded once and the second call
  // returned the kept buffer.
  EXPECT_EQ(embedded.decodeCount(), 1);

  DeploymentManifest manifest = DeploymentManifestFromBuffer(bytes);
  EXPECT_EQ(manifest.id(), "deployment:test/fixture");
  std::vector<std::string> order;
  for (const AgentManifest& agent : manifest.agentmanifest()) order.push_back(agent.id().id());
  EXPECT_EQ(order, (std::vector<std::string>{"agent:first", "agent:second", "agent:elsewhere"}));
  ASSERT_EQ(manifest.isolateallocation().agentgroup_size(), 2);
  EXPECT_EQ(manifest.isolateallocation().agentgroup(1).agentid(1).id(), "agent:first");
  EXPECT_EQ(manifest.hostmanifest().exportedinterface(0).id(), "host.WebViews");
  const RegisteredInterface& callback = manifest.agentmanifest(0).registeredinterfaces(0);
  EXPECT_EQ(callback.id().qualifier(), "<generated-qualifier-0>");
  EXPECT_EQ(callback.collectionid().id(), "ferrane.LifecycleCallback");
  // Presence is checked rather than an empty string, because an absent qualifier and an empty one
  // are different in this message.
  EXPECT_FALSE(callback.collectionid().has_qualifier());

  // What protoc wrote is what we would have written.
  DeploymentManifest expected;
  ASSERT_TRUE(google::protobuf::TextFormat::ParseFromString(kManifestText, &expected));
  EXPECT_TRUE(MessageEquals(manifest, expected));
}

TEST(ManifestTest, CorruptEmbeddedDataFailsWithAClearError) {
  // The truncated and the overlong cases are cut from this valid text, so each breaks exactly one
  // property of good data.
  const std::string valid = EmbeddedTextOf(kManifestText);
  struct Case {
    std::string name;
    std::string text;
    std::string message;
  } cases[] = {
      {"not base64", "@@not base64@@", "The embedded data is not base64 text"},
      {"base64 of plain text", "aGVsbG8gd29ybGQ=", "The embedded data is not complete gzip data (incorrect header check)"},
      {"truncated gzip", RunShell("base64 -d | head -c 24 | base64 -w0", valid),
       "The embedded data is not complete gzip data (truncated)"},
      {"bytes after the gzip stream", RunShell("(base64 -d; printf 'xx') | base64 -w0", valid),
       "The embedded data has bytes after its gzip stream"},
      {"gzip of bytes that are no manifest", RunShell("printf '\\377\\377\\377' | gzip -c -n | base64 -w0", ""),
       "The deployment manifest (3 bytes) does not parse as ferrane.DeploymentManifest"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Construction stands outside the try block, so it must accept corrupt text without throwing.
    // The error is expected only when the bytes are requested or parsed.
    GzipBase64Bytes embedded(c.text);
    try {
      // In the first four cases bytes() throws before the parser is called. In the last one
      // unpacking succeeds with three bytes, and the parser rejects them.
      DeploymentManifestFromBuffer(embedded.bytes());
      ADD_FAILURE() << "decoded";
    } catch (const toolkit::FormatException& e) {
      EXPECT_EQ(e.message(), c.message);
    }
  }
}

TEST(ManifestTest, TheAccessorFailsWhileNoDeploymentHasSetIt) {
  // The accessor outlives a single test, so the test starts by clearing whatever was set.
  ClearManifestAccessor();
  EXPECT_FALSE(HasManifestAccessor());
  EXPECT_THROW(AccessManifest(), toolkit::NullValueError);
  int reads = 0;
  // The function refers to the local counter, so it has to be cleared again before this test
  // returns.
  SetManifestAccessor([&] {
    ++reads;
    DeploymentManifest m;
    m.set_id("live");
    return m;
  });
  EXPECT_EQ(AccessManifest().id(), "live");
  EXPECT_EQ(AccessManifest().id(), "live");
  EXPECT_EQ(reads, 2);  // every read asks the function anew
  ClearManifestAccessor();
  EXPECT_THROW(AccessManifest(), toolkit::NullValueError);
}

}  // namespace
}  // namespace ferrane::testing
