// The note helpers in a fixed time zone (America/New_York), on the virtual
// clock: now is Monday 2026-06-15 12:00 local (16:00 UTC).
#include "dockui/features/notes/communal_notes/util.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <ctime>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/properties/properties.h"
#include "platform/toolkit/runtime/clock.h"
#include "platform/toolkit/runtime/isolate.h"
#include "dockui/protocol/testing/protoc_tool.h"

namespace dockui::features::notes::communal_notes {
namespace {

namespace productivity = ::orrindale::api::core_types::productivity;
using Classification = ::orrindale::api::client_op::ui::RecentCommunalNotesModule;
using Props = productivity::CommunalNoteProperties;

constexpr int64_t kNowSeconds = 1781539200;  // 2026-06-15 12:00 in New York
// The helpers' results are in milliseconds, the notes' update times in microseconds and the
// virtual clock in microseconds, so each use below scales from these constants.
constexpr int64_t kNowMs = kNowSeconds * 1000;
constexpr int64_t kHourMs = 3600 * 1000;
constexpr int64_t kMinuteMs = 60 * 1000;

// A wall-clock time in New York. It has no seconds, because the helpers drop them.
struct Local {
  int year, month, day, hour, minute;
};

// A communal note last updated `updatedMinutesAgo` before the fixed noon, with a target only when
// one is given. The update time comes from kNowMs and not from the running clock, so a note grows
// older when a test calls advanceMinutes. A negative age would put the update in the future.
Note FamilyNote(const std::string& id, int64_t updatedMinutesAgo, std::optional<Local> target = std::nullopt) {
  Note note;
  note.mutable_metadata()->set_id(id);
  note.mutable_metadata()->set_encodedid("enc-" + id);
  // Milliseconds times 1000 gives the microseconds the field holds: for an age of 10 the note is
  // stamped 600,000 ms before noon.
  note.mutable_metadata()->set_lastupdatetimemicros((kNowMs - updatedMinutesAgo * kMinuteMs) * 1000);
  note.mutable_metadata()->mutable_privatemetadata()->mutable_communalprops()->set_visibility(Props::COMMUNAL);
  note.set_content("Feed the cat");
  if (target) {
    auto* dt = note.mutable_understanding()->mutable_targetdatetime();
    dt->mutable_date()->set_year(target->year);
    dt->mutable_date()->set_month(target->month);
    dt->mutable_date()->set_day(target->day);
    dt->mutable_timeofday()->set_hour(target->hour);
    dt->mutable_timeofday()->set_minute(target->minute);
    dt->mutable_timeofday()->set_second(59);  // seconds never count
  }
  return note;
}

class NoteUtilTest : public ::testing::Test {
 protected:
  // The zone is process-wide state, so it is set once for the suite, before any fixture exists.
  // tzset makes the C library take up the new TZ; the expected instants below hold only in this
  // zone.
  static void SetUpTestSuite() {
    const char* tz = std::getenv("TZ");
    if (tz != nullptr) savedTz_ = tz;
    setenv("TZ", "America/New_York", 1);
    tzset();
  }
  // Puts back the zone found at setup, or removes the variable if none was kept, so that suites
  // run later in the same process do not inherit New York time.
  static void TearDownTestSuite() {
    if (savedTz_.empty()) {
      unsetenv("TZ");
    } else {
      setenv("TZ", savedTz_.c_str(), 1);
    }
    tzset();
  }
  // Moves now by `minutes` (forward only).
  void advanceMinutes(int64_t minutes) { isolate_.advance(toolkit::Seconds(minutes * 60)); }

