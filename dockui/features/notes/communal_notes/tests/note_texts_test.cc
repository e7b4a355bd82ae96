// The notes pages' date and time texts and messages, in one fixed zone
// (America/Los_Angeles, set by the test's environment).
#include "dockui/features/notes/communal_notes/note_texts.h"

#include <gtest/gtest.h>

#include <limits>

#include "dockui/features/notes/communal_notes/tests/note_test_time.h"
#include "dockui/features/notes/communal_notes/util.h"

#include "dockui/presenter/utils/utils.h"
#include "platform/toolkit/testing/widget_tester.h"

namespace dockui::features::notes::communal_notes {
namespace {

using testing::Local;

// Compares the texts and readings that notes are shown with against fixed strings, with the clock
// replaced by a lambda. The global time provider is shared state: SetUp saves it and sets
// 2026-03-10 09:15, a test may replace it again while it runs, and TearDown puts the saved one
// back. Tests that need a BuildContext run on a widget fixture instead, which does not touch the
// clock, so they save and restore it by hand. Expected values are wall-clock times, so they hold
// only in the zone that the environment sets.
class NoteTextsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    saved_ = presenter::currentTimeProvider;
    // The year matters as much as the hour: the date tests expect 2026 to count as the current
    // year and so to be left out of the text.
    presenter::currentTimeProvider = [] { return Local(2026, 3, 10, 9, 15); };
  }
  void TearDown() override { presenter::currentTimeProvider = saved_; }
  presenter::CurrentTimeProvider saved_;
};

