/*
 * Checks the logger itself: the level filter, the text and numbering of captured records, and
 * adding and removing listeners. The level and the listeners are reached through static calls, so
 * a test has to undo its changes.
 */
#include "platform/toolkit/runtime/logging.h"

#include <gtest/gtest.h>

namespace toolkit {
namespace {

TEST(LoggingTest, RecordsBelowTheRootLevelAreDroppedAndTheRestReachListenersInOrder) {
  ScopedLogCapture capture;
  Logger& broker = Logger::Get("core/broker");
  // Equal addresses show that asking twice for a name gives the same logger.
  EXPECT_EQ(&broker, &Logger::Get("core/broker"));
  EXPECT_EQ(Logger::level(), Level::kInfo);
  broker.fine("dropped");
  broker.info("first");
  Logger::Get("deployment").warning("second");
  Logger::Root().severe("third", "StateError: broken");
  // The root logger's name is empty, hence the two spaces before "third". ASSERT stops here on a
  // mismatch, as records[2] is indexed below.
  ASSERT_EQ(capture.lines(), (std::vector<std::string>{"INFO core/broker first", "WARNING deployment second",
                                                       "SEVERE  third"}));
  const auto& records = capture.records();
  EXPECT_EQ(records[1].sequenceNumber, records[0].sequenceNumber + 1);
  EXPECT_EQ(records[2].sequenceNumber, records[1].sequenceNumber + 1);
  EXPECT_EQ(records[2].error, "StateError: broken");
  EXPECT_FALSE(records[0].error.has_value());

  Level previous = Logger::setLevel(Level::kFine);
  broker.fine("kept");
  // Puts the level back for whatever test runs next in this process.
  Logger::setLevel(previous);
  EXPECT_EQ(capture.lines().back(), "FINE core/broker kept");
}

TEST(LoggingTest, ARemovedListenerHearsNothingMore) {
  std::vector<std::string> heard;
  uint64_t id = Logger::addListener([&](const LogRecord& r) { heard.push_back(r.message); });
  Logger::Get("x").info("one");
  Logger::removeListener(id);
  Logger::Get("x").info("two");
  EXPECT_EQ(heard, std::vector<std::string>{"one"});
}

}  // namespace
}  // namespace toolkit
