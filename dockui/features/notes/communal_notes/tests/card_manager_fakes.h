// Fakes around the card manager: the execution service (the shared double),
// the tabbed home (records the tiles), the home view state (a real publisher)
// and the dispatcher (records taps and triggers, fails triggers on request).
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "dockui/features/notes/communal_notes/card_manager.h"
#include "dockui/framework/messaging.h"
#include "dockui/framework/status.h"
#include "dockui/shell/bridge/testing/fake_execution.h"
#include "dockui/shell/services/testing/fake_home_view_state.h"

namespace dockui::features::notes::communal_notes::testing {

using ::dockui::shell::testing::FakeExecution;
using ::dockui::shell::testing::FakeHomeViewState;
using ferrane::Ref;
using HomeState = home_view_state::HomeViewState;

// Keeps a copy of each request message in the order received and answers with a completed future,
// so a refresh under test goes on without waiting for a reply.
class FakeTabbedHome final : public tabbed_home::TabbedHomeService {
 public:
  toolkit::Future<void> setCommunalNotes(ferrane::CalleeContext&, Ref<tabbed_home::SetCommunalNotesRequest> r) override {
    notes.push_back(*r);
    return toolkit::MakeFuture();
  }
  toolkit::Future<void> setCommunalNotesSmall(ferrane::CalleeContext&,
                                              Ref<tabbed_home::SetCommunalNotesSmallRequest> r) override {
    small.push_back(*r);
    return toolkit::MakeFuture();
  }
  // The ids of the last tiles sent.
  std::vector<std::string> lastIds() const {
    std::vector<std::string> ids;
    // back() on an empty vector is undefined, so no request yet gives an empty list. A test that
    // must tell this apart from a request without tiles checks the size of notes as well.
    if (notes.empty()) return ids;
    for (const auto& module : notes.back().communalnotesmodel().notemodules()) ids.push_back(module.id());
    return ids;
  }
  std::vector<tabbed_home::SetCommunalNotesRequest> notes;
  std::vector<tabbed_home::SetCommunalNotesSmallRequest> small;
};

class FakeDispatcher final : public CardManagerDispatcher {
 public:
  toolkit::Future<void> onTileTap(ferrane::CalleeContext&, std::vector<Note> notes, std::string id) override {
    // The count is the size of the list handed over, so the text shows which list the manager
    // passes: a tap on n7 while 150 notes are held gives "tap n7 of 150".
    calls.push_back("tap " + id + " of " + std::to_string(notes.size()));
    return toolkit::MakeFuture();
  }
  toolkit::Future<void> onFooterTapDelete(ferrane::CalleeContext&, std::vector<Note> notes, std::string id) override {
    calls.push_back("delete " + id + " of " + std::to_string(notes.size()));
    return toolkit::MakeFuture();
  }
  toolkit::Future<void> onFooterTapSetATime(ferrane::CalleeContext&, std::vector<Note> notes,
                                            std::string id) override {
    calls.push_back("set a time " + id + " of " + std::to_string(notes.size()));
    return toolkit::MakeFuture();
  }
  toolkit::Future<void> triggerNote(Note note, notes_proto::NoteDetailModel::State state) override {
    // State and id are recorded before failTrigger is looked at, so a failed attempt counts too:
    // one failure and one retry of note n leave n twice in triggered.
    states.push_back(state);
    triggered.push_back(note.metadata().id());
    // The error travels in the returned future and is not thrown from the call itself.
    if (failTrigger) return toolkit::Future<void>::Failed(toolkit::StateError("no activity"));
    return toolkit::MakeFuture();
  }
  std::vector<std::string> calls;
  std::vector<std::string> triggered;
  std::vector<notes_proto::NoteDetailModel::State> states;
  bool failTrigger = false;
};

}  // namespace dockui::features::notes::communal_notes::testing
