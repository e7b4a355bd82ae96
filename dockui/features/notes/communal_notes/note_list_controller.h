// dockui/features/notes/communal_notes/note_list_controller.h
//
// NoteListControllerImpl: the controller of one pushed note list view. It owns
// the view's NoteListModel (every change is an update through the view proxy),
// commands the view through NoteListViewCommands and turns the pages' actions
// into queries to the voice service; no note changes on the device.
//
// A batch delete hides the notes at once, shows the undo toast for 5 seconds
// and only then sends "DeleteNoteTouch". An undo is accepted only while its
// batch's window is open: once the query has been sent it is refused, and an
// undo of one batch never cancels another.
//
// Logs on "note_list_controller".
//
// Example:
//   auto controller = std::make_shared<NoteListControllerImpl>(std::move(inputs));
//   co_await controller->onTapDeleteNotes(context, request);  // query sent after 5 s unless undone
#pragma once

#include <google/protobuf/empty.pb.h>
#include <google/protobuf/wrappers.pb.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <set>
#include <string>

#include "dockui/activities/activity/activity_view_proxy.h"
#include "dockui/features/notes/communal_notes/notes_links.h"
#include "dockui/framework/disposable.h"
#include "orrindale/ferrane/tidelantern/features/communal_notes/proto/note_interfaces.ferrane.h"
#include "orrindale/ferrane/tidelantern/system/services/liborrindale/orrindale_execution_service.ferrane.h"

namespace dockui::features::notes::communal_notes {

inline constexpr char kNoteListControllerLogger[] = "note_list_controller";
// How long a batch delete can be undone, and the toast's slide-out.
inline constexpr toolkit::Duration kUndoWindow = toolkit::Seconds(5);
inline constexpr toolkit::Duration kToastSlide = toolkit::Milliseconds(250);

using NoteListViewProxy =
    activities::activity::ActivityViewProxy<notes_proto::NoteListModel, notes_proto::NoteListViewCommandsClient>;
using ExecutionClient = ::orrindale::ferrane::tidelantern::system::services::liborrindale::OrrindaleExecutionServiceClient;

struct NoteListControllerInputs {
  std::shared_ptr<NoteListViewProxy> view = nullptr;
  ExecutionClient execution;
  NotesNavigator* dispatcher = nullptr;
  std::shared_ptr<NotesHomeScreen> cardManager = nullptr;
  ::orrindale::api::core_types::productivity::Resultset resultSet = {};
  CommunalNotesArgs::ShowOnly showOnly = CommunalNotesArgs::UNKNOWN;
  CommunalNotesArgs::ClientAction clientAction = CommunalNotesArgs::UNDEFINED;
  std::string bannerMessage = {};
  bool showDeleteMode = false;
  std::string tabLabel = {};
  std::optional<::orrindale::api::core_types::InteractiveElement> createNoteButton = std::nullopt;
  notes_proto::NoteListModel::ListType listType = notes_proto::NoteListModel::UNKNOWN;
  bool actionableUi = false;
  std::optional<ClientOpContext> context = std::nullopt;
};

class NoteListControllerImpl final : public ferrane::LifecycleHost,
                                     public notes_proto::NoteListController,
                                     public std::enable_shared_from_this<NoteListControllerImpl> {
 public:
  // Sets the first model and the view attributes (not awaited).
  explicit NoteListControllerImpl(NoteListControllerInputs inputs);

  // NoteListController
  toolkit::Future<void> onTap(ferrane::CalleeContext& context, ferrane::Ref<google::protobuf::Int32Value> request) override;
  toolkit::Future<void> onTabbedNoteTap(ferrane::CalleeContext& context, ferrane::Ref<Note> request) override;
  toolkit::Future<void> onTapDeleteMode(ferrane::CalleeContext& context) override;
  toolkit::Future<void> onTapShowStickyNotes(ferrane::CalleeContext& context,
                                             ferrane::Ref<google::protobuf::BoolValue> request) override;
  toolkit::Future<void> onTapCancel(ferrane::CalleeContext& context,
                                    ferrane::Ref<notes_proto::NotesResultsetRequest> request) override;
  toolkit::Future<void> onTapCreateNote(ferrane::CalleeContext& context,
                                        ferrane::Ref<google::protobuf::StringValue> request) override;
  toolkit::Future<void> onTapDeleteNote(ferrane::CalleeContext& context,
                                        ferrane::Ref<notes_proto::NoteRequest> request) override;
  toolkit::Future<void> onTapAddTimeToNote(ferrane::CalleeContext& context,
                                           ferrane::Ref<notes_proto::NoteRequest> request) override;
  toolkit::Future<void> onTapDeleteNotes(ferrane::CalleeContext& context,
                                         ferrane::Ref<notes_proto::BatchDeleteNotesRequest> request) override;
  toolkit::Future<void> onTapCancelDeleteMode(ferrane::CalleeContext& context) override;
  toolkit::Future<void> onUndoDeleteTap(ferrane::CalleeContext& context) override;
  toolkit::Future<void> onTapDeleteNoteListView(ferrane::CalleeContext& context, ferrane::Ref<Note> request) override;
  toolkit::Future<void> onDeprecationBannerAck(ferrane::CalleeContext& context) override;

  // updateList()
  //
  // A note deleted from its detail view: not for a tabbed list. Removes the
  // result of `noteId` (the index is the first place looked at) and asks for
  // the zero state; an id no result carries, or an index outside the list
  // without an id, leaves the notes unchanged.
  [[nodiscard]] toolkit::Future<void> updateList(ferrane::Ref<google::protobuf::Int32Value> index,
                                                 std::optional<std::string> noteId = std::nullopt);
  // Replaces the result of the note's id by the note (not awaited).
  void updateNoteInModel(Note note);
  // Hides the note at once in a tabbed list.
  [[nodiscard]] toolkit::Future<void> removeSingleNoteFromTabbedList(Note note);

  const std::shared_ptr<NoteListViewProxy>& view() const { return inputs_.view; }

 private:
  static toolkit::Future<void> RunBatchDelete(std::shared_ptr<NoteListControllerImpl> self,
                                              ferrane::Ref<notes_proto::BatchDeleteNotesRequest> request);
  static toolkit::Future<void> RunUndo(std::shared_ptr<NoteListControllerImpl> self);
  static toolkit::Future<void> RunUpdateList(std::shared_ptr<NoteListControllerImpl> self, int index,
                                             std::optional<std::string> noteId);
  static toolkit::Future<void> RunCancel(std::shared_ptr<NoteListControllerImpl> self,
                                         ferrane::Ref<notes_proto::NotesResultsetRequest> request);
  toolkit::Future<void> update(std::function<void(notes_proto::NoteListModel&)> change);
  toolkit::Future<void> toggleSelection(const Note& note);
  void sendTouchQuery(const ::orrindale::api::ClientInput& input, bool preferNoTts, const std::string& interactionId);
  void sendZeroStateQuery(std::optional<std::string> interactionId);
  bool isTabbed() const { return inputs_.listType == notes_proto::NoteListModel::TABBED; }

  NoteListControllerInputs inputs_;
  uint64_t nextBatch_ = 0;
  // Batches whose undo window is open, and those undone within it.
  std::set<uint64_t> openBatches_;
  std::set<uint64_t> undoneBatches_;
};

}  // namespace dockui::features::notes::communal_notes