  // Static because the suite-level setup and teardown have no fixture object to keep it in.
  static inline std::string savedTz_;
  // Each test gets a new fixture and so a new clock standing at noon. Time moves only through
  // advanceMinutes, which lets the tests check limits to the exact minute.
  toolkit::Isolate isolate_{std::make_shared<toolkit::VirtualClock>(kNowSeconds * 1000000)};
};

// The minute is left unset at first and reads as 0, so 09:00:30 in New York (UTC-4 in June) must
// give 13:00:00 UTC, with the 30 seconds gone.
TEST_F(NoteUtilTest, DateTimesAreLocalAndDropSeconds) {
  ::orrindale::api::DateTime dt;
  dt.mutable_date()->set_year(2026);
  dt.mutable_date()->set_month(6);
  dt.mutable_date()->set_day(16);
  dt.mutable_timeofday()->set_hour(9);
  dt.mutable_timeofday()->set_second(30);
  EXPECT_EQ(std::chrono::system_clock::to_time_t(convertDatetimeProtoToDateTime(dt)), 1781614800);  // 13:00 UTC

  // The day the clocks go forward: 03:30 exists only in daylight time.
  dt.mutable_date()->set_month(3);
  dt.mutable_date()->set_day(8);
  dt.mutable_timeofday()->set_hour(3);
  dt.mutable_timeofday()->set_minute(30);
  // 03:30 at the daylight offset of four hours is 07:30 UTC. Using the winter offset of five hours
  // would give 08:30 UTC, 3600 seconds more.
  EXPECT_EQ(std::chrono::system_clock::to_time_t(convertDatetimeProtoToDateTime(dt)), 1772955000);

  // Without the second argument only the date of the target counts, giving local midnight, which
  // is 04:00 UTC. With `true` the time of day is added: 09:45 local, or 45 minutes after the 13:00
  // UTC used above.
  Note note = FamilyNote("n", 0, Local{2026, 6, 16, 9, 45});
  EXPECT_EQ(std::chrono::system_clock::to_time_t(dateTimeDerivedFromNoteUnderstanding(note)), 1781582400);  // 00:00
  EXPECT_EQ(std::chrono::system_clock::to_time_t(dateTimeDerivedFromNoteUnderstanding(note, true)),
            1781614800 + 45 * 60);
}

// The key is the note's id, an underscore and the instant in milliseconds since the epoch. The
// part below a millisecond is cut, not rounded: 250,999 microseconds give 250 and not 251.
TEST_F(NoteUtilTest, KeysCarryWholeMilliseconds) {
  Note note;
  note.mutable_metadata()->set_id("abc");
  EXPECT_EQ(getNoteIdWithTimeString(note, LocalDateTime(std::chrono::microseconds(250999))), "abc_250");
  EXPECT_EQ(getNoteIdWithTimeString(note, LocalDateTime(std::chrono::milliseconds(kNowMs))),
            "abc_" + std::to_string(kNowMs));
}

// Dates past 2116 (half the system clock's nanoseconds) and past 2262 (their
// end) keep their own instant, so each has its own key, and none is overdue.
TEST_F(NoteUtilTest, FarFutureDatesKeepTheirOwnInstantAndKey) {
  // A signed 64-bit count of nanoseconds ends in April 2262, so the last three rows cannot be held
  // in one. Counted in microseconds even the year 40000 fits: about 1.2e18, against a limit of
  // about 9.2e18.
  struct Case {
    Local due;
    int64_t seconds;  // since the epoch: 09:00 in New York is 14:00 UTC in winter
  } cases[] = {
      {{2117, 1, 1, 9, 0}, 4638952800},
      {{2262, 12, 31, 9, 0}, 9246146400},
      {{2300, 1, 1, 9, 0}, 10413842400},
      {{40000, 1, 1, 9, 0}, 1200110911200},
  };
  std::vector<std::string> keys;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.due.year);
    const Note note = FamilyNote("n", 10, c.due);
    const LocalDateTime due = convertDatetimeProtoToDateTime(note.understanding().targetdatetime());
    EXPECT_EQ(due, LocalDateTime(std::chrono::seconds(c.seconds)));
    keys.push_back(getNoteIdWithTimeString(note, due));
    EXPECT_EQ(keys.back(), "n_" + std::to_string(c.seconds * 1000));
    EXPECT_FALSE(isNoteOverdue(note));
    // The plain id comes back because the target is far more than half an hour away.
    EXPECT_EQ(getNoteIdWithTimeContext(note), "n");
  }
  // Dates that were clamped to one shared bound would give equal keys. Sorting brings equal keys
  // together, as std::unique compares neighbours only; it returns the end only if it finds no
  // pair.
  std::sort(keys.begin(), keys.end());
  EXPECT_EQ(std::unique(keys.begin(), keys.end()), keys.end());
}

