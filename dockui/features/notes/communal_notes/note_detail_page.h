// dockui/features/notes/communal_notes/note_detail_page.h
//
// The note detail view and its plain page:
// - NoteDetailView: the toolkit view of a NoteDetailModel; it shows the
//   ActionableNoteDetailPage when the model asks for the actionable look,
//   else the NoteDetailPage of the model's note and state, with the
//   controller client, rebuilt from every model.
// - NoteDetailPage: a full-screen page (accessibility key
//   "CommunalNotesDetailPageKey") inside the visual element 85561 while the
//   note is being created, else 85562: on the family colour or the personal
//   gradient, a scrolling title and content that fade out between 80 % and
//   90 % of the list's height, and the edit (element 107348) and delete
//   (element 85563) buttons at the bottom start when the note's touch actions
//   offer them. A tap is logged with a fresh interaction id, which the
//   controller's request carries.
// - Detail title: the author, the last update relative to now (none while
//   the note is being created) and "Personal Note" or "Family Note", the
//   non-empty ones joined by " · ".
#pragma once

#include <memory>
#include <string>

#include "dockui/client/view_host.h"
#include "orrindale/ferrane/tidelantern/features/communal_notes/proto/note_interfaces.ferrane.h"
#include "orrindale/ferrane/tidelantern/features/communal_notes/proto/note_models.pb.h"
#include "dockui/framework/ref.h"
#include "platform/toolkit/painting/canvas.h"
#include "platform/toolkit/widgets/framework.h"

namespace dockui::features::notes::communal_notes {

namespace notes_proto = orrindale::ferrane::tidelantern::features::communal_notes::proto;

inline constexpr int kCreateNoteVisualElement = 85561;
inline constexpr int kNoteDetailVisualElement = 85562;
inline constexpr int kDeleteNoteVisualElement = 85563;
inline constexpr int kEditNoteVisualElement = 107348;
inline constexpr char kNoteDetailPageKey[] = "CommunalNotesDetailPageKey";
inline constexpr char kEditNoteIcon[] = "assets/edit_note.vec";
inline constexpr char kDeleteNoteIcon[] = "assets/delete_note.vec";

// A request for the controller: the note and the interaction id of the tap.
ferrane::Ref<notes_proto::NoteRequest> noteRequestFor(const orrindale::api::core_types::productivity::Note& note,
                                                      const std::string& interactionId);

// The mask of the detail pages' scrolling list: opaque over its upper 80 %,
// fading out up to 90 %.
toolkit::Shader noteDetailFadeMask(const toolkit::Rect& bounds);

class NoteDetailPage final : public toolkit::StatelessComponent {
 public:
  using Note = orrindale::api::core_types::productivity::Note;
  using State = notes_proto::NoteDetailModel::State;

  NoteDetailPage(Note note, std::shared_ptr<notes_proto::NoteDetailControllerClient> controller, State noteState,
                 toolkit::KeyRef key = nullptr)
      : StatelessComponent(std::move(key)),
        note_(std::move(note)),
        controller_(std::move(controller)),
        noteState_(noteState) {}

  const Note& note() const { return note_; }
  State noteState() const { return noteState_; }

  std::string getTitle(toolkit::BuildContext& context, bool expandedDate = false) const;
  toolkit::ComponentRef build(toolkit::BuildContext& context) const override;
  toolkit::ComponentRef buildTitle(toolkit::BuildContext& context) const;
  toolkit::ComponentRef buildContent(toolkit::BuildContext& context) const;
  toolkit::ComponentRef buildFullScreenButtons(toolkit::BuildContext& context) const;
  toolkit::ComponentRef buildEditButton(toolkit::BuildContext& context) const;
  toolkit::ComponentRef buildDeleteButton(toolkit::BuildContext& context) const;

 private:
  Note note_;
  std::shared_ptr<notes_proto::NoteDetailControllerClient> controller_;
  State noteState_;
};

class NoteDetailView final
    : public ferrane::client::SkeinView<notes_proto::NoteDetailModel, notes_proto::NoteDetailControllerClient> {
 public:
  toolkit::ComponentRef build(toolkit::BuildContext& context) override;
};

}  // namespace dockui::features::notes::communal_notes
