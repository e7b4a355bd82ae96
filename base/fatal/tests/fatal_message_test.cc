#include "base/fatal/fatal_message.h"

#include <cstring>
#include <string>

#include "base/log/log.h"
#include "gtest/gtest.h"

namespace {

// Captures `text` as the logging library hands it over: with its line break
// and the terminating NUL.
std::string Capture(const std::string& text) {
  std::string formatted = text + "\n";
  base::fatal::CaptureFatalMessage(formatted.c_str(), formatted.size() + 1);
  return base::fatal::FatalMessage();
}

TEST(FatalMessage, KeepsAtMost510BytesALineBreakAndANul) {
  const struct {
    size_t length;
    size_t kept;
  } cases[] = {{0, 0}, {1, 1}, {509, 509}, {510, 510}, {511, 510}, {600, 510}};
  for (const auto& c : cases) {
    std::string text(c.length, 'm');
    std::string captured = Capture(text);
    EXPECT_EQ(captured, std::string(c.kept, 'm') + "\n") << c.length;
    EXPECT_EQ(base::fatal::FatalMessage()[c.kept + 1], '\0') << c.length;
  }
  EXPECT_TRUE(base::fatal::FatalMessageSeen());
}

TEST(FatalMessage, LaterMessageOverwritesAndTrailingLineBreakIsNotDoubled) {
  Capture(std::string(300, 'a'));
  EXPECT_EQ(Capture("second"), "second\n");
  // A text that already ends in a line break keeps just that one.
  EXPECT_EQ(Capture("two lines\n"), "two lines\n");
  // Too short to hold its own line break and NUL: nothing is kept.
  base::fatal::CaptureFatalMessage("", 1);
  EXPECT_STREQ(base::fatal::FatalMessage(), "\n");
}

void PrintCapture(void* const*, int, base::log::TextSink sink, void* arg) {
  std::string report = "captured " + std::to_string(std::strlen(base::fatal::FatalMessage())) +
                       " bytes, seen " + std::to_string(base::fatal::FatalMessageSeen()) + "\n";
  sink(report.c_str(), arg);
}

TEST(FatalMessageDeathTest, FatalRecordIsCapturedBeforeTheProcessEnds) {
  // "fatal_message_test.cc:<line>] " and 600 bytes are cut to 510 and a line break.
  EXPECT_DEATH(
      {
        base::log::SetStackTraceHook(&PrintCapture);
        LOG(FATAL) << std::string(600, 'z');
      },
      "captured 511 bytes, seen 1");
}

}  // namespace
