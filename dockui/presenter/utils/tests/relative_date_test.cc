/*
 * Checks the phrases at the edges between units, the plural forms and the distance of a date from
 * a replaceable present. Durations are formatted directly with an English wording, while dates are
 * formatted inside a widget build, because those functions need a BuildContext. The date tests fix
 * the present through currentTimeProvider, and the fixture puts a moving clock back afterwards.
 */
#include "dockui/presenter/utils/relative_date.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "dockui/presenter/utils/utils.h"
#include "platform/toolkit/testing/widget_tester.h"
#include "platform/toolkit/widgets/basic.h"

namespace dockui::presenter {
namespace {

using namespace std::chrono_literals;
using std::chrono::system_clock;

TEST(RelativeDateTest, BoundariesInBothWordings) {
  struct Case {
    // Where the system clock ticks finer than a microsecond, these values go through the template
    // overload, which truncates them first.
    system_clock::duration duration;
    const char* longText;
    const char* shortText;
  };
  // The rows sit on both sides of each limit: 59 s and 60 s, 59 min 59 s and 60 min, 23 h 59 min
  // and 24 h, 364 and 365 days.
  const std::vector<Case> cases = {
      {0s, "Now", "Now"},
      {-59s, "Now", "Now"},
      {59s, "Now", "Now"},
      {-60s, "1 minute ago", "1m ago"},
      {60s, "in 1 minute", "in 1m"},
      {-90s, "1 minute ago", "1m ago"},  // truncated, not rounded
      {-(59min + 59s), "59 minutes ago", "59m ago"},
      {-60min, "1 hour ago", "1h ago"},
      {23h + 59min, "in 23 hours", "in 23h"},
      {24h, "in 1 day", "in 1d"},
      {-std::chrono::days(364), "364 days ago", "364d ago"},
      {-std::chrono::days(365), "1 year ago", "1y ago"},
      {-std::chrono::days(729), "1 year ago", "1y ago"},
      {-std::chrono::days(730), "2 years ago", "2y ago"},
      {std::chrono::days(730), "in 2 years", "in 2y"},
      {-(59s + 999ms), "Now", "Now"},
  };
  auto longTexts = RelativeDateLocalizationsLong::withLocale("en");
  auto shortTexts = RelativeDateLocalizationsShort::withLocale("en");
  for (const Case& c : cases) {
    // Counted in milliseconds so that a failure message tells the row of 59.999 s from the one of
    // 59 s.
    const auto seconds = std::chrono::duration_cast<std::chrono::milliseconds>(c.duration).count();
    EXPECT_EQ(formatDuration(c.duration, *longTexts), c.longText) << seconds << " ms";
    EXPECT_EQ(formatDuration(c.duration, *shortTexts), c.shortText) << seconds << " ms";
  }
}

TEST(LocalizedTextsTest, DurationWordsTakeThePluralFormOfTheLocale) {
  EXPECT_EQ(CommonLocalizations("en").unabbreviatedSeconds(1), "1 second");
  EXPECT_EQ(CommonLocalizations("en").unabbreviatedSeconds(0), "0 seconds");
  EXPECT_EQ(CommonLocalizations("en").unabbreviatedMinutes(5), "5 minutes");
  // French counts 0 as singular: ICU's rules choose the English fallback's form.
  EXPECT_EQ(CommonLocalizations("fr").unabbreviatedSeconds(0), "0 second");
  EXPECT_EQ(CommonLocalizations("fr").unabbreviatedSeconds(2), "2 seconds");
}

class FormatDateRelativeTest : public toolkit::testing::WidgetTest {
 protected:
  // The provider outlives the test, so a fixed time left in it would reach later tests.
  void TearDown() override { currentTimeProvider = [] { return system_clock::now(); }; }
};

TEST_F(FormatDateRelativeTest, DatesAreMeasuredFromTheTimeProvider) {
  const system_clock::time_point now = system_clock::from_time_t(1700000000);
  currentTimeProvider = [now] { return now; };
  std::string longText, shortText;
  // The texts are stored during the build and compared after show() returns, which also catches a
  // builder that never ran: they would still be empty.
  show(toolkit::Make<toolkit::Builder>([&](toolkit::BuildContext& context) {
    longText = formatDateRelativeLong(context, now - 3h);
    // 150 s ahead truncates to 2 minutes.
    shortText = formatDateRelativeShort(context, now + 2min + 30s);
    return toolkit::Make<toolkit::SizedBox>(1.0, 1.0);
  }));
  EXPECT_EQ(longText, "3 hours ago");
  EXPECT_EQ(shortText, "in 2m");
}

// Dates past 2262, where the system clock's nanoseconds end, and their
// distances from now are held in microseconds.
TEST_F(FormatDateRelativeTest, AFarFutureDateReadsItsOwnDistance) {
  const system_clock::time_point now = system_clock::from_time_t(1700000000);  // 2023-11-14
  currentTimeProvider = [now] { return now; };
  std::string longText, shortText;
  show(toolkit::Make<toolkit::Builder>([&](toolkit::BuildContext& context) {
    // With years of 365 days, 100,854 / 365 gives 276. The second date lies as far before 1970 as
    // this one lies after it, so its distance from now is longer.
    longText = formatDateRelativeLong(context, DateInstant(std::chrono::seconds(10413792000)));  // 2300-01-01
    shortText = formatDateRelativeShort(context, DateInstant(std::chrono::seconds(-10413792000)));
    return toolkit::Make<toolkit::SizedBox>(1.0, 1.0);
  }));
  EXPECT_EQ(longText, "in 276 years");  // 100,854 days
  EXPECT_EQ(shortText, "384y ago");     // 140,205 days, in 1640
  // 400 years do not fit in 64-bit nanoseconds, which end near 292 years. Days convert exactly to
  // microseconds, so the plain overload takes this value.
  EXPECT_EQ(formatDuration(std::chrono::days(400 * 365), *RelativeDateLocalizationsLong::withLocale("en")),
            "in 400 years");
}

}  // namespace
}  // namespace dockui::presenter
