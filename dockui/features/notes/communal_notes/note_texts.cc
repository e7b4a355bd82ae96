/*
 * Builds the words the notes pages show: translated labels, dates, clock times and the combined
 * target-time text. Two macros generate the labels over one message lookup that is handed the
 * English text as its fallback. A time passes through LocalFields(), which reads it in the
 * device's zone, and then becomes either a label or a locale pattern; ActionableTime() joins the
 * day and the hour. The hour text and the target-time text each come in a version for a
 * BuildContext and one for a bare locale, and both versions run the same helper.
 */
#include "dockui/features/notes/communal_notes/note_texts.h"

#include <ctime>

#include "dockui/features/notes/communal_notes/util.h"
#include "dockui/framework/localization.h"
#include "dockui/presenter/utils/relative_date.h"
#include "dockui/presenter/utils/utils.h"
#include "dockui/shell/deployment/messages.h"
#include "platform/toolkit/intl/intl.h"

namespace dockui::features::notes::communal_notes {
namespace {

namespace messages = dockui::shell::deployment::messages;

// An empty name is passed on as no locale at all, not as a locale with an empty name.
std::optional<std::string> LocaleArgument(const std::string& locale) {
  if (locale.empty()) return std::nullopt;
  return locale;
}

// The cast drops the rest below a millisecond (1999 microseconds give 1), which is finer than
// anything the patterns here show.
int64_t EpochMillis(NoteTime time) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(time.time_since_epoch()).count();
}

std::tm LocalFields(NoteTime time) {
  // Rounds down and not towards zero, so an instant before 1970 stays in its own second: -0.5 s
  // becomes -1, still 31 December in UTC, where a plain cast would give 0, the next day.
  const std::time_t seconds = std::chrono::floor<std::chrono::seconds>(time).time_since_epoch().count();
  std::tm fields{};
  localtime_r(&seconds, &fields);
  return fields;
}

}  // namespace

CommunalNotesLocalizations CommunalNotesLocalizations::of(toolkit::BuildContext& context) {
  return CommunalNotesLocalizations(ferrane::I18n::localeOf(context));
}

// The English text is both key and fallback, so rewording it also changes which message is looked
// up.
std::string CommunalNotesLocalizations::text(const std::string& english) const {
  return messages::messageOr(english, english, {}, LocaleArgument(localeName_));
}