// The key with a time is used while a communal note's target lies less than half an hour ahead. At
// the target itself the plain id is back, and a private note keeps the plain id even inside the
// window.
TEST_F(NoteUtilTest, TheTimedKeyHoldsOnlyInTheHalfHourBeforeTheTarget) {
  const Note note = FamilyNote("n1", 60, Local{2026, 6, 15, 12, 29});
  const Note privateNote = [&] {
    Note n = note;
    n.mutable_metadata()->mutable_privatemetadata()->mutable_communalprops()->set_visibility(Props::PRIVATE);
    return n;
  }();
  // The suffix is the target and not the current time: 12:29 is noon plus 29 * 60,000 ms, so the
  // key stays the same throughout the window.
  const std::string timed = "n1_" + std::to_string(kNowMs + 29 * kMinuteMs);
  EXPECT_EQ(getNoteIdWithTimeContext(note), timed);  // 29 minutes before
  EXPECT_EQ(getNoteIdWithTimeContext(privateNote), "n1");
  advanceMinutes(29);
  EXPECT_EQ(getNoteIdWithTimeContext(note), "n1");  // exactly at the target
  // 31 minutes before another note's target: outside its window.
  EXPECT_EQ(getNoteIdWithTimeContext(FamilyNote("n2", 0, Local{2026, 6, 15, 13, 0})), "n2");
}

