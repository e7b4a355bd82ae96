// dockui/features/notes/communal_notes/note_list_items.h
//
// Pieces the note list pages share (plain and sticky-note look alike):
// - the item animations: FadingNoteItem fades a note with its list's insert
//   and remove animation (over the second half, ease-in); FoldingNoteItem
//   cross-fades a family note to an empty box in the personal view (250 ms);
//   LeavingNoteItem closes a removed note's place and keeps taps off it;
// - TappableNoteCard: a card inside the visual element 85567 with a tap
//   ripple; a tap is logged there and runs `onTap`; without `onTap` a tap
//   does nothing and logs nothing;
// - DeleteNoteIcon: the round outlined delete icon (element 86887), one
//   accessibility button "Delete Note <content>": a tap is logged with a
//   fresh interaction id, `remove` runs, and the controller is asked to
//   delete the note with that id;
// - the footer buttons "Done" (element 86930), "Delete Notes" (element
//   86888) and the show-family-notes toggle;
// - PageNotes: a single-list page's own copy of its model's notes, which the
//   list's removals shorten and "Done" sends;
// - HeldNotes: the notes of a single list (plain or sticky-note), which
//   shrink only by removals, with the key of the animated list over them;
// - Sent(): a controller call as the tap's future.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "dockui/features/notes/communal_notes/note_list_titles.h"
#include "dockui/framework/ref.h"
#include "dockui/presenter/widgets.theme/theme.h"
#include "dockui/presenter/widgets.buttons/tl_action_button_style.h"
#include "orrindale/api/core_types/productivity.pb.h"
#include "orrindale/ferrane/tidelantern/features/communal_notes/proto/note_interfaces.ferrane.h"
#include "platform/toolkit/animation/animation.h"
#include "platform/toolkit/scrolling/lists.h"
#include "platform/toolkit/widgets/framework.h"

namespace dockui::features::notes::communal_notes {

inline constexpr double kNoteListStartPadding = 35;

using NoteListControllerClientRef =
    std::shared_ptr<orrindale::ferrane::tidelantern::features::communal_notes::proto::NoteListControllerClient>;
using NoteTap = std::function<toolkit::Future<void>()>;

toolkit::Future<void> Sent(toolkit::Future<ferrane::Ref<google::protobuf::Empty>> call);

toolkit::ComponentRef FadingNoteItem(toolkit::AnimationRef<double> animation, toolkit::ComponentRef child);
toolkit::ComponentRef FoldingNoteItem(NoteShowOnly showOnly, const orrindale::api::core_types::productivity::Note& note,
                                      toolkit::ComponentRef child);
toolkit::ComponentRef LeavingNoteItem(toolkit::AnimationRef<double> animation, toolkit::ComponentRef child);

toolkit::ComponentRef TappableNoteCard(toolkit::ComponentRef card, const presenter::TLTheme& theme, NoteTap onTap);
// The plain and single lists' tap: the note's position.
NoteTap OpenNoteAt(NoteListControllerClientRef controller, int index);

struct NoteListItemLook {
  toolkit::Color deleteIconColor;
  toolkit::Color fillColor;
  // The space the card leaves on its right, so that the icon sits under its middle.
  double endGap = 0;
};
toolkit::ComponentRef DeleteNoteIcon(toolkit::BuildContext& context,
                                     const orrindale::api::core_types::productivity::Note& note,
                                     const NoteListItemLook& look, std::function<void()> remove,
                                     NoteListControllerClientRef controller);

// "Done" sends `notes` as they are at the tap (the page's notes, PageNotes).
toolkit::ComponentRef DoneButton(const std::string& label, const presenter::TLActionButtonStyle& style,
                                 NoteListControllerClientRef controller,
                                 std::shared_ptr<const orrindale::api::core_types::productivity::Resultset> notes);
toolkit::ComponentRef DeleteModeButton(const std::string& label, const presenter::TLActionButtonStyle& style,
                                       NoteListControllerClientRef controller,
                                       std::optional<toolkit::TextStyle> textStyle = std::nullopt);
toolkit::ComponentRef ShowFamilyNotesToggle(const std::string& label, bool showingAll, toolkit::Color color,
                                            const toolkit::TextStyle& textStyle,
                                            const presenter::TLActionButtonStyle& style,
                                            NoteListControllerClientRef controller);

using NoteResult = orrindale::api::core_types::productivity::Result;
using NoteResultset = orrindale::api::core_types::productivity::Resultset;

// The notes a single-list page holds: a changeable copy of its model's notes,
// which its list's removals shorten, so that "Done" sends the notes that are
// left. The copy lasts as long as the page shows the same model; a new model
// brings its own notes.
class PageNotes {
 public:
  // The held notes for `model`, whose notes the page was given as `notes`.
  const std::shared_ptr<NoteResultset>& of(const ferrane::Ref<NoteListModel>& model, const NoteResultset& notes);

 private:
  ferrane::Ref<NoteListModel> model_ = ferrane::Ref<NoteListModel>::Null();
  std::shared_ptr<NoteResultset> notes_;
};

class HeldNotes {
 public:
  using RemovedBuilder = std::function<toolkit::ComponentRef(toolkit::BuildContext&, toolkit::AnimationRef<double>,
                                                             const NoteResult& removed)>;
  using Results = google::protobuf::RepeatedPtrField<NoteResult>;

  explicit HeldNotes(std::string keyLabel) : listKey_(std::make_shared<const toolkit::GlobalKey>(std::move(keyLabel))) {}
  // The page's notes (PageNotes) of a new component: each position shows the
  // note it now has there, and removals take notes out of these very notes.
  void reset(std::shared_ptr<NoteResultset> notes) { notes_ = std::move(notes); }
  const Results& results() const;
  // Null outside the notes (a later model may hold fewer than the list has positions).
  const NoteResult* at(int index) const;
  // The animated list over the notes: horizontal, clipped, from the list's start padding.
  toolkit::ComponentRef list(toolkit::AnimatedItemBuilder item) const;
  // Takes the note at `index` out and has the animated list draw `removed`
  // in its place for `duration`; an index outside the list is logged
  // ("Attempted to remove note ...") and changes nothing (false).
  bool remove(int index, RemovedBuilder removed, toolkit::Duration duration);

 private:
  std::shared_ptr<NoteResultset> notes_;
  std::shared_ptr<const toolkit::GlobalKey> listKey_;
};

}  // namespace dockui::features::notes::communal_notes
