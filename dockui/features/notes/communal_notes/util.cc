/*
 * Reads the clock and the times stored in a note, and derives from them the note's key, its
 * overdue state, its home-screen tile and the conversation starter. A stored time is held within
 * kNoteTimeReach when it becomes a LocalDateTime, so the later sums and comparisons need no
 * overflow checks. convertNoteToHomeScreenModule() is the longest path: it turns away private
 * notes, picks an expiry by the ordering and the presence of a target time, and fills the module
 * only once the note has passed. Nothing is kept between calls.
 */
#include "dockui/features/notes/communal_notes/util.h"

#include <algorithm>
#include <ctime>

#include "dockui/presenter/utils/run_time_clock.h"
#include "dockui/protocol/shared_values.h"
#include "dockui/presenter/utils/utils.h"
#include "logs.pb.h"
#include "platform/properties/properties.h"

namespace dockui::features::notes::communal_notes {

namespace productivity = ::orrindale::api::core_types::productivity;
using std::chrono::hours;
using std::chrono::minutes;

namespace {

using CommunalProps = productivity::CommunalNoteProperties;

LocalDateTime now() { return currentLocalDateTime(); }

int64_t millisSinceEpoch(LocalDateTime t) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(t.time_since_epoch()).count();
}

LocalDateTime localDateTime(int64_t year, int64_t month, int64_t day, int64_t hour, int64_t minute) {
  // Whole years of the month are moved into the year first, and the year is
  // held to a span the calendar arithmetic below cannot overflow (far beyond
  // kNoteTimeReach, so the clamp at the end still gives the right bound).
  constexpr int64_t kYearReach = 1'000'000;
  const int64_t monthIndex = month - 1;
  // Rounds down rather than toward zero, so that months before January go back a year: month 14
  // has index 13 and carry 1 and becomes February of the next year, while month 0 has index -1 and
  // carry -1 and becomes December of the year before.
  const int64_t carry = monthIndex >= 0 ? monthIndex / 12 : -((11 - monthIndex) / 12);
  year = std::clamp<int64_t>(year + carry, -kYearReach, kYearReach);
  std::tm tm{};
  tm.tm_year = static_cast<int>(year - 1900);
  tm.tm_mon = static_cast<int>(monthIndex - 12 * carry);
  // Day, hour and minute come as int32 and roll over as a calendar does; with
  // a 64-bit time_t their sum cannot leave it.
  tm.tm_mday = static_cast<int>(day);
  tm.tm_hour = static_cast<int>(hour);
  tm.tm_min = static_cast<int>(minute);
  tm.tm_isdst = -1;  // the zone's rule for that day
  return presenter::heldToDateReach(std::chrono::seconds(std::mktime(&tm)));
}

// Call this only after hasTargetDateTime(): unset date fields read as zeros and would still
// produce an instant, one far in the past.
LocalDateTime targetTime(const Note& note) { return convertDatetimeProtoToDateTime(note.understanding().targetdatetime()); }

LocalDateTime lastUpdate(const Note& note) { return localDateTimeFromMicros(note.metadata().lastupdatetimemicros()); }

}  // namespace

std::string NotesStaticContentHost() {
  return platform::properties::Get(kNotesStaticContentHostProperty, kDefaultNotesStaticContentHost);
}
// No separator is added, so the path must bring its own leading slash, as kHomeScreenIconPath
// does.
std::string notesStaticContentUrl(const std::string& path) { return "https://" + NotesStaticContentHost() + path; }

LocalDateTime currentLocalDateTime() { return presenter::dateInstantOf(presenter::currentTimeProvider()); }
LocalDateTime runTimeClockLocalDateTime() { return presenter::dateInstantOf(presenter::runTimeClockNow()); }

LocalDateTime localDateTimeFromMicros(int64_t micros) {
  constexpr int64_t kReach = std::chrono::duration_cast<std::chrono::microseconds>(kNoteTimeReach).count();
  // The clamp works on the plain integer, before a LocalDateTime exists, so that hours added later
  // cannot wrap.
  return LocalDateTime(std::chrono::microseconds(std::clamp<int64_t>(micros, -kReach, kReach)));
}

LocalDateTime convertDatetimeProtoToDateTime(const ::orrindale::api::DateTime& dt) {
  return localDateTime(dt.date().year(), dt.date().month(), dt.date().day(), dt.timeofday().hour(),
                       dt.timeofday().minute());
}