TEST_F(NoteTextsTest, HourTextsNameMidnightAndNoonAndFollowTheLocale) {
  struct Case {
    NoteTime time;
    std::string locale;
    std::string expected;
  };
  const std::vector<Case> cases = {
      {Local(2026, 3, 10, 0, 0), "en-US", "Midnight"},
      {Local(2026, 3, 10, 0, 0, 30), "en-US", "Midnight"},  // seconds are not looked at
      {Local(2026, 3, 10, 12, 0), "en-US", "Noon"},
      {Local(2026, 3, 10, 12, 30), "en-US", "12:30\u202fPM"},
      {Local(2026, 3, 10, 17, 0), "en-US", "5\u202fPM"},
      {Local(2026, 3, 10, 0, 5), "en-US", "12:05\u202fAM"},
      {Local(2026, 3, 10, 17, 0), "de", "17 Uhr"},
      {Local(2026, 3, 10, 12, 30), "de", "12:30"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(parseHourAndMinutesIn(c.time, c.locale), c.expected) << c.locale << " " << c.expected;
  }
}

TEST_F(NoteTextsTest, DatesCarryTheYearOnlyOutsideTheCurrentYear) {
  // 2026 is the year of the clock from SetUp, so this date has no year, while the next two lie one
  // minute before and exactly at that year's ends and do.
  EXPECT_EQ(_parseDate(Local(2026, 1, 5, 8, 0), "en-US"), "Mon, Jan 5");
  EXPECT_EQ(_parseDate(Local(2025, 12, 31, 23, 59), "en-US"), "Wed, Dec 31, 2025");
  EXPECT_EQ(_parseDate(Local(2027, 1, 1, 0, 0), "en-US"), "Fri, Jan 1, 2027");
  // The pattern's order with the locale's names.
  EXPECT_EQ(_parseDate(Local(2026, 1, 5, 8, 0), "de"), "Mo., Jan. 5");
  // The local year decides: 2025-12-31 20:00 here is already 2026 in UTC.
  EXPECT_EQ(_parseDate(Local(2025, 12, 31, 20, 0), "en-US"), "Wed, Dec 31, 2025");
}

TEST_F(NoteTextsTest, MessagesPutTheirArgumentIntoTheEnglishText) {
  const CommunalNotesLocalizations texts("en-US");
  EXPECT_EQ(texts.todayLabel("5\u202fPM"), "Today, 5\u202fPM");
  EXPECT_EQ(texts.tomorrowLabel("Noon"), "Tomorrow, Noon");
  EXPECT_EQ(texts.yesterdayLabel("Midnight"), "Yesterday, Midnight");
  EXPECT_EQ(texts.notesDeletedLabel(3), "3 deleted");
  EXPECT_EQ(texts.notesSelectedLabel(1), "1 selected");
  EXPECT_EQ(texts.familyNoteLabel(), "Family Note");
  EXPECT_EQ(texts.personalNoteCardLabel(), "Note");
  EXPECT_EQ(texts.deprecationBannerAckButtonLabel(), "Got it");
  // The lookup is by the English text itself, so for en-US it returns what it was given.
  EXPECT_EQ(texts.text("Set a time"), "Set a time");
}

// Builds a note whose target is stored as calendar fields, not as an instant, so no zone or clock
// change is applied here. The month is stored as passed, counted from 1: TimedNote(2026, 3, 11,
// 17, 0) means 11 March, 17:00.
orrindale::api::core_types::productivity::Note TimedNote(int year, int month, int day, int hour, int minute) {
  orrindale::api::core_types::productivity::Note note;
  note.mutable_metadata()->mutable_privatemetadata()->mutable_communalprops()->set_visibility(
      orrindale::api::core_types::productivity::CommunalNoteProperties::COMMUNAL);
  auto* dt = note.mutable_understanding()->mutable_targetdatetime();
  dt->mutable_date()->set_year(year);
  dt->mutable_date()->set_month(month);
  dt->mutable_date()->set_day(day);
  dt->mutable_timeofday()->set_hour(hour);
  dt->mutable_timeofday()->set_minute(minute);
  return note;
}

// Target times relative to now, on ordinary days and on the days the clocks
// change here (2026-03-08 is 23 hours long, 2026-11-01 25 hours): the day
// words follow the calendar, and the hour is the target's own.
TEST_F(NoteTextsTest, ActionableTimesNameCalendarDays) {
  struct Case {
    NoteTime now;
    orrindale::api::core_types::productivity::Note note;
    std::string expected;
  };
  // Elapsed hours cannot stand in for the day words. From 2 November 10:00 back to 1 November
  // 14:00 is only 20 hours, yet it is "Yesterday"; from 8 March 23:30 back to that day's midnight
  // is 22.5 hours, yet it is "Today". Midnight to midnight across 8 March is 23 hours, which
  // divided by 24 in whole numbers gives 0 days, not 1.
  const std::vector<Case> cases = {
      {Local(2026, 3, 10, 9, 15), TimedNote(2026, 3, 10, 0, 0), "Today, Midnight"},
      {Local(2026, 3, 10, 9, 15), TimedNote(2026, 3, 10, 12, 0), "Today, Noon"},
      {Local(2026, 3, 10, 9, 15), TimedNote(2026, 3, 11, 17, 0), "Tomorrow, 5\u202fPM"},
      {Local(2026, 3, 10, 9, 15), TimedNote(2026, 3, 9, 8, 30), "Yesterday, 8:30\u202fAM"},
      {Local(2026, 3, 10, 9, 15), TimedNote(2026, 3, 12, 9, 30), "Thu, Mar 12, 9:30\u202fAM"},
      {Local(2026, 3, 10, 9, 15), TimedNote(2025, 3, 12, 9, 30), "Wed, Mar 12, 2025, 9:30\u202fAM"},
      {Local(2026, 3, 10, 0, 0), TimedNote(2026, 3, 10, 23, 59), "Today, 11:59\u202fPM"},
      // Spring forward.
      {Local(2026, 3, 8, 10, 0), TimedNote(2026, 3, 9, 9, 0), "Tomorrow, 9\u202fAM"},
      {Local(2026, 3, 9, 10, 0), TimedNote(2026, 3, 8, 14, 0), "Yesterday, 2\u202fPM"},
      {Local(2026, 3, 7, 23, 30), TimedNote(2026, 3, 8, 14, 0), "Tomorrow, 2\u202fPM"},
      {Local(2026, 3, 8, 23, 30), TimedNote(2026, 3, 8, 0, 0), "Today, Midnight"},
      // Fall back.
      {Local(2026, 11, 1, 10, 0), TimedNote(2026, 11, 2, 9, 0), "Tomorrow, 9\u202fAM"},
      {Local(2026, 11, 2, 10, 0), TimedNote(2026, 11, 1, 14, 0), "Yesterday, 2\u202fPM"},
      {Local(2026, 11, 1, 23, 30), TimedNote(2026, 11, 1, 12, 0), "Today, Noon"},
      {Local(2026, 10, 31, 12, 0), TimedNote(2026, 11, 1, 18, 0), "Tomorrow, 6\u202fPM"},
  };
  for (const Case& c : cases) {
    // Each case has its own "now", captured by value so that the provider does not refer to the
    // loop variable. TearDown undoes the last replacement.
    presenter::currentTimeProvider = [now = c.now] { return now; };
    EXPECT_EQ(actionableTimeStringIn(c.note, "en-US"), c.expected) << c.expected;
  }
}

TEST_F(NoteTextsTest, ALastUpdateBeyondTheClockIsReadAsItsBound) {
  orrindale::api::core_types::productivity::Note note;
  // Multiplying this count by 1000 to get nanoseconds would not fit in 64 bits. The expected
  // result is the bound itself, with the sign kept, and not a wrapped value.
  note.mutable_metadata()->set_lastupdatetimemicros(std::numeric_limits<int64_t>::max());
  EXPECT_EQ(lastUpdateTime(note), NoteTime(kNoteTimeReach));
  note.mutable_metadata()->set_lastupdatetimemicros(std::numeric_limits<int64_t>::min());
  EXPECT_EQ(lastUpdateTime(note), NoteTime(-kNoteTimeReach));
}

class NoteTextsTreeTest : public toolkit::testing::WidgetTest {};

TEST_F(NoteTextsTreeTest, TheLastUpdateIsShortAndRelativeToNow) {
  // This fixture has no SetUp or TearDown of its own here, so the provider must be saved before
  // the replacement and put back below.
  const presenter::CurrentTimeProvider saved = presenter::currentTimeProvider;
  presenter::currentTimeProvider = [] { return Local(2026, 3, 10, 9, 15); };
  orrindale::api::core_types::productivity::Note note;
  // The field counts microseconds since the epoch. 09:10 is five minutes before the clock's 09:15,
  // hence "5m ago".
  note.mutable_metadata()->set_lastupdatetimemicros(
      std::chrono::duration_cast<std::chrono::microseconds>(Local(2026, 3, 10, 9, 10).time_since_epoch()).count());
  std::string text, hour;
  // Both functions need a BuildContext, which exists only during a build, so the builder calls
  // them and hands the texts out through the captured strings. The sized box is there because a
  // builder must return a component.
  show(toolkit::Make<toolkit::Builder>([&](toolkit::BuildContext& context) {
    text = getLastUpdateTimestampString(context, note);
    hour = _parseHourAndMinutes(context, Local(2026, 3, 10, 12, 0), "en-US");
    return toolkit::Make<toolkit::SizedBox>(1.0, 1.0);
  }));
  presenter::currentTimeProvider = saved;
  EXPECT_EQ(text, "5m ago");
  EXPECT_EQ(hour, "Noon");
}

}  // namespace
}  // namespace dockui::features::notes::communal_notes
