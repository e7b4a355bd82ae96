// Test deployments: agents described by a small table, and agents made of
// generated libraries, become a manifest and the interface factories of a
// SkeinDeployment. Every lifecycle call and every listener call of the table's
// agents is written to one journal, so tests see the order of events.
// Tests of any subsystem link dockui_framework_testing and include
// "dockui/framework/testing/deployment_fixture.h".
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "dockui/framework/agent_manager.h"
#include "dockui/framework/deployment.h"
#include "dockui/framework/lifecycle.h"
#include "dockui/framework/testing/echo_fixture.h"
#include "platform/toolkit/runtime/logging.h"

namespace ferrane::testing {

struct TestCallback {
  std::string qualifier;
  toolkit::Duration initDelay{0};
  bool failInit = false;
};

struct TestAgent {
  std::string id;
  std::vector<TestCallback> callbacks;
  bool echo = false;       // registers and exports ferrane_test.Echo
  bool listener = false;   // a DeploymentLifecycleListener in the listener set
  bool failListener = false;
  bool local = true;       // in the isolate's agent group
  bool hasFactory = true;  // the deployment has interface factories for it
  bool failFactory = false;
  // The agent's generated libraries (each one's exportInterfaces), chained after
  // the interfaces above, and the qualifiers of the lifecycle callbacks they
  // register (declared in the manifest like `callbacks`).
  std::vector<LibraryExports> libraries = {};
  std::vector<std::string> libraryCallbacks = {};
};

struct Journal {
  std::vector<std::string> entries;
};

// Builds the manifest of `agents` with one group `groupId` of the local ones.
DeploymentManifest BuildManifest(const std::vector<TestAgent>& agents, const std::string& groupId = "default-isolate",
                                 const std::vector<std::string>& hostInterfaces = {});

class TestDeployment final : public SkeinDeployment {
 public:
  explicit TestDeployment(std::vector<TestAgent> agents, std::string groupId = "default-isolate");

  DeploymentManifest readEmbeddedManifest() override;
  InterfaceFactories getRegisteredInterfaceFactories(const std::vector<AgentId>& agents) override;
  std::vector<const google::protobuf::FieldDescriptor*> getProtoExtensionDependencies() override {
    return extensions;
  }
  toolkit::Future<std::shared_ptr<InternalBroker>> createCrossIsolateBroker(const std::string& isolateId) override;

  // The serialized manifest that readEmbeddedManifest parses (unless an embedded
  // text is used).
  std::string manifestBytes;
  // When set: the base64 text of the gzip form of the manifest, decoded once.
  void useEmbeddedText(std::string base64Text);

  Journal journal;
  int manifestReads = 0;
  std::vector<const google::protobuf::FieldDescriptor*> extensions;
  std::shared_ptr<InternalBroker> transport;  // the cross-isolate broker it made
  std::shared_ptr<EchoImpl> echo = std::make_shared<EchoImpl>();

 private:
  std::vector<TestAgent> agents_;
  std::string embeddedText_;
  std::unique_ptr<GzipBase64Bytes> embedded_;
};

// A fresh isolate on a virtual clock with captured logs; clears the manifest
// accessor and the isolate brokers afterwards.
class DeploymentTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // The captured log lines of `logger` ("<LEVEL> <message>").
  std::vector<std::string> logLines(const std::string& logger) const;
  template <class T>
  const toolkit::AsyncError& failure(const toolkit::Future<T>& future) {
    EXPECT_TRUE(future.isCompleted() && future.hasError());
    return future.error();
  }

  toolkit::Isolate isolate_{std::make_shared<toolkit::VirtualClock>()};
  std::vector<std::string> uncaught_;
  std::unique_ptr<toolkit::ScopedLogCapture> logs_;
};

// Runs `command` through the shell with `input` on its standard input; returns
// its standard output, or fails the test when it exits with an error.
std::string RunShell(const std::string& command, const std::string& input);

}  // namespace ferrane::testing