LocalDateTime dateTimeDerivedFromNoteUnderstanding(const Note& note, bool includeTimeOfDay) {
  const auto& dt = note.understanding().targetdatetime();
  if (includeTimeOfDay) return convertDatetimeProtoToDateTime(dt);
  return localDateTime(dt.date().year(), dt.date().month(), dt.date().day(), 0, 0);
}

std::string getNoteIdWithTimeString(const Note& note, LocalDateTime t) {
  return note.metadata().id() + "_" + std::to_string(millisSinceEpoch(t));
}

std::string getNoteIdWithTimeContext(const Note& note) {
  if (hasTargetDateTime(note)) {
    const LocalDateTime t = targetTime(note);
    const LocalDateTime current = runTimeClockLocalDateTime();
    // Strict at both ends: for a target of 18:00 the key carries the time at 17:45, but at exactly
    // 17:30 or 18:00 it is the plain id. The different key lets this half hour be remembered apart
    // from the note's other times.
    if (current > t - minutes(30) && current < t) return getNoteIdWithTimeString(note, t);
  }
  return note.metadata().id();
}

bool isNotePrivate(const Note& note) {
  return note.metadata().privatemetadata().communalprops().visibility() != CommunalProps::COMMUNAL;
}

bool hasTargetDateTime(const Note& note) {
  // Presence is tested at both levels because a protobuf getter returns a default message for an
  // unset field, which would otherwise pass for a date.
  return !isNotePrivate(note) && note.has_understanding() && note.understanding().has_targetdatetime();
}

bool isNoteOverdue(const Note& note) {
  return hasTargetDateTime(note) && now() > dateTimeDerivedFromNoteUnderstanding(note, /*includeTimeOfDay=*/true);
}

namespace internal {

bool hasInvalidTimeWindow(LocalDateTime a, LocalDateTime b, LocalDateTime c) {
  const LocalDateTime current = now();
  // With a target of 12:00 and an update at 9:00, a is 11:30, b is 12:30 and c is 9:30, so 10:00
  // falls in the gap and 12:40 is past the end. When c is not before a there is no gap, and only b
  // ends the window.
  return (current > c && current < a) || current > b;
}

}  // namespace internal

std::optional<HomeScreenModule> convertNoteToHomeScreenModule(const Note& note, bool actionableOrdering,
                                                              bool actionableUi) {
  const auto& privateMetadata = note.metadata().privatemetadata();
  if (!privateMetadata.has_communalprops()) return std::nullopt;
  const auto& props = privateMetadata.communalprops();
  if (props.visibility() != CommunalProps::COMMUNAL) return std::nullopt;

  using Classification = ::orrindale::api::client_op::ui::RecentCommunalNotesModule;
  auto classification = actionableUi ? Classification::ACTIONABLE : Classification::DEFAULT;
  const LocalDateTime current = now();
  const LocalDateTime u = lastUpdate(note);
  const bool timed = hasTargetDateTime(note);
  LocalDateTime expiry;
  if (actionableOrdering) {
    if (timed) {
      const LocalDateTime t = targetTime(note);
      // With a target time the last update plays no part in this ordering: a note due Friday 18:00
      // can show from Wednesday 18:00, turns OVERDUE after Friday 18:00 and is dropped after
      // Saturday 18:00.
      if (current < t - hours(48)) return std::nullopt;
      // This replaces either starting classification, so OVERDUE does not depend on actionableUi.
      if (current > t) classification = Classification::OVERDUE;
      expiry = t + hours(24);
    } else {
      expiry = u + hours(24);
    }
    if (current > expiry) return std::nullopt;
  } else if (timed) {
    // Half an hour after the last update, then from half an hour before the
    // target time until half an hour after it.
    const LocalDateTime t = targetTime(note);
    const LocalDateTime a = t - minutes(30);
    const LocalDateTime b = t + minutes(30);
    const LocalDateTime c = u + minutes(30);
    // Inside the window around the target the tile lasts until b, otherwise until c. For a 12:00
    // target and a 9:00 update, the expiry is 12:30 when read at 11:45 and 9:30 when read at 9:10.
    expiry = current > a && current < b ? b : c;
    if (internal::hasInvalidTimeWindow(a, b, c)) return std::nullopt;
  } else {
    expiry = u + hours(24);
    if (current > expiry) return std::nullopt;
  }
  // Both expiry fields below take this one value, so they cannot disagree.
  const int64_t expiryMs = millisSinceEpoch(expiry);

  HomeScreenModule module;
  module.set_datatype(HomeScreenModule::RECENT_COMMUNAL_NOTES);
  *module.mutable_updatetimestamp() = convertMicrosToTimestamp(note.metadata().lastupdatetimemicros());
  module.mutable_header()->mutable_icon()->set_sourceurl(notesStaticContentUrl(kHomeScreenIconPath));
  module.mutable_header()->mutable_titletext()->set_rawtext(kHomeScreenHeaderTitle);
  module.set_id(note.metadata().id());
  module.set_stackid(kHomeScreenStackId);
  *module.mutable_foregroundcolor() = *protocol::_foregroundColor();
  *module.mutable_background()->mutable_color() = *protocol::_backgroundColor();
  module.mutable_state()->set_type(::orrindale::api::core_types::SmartDisplayModuleState::ACTIVE_ACTION_REQUIRED);
  module.set_activestateexpirytimestampms(expiryMs);
  module.mutable_visibilityconditions()->mutable_activestateduration()->set_activestateexpirytimestampms(expiryMs);
  module.mutable_uservisibilitymetadata()->set_showtounknown(true);
  module.mutable_uservisibilitymetadata()->set_showtoguest(true);
  auto* moduleData = module.mutable_loggingdata()->mutable_moduledata();
  moduleData->set_datatypeid(HomeScreenModule::RECENT_COMMUNAL_NOTES);
  moduleData->set_semanticid(::logs::TidelanternHomeScreenData::ModuleData::RECENT_COMMUNAL_NOTE);
  moduleData->add_onenamespacetypeid(2510);
  module.add_allowedpresentationlayers(HomeScreenModule::BANNER_NOTIFICATION);
  auto* recent = module.mutable_recentcommunalnotes();
  recent->set_content(note.content());
  recent->set_timecreatedmicros(note.metadata().lastupdatetimemicros());
  recent->set_noteclassification(classification);
  if (timed) *recent->mutable_targetdatetime() = note.understanding().targetdatetime();
  if (props.owner() == CommunalProps::ACCOUNT_OWNER) recent->set_name(props.username());
  return module;
}