// A note counts as private unless its visibility says otherwise, so a missing visibility gives the
// same answers as PRIVATE. For such notes hasTargetDateTime is false although the target is still
// in the message, and they are never overdue. For the others overdue means strictly past: 11:59 is
// overdue at noon, 12:00 is not.
TEST_F(NoteUtilTest, VisibilityTargetAndOverdueTests) {
  Note family = FamilyNote("f", 10, Local{2026, 6, 15, 11, 59});
  Note unset = family;
  // Drops the visibility together with its parent message but leaves the 11:59 target, so the
  // false answers in its row come from privacy and not from a missing target.
  unset.mutable_metadata()->clear_privatemetadata();
  Note guestPrivate = family;
  guestPrivate.mutable_metadata()->mutable_privatemetadata()->mutable_communalprops()->set_visibility(Props::PRIVATE);
  Note untimed = FamilyNote("u", 10);
  Note dueLater = FamilyNote("l", 10, Local{2026, 6, 15, 12, 1});
  Note dueNow = FamilyNote("d", 10, Local{2026, 6, 15, 12, 0});

  struct Case {
    const char* name;
    const Note* note;
    bool isPrivate, hasTarget, overdue;
  } cases[] = {
      {"family, one minute past", &family, false, true, true},
      {"no visibility", &unset, true, false, false},
      {"private, past", &guestPrivate, true, false, false},
      {"no target", &untimed, false, false, false},
      {"one minute ahead", &dueLater, false, true, false},
      {"exactly now", &dueNow, false, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(isNotePrivate(*c.note), c.isPrivate);
    EXPECT_EQ(hasTargetDateTime(*c.note), c.hasTarget);
    EXPECT_EQ(isNoteOverdue(*c.note), c.overdue);
  }
}

// An untimed note has a tile for 24 hours after its last update under both orderings. With
// actionableOrdering a target decides instead: the tile shows from 48 hours before it until 24
// hours after it. Without it, a note with a target shows for half an hour after its update and
// again from half an hour before the target until half an hour after. A recent update does not
// bring back a note whose target is 31 minutes past.
TEST_F(NoteUtilTest, TilesFollowBothTimeRuleSets) {
  struct Case {
    const char* name;
    Note note;
    bool actionableOrdering;
    bool actionableUi;
    std::optional<int64_t> expiryMs;  // none: no tile
    // Stays DEFAULT except in the two rows that set actionableUi: a target one hour past gives
    // OVERDUE, one 20 minutes ahead gives ACTIONABLE.
    Classification::NoteClassification classification = Classification::DEFAULT;
  };
  // The expiry is the end of the window that applies. A target 20 minutes ahead gives 20 + 30 = 50
  // minutes from now, although the note's own half hour after its update ended 10 minutes ago. A
  // target one hour past gives 24 - 1 = 23 hours.
  const Case cases[] = {
      {"untimed, updated 23 h ago", FamilyNote("a", 23 * 60), false, false, kNowMs + kHourMs},
      {"untimed, updated 25 h ago", FamilyNote("a", 25 * 60), false, false, std::nullopt},
      {"untimed, actionable ordering", FamilyNote("a", 23 * 60), true, false, kNowMs + kHourMs},
      {"untimed, actionable ordering, 25 h", FamilyNote("a", 25 * 60), true, false, std::nullopt},
      {"target in 47 h", FamilyNote("b", 60, Local{2026, 6, 17, 11, 0}), true, false, 1781708400LL * 1000 + 24 * kHourMs},
      {"target in 3 days", FamilyNote("b", 60, Local{2026, 6, 18, 12, 0}), true, false, std::nullopt},
      {"target 1 h ago", FamilyNote("b", 120, Local{2026, 6, 15, 11, 0}), true, true, kNowMs + 23 * kHourMs,
       Classification::OVERDUE},
      {"target 25 h ago", FamilyNote("b", 30 * 60, Local{2026, 6, 14, 11, 0}), true, false, std::nullopt},
      {"target tomorrow, updated 10 min ago", FamilyNote("c", 10, Local{2026, 6, 16, 9, 0}), false, false,
       kNowMs + 20 * kMinuteMs},
      {"target tomorrow, updated 40 min ago", FamilyNote("c", 40, Local{2026, 6, 16, 9, 0}), false, false,
       std::nullopt},
      {"target in 20 min, updated 40 min ago", FamilyNote("c", 40, Local{2026, 6, 15, 12, 20}), false, true,
       kNowMs + 50 * kMinuteMs, Classification::ACTIONABLE},
      {"target 31 min ago", FamilyNote("c", 5, Local{2026, 6, 15, 11, 29}), false, false, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto module = convertNoteToHomeScreenModule(c.note, c.actionableOrdering, c.actionableUi);
    // Fatal on purpose: below, both optionals are dereferenced, and this makes sure that they are
    // filled or empty together.
    ASSERT_EQ(module.has_value(), c.expiryMs.has_value());
    if (!module) continue;
    // The module carries the expiry in two places, which have to agree.
    EXPECT_EQ(module->activestateexpirytimestampms(), *c.expiryMs);
    EXPECT_EQ(module->visibilityconditions().activestateduration().activestateexpirytimestampms(), *c.expiryMs);
    EXPECT_EQ(module->recentcommunalnotes().noteclassification(), c.classification);
  }
}

// The note was updated at 11:20, so its first window closed at 11:50 and at noon it has no tile.
// Its second window runs from 13:30 to 14:30 around the 14:00 target; the steps land one minute
// outside and inside its start, then one minute past its end.
TEST_F(NoteUtilTest, AHiddenTileShowsAgainHalfAnHourBeforeItsTarget) {
  const Note note = FamilyNote("c", 40, Local{2026, 6, 15, 14, 0});
  EXPECT_FALSE(convertNoteToHomeScreenModule(note, false, false).has_value());
  advanceMinutes(89);  // 13:29
  EXPECT_FALSE(convertNoteToHomeScreenModule(note, false, false).has_value());
  advanceMinutes(2);  // 13:31
  auto module = convertNoteToHomeScreenModule(note, false, false);
  ASSERT_TRUE(module.has_value());
  // 14:30, counted from the fixed noon: 2 hours to the target plus 30 minutes.
  EXPECT_EQ(module->activestateexpirytimestampms(), kNowMs + (2 * 60 + 30) * kMinuteMs);
  advanceMinutes(60);  // 14:31
  EXPECT_FALSE(convertNoteToHomeScreenModule(note, false, false).has_value());
}

// These notes are one minute old and untimed, so a communal note like them would have a tile under
// either ordering. Only the visibility can be what keeps the tile away, whether it is private,
// unset or gone with its parent message.
TEST_F(NoteUtilTest, OnlyFamilyNotesGetTiles) {
  Note withoutProps = FamilyNote("p", 1);
  withoutProps.mutable_metadata()->mutable_privatemetadata()->clear_communalprops();
  Note privateNote = FamilyNote("p", 1);
  privateNote.mutable_metadata()->mutable_privatemetadata()->mutable_communalprops()->set_visibility(Props::PRIVATE);
  Note unset = FamilyNote("p", 1);
  unset.mutable_metadata()->mutable_privatemetadata()->mutable_communalprops()->clear_visibility();
  for (const Note* note : {&withoutProps, &privateNote, &unset}) {
    EXPECT_FALSE(convertNoteToHomeScreenModule(*note, false, false).has_value());
    EXPECT_FALSE(convertNoteToHomeScreenModule(*note, true, true).has_value());
  }
}

TEST_F(NoteUtilTest, TheTileCarriesTheNoteAndTheModuleConstants) {
  // The conversion builds the icon's address from this property, so it has to be set before the
  // call.
  platform::properties::Set(kNotesStaticContentHostProperty, "content.example.test");
  Note note = FamilyNote("n7", 10, Local{2026, 6, 16, 9, 0});
  // The 250 extra microseconds show which fields keep the full precision: the update timestamp
  // ends in 250,000 nanoseconds and timeCreatedMicros in 250, while the expiry in milliseconds
  // loses them.
  note.mutable_metadata()->set_lastupdatetimemicros(note.metadata().lastupdatetimemicros() + 250);
  auto* props = note.mutable_metadata()->mutable_privatemetadata()->mutable_communalprops();
  props->set_owner(Props::ACCOUNT_OWNER);
  props->set_username("Ana");
  auto module = convertNoteToHomeScreenModule(note, false, false);
  // Cleared before the first assertion, because a failing ASSERT leaves the test at once and would
  // otherwise leave the host set for later tests.
  platform::properties::Set(kNotesStaticContentHostProperty, "");
  ASSERT_TRUE(module.has_value());
  // Updated 10 minutes ago with a target tomorrow, so under the plain ordering the half hour after
  // the update has 20 minutes left.
  const std::string expiry = std::to_string(kNowMs + 20 * kMinuteMs);
  // Compares the whole message as text, so a field that is added, dropped or changed in the
  // conversion fails here. The target is copied as the note holds it, with second 59, although the
  // time helpers ignore seconds.
  EXPECT_EQ(dockui::protocol::testing::ProtocTool().decode("orrindale.api.client_op.ui.HomeScreenModule", module->SerializeAsString(),
                                         {"orrindale/api/client_op/ui.proto"}),
            "header {\n"
            "  icon {\n    sourceUrl: \"https://content.example.test/voice/zerostate/communal_note.png\"\n  }\n"
            "  titleText {\n    rawText: \"Family Note\"\n  }\n"
            "}\n"
            "background {\n  color {\n    red: 1\n    green: 0.984313726\n    blue: 0.882352948\n    alpha: 1\n  }\n}\n"
            "loggingData {\n  moduleData {\n    semanticId: RECENT_COMMUNAL_NOTE\n    oneNamespaceTypeId: 2510\n"
            "    dataTypeId: 35\n  }\n}\n"
            "userVisibilityMetadata {\n  showToUnknown: true\n  showToGuest: true\n}\n"
            "id: \"n7\"\n"
            "dataType: RECENT_COMMUNAL_NOTES\n"
            "foregroundColor {\n  red: 0.909803927\n  green: 0.443137258\n  blue: 0.0392156877\n  alpha: 1\n}\n"
            "stackId: \"communal_notes_local\"\n"
            "state {\n  type: ACTIVE_ACTION_REQUIRED\n}\n"
            "activeStateExpiryTimestampMs: " + expiry + "\n"
            "updateTimestamp {\n  seconds: " + std::to_string(kNowSeconds - 600) + "\n  nanos: 250000\n}\n"
            "recentCommunalNotes {\n  name: \"Ana\"\n  timeCreatedMicros: " +
                std::to_string((kNowMs - 10 * kMinuteMs) * 1000 + 250) +
                "\n  content: \"Feed the cat\"\n  noteClassification: DEFAULT\n"
                "  targetDatetime {\n    date {\n      year: 2026\n      month: 6\n      day: 16\n    }\n"
                "    timeOfDay {\n      hour: 9\n      minute: 0\n      second: 59\n    }\n  }\n}\n"
                "allowedPresentationLayers: BANNER_NOTIFICATION\n"
                "visibilityConditions {\n  activeStateDuration {\n    activeStateExpiryTimestampMs: " +
                expiry + "\n  }\n}\n");

  // The same note written by a guest, who also has a user name: the name is
  // not shown. An untimed note carries no target.
  props->set_owner(Props::GUEST);
  auto guest = convertNoteToHomeScreenModule(note, false, false);
  ASSERT_TRUE(guest.has_value());
  EXPECT_FALSE(guest->recentcommunalnotes().has_name());
  EXPECT_TRUE(guest->recentcommunalnotes().has_targetdatetime());
  // `props` still points into `note` at this point. It is aimed at the copy below before the owner
  // is set, or the change would go to the wrong note.
  Note untimed = note;
  untimed.clear_understanding();
  props = untimed.mutable_metadata()->mutable_privatemetadata()->mutable_communalprops();
  props->set_owner(Props::ACCOUNT_OWNER);
  // Without a target the 24-hour rule applies, so there is still a tile, and the name is back with
  // the account owner.
  auto owned = convertNoteToHomeScreenModule(untimed, false, false);
  ASSERT_TRUE(owned.has_value());
  EXPECT_EQ(owned->recentcommunalnotes().name(), "Ana");
  EXPECT_FALSE(owned->recentcommunalnotes().has_targetdatetime());
}

TEST_F(NoteUtilTest, TimesBeyondTheClockAreReadAsItsBoundNeverWrapped) {
  using std::chrono::microseconds;
  // The two ends of the range the helpers work in. Any instant beyond them is read as the nearer
  // end.
  const LocalDateTime latest(kNoteTimeReach);
  const LocalDateTime earliest(-kNoteTimeReach);
  // Takes 64-bit values so that the limits below can be passed as they are. The casts lose
  // nothing, since no argument lies outside the int32 range of the fields.
  auto dateTime = [](int64_t year, int64_t month, int64_t day, int64_t hour, int64_t minute) {
    ::orrindale::api::DateTime dt;
    dt.mutable_date()->set_year(static_cast<int32_t>(year));
    dt.mutable_date()->set_month(static_cast<int32_t>(month));
    dt.mutable_date()->set_day(static_cast<int32_t>(day));
    dt.mutable_timeofday()->set_hour(static_cast<int32_t>(hour));
    dt.mutable_timeofday()->set_minute(static_cast<int32_t>(minute));
    return dt;
  };
  // One such field is enough to leave the range: 2,147,483,647 days alone come to about 5.9
  // million years, while 64-bit microseconds reach about 292,000 years either way. The sum has to
  // be bounded before it is narrowed, or a huge year could wrap round to an ordinary date.
  constexpr int64_t kMax = std::numeric_limits<int32_t>::max();
  constexpr int64_t kMin = std::numeric_limits<int32_t>::min();
  struct Case {
    const char* name;
    ::orrindale::api::DateTime dt;
    LocalDateTime expected;
  } cases[] = {
      {"due in 2300, which keeps its date", dateTime(2300, 1, 1, 9, 0), LocalDateTime(std::chrono::seconds(10413842400))},
      {"the largest year", dateTime(kMax, 1, 1, 0, 0), latest},
      {"the largest month", dateTime(2026, kMax, 1, 0, 0), latest},
      {"the largest day, hour and minute", dateTime(2026, 1, kMax, kMax, kMax), latest},
      {"the smallest year", dateTime(kMin, 1, 1, 0, 0), earliest},
      {"the smallest month", dateTime(2026, kMin, 1, 0, 0), earliest},
      {"the smallest day, hour and minute", dateTime(2026, 1, kMin, kMin, kMin), earliest},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(convertDatetimeProtoToDateTime(c.dt), c.expected);
  }
  // The bound lies well past 2100 and before 1850.
  EXPECT_GT(latest, LocalDateTime(std::chrono::seconds(4102444800)));  // 2100-01-01
  EXPECT_LT(earliest, LocalDateTime(std::chrono::seconds(-3786825600)));  // 1850-01-01

  // A note due in 2300 is not overdue and is far from its tile window.
  Note future = FamilyNote("f", 10, Local{2300, 1, 1, 9, 0});
  EXPECT_FALSE(isNoteOverdue(future));
  EXPECT_EQ(getNoteIdWithTimeContext(future), "f");
  EXPECT_FALSE(convertNoteToHomeScreenModule(future, true, true).has_value());  // more than 48 h ahead
  auto tile = convertNoteToHomeScreenModule(future, false, false);
  ASSERT_TRUE(tile.has_value());  // half an hour after its last update
  EXPECT_EQ(tile->activestateexpirytimestampms(), kNowMs + 20 * kMinuteMs);
  EXPECT_EQ(tile->recentcommunalnotes().noteclassification(), Classification::DEFAULT);

  // Last updates at the ends of int64 microseconds.
  EXPECT_EQ(localDateTimeFromMicros(std::numeric_limits<int64_t>::max()), latest);
  EXPECT_EQ(localDateTimeFromMicros(std::numeric_limits<int64_t>::min()), earliest);
  // A time inside the range passes through unchanged.
  EXPECT_EQ(localDateTimeFromMicros(kNowMs * 1000), LocalDateTime(std::chrono::milliseconds(kNowMs)));
  Note ancient = FamilyNote("a", 0);
  ancient.mutable_metadata()->set_lastupdatetimemicros(std::numeric_limits<int64_t>::min());
  // Taking the smallest int64 from the current time would overflow and could make the note look
  // new. Read as the lower bound, it is simply very old.
  EXPECT_FALSE(convertNoteToHomeScreenModule(ancient, false, false).has_value());
  EXPECT_FALSE(shouldShowConvStarter({ancient}));  // far older than six days
  Note ahead = FamilyNote("h", 0);
  ahead.mutable_metadata()->set_lastupdatetimemicros(std::numeric_limits<int64_t>::max());
  auto aheadTile = convertNoteToHomeScreenModule(ahead, false, false);
  ASSERT_TRUE(aheadTile.has_value());
  // The untimed rule adds 24 hours to the upper bound itself, so kNoteTimeReach has to leave room
  // for that sum and for its conversion to milliseconds.
  EXPECT_EQ(aheadTile->activestateexpirytimestampms(),
            std::chrono::duration_cast<std::chrono::milliseconds>(kNoteTimeReach + std::chrono::hours(24)).count());
  // An update in the future is no age of five or six days.
  EXPECT_FALSE(shouldShowConvStarter({ahead}));
}

// Only the newest note counts, and its age must be at least 5 and less than 7 days. Notes of 4 and
// 6 days give nothing because the newest is 4 days old; 6 days 23 hours still counts as six, and 7
// days does not.
TEST_F(NoteUtilTest, TheConversationStarterShowsWhenTheNewestNoteIsFiveOrSixDaysOld) {
  const int64_t day = 24 * 60;
  struct Case {
    const char* name;
    std::vector<int64_t> agesMinutes;
    bool shows;
  } cases[] = {
      {"6 and 8 days", {6 * day, 8 * day}, true},
      {"4 and 6 days", {4 * day, 6 * day}, false},
      {"7 days alone", {7 * day}, false},
      {"exactly 5 days", {5 * day}, true},
      {"a minute short of 5 days", {5 * day - 1}, false},
      {"6 days 23 hours", {7 * day - 60}, true},
      {"none", {}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<Note> notes;
    // The size is read before the note is added, so the ids run n0, n1 and so on.
    for (int64_t age : c.agesMinutes) notes.push_back(FamilyNote("n" + std::to_string(notes.size()), age));
    EXPECT_EQ(shouldShowConvStarter(notes), c.shows);
    // Follows the same rule as shouldShowConvStarter: one module when it holds, otherwise an empty
    // list, also for no notes.
    auto modules = createConvStarterModule(notes);
    ASSERT_EQ(modules.size(), c.shows ? 1u : 0u);
    if (c.shows) {
      EXPECT_EQ(modules[0].id(), "communal_notes_small");
      EXPECT_EQ(modules[0].title(), "View Family Notes");
    }
  }
}

// The batch argument names the notes by their encoded ids, one note_id argument for each inside a
// single AllOf call and in list order. The applet arguments checked after it use the plain id
// instead.
TEST_F(NoteUtilTest, QueryArgumentsNameEachNote) {
  const std::vector<Note> notes = {FamilyNote("a", 1), FamilyNote("b", 2)};
  EXPECT_EQ(dockui::protocol::testing::ProtocTool().decode("knowledge_answers.intent_query.Argument",
                                         populateBatchDeleteIntentArg(notes).SerializeAsString(),
                                         {"knowledge_answers/intent_query.proto"}),
            "name: \"note_ids\"\nvalue {\n  funcall {\n    name: \"AllOf\"\n"
            "    argument {\n      name: \"note_id\"\n      value {\n        simpleValue {\n"
            "          stringValue: \"enc-a\"\n        }\n      }\n    }\n"
            "    argument {\n      name: \"note_id\"\n      value {\n        simpleValue {\n"
            "          stringValue: \"enc-b\"\n        }\n      }\n    }\n  }\n}\n");

  auto args = convertListToCommunalNotesArgs(notes, "b");
  // Fatal, because result(1) below needs a second entry. The list order is kept, so that entry is
  // note b.
  ASSERT_EQ(args.notes().resultset().result_size(), 2);
  EXPECT_EQ(args.notes().resultset().result(1).note().metadata().id(), "b");
  EXPECT_EQ(args.notes().noteid(), "b");
  EXPECT_EQ(args.notedetailtimeoutseconds(), 3);
  EXPECT_EQ(args.showonly(), productivity::CommunalNotesArgs::COMMUNAL);
  // An empty id leaves the field unset instead of storing an empty string, and an empty list still
  // sets the result set, so that "no notes left" differs from "no list given".
  EXPECT_FALSE(convertListToCommunalNotesArgs(notes, "").notes().has_noteid());
  EXPECT_TRUE(convertListToCommunalNotesArgs({}, "").notes().has_resultset());
}

// Whole seconds go to `seconds` and the remaining microseconds, times 1000, to `nanos`: 1,999,999
// gives 1 and 999,999,000. With no remainder `nanos` stays unset, which has_nanos tells apart from
// a stored 0.
TEST_F(NoteUtilTest, MicrosBecomeSecondsAndNanos) {
  struct Case {
    int64_t micros;
    int64_t seconds;
    std::optional<int32_t> nanos;
  } cases[] = {{0, 0, std::nullopt}, {2000000, 2, std::nullopt}, {2000001, 2, 1000}, {1999999, 1, 999999000}};
  for (const Case& c : cases) {
    auto timestamp = convertMicrosToTimestamp(c.micros);
    EXPECT_EQ(timestamp.seconds(), c.seconds) << c.micros;
    EXPECT_EQ(timestamp.has_nanos(), c.nanos.has_value()) << c.micros;
    if (c.nanos) {
      EXPECT_EQ(timestamp.nanos(), *c.nanos) << c.micros;
    }
  }
}

}  // namespace
}  // namespace dockui::features::notes::communal_notes
