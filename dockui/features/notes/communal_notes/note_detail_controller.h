// dockui/features/notes/communal_notes/note_detail_controller.h
//
// NoteDetailControllerImpl: the controller of one pushed note detail view. It
// fills the view's model and attributes (mode, time-out, display context),
// puts a family note being created at the front of the home tiles, turns the
// page's edit, change-time and delete buttons into user queries and the
// dismiss button into a tile dismissal, and closes the view after a delete,
// telling the list which note went away.
//
// Logs on "communal_notes"; the note appears in its lines only as its id,
// through redact().
//
// Example:
//   auto controller = std::make_shared<NoteDetailControllerImpl>(std::move(inputs));
//   co_await controller->editNote(context, request);  // fails when the edit query fails
#pragma once

#include <memory>
#include <optional>

#include "dockui/activities/activity/activity_view_proxy.h"
#include "dockui/features/notes/communal_notes/notes_links.h"
#include "dockui/framework/disposable.h"
#include "orrindale/api/params.pb.h"
#include "orrindale/ferrane/tidelantern/features/communal_notes/proto/note_interfaces.ferrane.h"
#include "orrindale/ferrane/tidelantern/system/services/liborrindale/orrindale_execution_service.ferrane.h"

namespace dockui::features::notes::communal_notes {

inline constexpr char kNoteDetailControllerLogger[] = "communal_notes";

using NoteDetailViewProxy = activities::activity::ActivityViewProxy<notes_proto::NoteDetailModel>;

struct NoteDetailControllerInputs {
  std::shared_ptr<NoteDetailViewProxy> view = nullptr;
  ::orrindale::ferrane::tidelantern::system::services::liborrindale::OrrindaleExecutionServiceClient execution;
  Note note = {};
  notes_proto::NoteDetailModel::State state = notes_proto::NoteDetailModel::STATE_UNKNOWN;
  NotesNavigator* dispatcher = nullptr;
  bool actionableUi = false;
  notes_proto::NoteListModel::ListType listType = notes_proto::NoteListModel::UNKNOWN;
  std::optional<CommunalNotesArgs> args = std::nullopt;
  std::optional<ClientOpContext> context = std::nullopt;
  std::shared_ptr<NotesHomeScreen> cardManager = nullptr;
  std::optional<int> index = std::nullopt;
  bool isDismissView = false;
};

class NoteDetailControllerImpl final : public ferrane::LifecycleHost,
                                       public notes_proto::NoteDetailController,
                                       public std::enable_shared_from_this<NoteDetailControllerImpl> {
 public:
  // Sets the model and the attributes, adds a family note being created to the
  // home screen and reports the display context; nothing is awaited.
  explicit NoteDetailControllerImpl(NoteDetailControllerInputs inputs);

  // NoteDetailController
  // Completes when the edit query has run; fails with its error.
  toolkit::Future<void> editNote(ferrane::CalleeContext& context, ferrane::Ref<notes_proto::NoteRequest> request) override;
  toolkit::Future<void> changeNoteTime(ferrane::CalleeContext& context,
                                       ferrane::Ref<notes_proto::NoteRequest> request) override;
  toolkit::Future<void> deleteNote(ferrane::CalleeContext& context,
                                   ferrane::Ref<notes_proto::NoteRequest> request) override;
  toolkit::Future<void> dismissNote(ferrane::CalleeContext& context, ferrane::Ref<Note> request) override;

  // removeNoteAndMaybeUpdateList()
  //
  // Closes the view, takes its note off the home screen and, unless the note
  // was being created, removes it from the list it came from: by note in a
  // tabbed list, else by its id with the model's index.
  [[nodiscard]] toolkit::Future<void> removeNoteAndMaybeUpdateList();
  // Shows the invocation's note in place of the current one.
  [[nodiscard]] toolkit::Future<void> updateNoteInModel(CommunalNotesArgs args);

  const std::shared_ptr<NoteDetailViewProxy>& view() const { return inputs_.view; }

 private:
  static toolkit::Future<void> RunDismiss(std::shared_ptr<NoteDetailControllerImpl> self, ferrane::CalleeContext& context,
                                          ferrane::Ref<Note> note);
  static toolkit::Future<void> RunUpdate(std::shared_ptr<NoteDetailControllerImpl> self, CommunalNotesArgs args);
  void updateDisplayContext();
  toolkit::Future<void> sendQuery(const ::orrindale::api::ClientInput& input, const std::string& interactionId);

  NoteDetailControllerInputs inputs_;
};

namespace internal {
// The display context of a note's entity mention: one interactable, a copy of
// the mention marked VISIBLE.
::orrindale::api::params::PumiceDisplayContextParams CreateQdcParams(
    const ::attentional_entities::ClientEntityMention& mention);
}  // namespace internal

}  // namespace dockui::features::notes::communal_notes
