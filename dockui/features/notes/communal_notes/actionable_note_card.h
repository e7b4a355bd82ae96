// dockui/features/notes/communal_notes/actionable_note_card.h
//
// ActionableNoteCard: one note of the sticky-note lists, 296 × 352 pixels (a
// themed card of radius 16 inset 4 on every side, on the family yellow, the
// personal white or the overdue rose), labelled with the note's content for
// the screen reader. Top to bottom: the target time with a clock icon (only
// for a family note with a target time, element 115374), the content cut
// after _maxLinesForNoteContents() lines, the "OVERDUE" or "NEW" tag, and at
// the bottom the last update and at most one footer button under a divider:
// "Delete" for an overdue note (element 115377) or "Set a time" for a note
// that offers a time and has none (element 115375). A personal note and a card
// in delete mode have no footer. The card does nothing on its own: the footer
// calls the list controller ("Set a time" OnTapAddTimeToNote; "Delete"
// OnTapDeleteNote with a request, or OnTapDeleteNoteListView with the bare
// note in a tabbed list) after logging the tap with a fresh interaction id.
//
// Example:
//   Make<ActionableNoteCard>(note, listController, NoteListModel::TABBED, /*deleteMode=*/false);
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "dockui/features/notes/communal_notes/actionable_styles.h"
#include "dockui/framework/ref.h"
#include "dockui/visualelements/visual_element.h"
#include "orrindale/api/core_types/productivity.pb.h"
#include "orrindale/ferrane/tidelantern/features/communal_notes/proto/note_interfaces.ferrane.h"
#include "orrindale/ferrane/tidelantern/features/communal_notes/proto/note_models.pb.h"
#include "platform/toolkit/runtime/future.h"
#include "platform/toolkit/widgets/framework.h"

namespace dockui::features::notes::communal_notes {

namespace notes_proto = orrindale::ferrane::tidelantern::features::communal_notes::proto;

inline constexpr int kCardTimeLineVisualElement = 115374;
inline constexpr int kCardAddTimeVisualElement = 115375;
inline constexpr int kCardDeleteVisualElement = 115377;
inline constexpr char kClockIcon[] = "assets/clock.vec";
inline constexpr char kAddNoteTimeIcon[] = "assets/add_note_time.vec";

class ActionableNoteCard final : public toolkit::StatelessComponent {
 public:
  using Note = orrindale::api::core_types::productivity::Note;
  using ListType = notes_proto::NoteListModel::ListType;

  static constexpr double kWidth = 296;
  static constexpr double kHeight = 352;

  ActionableNoteCard(Note note, std::shared_ptr<notes_proto::NoteListControllerClient> controller, ListType listType,
                     bool deleteMode, toolkit::KeyRef key = nullptr)
      : StatelessComponent(std::move(key)),
        note_(std::move(note)),
        controller_(std::move(controller)),
        listType_(listType),
        deleteMode_(deleteMode) {}

  const Note& note() const { return note_; }
  ListType listType() const { return listType_; }
  bool deleteMode() const { return deleteMode_; }

  // The last update plus 24 hours lies after now (an unset update is the epoch).
  bool _isNewNote() const;
  // No target time, and the note's changeTime action carries a client input.
  bool _hasAddTimeButton() const;
  // The note is overdue.
  bool _hasDeleteButton() const;
  // Never for a personal note or in delete mode.
  bool _hasFooterButton() const;
  // 7, less 1 for a time line, 1 for a tag, 2 outside delete mode for an
  // overdue note or one without a time.
  int _maxLinesForNoteContents() const;

  toolkit::ComponentRef build(toolkit::BuildContext& context) const override;

 private:
  toolkit::ComponentRef buildTimeLine(toolkit::BuildContext& context) const;
  toolkit::ComponentRef buildTag(toolkit::BuildContext& context) const;
  toolkit::ComponentRef buildFooter(toolkit::BuildContext& context) const;

  Note note_;
  std::shared_ptr<notes_proto::NoteListControllerClient> controller_;
  ListType listType_;
  bool deleteMode_;
};

namespace internal {

// A footer button of the card: an opaque tap area over the optional icon and
// the text (display face 20, in the button's colour), one accessibility node.
// A tap is logged with a fresh interaction id on `interactionListener`, then
// `onTap` gets a request with the note and that id.
class FooterButton final : public toolkit::StatelessComponent {
 public:
  using Note = orrindale::api::core_types::productivity::Note;
  using OnTap = std::function<toolkit::Future<void>(ferrane::Ref<notes_proto::NoteRequest>)>;
  struct Args {
    Note note;
    actionable_styles::ColorPair color;
    std::string text;
    visualelements::VisualElementController interactionListener;
    OnTap onTap;
    std::optional<std::string> icon{};
  };
  explicit FooterButton(Args args) : StatelessComponent(nullptr), args_(std::move(args)) {}
  toolkit::ComponentRef build(toolkit::BuildContext& context) const override;

 private:
  Args args_;
};

}  // namespace internal

}  // namespace dockui::features::notes::communal_notes
