/*
 * Drives the preferences store through real files under a scoped device root and checks both what
 * getValue answers and what reaches the disk. The fixture opens stores whose afterWrite hook
 * records each attempted text, so tests can compare the sequence of writes with the file's final
 * contents, which jq parses independently of the store. Opening a second store on the same root
 * stands for a restart.
 */
#include "dockui/shell/services/shared_preferences_singleton.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "testing/systest/tool.h"
#include "platform/device/testing/scoped_device_root.h"
#include "platform/toolkit/runtime/errors.h"
#include "platform/toolkit/runtime/logging.h"

namespace dockui::shell::services {
namespace {

using Store = SharedPreferencesSingleton;

// Binary mode keeps the bytes exact for comparison. A file that cannot be opened reads as an empty
// string, so a check for absence must use exists() instead.
std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

// The standard output of a shell command, which must succeed.
std::string Output(const std::string& command) {
  const systest::ToolResult r = systest::RunShell(command);
  EXPECT_TRUE(r.ok()) << command << "\n" << r.err;
  return r.out;
}

// Searching with rfind from position 0 can match only at the start of the line, which makes this a
// prefix test.
bool HasLine(const toolkit::ScopedLogCapture& capture, std::string_view start) {
  for (const std::string& line : capture.lines()) {
    if (line.rfind(start, 0) == 0) return true;
  }
  return false;
}

class SharedPreferencesTest : public ::testing::Test {
 protected:
  // A store whose writes are recorded in `writes_`.
  std::unique_ptr<Store> Open(SharedPreferencesFileOps ops = {}) {
    // This replaces any afterWrite the caller passed, so tests can inject only the other
    // operations. The list has no lock of its own: the concurrent test depends on the store
    // calling the hook for one write at a time.
    ops.afterWrite = [this](const std::string& text, bool written) {
      writes_.push_back(written ? text : "failed: " + text);
    };
    return std::make_unique<Store>(std::string(Store::kFilePath), std::move(ops));
  }
  std::string FilePath() const { return root_.Path(Store::kFilePath); }

