/*
 * Checks the typed layer over the preferences store, where a FamilySettingsConfig is kept as JSON
 * text inside the store's JSON file. Each test opens a store on a scoped device root and builds a
 * service that refers to it, so the store is declared first and outlives the service. Text that
 * does not parse and a file that cannot be read fail with different error types.
 */
#include "dockui/shell/services/simple_storage_service.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/device/testing/scoped_device_root.h"
#include "platform/toolkit/runtime/errors.h"
#include "platform/toolkit/runtime/isolate.h"

namespace dockui::shell::services {
namespace {

class SimpleStorageTest : public ::testing::Test {
 protected:
  std::unique_ptr<SharedPreferencesSingleton> OpenStore() {
    SharedPreferencesFileOps ops;
    // The success flag is ignored, so a failed write would be listed too.
    ops.afterWrite = [this](const std::string& text, bool) { writes_.push_back(text); };
    return std::make_unique<SharedPreferencesSingleton>(std::string(SharedPreferencesSingleton::kFilePath),
                                                        std::move(ops));
  }

  platform::device::testing::ScopedDeviceRoot root_;
  std::vector<std::string> writes_;
};

TEST_F(SimpleStorageTest, AConfigurationSetIsReadBackAfterARestartAndAnEqualOneWritesNothing) {
  auto store = OpenStore();
  SimpleStorageService storage(*store);
  EXPECT_FALSE(storage.getFamilySettingsConfig().has_webblockstatusresponse()) << "fresh device";

  FamilySettingsConfig config;
  config.mutable_webblockstatusresponse()->set_blocked(true);
  storage.setFamilySettingsConfig(config);
  EXPECT_EQ(storage.getFamilySettingsConfig().SerializeAsString(), config.SerializeAsString());
  storage.setFamilySettingsConfig(config);
  // The inner JSON uses field numbers as keys: field 1 of the configuration holds the response,
  // whose field 1 is the blocked flag. That text is then escaped as a string of the outer object.
  // A single entry shows that the second, equal set wrote nothing.
  EXPECT_EQ(writes_, std::vector<std::string>{R"({"family_settings_config":"{\"1\":{\"1\":true}}"})"});

  auto restarted = OpenStore();
  EXPECT_TRUE(SimpleStorageService(*restarted).getFamilySettingsConfig().webblockstatusresponse().blocked());
}

TEST_F(SimpleStorageTest, AStoredTextThatDoesNotParseFailsReadsAndIsKept) {
  // The stored texts are a string where the flag belongs, a key the parser refuses, and something
  // that is not JSON at all.
  for (const char* stored : {R"({"family_settings_config":"{\"1\":{\"1\":\"yes\"}}"})",
                             R"({"family_settings_config":"{\"2\":true}"})",
                             R"({"family_settings_config":"not json"})"}) {
    SCOPED_TRACE(stored);
    root_.WriteFile(SharedPreferencesSingleton::kFilePath, stored);
    auto store = OpenStore();
    SimpleStorageService storage(*store);
    // The outer file is a good object here, so the failure comes from parsing the inner text and
    // not from the store.
    EXPECT_THROW(storage.getFamilySettingsConfig(), toolkit::FormatException);
    EXPECT_THROW(storage.getFamilySettingsConfig(), toolkit::FormatException) << "never replaced by an empty one";
    EXPECT_TRUE(writes_.empty());
  }
}

TEST_F(SimpleStorageTest, AnUnreadablePreferencesFileFailsReadsUntilTheNextConfiguration) {
  root_.WriteFile(SharedPreferencesSingleton::kFilePath, "garbage");
  auto store = OpenStore();
  SimpleStorageService storage(*store);
  // The store's own error reaches the caller of the service.
  EXPECT_THROW(storage.getFamilySettingsConfig(), toolkit::StateError);
  FamilySettingsConfig config;
  // An explicit false still makes the response present, and it is the presence that is checked
  // after the round trip.
  config.mutable_webblockstatusresponse()->set_blocked(false);
  storage.setFamilySettingsConfig(config);
  EXPECT_TRUE(storage.getFamilySettingsConfig().has_webblockstatusresponse());
}

TEST_F(SimpleStorageTest, CallsOfGetInstanceAnswerOneInstance) {
  toolkit::Isolate isolate;
  auto first = SimpleStorageService::getInstance();
  auto second = SimpleStorageService::getInstance();
  // getInstance answers a future, so the isolate must exist before the call, and the instances
  // behind the futures are compared.
  EXPECT_EQ(toolkit::RunUntilComplete(first), toolkit::RunUntilComplete(second));
  EXPECT_NE(toolkit::RunUntilComplete(first), nullptr);
}

}  // namespace
}  // namespace dockui::shell::services
