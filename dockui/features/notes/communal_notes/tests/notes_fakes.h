// Fakes for the notes dispatcher and controller tests: the card manager's
// operations, the execution and speech services of the host, and a list view
// proxy with its commands.
#pragma once

#include <google/protobuf/wrappers.pb.h>

#include <memory>
#include <string>
#include <vector>

#include "dockui/features/notes/communal_notes/note_list_controller.h"
#include "dockui/features/notes/communal_notes/notes_links.h"
#include "dockui/framework/messaging.h"
#include "orrindale/ferrane/tidelantern/system/services/experiments/experiments.ferrane.h"
#include "orrindale/ferrane/tidelantern/system/services/home_view_state/home_view_state.ferrane.h"
#include "orrindale/ferrane/tidelantern/system/services/liborrindale/applet_invoke_dispatcher.ferrane.h"
#include "orrindale/ferrane/tidelantern/system/services/liborrindale/orrindale_execution_service.ferrane.h"
#include "orrindale/ferrane/tidelantern/system/services/liborrindale/tts_service.ferrane.h"
#include "platform/toolkit/runtime/errors.h"

namespace dockui::features::notes::communal_notes::testing {

namespace liborrindale = ::orrindale::ferrane::tidelantern::system::services::liborrindale;
namespace activity = ::dockui::activities::activity;
using ::ferrane::Ref;

// Records every call; answers at once.
class FakeHomeScreen final : public NotesHomeScreen {
 public:
  toolkit::Future<void> updateModule(CommunalNotesArgs args) override {
    updates.push_back(args);
    return toolkit::MakeFuture();
  }
  void startPeriodicSync() override { ++started; }
  void cancelPeriodicSync() override { ++cancelled; }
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

  std::vector<CommunalNotesArgs> updates;
  int started = 0;
  int cancelled = 0;
  int disposed = 0;
  std::vector<std::string> added;
  std::vector<std::string> removed;
  std::vector<std::string> dismissed;
};

class FakeExecution final : public liborrindale::OrrindaleExecutionService {
 public:
  toolkit::Future<void> stopOrrindaleInteraction(ferrane::CalleeContext&,
                                                 Ref<liborrindale::StopOrrindaleInteractionRequest>) override {
    return toolkit::MakeFuture();
  }
  toolkit::Future<Ref<liborrindale::OrrindaleExecutionResult>> executeUserQuery(
      ferrane::CalleeContext&, Ref<liborrindale::ExecuteUserQueryRequest> request) override {
    userQueries.push_back(*request);
    if (failUserQueries) {
      return toolkit::Future<Ref<liborrindale::OrrindaleExecutionResult>>::Failed(
          toolkit::StateError("the voice runtime is busy"));
    }
    return toolkit::MakeFuture(Ref<liborrindale::OrrindaleExecutionResult>());
  }
  toolkit::Future<Ref<liborrindale::OrrindaleExecutionResult>> executeMachineQuery(
      ferrane::CalleeContext&, Ref<liborrindale::ExecuteMachineQueryRequest>) override {
    return toolkit::MakeFuture(Ref<liborrindale::OrrindaleExecutionResult>());
  }
  std::vector<liborrindale::ExecuteUserQueryRequest> userQueries;
  bool failUserQueries = false;
};

class FakeTts final : public liborrindale::TtsService {
 public:
  toolkit::Future<Ref<liborrindale::PlayTtsResponse>> playTts(ferrane::CalleeContext&,
                                                              Ref<liborrindale::PlayTtsRequest> request) override {
    texts.push_back(request->text());
    if (fail) return toolkit::Future<Ref<liborrindale::PlayTtsResponse>>::Failed(toolkit::StateError("no speaker"));
    return toolkit::MakeFuture(Ref<liborrindale::PlayTtsResponse>());
  }
  std::shared_ptr<ferrane::BasePublisher<liborrindale::TtsState>> getTtsStateListenerChannelPublisher() override {
    return nullptr;
  }
  std::shared_ptr<ferrane::BasePublisher<liborrindale::TtsMark>> getTtsMarkListenerChannelPublisher() override {
    return nullptr;
  }
  std::shared_ptr<ferrane::BasePublisher<google::protobuf::StringValue>> getPlayTtsRequestListenerChannelPublisher()
      override {
    return nullptr;
  }
  std::vector<std::string> texts;
  bool fail = false;
};

class FakeHomeViewState final : public ::orrindale::ferrane::tidelantern::system::services::home_view_state::HomeViewStateService {
 public:
  using State = ::orrindale::ferrane::tidelantern::system::services::home_view_state::HomeViewState;
  std::shared_ptr<ferrane::BasePublisher<State>> getViewStateChannelPublisher() override { return states; }
  std::shared_ptr<ferrane::BasePublisher<State>> getViewStateWithPageTypeChannelPublisher() override { return states; }
  std::shared_ptr<ferrane::ManualPublisherImpl<State>> states = ferrane::ManualPublisherImpl<State>::Create();
};

// Records the applets registered with it.
class FakeAppletDispatcher final : public liborrindale::AppletInvokeDispatcherService {
 public:
  toolkit::Future<void> registerAppletInvokeHandler(
      ferrane::CalleeContext&, Ref<liborrindale::RegisterAppletInvokeHandlerRequest> request) override {
    registrations.push_back(*request);
    return toolkit::MakeFuture();
  }
  std::vector<liborrindale::RegisterAppletInvokeHandlerRequest> registrations;
};

// Knows no flag: every read answers the default Flag.
class FakeExperiments final : public ::orrindale::ferrane::tidelantern::system::services::experiments::RilkExperimentsService {
 public:
  using Flags = ::orrindale::ferrane::tidelantern::system::services::experiments::RilkFlags;
  toolkit::Future<Ref<Flags>> getRilkFlags(ferrane::CalleeContext&) override { return toolkit::MakeFuture(Ref<Flags>()); }
  toolkit::Future<Ref<::orrindale::ferrane::services::experiments::Flag>> getRilkFlag(
      ferrane::CalleeContext&, Ref<google::protobuf::StringValue>) override {
    return toolkit::MakeFuture(Ref<::orrindale::ferrane::services::experiments::Flag>());
  }
  toolkit::Future<void> overrideRilkFlags(ferrane::CalleeContext&, Ref<Flags>) override { return toolkit::MakeFuture(); }
  toolkit::Future<void> resetOverrides(ferrane::CalleeContext&) override { return toolkit::MakeFuture(); }
};

// The list view's commands: records "ToggleToast <0|1>" and "UpdateListPage <n>".
class FakeListCommands final : public notes_proto::NoteListViewCommands {
 public:
  toolkit::Future<void> updateListPage(ferrane::CalleeContext&, Ref<google::protobuf::Int32Value> request) override {
    calls->push_back("UpdateListPage " + std::to_string(request->value()));
    return toolkit::MakeFuture();
  }
  toolkit::Future<void> toggleToast(ferrane::CalleeContext&, Ref<google::protobuf::BoolValue> request) override {
    calls->push_back(std::string("ToggleToast ") + (request->value() ? "1" : "0"));
    return toolkit::MakeFuture();
  }
  std::shared_ptr<std::vector<std::string>> calls = std::make_shared<std::vector<std::string>>();
};

// A view proxy that keeps its model and attributes in memory and hands out
// a commands client given by the test.
template <class M, class C = ferrane::InterfaceClientBase>
class FakeView final : public activity::ActivityViewProxy<M, C>, public ferrane::LifecycleHost {
 public:
  explicit FakeView(std::shared_ptr<C> commands = nullptr) : commands_(std::move(commands)) {}