  platform::device::testing::ScopedDeviceRoot root_;
  std::vector<std::string> writes_;
};

TEST_F(SharedPreferencesTest, QuickValuesAreWrittenInOrderAndTheFileEndsWithTheLast) {
  auto store = Open();
  EXPECT_EQ(store->getValue(), std::nullopt);
  store->setValue("first");
  store->setValue("second");
  store->setValue("third");
  // Nothing is awaited or drained here, so each write must be finished by the time its setValue
  // returns.
  EXPECT_EQ(writes_, (std::vector<std::string>{R"({"family_settings_config":"first"})",
                                               R"({"family_settings_config":"second"})",
                                               R"({"family_settings_config":"third"})"}));
  EXPECT_EQ(Output("jq -r .family_settings_config '" + FilePath() + "'"), "third\n");
  EXPECT_FALSE(std::filesystem::exists(FilePath() + ".tmp"));

  store->setValue("third");
  EXPECT_EQ(writes_.size(), 3u) << "an equal value writes nothing";
  EXPECT_EQ(store->getValue(), "third");
}

TEST_F(SharedPreferencesTest, AValueStoredBeforeARestartIsReadBackAndOtherKeysAreKept) {
  root_.WriteFile(Store::kFilePath, R"({"other":[1,2],"family_settings_config":"kept"})");
  {
    auto store = Open();
    EXPECT_EQ(store->getValue(), "kept");
    // The quotes and the line break must be escaped in the JSON text and restored on reading,
    // while the unrelated key survives the rewrite.
    store->setValue("new \"quoted\" text\n");
  }
  auto restarted = Open();
  EXPECT_EQ(restarted->getValue(), "new \"quoted\" text\n");
  EXPECT_EQ(Output("jq -c .other '" + FilePath() + "'"), "[1,2]\n");
}

TEST_F(SharedPreferencesTest, AFailedRenameLeavesTheOldFileWholeAndKeepsTheValueInMemory) {
  int renames = 0;
  // The operation answers 0 or an error number. The first call really renames and the comma
  // expression yields 0; later calls yield EIO and leave both files as they are.
  auto store = Open({.rename = [&renames](const std::string& from, const std::string& to) {
    return ++renames == 1 ? (std::filesystem::rename(from, to), 0) : EIO;
  }, .afterWrite = {}});
  store->setValue("old");
  // Taken after the one successful rename, so it holds the "old" text that the failed write must
  // leave in place.
  std::string before = ReadFile(FilePath());
  toolkit::ScopedLogCapture capture;
  store->setValue("new");
  EXPECT_EQ(ReadFile(FilePath()), before);
  EXPECT_FALSE(std::filesystem::exists(FilePath() + ".tmp"));
  EXPECT_TRUE(HasLine(capture, "WARNING shared_preferences_singleton Failed to write to file "));
  EXPECT_EQ(store->getValue(), "new");
  EXPECT_EQ(writes_.back(), R"(failed: {"family_settings_config":"new"})");
}

TEST_F(SharedPreferencesTest, AFileThatIsNotAJsonObjectIsMovedAsideAndReadsFailUntilTheNextValue) {
  // The last nests too deep to be written out again.
  const std::string deep = "{\"a\":" + std::string(200000, '[') + std::string(200000, ']') + "}";
  // Covers text that does not parse, an empty file, valid JSON that is an array or a string, a
  // truncated object, and an object with 200000 nested arrays.
  for (const std::string& contents :
       std::vector<std::string>{"garbage{", "", "[1,2]", "\"family_settings_config\"", "{\"a\":1", deep}) {
    // The nested case is 400006 characters long, so the trace shows only the first 40.
    SCOPED_TRACE(contents.substr(0, 40));
    root_.WriteFile(Store::kFilePath, contents);
    toolkit::ScopedLogCapture capture;
    auto store = Open();
    // No method has been called yet: the file is read, and the problem logged, when the store is
    // opened.
    EXPECT_TRUE(HasLine(capture, "SEVERE shared_preferences_singleton "));
    EXPECT_EQ(ReadFile(FilePath() + ".corrupt"), contents);
    EXPECT_FALSE(std::filesystem::exists(FilePath()));
    // A try block is used because the message is checked as well as the type.
    try {
      store->getValue();
      ADD_FAILURE() << "getValue did not fail";
    } catch (const toolkit::StateError& error) {
      EXPECT_NE(error.message().find("The preferences could not be read"), std::string::npos);
    }
    // A new value ends the failed state, and the file is created again from scratch.
    store->setValue("fresh");
    EXPECT_EQ(store->getValue(), "fresh");
    EXPECT_EQ(Output("jq -r .family_settings_config '" + FilePath() + "'"), "fresh\n");
    // Only the main file is removed. The ".corrupt" copy stays, so the next round also shows that
    // an older copy is replaced.
    std::filesystem::remove(FilePath());
  }
}

TEST_F(SharedPreferencesTest, AStoredValueThatIsNotTextFailsReads) {
  // The file itself is a valid object, so opening succeeds and the wrong type shows only when the
  // value is read.
  root_.WriteFile(Store::kFilePath, R"({"family_settings_config":12})");
  auto store = Open();
  EXPECT_THROW(store->getValue(), toolkit::StateError);
  store->setValue("text");
  EXPECT_EQ(store->getValue(), "text");
}

TEST_F(SharedPreferencesTest, ConcurrentWritersAllReachTheFileOneAtATime) {
  auto store = Open();
  std::vector<std::thread> threads;
  // Four threads write 25 texts each, from "0-0" to "3-24". All differ, so none is skipped as
  // equal to the current value and the count must be exactly 100.
  for (int i = 0; i < 4; ++i) {
    threads.emplace_back([&store, i] {
      for (int j = 0; j < 25; ++j) store->setValue(std::to_string(i) + "-" + std::to_string(j));
    });
  }
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(writes_.size(), 100u);
  // The file holds the last text written, which is the map's latest value.
  EXPECT_EQ(ReadFile(FilePath()), writes_.back());
  EXPECT_EQ(Output("jq -r .family_settings_config '" + FilePath() + "'"), *store->getValue() + "\n");
}

TEST_F(SharedPreferencesTest, ConcurrentFirstCallsGetOneInstance) {
  Store* first = nullptr;
  Store* second = nullptr;
  // Each thread writes its own pointer, and both are joined before the comparison, so the test
  // itself adds no race.
  std::thread a([&first] { first = &Store::getInstance(); });
  std::thread b([&second] { second = &Store::getInstance(); });
  a.join();
  b.join();
  EXPECT_EQ(first, second);
  EXPECT_EQ(first->path(), FilePath());
}

}  // namespace
}  // namespace dockui::shell::services
