// dockui/features/notes/communal_notes/note_texts.h
//
// The texts of the notes pages:
// - CommunalNotesLocalizations: the feature's messages for one locale, each
//   looked up in the app's message tables (a fixed text by its English text,
//   a text with an argument by its name), the English text otherwise;
// - getLastUpdateTimestampString(): a note's last update relative to now,
//   short form ("5m ago");
// - _parseDate(): "EEE, MMM d" in the current year, else "EEE, MMM d, yyyy"
//   (literal patterns: every locale gets this order, with its own names and
//   digits);
// - _parseHourAndMinutes(): the locale's "jm" text, "Midnight" and "Noon" on
//   the hour at 0 and 12, else the locale's "j" text; seconds are ignored;
// - getActionableTimeString(): a note's target time as a day and an hour
//   text: "Today, ", "Tomorrow, " or "Yesterday, " when the target date is
//   that calendar day in the device's zone (so a day of 23 or 25 hours still
//   counts as one day), else the date of _parseDate and ", ".
// Times are instants shown in the device's time zone; "now" and the current
// year come from the kit's currentTimeProvider.
//
// Example:
//   auto texts = CommunalNotesLocalizations::of(context);
//   texts.todayLabel("5 PM");                        // "Today, 5 PM"
//   _parseHourAndMinutes(context, noon, "en-US");    // "Noon"
#pragma once

#include <chrono>
#include <cstdint>
#include <string>

#include "orrindale/api/core_types/productivity.pb.h"
#include "dockui/presenter/utils/date_instant.h"
#include "platform/toolkit/widgets/framework.h"

namespace dockui::features::notes::communal_notes {

// A note's time (microseconds, any calendar date; see util.h).
using NoteTime = presenter::DateInstant;

class CommunalNotesLocalizations final {
 public:
  explicit CommunalNotesLocalizations(std::string localeName) : localeName_(std::move(localeName)) {}
  // For the locale in effect at `context`.
  static CommunalNotesLocalizations of(toolkit::BuildContext& context);
  const std::string& localeName() const { return localeName_; }

  std::string todayLabel(const std::string& time) const;
  std::string tomorrowLabel(const std::string& time) const;
  std::string yesterdayLabel(const std::string& time) const;
  std::string notesDeletedLabel(int64_t count) const;
  std::string notesSelectedLabel(int64_t count) const;

  std::string notesPluralLabel() const;
  std::string deleteNotesTitleLabel() const;
  std::string familyTitleLabel() const;
  std::string personalTitleLabel() const;
  std::string allNotesLabel() const;
  std::string showFamilyLabel() const;
  std::string deleteNotesButtonLabel() const;
  std::string deleteNoteButtonLabel() const;
  std::string editNoteButtonLabel() const;
  std::string newNoteLabel() const;
  std::string overdueNoteLabel() const;
  std::string personalNoteCardLabel() const;
  std::string personalNoteLabel() const;
  std::string familyNoteLabel() const;
  std::string familyNoteCreationTitle() const;
  std::string noFamilyNotesLabel() const;
  std::string midnightLabel() const;
  std::string noonLabel() const;
  std::string undoLabel() const;
  std::string createNoteButtonLabel() const;
  std::string changeNoteTimeButtonLabel() const;
  std::string changeNoteTitleButtonLabel() const;
  std::string deprecationBannerAckButtonLabel() const;
  // A fixed text of the notes pages ("Done", "Cancel", "Delete", "Dismiss",
  // "Set a time", "Add a time", "Now") in this locale.
  std::string text(const std::string& english) const;

 private:
  std::string localeName_;
};

// The note's last update time as an instant.
NoteTime lastUpdateTime(const orrindale::api::core_types::productivity::Note& note);

std::string getLastUpdateTimestampString(toolkit::BuildContext& context,
                                         const orrindale::api::core_types::productivity::Note& note);
std::string _parseDate(NoteTime time, const std::string& locale);
std::string _parseHourAndMinutes(toolkit::BuildContext& context, NoteTime time, const std::string& locale);
// The same without a component tree (the texts of `locale`).
std::string parseHourAndMinutesIn(NoteTime time, const std::string& locale);

// The target-time text of a note that has a target time (its date at its
// hour and minute, read in the device's zone), relative to the current date.
std::string getActionableTimeString(toolkit::BuildContext& context,
                                    const orrindale::api::core_types::productivity::Note& note);
// The same without a component tree (the texts of `locale`).
std::string actionableTimeStringIn(const orrindale::api::core_types::productivity::Note& note,
                                   const std::string& locale);

}  // namespace dockui::features::notes::communal_notes
