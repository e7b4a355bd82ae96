// Fakes for the notes dispatcher and controller tests: the card manager's
// operations, the execution and speech services of the host, and a list view
// proxy with its commands.
#pragma once

#include <google/protobuf/wrappers.pb.h>

#include <memory>
#include <string>
#include <vector>

#include "dockui/activities/activity/testing/fake_view.h"
#include "dockui/features/notes/communal_notes/note_list_controller.h"
#include "dockui/features/notes/communal_notes/notes_links.h"
#include "dockui/framework/messaging.h"
#include "dockui/shell/bridge/testing/fake_execution.h"
#include "dockui/shell/bridge/testing/fake_tts.h"
#include "dockui/shell/host/testing/fake_applet_dispatcher.h"
#include "dockui/shell/services/testing/fake_experiments.h"
#include "dockui/shell/services/testing/fake_home_view_state.h"
#include "orrindale/ferrane/tidelantern/system/services/experiments/experiments.ferrane.h"
#include "orrindale/ferrane/tidelantern/system/services/home_view_state/home_view_state.ferrane.h"
#include "platform/toolkit/runtime/errors.h"

namespace dockui::features::notes::communal_notes::testing {

namespace liborrindale = ::orrindale::ferrane::tidelantern::system::services::liborrindale;
namespace activity = ::dockui::activities::activity;
using ::dockui::activities::activity::testing::FakeView;
using ::dockui::shell::testing::FakeAppletDispatcher;
using ::dockui::shell::testing::FakeExecution;
using ::dockui::shell::testing::FakeExperiments;
using ::dockui::shell::testing::FakeHomeViewState;
using ::dockui::shell::testing::FakeTts;
using ::ferrane::Ref;

// Records every call; answers at once.
class FakeHomeScreen final : public NotesHomeScreen {
 public:
  // Keeps the whole arguments, so a test can look at each field of each update and not just at the
  // number of updates.
  toolkit::Future<void> updateModule(CommunalNotesArgs args) override {
    updates.push_back(args);
    return toolkit::MakeFuture();
  }
  // Starts and cancels are counted separately and not paired: two starts in a row give 2, which
  // lets a test notice a repeated start.
  void startPeriodicSync() override { ++started; }
  void cancelPeriodicSync() override { ++cancelled; }
  // Only the id is kept, so a test cannot tell from this list which content the note had when it
  // was added.
  toolkit::Future<void> addNoteToHomeScreen(Note note) override {
    added.push_back(note.metadata().id());
    return toolkit::MakeFuture();
  }
  toolkit::Future<void> removeNoteFromHomeScreen(Note note) override {
    removed.push_back(note.metadata().id());
    return toolkit::MakeFuture();
  }
  toolkit::Future<void> onDismiss(ferrane::CalleeContext&, Ref<google::protobuf::StringValue> value) override {
    dismissed.push_back(value->value());
    return toolkit::MakeFuture();
  }
  toolkit::Future<void> dispose() override {
    ++disposed;
    return toolkit::MakeFuture();
  }

  // Each kind of call has its own list or counter. The order within one list is the call order,
  // but the order between, say, an add and a removal is not recorded.
  std::vector<CommunalNotesArgs> updates;
  int started = 0;
  int cancelled = 0;
  int disposed = 0;
  std::vector<std::string> added;
  std::vector<std::string> removed;
  std::vector<std::string> dismissed;
};

// The list view's commands: records "ToggleToast <0|1>" and "UpdateListPage <n>".
class FakeListCommands final : public notes_proto::NoteListViewCommands {
 public:
  // Both commands write to the same list, so a test can also check which of them came first. A
  // request for page 2 is recorded as "UpdateListPage 2".
  toolkit::Future<void> updateListPage(ferrane::CalleeContext&, Ref<google::protobuf::Int32Value> request) override {
    calls->push_back("UpdateListPage " + std::to_string(request->value()));
    return toolkit::MakeFuture();
  }
  toolkit::Future<void> toggleToast(ferrane::CalleeContext&, Ref<google::protobuf::BoolValue> request) override {
    calls->push_back(std::string("ToggleToast ") + (request->value() ? "1" : "0"));
    return toolkit::MakeFuture();
  }
  // Held by shared pointer so that a test can keep the list and read it without reaching the fake
  // itself. A copy of the fake would write to the same list.
  std::shared_ptr<std::vector<std::string>> calls = std::make_shared<std::vector<std::string>>();
};

using FakeListView = FakeView<notes_proto::NoteListModel, notes_proto::NoteListViewCommandsClient>;
using FakeDetailView = FakeView<notes_proto::NoteDetailModel>;

// Records the navigation the controllers ask for.
class RecordingNavigator final : public NotesNavigator {
 public:
  // A note "n1" pushed with index 2 and state 1 gives "push n1@2 state 1". Without an index the
  // text has -1, which keeps a missing index apart from index 0. The state appears as its enum
  // number, so renumbering the enum changes the expected texts.
  toolkit::Future<void> pushNoteDetailView(notes_proto::NoteDetailModel::State state, Note note,
                                           DetailPushOptions options) override {
    calls.push_back("push " + note.metadata().id() + "@" + std::to_string(options.index.value_or(-1)) + " state " +
                    std::to_string(state));
    return toolkit::MakeFuture();
  }
  // Index 2 with note "n1" gives "list 2 n1". The index is always present here, unlike in the
  // push.
  toolkit::Future<void> updateListView(int index, std::string noteId) override {
    calls.push_back("list " + std::to_string(index) + " " + noteId);
    return toolkit::MakeFuture();
  }
  // Starts with its own word, "tabbed", so that it cannot be confused with the index form above,
  // which also updates the list view.
  toolkit::Future<void> updateListViewWithNote(Note note) override {
    calls.push_back("tabbed " + note.metadata().id());
    return toolkit::MakeFuture();
  }
  // One list for the three operations, so comparing it whole checks their order as well as their
  // arguments.
  std::vector<std::string> calls;
};

}  // namespace dockui::features::notes::communal_notes::testing
