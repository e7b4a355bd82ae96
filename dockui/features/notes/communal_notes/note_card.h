// dockui/features/notes/communal_notes/note_card.h
//
// NoteCard: one note of the plain note list, 300 × 330 pixels in a themed card
// (radius 15, the kit's gradient shadow) with 15 pixels of space on its right:
// the title and, for a family note updated within the last 24 hours, the
// "NEW" tag in one row, then the content in at most five lines.
//
// Titles: a personal note's is "Note · <time>"; a family note's is the
// author's name, " · " and the time, or the time alone without an author.
// The time is the last update relative to now (short, or long for the
// accessibility label), "1m ago" / "1 minute ago" when that text is empty.
#pragma once

#include <string>

#include "orrindale/api/core_types/productivity.pb.h"
#include "platform/toolkit/widgets/framework.h"

namespace dockui::features::notes::communal_notes {

class NoteCard final : public toolkit::StatelessComponent {
 public:
  using Note = orrindale::api::core_types::productivity::Note;

  static constexpr double kWidth = 300;
  static constexpr double kHeight = 330;
  static constexpr double kGap = 15;

  explicit NoteCard(Note note, toolkit::KeyRef key = nullptr)
      : StatelessComponent(std::move(key)), note_(std::move(note)) {}
  const Note& note() const { return note_; }

  std::string getTitle(toolkit::BuildContext& context, bool expandedDate = false) const;
  // The last update plus 24 hours lies after now.
  bool _isNewNote() const;
  toolkit::ComponentRef build(toolkit::BuildContext& context) const override;

 private:
  Note note_;
};

}  // namespace dockui::features::notes::communal_notes