// These messages are keyed by the method's own name through #name, so renaming a method changes
// its key. The template lists literals and argument positions: ["Today, ", 0] with "5 PM" gives
// "Today, 5 PM".
#define NOTES_ARGUMENT_MESSAGE(name, type, english)                                                          \
  std::string CommunalNotesLocalizations::name(type value) const {                                          \
    return messages::messageOr(#name, messages::Template::parse(english), {value}, LocaleArgument(localeName_)); \
  }
// The argument's position belongs to the template, so the count labels can begin with it: 2 gives
// "2 deleted".
NOTES_ARGUMENT_MESSAGE(todayLabel, const std::string&, R"(["Today, ", 0])")
NOTES_ARGUMENT_MESSAGE(tomorrowLabel, const std::string&, R"(["Tomorrow, ", 0])")
NOTES_ARGUMENT_MESSAGE(yesterdayLabel, const std::string&, R"(["Yesterday, ", 0])")
NOTES_ARGUMENT_MESSAGE(notesDeletedLabel, int64_t, R"([0, " deleted"])")
NOTES_ARGUMENT_MESSAGE(notesSelectedLabel, int64_t, R"([0, " selected"])")
#undef NOTES_ARGUMENT_MESSAGE

#define NOTES_FIXED_MESSAGE(name, english) \
  std::string CommunalNotesLocalizations::name() const { return text(english); }
NOTES_FIXED_MESSAGE(notesPluralLabel, "Notes")
NOTES_FIXED_MESSAGE(deleteNotesTitleLabel, "Delete notes")
NOTES_FIXED_MESSAGE(familyTitleLabel, "Family")
NOTES_FIXED_MESSAGE(personalTitleLabel, "Personal")
NOTES_FIXED_MESSAGE(allNotesLabel, "All")
NOTES_FIXED_MESSAGE(showFamilyLabel, "Show Family Notes")
NOTES_FIXED_MESSAGE(deleteNotesButtonLabel, "Delete Notes")
NOTES_FIXED_MESSAGE(deleteNoteButtonLabel, "Delete Note")
NOTES_FIXED_MESSAGE(editNoteButtonLabel, "Edit Note")
NOTES_FIXED_MESSAGE(newNoteLabel, "NEW")
NOTES_FIXED_MESSAGE(overdueNoteLabel, "OVERDUE")
NOTES_FIXED_MESSAGE(personalNoteCardLabel, "Note")
NOTES_FIXED_MESSAGE(personalNoteLabel, "Personal Note")
NOTES_FIXED_MESSAGE(familyNoteLabel, "Family Note")
NOTES_FIXED_MESSAGE(familyNoteCreationTitle, "New Family Note")
NOTES_FIXED_MESSAGE(noFamilyNotesLabel, "No Family Notes here")
NOTES_FIXED_MESSAGE(midnightLabel, "Midnight")
NOTES_FIXED_MESSAGE(noonLabel, "Noon")
NOTES_FIXED_MESSAGE(undoLabel, "Undo")
NOTES_FIXED_MESSAGE(createNoteButtonLabel, "Create")
NOTES_FIXED_MESSAGE(changeNoteTimeButtonLabel, "Change time")
NOTES_FIXED_MESSAGE(changeNoteTitleButtonLabel, "Change title")
NOTES_FIXED_MESSAGE(deprecationBannerAckButtonLabel, "Got it")
#undef NOTES_FIXED_MESSAGE

NoteTime lastUpdateTime(const orrindale::api::core_types::productivity::Note& note) {
  return localDateTimeFromMicros(note.metadata().lastupdatetimemicros());
}

std::string getLastUpdateTimestampString(toolkit::BuildContext& context,
                                         const orrindale::api::core_types::productivity::Note& note) {
  return presenter::formatDateRelativeShort(context, lastUpdateTime(note));
}

std::string _parseDate(NoteTime time, const std::string& locale) {
  // Both years are read in the device's zone, so an instant that is already 1 January in UTC but
  // still 31 December locally belongs to the old year.
  const bool thisYear = LocalFields(time).tm_year == LocalFields(currentLocalDateTime()).tm_year;
  return toolkit::intl::FormatDatePattern(thisYear ? "EEE, MMM d" : "EEE, MMM d, yyyy", EpochMillis(time), locale);
}

namespace {

std::string HourAndMinutes(NoteTime time, const std::string& locale, const CommunalNotesLocalizations& texts) {
  const std::tm fields = LocalFields(time);
  // The words stand for the exact minute only: 12:00 gives the noon label, while 12:05 falls
  // through to the pattern.
  if (fields.tm_min == 0 && fields.tm_hour == 0) return texts.midnightLabel();
  if (fields.tm_min == 0 && fields.tm_hour == 12) return texts.noonLabel();
  // A full hour drops its minutes: in en-US, 17:00 reads "5 PM" and 17:30 reads "5:30 PM".
  // DatePattern() first turns the skeleton into the locale's own pattern.
  const std::string skeleton = fields.tm_min != 0 ? "jm" : "j";
  return toolkit::intl::FormatDatePattern(toolkit::intl::DatePattern(skeleton, locale), EpochMillis(time), locale);
}

}  // namespace

std::string parseHourAndMinutesIn(NoteTime time, const std::string& locale) {
  return HourAndMinutes(time, locale, CommunalNotesLocalizations(locale));
}

// The midnight and noon labels follow the context's locale while the pattern follows `locale`, so
// pass the context's own locale to keep them in one language.
std::string _parseHourAndMinutes(toolkit::BuildContext& context, NoteTime time, const std::string& locale) {
  return HourAndMinutes(time, locale, CommunalNotesLocalizations::of(context));
}

namespace {

// The local calendar date of an instant, as a count of days (in int64, as
// std::chrono::year would wrap past the year 32767).
int64_t LocalDate(NoteTime time) {
  const std::tm fields = LocalFields(time);
  // tm_year counts from 1900 and tm_mon from 0: July 2024 arrives as 124 and 6. The year is
  // widened before the addition so that a huge one cannot overflow int.
  return presenter::daysFromCivil(int64_t(fields.tm_year) + 1900, fields.tm_mon + 1, fields.tm_mday);
}

std::string ActionableTime(const orrindale::api::core_types::productivity::Note& note, const std::string& locale,
                           const CommunalNotesLocalizations& texts) {
  // Days are compared as calendar dates: on a day when the clocks change,
  // midnights are 23 or 25 hours apart. The clock time is the local time of
  // the target's hour and minute on its date, not midnight plus hours, for
  // the same reason.
  const NoteTime day = dateTimeDerivedFromNoteUnderstanding(note);
  // Two readings of one target: `day` decides the date part, `clock` only the hour text.
  const NoteTime clock = dateTimeDerivedFromNoteUnderstanding(note, true);
  const std::string hour = HourAndMinutes(clock, locale, texts);
  // Target minus today, so tomorrow is 1 and yesterday -1. At 23:50, a target at 00:10 is already
  // one day ahead although only 20 minutes away.
  const int64_t difference = LocalDate(day) - LocalDate(currentLocalDateTime());
  if (difference == 0) return texts.todayLabel(hour);
  if (difference == 1) return texts.tomorrowLabel(hour);
  if (difference == -1) return texts.yesterdayLabel(hour);
  // Two or more days off in either direction, past dates included, as in "Mon, Jan 5, 5 PM".
  return _parseDate(day, locale) + ", " + hour;
}

}  // namespace

std::string getActionableTimeString(toolkit::BuildContext& context,
                                    const orrindale::api::core_types::productivity::Note& note) {
  // The same context supplies the pattern's locale and the labels, so the words and the clock
  // format agree.
  const std::string locale = ferrane::I18n::localeOf(context);
  return ActionableTime(note, locale, CommunalNotesLocalizations::of(context));
}

std::string actionableTimeStringIn(const orrindale::api::core_types::productivity::Note& note,
                                   const std::string& locale) {
  return ActionableTime(note, locale, CommunalNotesLocalizations(locale));
}

}  // namespace dockui::features::notes::communal_notes
