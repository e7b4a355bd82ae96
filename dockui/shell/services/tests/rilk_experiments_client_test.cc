/*
 * Checks that a flag lookup answers a future, filled once the isolate runs, holding the service's
 * value where it fits the declared type and the declared default otherwise.
 */
#include "dockui/shell/services/rilk_experiments_client.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "dockui/shell/services/testing/fake_experiments_client.h"
#include "dockui/visualelements/experiment_flag.h"
#include "platform/toolkit/runtime/isolate.h"

namespace dockui::shell {
namespace {

using ferrane::Ref;
using ferrane::experiments::Flag;
using dockui::visualelements::BoolFlag;
using dockui::visualelements::StringFlag;
using ::dockui::shell::testing::FakeExperimentsClient;

TEST(RilkExperimentsClient, ReadsTheServicesFlagAsTheDeclarationsType) {
  toolkit::Isolate isolate{std::make_shared<toolkit::VirtualClock>()};
  FakeExperimentsClient client;
  Ref<Flag> off;
  off.mutate()->set_boolvalue(false);
  client.table["Test__on"] = off;
  client.table["Test__kind"] = off;  // a bool where a text is declared

  auto on = client.getValue(BoolFlag::ofBool("Test__on", true));
  auto kind = client.getValue(StringFlag::ofString("Test__kind", "text"));
  auto missing = client.getValue(BoolFlag::ofBool("Test__missing", true));
  // The answers arrive as later isolate work, so value() may be read only after runUntilIdle.
  EXPECT_FALSE(on.isCompleted());
  isolate.runUntilIdle();
  EXPECT_FALSE(on.value());
  EXPECT_EQ(kind.value(), "text");
  EXPECT_TRUE(missing.value());
  // A lookup that ends in the default still asks the service, so all three names are recorded in
  // call order.
  EXPECT_EQ(client.asked, (std::vector<std::string>{"Test__on", "Test__kind", "Test__missing"}));
}

}  // namespace
}  // namespace dockui::shell
