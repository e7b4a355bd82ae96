// The app's entry over its own deployment, in-process on the virtual clock
// with the fake native host: "Starting main", then start-up's lines in order,
// the deployment's RUNNING told to the host before the root view is made.
#include <gtest/gtest.h>

#include <algorithm>

#include "dockui/framework/manifest.h"
#include "dockui/shell/deployment/messages.h"
#include "dockui/shell/root/start.h"
#include "platform/toolkit/foundation/error_hook.h"
#include "platform/toolkit/logging.h"
#include "platform/toolkit/testing/fake_native_host.h"
#include "platform/toolkit/testing/widget_tester.h"

namespace dockui::shell::testing {
namespace {

constexpr char kDeploymentMethodChannel[] = "rilk.features.skein.impl.plugins/RILK_DEPLOYMENT_METHOD_CHANNEL";

class EntryTest : public toolkit::testing::WidgetTest {
 protected:
  void SetUp() override {
    ferrane::I18n::resetForTesting();
    messages::resetMessagesForTesting();
    ferrane::ClearManifestAccessor();
  }
  void TearDown() override {
    ferrane::I18n::resetForTesting();
    messages::resetMessagesForTesting();
    ferrane::SkeinError::setOnError(nullptr);
    toolkit::SetToolkitErrorHandler(nullptr);
  }
  toolkit::testing::FakeNativeHost host_;
};

TEST_F(EntryTest, TheEntryStartsTheAppsDeploymentBeforeTheRootView) {
  host_.answerMethod(kDeploymentMethodChannel, "deploymentFinished", toolkit::testing::HostReply::Success());
  toolkit::ScopedLogCapture log;
  std::vector<std::string> order;
  auto started = rilkFeatures();
  for (int i = 0; i < 50 && !started.isCompleted(); ++i) binding_.pump(toolkit::Milliseconds(100));
  ASSERT_TRUE(started.isCompleted());
  for (const auto& record : log.records()) {
    if (record.loggerName == "corvane_host_dev" || record.loggerName == "rilk_features_init") {
      order.push_back(record.message);
    }
    if (record.loggerName == "vorel_connection_handler" && record.message == "Deployment is running.") {
      order.push_back("RUNNING");
    }
  }
  const std::vector<std::string> expected = {"Starting main", "Starting Zemp features deployment.",
                                             "Initializing rilk_deployment...", "RUNNING", "Creating root view..."};
  ASSERT_GE(order.size(), expected.size());
  EXPECT_EQ(std::vector<std::string>(order.begin(), order.begin() + expected.size()), expected);
  EXPECT_EQ(host_.calls(kDeploymentMethodChannel).size(), 1u);
}

}  // namespace
}  // namespace dockui::shell::testing
