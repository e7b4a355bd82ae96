// dockui/features/notes/communal_notes/note_list_view.h
//
// NoteListView: the toolkit view of a NoteListModel. On every model it shows
// one of three pages (ChooseNoteListPage): the sticky-note tabbed page, the
// sticky-note single-list page, or the plain NoteListPage. It serves the
// commands its controller sends:
// - "ToggleToast": on a tabbed list, slides the undo toast in (true) or out
//   (false); nothing when no toast is shown;
// - "UpdateListPage": on a single or plain list, waits 550 ms and then
//   animates the note at the index out of the page shown (the controller
//   sends the shortened model only after that); nothing on a tabbed list.
// Both go by the look and list type of the model last built.
#pragma once

#include <memory>

#include "dockui/client/view_host.h"
#include "dockui/features/notes/communal_notes/note_list_titles.h"
#include "orrindale/ferrane/tidelantern/features/communal_notes/proto/note_interfaces.ferrane.h"
#include "orrindale/ferrane/tidelantern/features/communal_notes/proto/note_models.pb.h"
#include "platform/toolkit/widgets/framework.h"

namespace dockui::features::notes::communal_notes {

namespace notes_proto = orrindale::ferrane::tidelantern::features::communal_notes::proto;

// The wait between "UpdateListPage" and the start of the removal.
inline constexpr toolkit::Duration kUpdateListPageDelay = toolkit::Milliseconds(550);

enum class NoteListPageKind { kPlain, kActionableSingle, kActionableTabbed };
NoteListPageKind ChooseNoteListPage(const NoteListModel& model);

class NoteListView final
    : public ferrane::client::SkeinView<notes_proto::NoteListModel, notes_proto::NoteListControllerClient>,
      public notes_proto::NoteListViewCommands {
 public:
  toolkit::Future<void> init() override;
  toolkit::ComponentRef build(toolkit::BuildContext& context) override;
  toolkit::Future<void> updateListPage(ferrane::CalleeContext& context,
                                       ferrane::Ref<google::protobuf::Int32Value> request) override;
  toolkit::Future<void> toggleToast(ferrane::CalleeContext& context,
                                    ferrane::Ref<google::protobuf::BoolValue> request) override;

  // The keys of the pages' states (valid after init()).
  struct Keys {
    std::shared_ptr<const toolkit::GlobalKey> plainPage;
    std::shared_ptr<const toolkit::GlobalKey> actionablePage;
    std::shared_ptr<const toolkit::GlobalKey> toast;
  };
  const Keys& keys() const { return *keys_; }

 private:
  // What the last build showed, read by the commands.
  struct Shown {
    bool actionable = false;
    NoteListModel::ListType listType = NoteListModel::UNKNOWN;
  };
  std::shared_ptr<Keys> keys_ = std::make_shared<Keys>();
  std::shared_ptr<Shown> shown_ = std::make_shared<Shown>();
};

}  // namespace dockui::features::notes::communal_notes
