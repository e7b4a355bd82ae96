// Fakes around the card manager: the execution service (records its machine
// queries, fails them on request), the tabbed home (records the tiles), the
// home view state (a real publisher) and the dispatcher (records taps and
// triggers, fails triggers on request).
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "dockui/features/notes/communal_notes/card_manager.h"
#include "dockui/framework/messaging.h"
#include "dockui/framework/status.h"

namespace dockui::features::notes::communal_notes::testing {

using ferrane::Ref;
using HomeState = home_view_state::HomeViewState;

class FakeExecution final : public liborrindale::OrrindaleExecutionService {
 public:
  toolkit::Future<void> stopOrrindaleInteraction(ferrane::CalleeContext&,
                                                 Ref<liborrindale::StopOrrindaleInteractionRequest>) override {
    return toolkit::MakeFuture();
  }
  toolkit::Future<Ref<liborrindale::OrrindaleExecutionResult>> executeUserQuery(
      ferrane::CalleeContext&, Ref<liborrindale::ExecuteUserQueryRequest>) override {
    return toolkit::Future<Ref<liborrindale::OrrindaleExecutionResult>>::Value({});
  }
  toolkit::Future<Ref<liborrindale::OrrindaleExecutionResult>> executeMachineQuery(
      ferrane::CalleeContext&, Ref<liborrindale::ExecuteMachineQueryRequest> request) override {
    machineQueries.push_back(request->SerializeAsString());
    if (fail) {
      return toolkit::Future<Ref<liborrindale::OrrindaleExecutionResult>>::Failed(
          ferrane::StatusException::FromStatusCode(util::task::Code::UNAVAILABLE, "runtime gone"));
    }
    return toolkit::Future<Ref<liborrindale::OrrindaleExecutionResult>>::Value({});
  }
  // The serialized requests, in order.
  std::vector<std::string> machineQueries;
  bool fail = false;
};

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
    if (notes.empty()) return ids;
    for (const auto& module : notes.back().communalnotesmodel().notemodules()) ids.push_back(module.id());
    return ids;
  }
  std::vector<tabbed_home::SetCommunalNotesRequest> notes;
  std::vector<tabbed_home::SetCommunalNotesSmallRequest> small;
};

class FakeHomeViewState final : public home_view_state::HomeViewStateService {
 public:
  std::shared_ptr<ferrane::BasePublisher<HomeState>> getViewStateChannelPublisher() override { return value; }
  std::shared_ptr<ferrane::BasePublisher<HomeState>> getViewStateWithPageTypeChannelPublisher() override {
    return nullptr;
  }
  std::shared_ptr<ferrane::ValuePublisher<HomeState>> value = ferrane::ValuePublisher<HomeState>::Create();
};

class FakeDispatcher final : public CardManagerDispatcher {
 public:
  toolkit::Future<void> onTileTap(ferrane::CalleeContext&, std::vector<Note> notes, std::string id) override {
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
    states.push_back(state);
    triggered.push_back(note.metadata().id());
    if (failTrigger) return toolkit::Future<void>::Failed(toolkit::StateError("no activity"));
    return toolkit::MakeFuture();
  }
  std::vector<std::string> calls;
  std::vector<std::string> triggered;
  std::vector<notes_proto::NoteDetailModel::State> states;
  bool failTrigger = false;
};

}  // namespace dockui::features::notes::communal_notes::testing
