/*
 * Turns the actions on a note list into model updates, pushes of the detail view and queries to
 * the voice service. The constructor fills the first model; later changes go through update(),
 * while sendTouchQuery() and sendZeroStateQuery() send without making their caller wait for an
 * answer. Handlers with several awaited steps pass shared_from_this() to a static coroutine, so
 * the controller must be owned by a std::shared_ptr. A batch delete and its undo meet in
 * openBatches_ and undoneBatches_: the delete waits out the window, the undo marks what is open,
 * and only an unmarked batch sends its query.
 */
#include "dockui/features/notes/communal_notes/note_list_controller.h"

#include <algorithm>
#include <utility>
#include <vector>

#include "dockui/activities/activity/activity_timeout.h"
#include "dockui/features/notes/communal_notes/util.h"
#include "dockui/protocol/client_inputs.h"
#include "platform/toolkit/runtime/errors.h"
#include "platform/toolkit/runtime/logging.h"

namespace dockui::features::notes::communal_notes {

namespace {

namespace activity = ::dockui::activities::activity;
namespace liborrindale = ::orrindale::ferrane::tidelantern::system::services::liborrindale;
using ::orrindale::api::params::TriggerParams;
using Model = notes_proto::NoteListModel;

const toolkit::Logger& Log() { return toolkit::Logger::Get(kNoteListControllerLogger); }

// Compares whole messages, not ids: two notes of the same id but different content count as
// different.
bool SameMessage(const Note& a, const Note& b) { return a.SerializeAsString() == b.SerializeAsString(); }

}  // namespace

NoteListControllerImpl::NoteListControllerImpl(NoteListControllerInputs inputs) : inputs_(std::move(inputs)) {
  // The first tab carrying the wanted label wins; an empty or unknown label leaves tab 0. With
  // tabs "A", "B", "B" and the label "B" the result is 1.
  int selectedTab = 0;
  if (!inputs_.tabLabel.empty()) {
    const auto& tabs = inputs_.resultSet.communaltab();
    for (int i = 0; i < tabs.size(); ++i) {
      if (tabs[i].label() == inputs_.tabLabel) {
        selectedTab = i;
        break;
      }
    }
  }
  // Either input alone is enough to open the list in delete mode.
  const bool deleteMode = inputs_.showDeleteMode || inputs_.clientAction == CommunalNotesArgs::SHOWDELETEMODE;
  inputs_.view->setModel([this, selectedTab, deleteMode](Model& m) {
    *m.mutable_notes() = inputs_.resultSet;
    m.set_showonly(inputs_.showOnly);
    m.set_viewstate(deleteMode ? Model::STATE_DELETE : Model::STATE_LIST);
    m.set_hidetoggle(true);
    m.set_isactionableuienabled(inputs_.actionableUi);
    m.set_listtype(inputs_.listType);
    m.set_pendingdelete(false);
    m.set_selectedtabindex(selectedTab);
    // The banner goes with the actionable look and stays until onDeprecationBannerAck() clears
    // this flag.
    m.set_displaydeprecationbanner(inputs_.actionableUi);
    m.set_bannermessage(inputs_.bannerMessage);
    // Without a button the field stays unset, and onTapCreateNote() refuses its call.
    if (inputs_.createNoteButton) *m.mutable_createfamilynotebutton() = *inputs_.createNoteButton;
  }).detach();
  ClientOpContext context = inputs_.context.value_or(ClientOpContext());
  inputs_.view->setAttributes([context](activity::proto::ActivityViewAttributes& a) {
    a.set_mode(activity::proto::TRANSIENT);
    *a.mutable_timeout() = *activity::ActivityTimeout::transientMedium();
    a.set_suggestionsenabled(false);
    *a.mutable_clientopcontext() = context;
  }).detach();
}

// Gives callers a plain future by dropping the proxy's response. The changes passed in capture
// their values by copy, so none of them refers to a local of a handler that has already returned.
toolkit::Future<void> NoteListControllerImpl::update(std::function<void(Model&)> change) {
  return inputs_.view->setModel(std::move(change)).then([](activity::ActivityProxyResponse) {});
}

// Removes the note from the selection if an equal one is there, else appends it. From [A, B], a
// tap on A gives [B] and a second tap gives [B, A], so the order is that of selection.
toolkit::Future<void> NoteListControllerImpl::toggleSelection(const Note& note) {
  return update([note](Model& m) {
    auto* selected = m.mutable_notestodelete();
    for (int i = 0; i < selected->size(); ++i) {
      if (SameMessage(selected->Get(i), note)) {
        selected->DeleteSubrange(i, 1);
        return;
      }
    }
    *selected->Add() = note;
  });
}

// Sends the input as a touch-triggered query. The call returns before the answer arrives and a
// failure is only logged, so a handler's future says nothing about whether the query succeeded.
void NoteListControllerImpl::sendTouchQuery(const ::orrindale::api::ClientInput& input, bool preferNoTts,
                                            const std::string& interactionId) {
  ferrane::Ref<liborrindale::ExecuteUserQueryRequest> request;
  auto* r = request.mutate();
  *r->mutable_clientinput() = input;
  r->mutable_triggerparams()->set_triggertype(TriggerParams::TOUCH);
  // When speech is acceptable the field is left unset rather than set to false.
  if (preferNoTts) r->mutable_triggerparams()->set_prefernotts(true);
  r->set_touchinteractionid(interactionId);
  inputs_.execution.executeUserQuery(request).onComplete([](const auto& sent) {
    if (sent.hasError()) Log().warning("A note query failed: " + toolkit::ErrorText(sent.error().error));
  });
}

void NoteListControllerImpl::sendZeroStateQuery(std::optional<std::string> interactionId) {
  ferrane::Ref<liborrindale::ExecuteUserQueryRequest> request;
  request.mutate()->mutable_clientinput()->set_clientinputname("ui.GET_ZERO_STATE_SUGGESTIONS");
  // Only a query that follows a tap has an id; RunUpdateList() passes none and the field stays
  // unset.
  if (interactionId) request.mutate()->set_touchinteractionid(*interactionId);
  inputs_.execution.executeUserQuery(request).onComplete([](const auto& sent) {
    if (sent.hasError()) Log().warning("The zero-state query failed: " + toolkit::ErrorText(sent.error().error));
  });
}

toolkit::Future<void> NoteListControllerImpl::onTap(ferrane::CalleeContext&,
                                                    ferrane::Ref<google::protobuf::Int32Value> request) {
  const auto& results = inputs_.view->model()->notes().result();
  const int index = request->value();
  // The index comes from the caller, so it is checked against the current list before it is used.
  // With three notes, 0 to 2 pass, while -1 and 3 fail the future.
  if (index < 0 || index >= results.size()) {
    return toolkit::Future<void>::Failed(toolkit::ArgumentError("No note at index " + std::to_string(index)));
  }
  return inputs_.dispatcher->pushNoteDetailView(notes_proto::NoteDetailModel::STATE_VIEW, results[index].note(),
                                                DetailPushOptions{.index = index});
}

toolkit::Future<void> NoteListControllerImpl::onTabbedNoteTap(ferrane::CalleeContext&, ferrane::Ref<Note> request) {
  auto model = inputs_.view->model();
  // In delete mode a tap selects or deselects the note instead of opening it.
  if (model->viewstate() == Model::STATE_DELETE) return toggleSelection(*request);
  const auto& results = model->notes().result();
  for (int i = 0; i < results.size(); ++i) {
    // Matches by id and opens the list's own copy of the note, not the one in the request; its
    // position goes along as the index.
    if (results[i].note().metadata().id() == request->metadata().id()) {
      return inputs_.dispatcher->pushNoteDetailView(notes_proto::NoteDetailModel::STATE_VIEW, results[i].note(),
                                                    DetailPushOptions{.index = i});
    }
  }
  return toolkit::Future<void>::Failed(toolkit::ArgumentError("No note of the tapped id in the list"));
}

toolkit::Future<void> NoteListControllerImpl::onTapDeleteMode(ferrane::CalleeContext&) {
  // The update is detached, so the returned future is complete without waiting for the new model.
  update([](Model& m) { m.set_viewstate(Model::STATE_DELETE); }).detach();
  return toolkit::MakeFuture();
}

toolkit::Future<void> NoteListControllerImpl::onTapShowStickyNotes(ferrane::CalleeContext&,
                                                                   ferrane::Ref<google::protobuf::BoolValue> request) {
  const bool personalOnly = request->value();
  update([personalOnly](Model& m) {
    // Only the filter changes; the notes all stay in the model. A request of true shows the
    // personal notes alone, false shows all.
    m.set_showonly(personalOnly ? CommunalNotesArgs::PRIVATE : CommunalNotesArgs::ALL);
  }).detach();
  return toolkit::MakeFuture();
}

toolkit::Future<void> NoteListControllerImpl::onTapCancel(ferrane::CalleeContext&,
                                                          ferrane::Ref<notes_proto::NotesResultsetRequest> request) {
  return RunCancel(shared_from_this(), std::move(request));
}

// The static coroutine takes its arguments by value: they are kept in its frame, so the controller
// and the request outlive the suspension at co_await. The other Run functions hold the controller
// in the same way.
toolkit::Future<void> NoteListControllerImpl::RunCancel(std::shared_ptr<NoteListControllerImpl> self,
                                                        ferrane::Ref<notes_proto::NotesResultsetRequest> request) {
  auto notes = request->notes();
  // The request's notes replace those of the model, so the caller must send the full set the list
  // is to show.
  toolkit::Future<void> cancelled = self->update([notes](Model& m) {
    m.set_viewstate(Model::STATE_LIST);
    *m.mutable_notes() = notes;
  });
  co_await cancelled;
  Log().info("Requesting zero state");
  self->sendZeroStateQuery(request->touchinteractionid());
}

toolkit::Future<void> NoteListControllerImpl::onTapCreateNote(ferrane::CalleeContext&,
                                                              ferrane::Ref<google::protobuf::StringValue> request) {
  if (!inputs_.createNoteButton) {
    return toolkit::Future<void>::Failed(toolkit::StateError("The list has no create-note button"));
  }
  sendTouchQuery(inputs_.createNoteButton->clientinput(), true, request->value());
  return toolkit::MakeFuture();
}

toolkit::Future<void> NoteListControllerImpl::onTapDeleteNote(ferrane::CalleeContext&,
                                                              ferrane::Ref<notes_proto::NoteRequest> request) {
  // While notes are being selected in a tabbed list, the tap changes the selection and deletes
  // nothing.
  if (inputs_.view->model()->viewstate() == Model::STATE_DELETE && isTabbed()) return toggleSelection(request->note());
  inputs_.cardManager->removeNoteFromHomeScreen(request->note()).detach();
  // This query goes out at once, with no undo window, unlike that of RunBatchDelete().
  sendTouchQuery(request->note().touchactions().deletenote().clientinput(), true, request->touchinteractionid());
  // Completes at once for a list that is not tabbed and leaves that list's model as it is.
  return removeSingleNoteFromTabbedList(request->note());
}

toolkit::Future<void> NoteListControllerImpl::onTapAddTimeToNote(ferrane::CalleeContext&,
                                                                 ferrane::Ref<notes_proto::NoteRequest> request) {
  if (inputs_.view->model()->viewstate() == Model::STATE_DELETE && isTabbed()) {
    toggleSelection(request->note()).detach();
    return toolkit::MakeFuture();
  }
  // Without preferNoTts: the voice service may answer with speech.
  sendTouchQuery(request->note().touchactions().changetime().clientinput(), false, request->touchinteractionid());
  return toolkit::MakeFuture();
}

toolkit::Future<void> NoteListControllerImpl::onTapDeleteNotes(
    ferrane::CalleeContext&, ferrane::Ref<notes_proto::BatchDeleteNotesRequest> request) {
  return RunBatchDelete(shared_from_this(), std::move(request));
}

toolkit::Future<void> NoteListControllerImpl::RunBatchDelete(
    std::shared_ptr<NoteListControllerImpl> self, ferrane::Ref<notes_proto::BatchDeleteNotesRequest> request) {
  std::vector<std::string> ids;
  std::vector<Note> notes;
  // The ids mark the notes in the model, while the full notes are needed later for the intent's
  // argument.
  for (const Note& note : request->notes()) {
    ids.push_back(note.metadata().id());
    notes.push_back(note);
  }
  // An empty selection just leaves delete mode: no batch is opened, no toast shown and no query
  // sent.
  if (ids.empty()) {
    toolkit::Future<void> listed = self->update([](Model& m) { m.set_viewstate(Model::STATE_LIST); });
    co_await listed;
    co_return;
  }
  // Numbers start at 1 and are not reused. The batch is opened before the first co_await, so an
  // undo arriving during any later wait already finds it.
  const uint64_t batch = ++self->nextBatch_;
  self->openBatches_.insert(batch);
  toolkit::Future<void> pending = self->update([ids](Model& m) {
    m.set_viewstate(Model::STATE_LIST);
    m.clear_notestodelete();
    // Ids are appended, so a batch started while another is still pending adds to the ids already
    // there.
    for (const auto& id : ids) m.add_notespendingdelete(id);
    m.set_pendingdelete(true);
  });
  co_await pending;
  std::shared_ptr<notes_proto::NoteListViewCommandsClient> commands = co_await self->inputs_.view->commandsClient();
  ferrane::Ref<google::protobuf::BoolValue> show;
  show.mutate()->set_value(true);
  co_await commands->toggleToast(show);
  // The window starts once the toast call has completed, so the time since the tap is somewhat
  // longer than kUndoWindow.
  co_await toolkit::Delayed(kUndoWindow);
  // Closes the window first, then looks for an undo mark. Nothing suspends between the two steps,
  // and erase() returns 1 only for a marked batch, removing the mark as well. An undone batch
  // stops here because RunUndo() restores the model.
  self->openBatches_.erase(batch);
  if (self->undoneBatches_.erase(batch) > 0) co_return;

  ::orrindale::api::ClientInput input =
      protocol::ClientInputs::createIntentQuery("DeleteNoteTouch", {populateBatchDeleteIntentArg(notes)});
  // Sent ahead of the disposal checks, so closing the view during the window does not hold back
  // the deletion.
  self->sendTouchQuery(input, true, request->touchinteractionid());

  if (self->isDisposalStarted()) {
    Log().warning("Aborting removing toast as view has been disposed.");
    co_return;
  }
  ferrane::Ref<google::protobuf::BoolValue> hide;
  hide.mutate()->set_value(false);
  co_await commands->toggleToast(hide);
  co_await toolkit::Delayed(kToastSlide);
  // Checked again because the view may have gone while the toast was sliding out.
  if (self->isDisposalStarted()) {
    Log().warning("Aborting delete notes model update as view has been disposed.");
    co_return;
  }
  // Both lists change in one update, so no model in between shows these notes as neither pending
  // nor deleted.
  toolkit::Future<void> deleted = self->update([ids](Model& m) {
    m.clear_notespendingdelete();
    for (const auto& id : ids) m.add_deletednotes(id);
    m.set_pendingdelete(false);
  });
  co_await deleted;
}

toolkit::Future<void> NoteListControllerImpl::onTapCancelDeleteMode(ferrane::CalleeContext&) {
  return update([](Model& m) {
    // Leaving delete mode also drops the selection, so the next start does not inherit it.
    m.set_viewstate(Model::STATE_LIST);
    m.clear_notestodelete();
  });
}

toolkit::Future<void> NoteListControllerImpl::onUndoDeleteTap(ferrane::CalleeContext&) {
  return RunUndo(shared_from_this());
}

toolkit::Future<void> NoteListControllerImpl::RunUndo(std::shared_ptr<NoteListControllerImpl> self) {
  // Only a batch whose query has not gone out yet can be undone.
  if (self->openBatches_.empty()) {
    Log().warning("Undo ignored: no deletion is waiting for its undo period.");
    co_return;
  }
  // The call names no batch, so each one still open is marked; with batches 1 and 2 open, both
  // will stop. The marks are set before the first co_await, so no window can close between the
  // check above and this line.
  self->undoneBatches_.insert(self->openBatches_.begin(), self->openBatches_.end());
  std::shared_ptr<notes_proto::NoteListViewCommandsClient> commands = co_await self->inputs_.view->commandsClient();
  ferrane::Ref<google::protobuf::BoolValue> hide;
  hide.mutate()->set_value(false);
  co_await commands->toggleToast(hide);
  co_await toolkit::Delayed(kToastSlide);
  if (self->isDisposalStarted()) {
    Log().warning("Aborting undo delete model update as view has been disposed.");
    co_return;
  }
  // Clearing the pending ids brings the notes back; ids already in the deleted list are not
  // touched.
  toolkit::Future<void> restored = self->update([](Model& m) {
    m.clear_notespendingdelete();
    m.set_pendingdelete(false);
  });
  co_await restored;
}

toolkit::Future<void> NoteListControllerImpl::onTapDeleteNoteListView(ferrane::CalleeContext&,
                                                                      ferrane::Ref<Note> request) {
  Log().info("onTapDeleteNoteListView()");
  if (!isTabbed()) return toolkit::MakeFuture();
  if (inputs_.view->model()->viewstate() == Model::STATE_DELETE) return toggleSelection(*request);
  Note note = *request;
  // Enters delete mode with this note already selected, in a single update.
  return update([note](Model& m) {
    m.set_viewstate(Model::STATE_DELETE);
    *m.add_notestodelete() = note;
  });
}

toolkit::Future<void> NoteListControllerImpl::onDeprecationBannerAck(ferrane::CalleeContext&) {
  update([](Model& m) { m.set_displaydeprecationbanner(false); }).detach();
  return toolkit::MakeFuture();
}

toolkit::Future<void> NoteListControllerImpl::updateList(ferrane::Ref<google::protobuf::Int32Value> index,
                                                         std::optional<std::string> noteId) {
  if (isTabbed()) return toolkit::MakeFuture();
  return RunUpdateList(shared_from_this(), index->value(), std::move(noteId));
}

toolkit::Future<void> NoteListControllerImpl::RunUpdateList(std::shared_ptr<NoteListControllerImpl> self, int index,
                                                            std::optional<std::string> noteId) {
  // Find the deleted note's place: the index when it holds that note, else by id.
  auto findPlace = [&self, index, &noteId]() -> int {
    const auto& results = self->inputs_.view->model()->notes().result();
    const bool inRange = index >= 0 && index < results.size();
    // Without an id the index alone decides, and -1 stands for no place.
    if (!noteId) return inRange ? index : -1;
    // With an id the index is only a hint. For the ids a, b, c, index 2 and id "b", position 2
    // holds "c", so the scan below returns 1.
    if (inRange && results[index].note().metadata().id() == *noteId) return index;
    for (int i = 0; i < results.size(); ++i) {
      if (results[i].note().metadata().id() == *noteId) return i;
    }
    return -1;
  };
  const int place = findPlace();
  if (place >= 0) {
    // The view is moved to the page first, and the note is taken out of the model only after that
    // command has completed.
    std::shared_ptr<notes_proto::NoteListViewCommandsClient> commands = co_await self->inputs_.view->commandsClient();
    ferrane::Ref<google::protobuf::Int32Value> page;
    page.mutate()->set_value(place);
    co_await commands->updateListPage(page);
    toolkit::Future<void> removed = self->update([place](Model& m) {
      auto* results = m.mutable_notes()->mutable_result();
      // The list may have become shorter while the coroutine waited, so the place is checked again
      // before deleting.
      if (place < results->size()) results->DeleteSubrange(place, 1);
    });
    co_await removed;
  }
  Log().info("Requesting zero state");
  // Sent even when no note was found.
  self->sendZeroStateQuery(std::nullopt);
}

void NoteListControllerImpl::updateNoteInModel(Note note) {
  Log().info("updateNoteInModel()");
  const auto& results = inputs_.view->model()->notes().result();
  for (int i = 0; i < results.size(); ++i) {
    // Only the first result with the id is replaced; if none has it, the model stays unchanged.
    if (results[i].note().metadata().id() == note.metadata().id()) {
      update([i, note](Model& m) { *m.mutable_notes()->mutable_result(i)->mutable_note() = note; }).detach();
      return;
    }
  }
}

toolkit::Future<void> NoteListControllerImpl::removeSingleNoteFromTabbedList(Note note) {
  if (!isTabbed()) return toolkit::MakeFuture();
  const std::string id = note.metadata().id();
  // The result itself stays in the model and only its id is listed as deleted, so the positions of
  // the other notes do not shift.
  return update([id](Model& m) { m.add_deletednotes(id); });
}

}  // namespace dockui::features::notes::communal_notes
