// dockui/features/notes/communal_notes/util.h
//
// The stateless helpers of the notes feature:
// - date-times: a note's target time and last update as local date-times;
// - note keys: "<id>_<milliseconds>", under which dismissed and triggered notes
//   are remembered, and the key a note has now (getNoteIdWithTimeContext);
// - tests: private, with a target time, overdue;
// - convertNoteToHomeScreenModule(): the home-screen tile of a note, or none
//   when the note's time rules say it shows no tile now;
// - the conversation starter: shown when the newest note is 5 or 6 days old;
// - query arguments: the batch-delete "note_ids" argument and the arguments of
//   a home tile action.
//
// "Now" is currentTimeProvider() (the kit's time provider); the key of a note
// now reads runTimeClockNow(), the same instant unless a test replaces the
// provider. Both are read in microseconds, so that they compare with any
// note's time without leaving the system clock's nanoseconds (which end in
// 2262). Comparisons of instants are strict.
//
// Example:
//   Note note;  // metadata { id: "abc" }
//   getNoteIdWithTimeString(note, LocalDateTime(std::chrono::milliseconds(250)));  // "abc_250"
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "dockui/presenter/utils/date_instant.h"
#include "knowledge_answers/intent_query.pb.h"
#include "orrindale/api.pb.h"
#include "orrindale/api/client_op/ui.pb.h"
#include "orrindale/api/core_types/productivity.pb.h"
#include "orrindale/ferrane/tidelantern/features/communal_notes/proto/communal_notes_tiles.pb.h"

namespace dockui::features::notes::communal_notes {

using Note = ::orrindale::api::core_types::productivity::Note;
using HomeScreenModule = ::orrindale::api::client_op::ui::HomeScreenModule;
using CommunalNotesSmallModule = ::orrindale::ferrane::tidelantern::features::communal_notes::proto::CommunalNotesSmallModule;
// An instant, read and built as a local date-time (microsecond resolution).
using LocalDateTime = presenter::DateInstant;

// How far from the epoch a note's times reach: half of what a LocalDateTime
// holds on each side (about 146,000 years), so that the difference of any two
// of them, or one with the tile rules' hours added, still fits. Every date of
// the calendar in between keeps its own value (a due date in 2300 stays in
// 2300); times from the server beyond it (a year of the largest int32, a last
// update of the largest int64) are read as the nearest bound instead of
// wrapping.
inline constexpr std::chrono::seconds kNoteTimeReach = presenter::kDateInstantReach;

// `micros` since the epoch as a local date-time, within kNoteTimeReach.
LocalDateTime localDateTimeFromMicros(int64_t micros);

// Now: the kit's time provider, and the run time's clock.
LocalDateTime currentLocalDateTime();
LocalDateTime runTimeClockLocalDateTime();

// The tile of the home screen.
inline constexpr char kHomeScreenStackId[] = "communal_notes_local";
inline constexpr char kHomeScreenHeaderTitle[] = "Family Note";
inline constexpr char kHomeScreenIconPath[] = "/voice/zerostate/communal_note.png";
inline constexpr char kConvStarterId[] = "communal_notes_small";
inline constexpr char kConvStarterTitle[] = "View Family Notes";

// The host that serves the notes' icon and earcon: the system property
// kNotesStaticContentHostProperty, kDefaultNotesStaticContentHost when unset.
inline constexpr char kNotesStaticContentHostProperty[] = "dockui.notes.static_content_host";
inline constexpr char kDefaultNotesStaticContentHost[] = "static.example.test";
std::string NotesStaticContentHost();
// "https://" + the host + `path`.
std::string notesStaticContentUrl(const std::string& path);

// The local date-time of the date and the hour and minute of `dt`; seconds are
// dropped, unset fields read 0 (and roll over as calendar arithmetic does).
LocalDateTime convertDatetimeProtoToDateTime(const ::orrindale::api::DateTime& dt);
// The date of the note's target date-time, at its hour and minute or midnight.
LocalDateTime dateTimeDerivedFromNoteUnderstanding(const Note& note, bool includeTimeOfDay = false);
// The note's id, "_" and `t` in whole milliseconds since the epoch.
std::string getNoteIdWithTimeString(const Note& note, LocalDateTime t);
// The key at the target time inside the half hour before it, else the plain id.
std::string getNoteIdWithTimeContext(const Note& note);

// True unless the note's visibility is COMMUNAL.
bool isNotePrivate(const Note& note);
// A family note with a target date-time.
bool hasTargetDateTime(const Note& note);
// A note with a target time that now lies after.
bool isNoteOverdue(const Note& note);

// The note's tile, or none.
std::optional<HomeScreenModule> convertNoteToHomeScreenModule(const Note& note, bool actionableOrdering,
                                                              bool actionableUi);

bool shouldShowConvStarter(const std::vector<Note>& notes);
// The conversation-starter module when it shows, else nothing.
std::vector<CommunalNotesSmallModule> createConvStarterModule(const std::vector<Note>& notes);

// "note_ids" = AllOf(note_id = <encodedId>, ...), in the notes' order.
::knowledge_answers::intent_query::Argument populateBatchDeleteIntentArg(const std::vector<Note>& notes);
// The notes as a family list; `noteId` is set only when not empty.
::orrindale::api::core_types::productivity::CommunalNotesArgs convertListToCommunalNotesArgs(
    const std::vector<Note>& notes, const std::string& noteId);

// Seconds and nanoseconds of `micros` (nanos unset when zero).
::orrindale::api::Timestamp convertMicrosToTimestamp(int64_t micros);

namespace internal {
// Now lies after `c` and before `a`, or after `b`.
bool hasInvalidTimeWindow(LocalDateTime a, LocalDateTime b, LocalDateTime c);
}  // namespace internal

}  // namespace dockui::features::notes::communal_notes
