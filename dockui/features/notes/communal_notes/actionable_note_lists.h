// dockui/features/notes/communal_notes/actionable_note_lists.h
//
// The two lists of the sticky-note pages; both show each note through the
// page's card builder and never change notes themselves.
// - ActionableNoteList (the single list): as the plain list (note_list_page.h),
//   with the sticky-note delete icon colour; in addition a note can be swiped
//   upward, which deletes it only in STATE_DELETE (elsewhere it springs back):
//   it moves out in 200 ms, closes its gap in 300 ms, leaves the list and is
//   then sent to the controller without a touch interaction id. An icon
//   delete carries the tap's id.
// - TabbedNoteList (one per tab): an always-scrollable bouncing list; a note
//   deleted for good is an empty box, and one whose deletion is pending (or
//   done) shrinks sideways in 250 ms (and grows back after an undo). In
//   STATE_DELETE each card carries a 36 × 36 selection checkbox in its top
//   end corner (red for an overdue note). A tap asks the controller, which
//   opens the note or toggles its selection. Lifting the finger while the
//   list stands 192.4 pixels or more past an end moves to the neighbouring
//   tab (dockui/features/shared/overscroll_tab_switch.h).
#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "dockui/features/notes/communal_notes/note_list_items.h"
#include "dockui/features/notes/communal_notes/note_list_page.h"
#include "dockui/features/shared/overscroll_tab_switch.h"
#include "platform/toolkit/scrolling/tabs.h"

namespace dockui::features::notes::communal_notes {

// A sticky-note card of a note, in or out of the tabbed delete mode.
using ActionableCardBuilder =
    std::function<toolkit::ComponentRef(const orrindale::api::core_types::productivity::Note& note, bool deleteMode)>;

// The sticky-note card the lists of a view of `listType` show.
ActionableCardBuilder ActionableCardFor(NoteListControllerClientRef controller, NoteListModel::ListType listType);

// The time a note of a tabbed list takes to shrink away or grow back.
inline constexpr toolkit::Duration kTabbedNoteSwitchDuration = toolkit::Milliseconds(250);

class ActionableNoteList final : public toolkit::StatefulComponent {
 public:
  struct Args {
    NoteListModel::State viewState = NoteListModel::STATE_UNKNOWN;
    NoteListControllerClientRef controller{};
    NoteShowOnly showOnly{};
    // The page's notes (PageNotes): removals take notes out of them.
    std::shared_ptr<NoteResultset> notes{};
    NoteListModel::ListType listType = NoteListModel::UNKNOWN;
    ActionableCardBuilder card{};
    toolkit::KeyRef key{};
  };
  explicit ActionableNoteList(Args args) : toolkit::StatefulComponent(args.key), args_(std::move(args)) {}
  const Args& args() const { return args_; }
  std::unique_ptr<toolkit::State> createState() const override;

 private:
  Args args_;
};

class ActionableNoteListState final : public toolkit::StateOf<ActionableNoteList> {
 public:
  void initState() override;
  void didUpdateComponent(const toolkit::Component& old) override;
  void dispose() override;
  toolkit::ComponentRef build(toolkit::BuildContext& context) override;
  // Animates the note at `index` out (500 ms); outside the list, nothing.
  void removeItems(int index);
  // Takes the swiped-away note at `index` out; outside the list, nothing.
  void updateList(int index);
  const HeldNotes::Results& results() const { return notes_.results(); }

 private:
  toolkit::ComponentRef buildNote(toolkit::BuildContext& context, const NoteResult& result, int index,
                                  toolkit::AnimationRef<double> animation);

  HeldNotes notes_{"actionable note list"};
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

class TabbedNoteList final : public toolkit::StatefulComponent {
 public:
  struct Args {
    NoteListControllerClientRef controller{};
    std::vector<NoteResult> results{};
    int tabIndex = 0;
    // The page's current model.
    ferrane::Ref<NoteListModel> model{};
    std::shared_ptr<toolkit::TabController> tabController{};
    ActionableCardBuilder card{};
    toolkit::KeyRef key{};
  };
  explicit TabbedNoteList(Args args) : toolkit::StatefulComponent(args.key), args_(std::move(args)) {}
  const Args& args() const { return args_; }
  std::unique_ptr<toolkit::State> createState() const override;

 private:
  Args args_;
};

class TabbedNoteListState final : public toolkit::StateOf<TabbedNoteList> {
 public:
  void initState() override;
  void dispose() override;
  toolkit::ComponentRef build(toolkit::BuildContext& context) override;
  const std::shared_ptr<toolkit::ScrollController>& scrollController() const { return scroll_; }

 private:
  toolkit::ComponentRef buildItem(toolkit::BuildContext& context, int index, toolkit::AnimationRef<double> animation);

  std::shared_ptr<const toolkit::GlobalKey> listKey_;
  std::shared_ptr<toolkit::ScrollController> scroll_;
  shared::OverscrollTabSwitch tabSwitch_;
};

}  // namespace dockui::features::notes::communal_notes
