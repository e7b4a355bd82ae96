/*
 * Turns each new notes model into one of three list pages and carries out two controller commands
 * against the page on screen. Every build writes the look and list type it shows into a shared
 * record; the commands read that record and not the model, so they act on what was last built. The
 * keys lead from a command to a page's live state, so they must exist before a page is built or a
 * removal starts. Keys and record sit behind shared pointers, which lets a delayed removal finish
 * after the view is gone.
 */
#include "dockui/features/notes/communal_notes/note_list_view.h"

#include <google/protobuf/wrappers.pb.h>

#include "dockui/features/notes/communal_notes/actionable_note_pages.h"
#include "dockui/features/notes/communal_notes/note_list_page.h"
#include "dockui/features/notes/communal_notes/toast.h"
#include "platform/toolkit/runtime/logging.h"
#include "platform/toolkit/widgets/basic.h"

namespace dockui::features::notes::communal_notes {
namespace {

using toolkit::ComponentRef;
using toolkit::Make;

const toolkit::Logger& Log() { return toolkit::Logger::Get(kNoteListPageLogger); }

}  // namespace

// The list type counts only once the actionable look is on: a TABBED model without it still gets
// the plain page. With it on, each type other than TABBED, UNKNOWN included, gets the single list.
NoteListPageKind ChooseNoteListPage(const NoteListModel& model) {
  if (!model.isactionableuienabled()) return NoteListPageKind::kPlain;
  return model.listtype() == NoteListModel::TABBED ? NoteListPageKind::kActionableTabbed
                                                   : NoteListPageKind::kActionableSingle;
}

// Fills the shared Keys object in place, so code that already holds the pointer sees the new keys.
toolkit::Future<void> NoteListView::init() {
  keys_->plainPage = std::make_shared<const toolkit::GlobalKey>("plain note list page");
  keys_->actionablePage = std::make_shared<const toolkit::GlobalKey>("actionable note list page");
  keys_->toast = std::make_shared<const toolkit::GlobalKey>("note list toast");
  return toolkit::MakeFuture();
}

ComponentRef NoteListView::build(toolkit::BuildContext&) {
  // plainPage stands for all three keys, since init() sets them together. init() has done its work
  // by the time it returns, so detaching its future loses nothing.
  if (!keys_->plainPage) init().detach();
  auto controllerClient = controller();
  auto keys = keys_;
  auto shown = shown_;
  return Make<toolkit::ValueListenableBuilder<ferrane::Ref<NoteListModel>>>(
      model(), [controllerClient, keys, shown](toolkit::BuildContext&, const ferrane::Ref<NoteListModel>& model,
                                               const ComponentRef&) -> ComponentRef {
        // Written as part of the build itself, so a command that comes between two builds goes by
        // the page on screen.
        shown->actionable = model->isactionableuienabled();
        shown->listType = model->listtype();
        switch (ChooseNoteListPage(*model)) {
          case NoteListPageKind::kActionableTabbed:
            // This page gets the toast's key but none of its own: updateListPage() returns early
            // on a tabbed list, so no command looks up its state.
            return Make<ActionableTabbedNoteListPage>(
                ActionableTabbedNoteListPage::Args{.toastKey = keys->toast,
                                                   .notes = model->notes(),
                                                   .controller = controllerClient,
                                                   .model = model,
                                                   .card = ActionableCardFor(controllerClient, model->listtype())});
          case NoteListPageKind::kActionableSingle:
            return Make<ActionableNoteListPage>(
                ActionableNoteListPage::Args{.notes = model->notes(),
                                             .controller = controllerClient,
                                             .model = model,
                                             .card = ActionableCardFor(controllerClient, model->listtype()),
                                             .key = keys->actionablePage});
          case NoteListPageKind::kPlain:
            break;
        }
        return Make<NoteListPage>(model->notes(), controllerClient, model, keys->plainPage);
      });
}

toolkit::Future<void> NoteListView::toggleToast(ferrane::CalleeContext&, ferrane::Ref<google::protobuf::BoolValue> request) {
  if (shown_->listType != NoteListModel::TABBED) return toolkit::MakeFuture();
  // The toast key is null before init(), and the cast gives null for a missing state; the command
  // then completes without doing anything.
  if (auto* toast = dynamic_cast<ToastState*>(keys_->toast ? keys_->toast->currentState() : nullptr)) {
    toast->toggle(request->value());
  }
  return toolkit::MakeFuture();
}

namespace {

// After the wait, the view may be gone: only the shared keys and record are used.
toolkit::Future<void> RemoveAfterDelay(std::shared_ptr<const NoteListView::Keys> keys,
                                       std::shared_ptr<const bool> actionable, int index) {
  co_await toolkit::Delayed(kUpdateListPageDelay);
  // Read after the wait, because a model built in the meantime may have switched the look and with
  // it the page to update.
  if (*actionable) {
    if (auto* page = dynamic_cast<ActionableNoteListPageState*>(keys->actionablePage->currentState())) {
      page->refresh(index);
      co_return;
    }
  } else if (auto* page = dynamic_cast<NoteListPageState*>(keys->plainPage->currentState())) {
    page->refresh(index);
    co_return;
  }
  Log().warning("UpdateListPage(" + std::to_string(index) + "): no list page is shown");
}

}  // namespace

toolkit::Future<void> NoteListView::updateListPage(ferrane::CalleeContext&,
                                                   ferrane::Ref<google::protobuf::Int32Value> request) {
  if (shown_->listType == NoteListModel::TABBED) return toolkit::MakeFuture();
  // RemoveAfterDelay() dereferences the page keys without a null check, so they have to exist
  // before it starts.
  if (!keys_->plainPage) init().detach();
  auto shown = shown_;
  // An aliasing pointer: it points at the bool but owns the whole record, so the flag outlives the
  // view and still shows what later builds write to it.
  return RemoveAfterDelay(keys_, std::shared_ptr<const bool>(shown, &shown->actionable), request->value());
}

}  // namespace dockui::features::notes::communal_notes
