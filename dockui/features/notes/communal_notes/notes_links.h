// dockui/features/notes/communal_notes/notes_links.h
//
// What the notes dispatcher and its controllers use of each other and of the
// home-screen card manager, so that each is built and tested on its own:
// - NotesHomeScreen: the card manager's operations on the notes tiles and its
//   periodic sync;
// - NotesNavigator: the dispatcher's operations that the controllers call;
// - DetailPushOptions: the named inputs of a detail view push.
#pragma once

#include <google/protobuf/wrappers.pb.h>

#include <optional>
#include <string>

#include "dockui/framework/interface.h"
#include "dockui/framework/ref.h"
#include "orrindale/api/core_types/productivity.pb.h"
#include "orrindale/ferrane/tidelantern/features/communal_notes/proto/note_models.pb.h"
#include "orrindale/ferrane/tidelantern/system/services/liborrindale/client_op_dispatcher.pb.h"
#include "platform/toolkit/runtime/future.h"

namespace dockui::features::notes::communal_notes {

namespace notes_proto = ::orrindale::ferrane::tidelantern::features::communal_notes::proto;
using ::orrindale::api::core_types::productivity::CommunalNotesArgs;
using ::orrindale::api::core_types::productivity::Note;
using ClientOpContext = ::orrindale::ferrane::tidelantern::system::services::liborrindale::ClientOpContext;

class NotesHomeScreen {
 public:
  virtual ~NotesHomeScreen() = default;
  // Takes the notes of a home-tile update and refreshes the tiles.
  [[nodiscard]] virtual toolkit::Future<void> updateModule(CommunalNotesArgs args) = 0;
  virtual void startPeriodicSync() = 0;
  virtual void cancelPeriodicSync() = 0;
  [[nodiscard]] virtual toolkit::Future<void> addNoteToHomeScreen(Note note) = 0;
  [[nodiscard]] virtual toolkit::Future<void> removeNoteFromHomeScreen(Note note) = 0;
  // Hides the tile of a note id or timed note key.
  [[nodiscard]] virtual toolkit::Future<void> onDismiss(ferrane::CalleeContext& context,
                                                        ferrane::Ref<google::protobuf::StringValue> value) = 0;
  [[nodiscard]] virtual toolkit::Future<void> dispose() = 0;
};

struct DetailPushOptions {
  std::optional<CommunalNotesArgs> args = std::nullopt;
  std::optional<ClientOpContext> context = std::nullopt;
  std::optional<int> index = std::nullopt;
  bool isDismissView = false;
};

class NotesNavigator {
 public:
  virtual ~NotesNavigator() = default;
  [[nodiscard]] virtual toolkit::Future<void> pushNoteDetailView(notes_proto::NoteDetailModel::State state, Note note,
                                                                 DetailPushOptions options) = 0;
  // The list after its note `noteId`, at `index`, was deleted from its detail view.
  [[nodiscard]] virtual toolkit::Future<void> updateListView(int index, std::string noteId) = 0;
  // The tabbed list after `note` was deleted from its detail view.
  [[nodiscard]] virtual toolkit::Future<void> updateListViewWithNote(Note note) = 0;
};

}  // namespace dockui::features::notes::communal_notes