  toolkit::Future<activity::ActivityProxyResponse> setModel(std::function<void(M&)> update) override {
    if (isDisposalStarted()) return toolkit::MakeFuture(activity::ActivityProxyResponse::CANCELLED_ALREADY_DISPOSED);
    Ref<M> next;
    *next.mutate() = *model_;
    update(*next.mutate());
    model_ = next;
    return toolkit::MakeFuture(activity::ActivityProxyResponse::SUCCEED);
  }
  Ref<M> model() const override { return model_; }
  toolkit::Future<std::shared_ptr<C>> commandsClient() const override { return toolkit::MakeFuture(commands_); }
  toolkit::Future<activity::ActivityProxyResponse> setAttributes(activity::ViewAttributesUpdate update) override {
    update(attributes);
    return toolkit::MakeFuture(activity::ActivityProxyResponse::SUCCEED);
  }
  toolkit::Future<activity::ActivityProxyResponse> requestFocus() override {
    return toolkit::MakeFuture(activity::ActivityProxyResponse::SUCCEED);
  }
  void setScreenNavigationCallback(activity::ScreenNavigationCallback) override {}
  toolkit::ValueListenable<activity::proto::ActivityViewState::Lifecycle>& viewLifecycle() override { return lifecycle_; }
  toolkit::ValueListenable<Ref<activity::proto::ActivityViewState>>& activityViewState() override { return state_; }
  toolkit::Future<void> dispose() override { return LifecycleHost::dispose(); }

  activity::proto::ActivityViewAttributes attributes;

 private:
  std::shared_ptr<C> commands_;
  Ref<M> model_;
  toolkit::ValueNotifier<activity::proto::ActivityViewState::Lifecycle> lifecycle_{
      activity::proto::ActivityViewState::SHOWN};
  activity::MessageNotifier<activity::proto::ActivityViewState> state_{
      Ref<activity::proto::ActivityViewState>::DefaultInstance()};
};

using FakeListView = FakeView<notes_proto::NoteListModel, notes_proto::NoteListViewCommandsClient>;
using FakeDetailView = FakeView<notes_proto::NoteDetailModel>;

// Records the navigation the controllers ask for.
class RecordingNavigator final : public NotesNavigator {
 public:
  toolkit::Future<void> pushNoteDetailView(notes_proto::NoteDetailModel::State state, Note note,
                                           DetailPushOptions options) override {
    calls.push_back("push " + note.metadata().id() + "@" + std::to_string(options.index.value_or(-1)) + " state " +
                    std::to_string(state));
    return toolkit::MakeFuture();
  }
  toolkit::Future<void> updateListView(int index, std::string noteId) override {
    calls.push_back("list " + std::to_string(index) + " " + noteId);
    return toolkit::MakeFuture();
  }
  toolkit::Future<void> updateListViewWithNote(Note note) override {
    calls.push_back("tabbed " + note.metadata().id());
    return toolkit::MakeFuture();
  }
  std::vector<std::string> calls;
};

}  // namespace dockui::features::notes::communal_notes::testing