// A single note younger than five whole days settles the answer as false, whatever the others say.
// Ages of 5 and 20 days give true, 7 and 20 give false, and so does an empty list.
bool shouldShowConvStarter(const std::vector<Note>& notes) {
  const LocalDateTime current = now();
  bool fiveOrSix = false;
  for (const Note& note : notes) {
    // Whole hours divided by 24 drop the rest: 6 days 23 hours is 167 hours and counts as 6, while
    // 4 days 23 hours is 119 hours and counts as 4. An update later than now gives zero or less
    // and so holds the starter back.
    const auto days = std::chrono::duration_cast<hours>(current - lastUpdate(note)).count() / 24;
    if (days < 5) return false;
    if (days <= 6) fiveOrSix = true;
  }
  return fiveOrSix;
}

std::vector<CommunalNotesSmallModule> createConvStarterModule(const std::vector<Note>& notes) {
  if (!shouldShowConvStarter(notes)) return {};
  CommunalNotesSmallModule module;
  module.set_id(kConvStarterId);
  module.set_title(kConvStarterTitle);
  return {module};
}

::knowledge_answers::intent_query::Argument populateBatchDeleteIntentArg(const std::vector<Note>& notes) {
  ::knowledge_answers::intent_query::Argument argument;
  argument.set_name("note_ids");
  auto* allOf = argument.mutable_value()->mutable_funcall();
  allOf->set_name("AllOf");
  *allOf->mutable_argument() = protocol::_populateFunctionCallArgs(notes);
  return argument;
}

productivity::CommunalNotesArgs convertListToCommunalNotesArgs(const std::vector<Note>& notes,
                                                               const std::string& noteId) {
  productivity::CommunalNotesArgs args;
  auto* all = args.mutable_notes();
  *all->mutable_resultset() = protocol::_convertNoteListToResultset(notes);
  if (!noteId.empty()) all->set_noteid(noteId);
  args.set_notedetailtimeoutseconds(3);
  args.set_showonly(productivity::CommunalNotesArgs::COMMUNAL);
  return args;
}

::orrindale::api::Timestamp convertMicrosToTimestamp(int64_t micros) {
  ::orrindale::api::Timestamp timestamp;
  timestamp.set_seconds(micros / 1000000);
  const int64_t remainder = micros % 1000000;
  // The remainder stays below one million in size, so a thousand times it still fits an int32:
  // 1,500,000 micros become 1 second and 500,000,000 nanos.
  if (remainder != 0) timestamp.set_nanos(static_cast<int32_t>(remainder * 1000));
  return timestamp;
}

}  // namespace dockui::features::notes::communal_notes
