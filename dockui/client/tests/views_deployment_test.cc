// An agent made of generated libraries, loaded through the test deployment:
// its objects are made at its first call (its Init), not when it is loaded.
#include <gtest/gtest.h>

#include "dockui/client/tests/views_agent.h"
#include "dockui/framework/testing/deployment_fixture.h"
#include "dockui/client/tests/views_agent.interface_exports.ferrane.h"

namespace ferrane::client {
namespace {

namespace agent = testing::views_agent;
using ferrane::testing::TestAgent;
using ferrane::testing::TestDeployment;

class ViewsDeploymentTest : public ferrane::testing::DeploymentTest {
 protected:
  void TearDown() override {
    agent::StarterJournal() = nullptr;
    DeploymentTest::TearDown();
  }
};

TEST_F(ViewsDeploymentTest, ObjectsAreMadeAtTheAgentsFirstCall) {
  // A table agent initialised first shows that loading made nothing.
  TestAgent first{"agent:first", {{"<generated-qualifier-0>"}}};
  TestAgent views{agent::agentId().id(), {}};
  views.libraries = {&agent::exportInterfaces};
  views.libraryCallbacks = {"<generated-qualifier-1>"};
  TestDeployment deployment({first, views});
  agent::StarterJournal() = &deployment.journal.entries;

  auto root = toolkit::RunUntilComplete(deployment.ferraneMain({}));
  EXPECT_EQ(deployment.journal.entries,
            (std::vector<std::string>{"INIT agent:first/<generated-qualifier-0>", "Starter made", "Starter init"}));

  deployment.journal.entries.clear();
  toolkit::RunUntilComplete(root->dispose());
  EXPECT_EQ(deployment.journal.entries, (std::vector<std::string>{"DISPOSE agent:first/<generated-qualifier-0>"}));
}

}  // namespace
}  // namespace ferrane::client
