// dockui/features/notes/communal_notes/actionable_note_pages.h
//
// The two sticky-note list pages (visual element 85564, on Feature::gradient).
// - ActionableNoteListPage: the counted title ("Family Notes (3)", "Notes (2)"
//   in the personal view, "Delete notes"), the single list, and at the right
//   of the footer in STATE_LIST the show-family-notes toggle (personal and
//   all views without hideToggle) and "Create" (element 114948, only with the
//   model's create-note button), else "Done" (element 86930), which sends
//   the page's notes less those deleted on it.
// - ActionableTabbedNoteListPage: the tabs the voice service lists, by
//   position (shared/server_tabs.h: a missing note id is skipped and logged,
//   two tabs with one label stay two, the selected index is clamped), under
//   a pinned 124-pixel header of the title "Family Notes" and the tab strip
//   (element 117196; a label counts its visible notes). A tab without a
//   visible note shows EmptyTabbedList. Over them: the deprecation banner
//   (only with a non-empty message; the text at 24, 22 or 19 pixels, the
//   largest whose two lines hold it), the footer ("Delete Notes", element
//   116166, with the toggle and "Create"; in STATE_DELETE with notes, the
//   selection pill, "Delete" (116170) and "Cancel" (116167)) and the undo
//   toast under the view's toast key with "Undo" (117138).
// Every control calls the list controller; the pages change only with the
// next model.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "dockui/features/notes/communal_notes/actionable_note_lists.h"
#include "dockui/features/shared/server_tabs.h"

namespace dockui::features::notes::communal_notes {

inline constexpr int kCreateButtonVisualElement = 114948;
inline constexpr int kTabbedDeleteModeButtonVisualElement = 116166;
inline constexpr int kCancelDeleteButtonVisualElement = 116167;
inline constexpr int kDeleteNotesButtonVisualElement = 116170;
inline constexpr int kTabStripVisualElement = 117196;
inline constexpr int kUndoVisualElement = 117138;
inline constexpr double kTabbedHeaderHeight = 124;

// The banner text's sizes, largest first; the last is used when none fits.
inline constexpr double kBannerTextSizes[] = {24, 22, 19};
// The largest size at which `text` fits in two lines of `width`.
double BannerTextSize(const std::string& text, double width);

class ActionableNoteListPage final : public toolkit::StatefulComponent {
 public:
  struct Args {
    NoteResultset notes{};
    NoteListControllerClientRef controller{};
    ferrane::Ref<NoteListModel> model{};
    ActionableCardBuilder card{};
    toolkit::KeyRef key{};
  };
  explicit ActionableNoteListPage(Args args) : toolkit::StatefulComponent(args.key), args_(std::move(args)) {}
  const Args& args() const { return args_; }
  std::unique_ptr<toolkit::State> createState() const override;

 private:
  Args args_;
};

class ActionableNoteListPageState final : public toolkit::StateOf<ActionableNoteListPage> {
 public:
  void initState() override;
  toolkit::ComponentRef build(toolkit::BuildContext& context) override;
  // Animates the note at `index` out of the list.
  void refresh(int index);
  ActionableNoteListState* list() const;

 private:
  bool _showAllNotes() const;
  std::shared_ptr<const toolkit::GlobalKey> listKey_;
  PageNotes notes_;
};

using NoteTab = shared::ServerTab<NoteResult>;

// The tabs of a resultset, in its order.
std::vector<NoteTab> NoteTabsOf(const NoteResultset& notes);

class ActionableTabbedNoteListPage final : public toolkit::StatefulComponent {
 public:
  struct Args {
    toolkit::KeyRef toastKey{};
    NoteResultset notes{};
    NoteListControllerClientRef controller{};
    ferrane::Ref<NoteListModel> model{};
    ActionableCardBuilder card{};
    toolkit::KeyRef key{};
  };
  explicit ActionableTabbedNoteListPage(Args args);
  const Args& args() const { return args_; }
  int tabCount() const { return int(tabs_.size()); }
  const std::vector<NoteTab>& tabs() const { return tabs_; }
  std::unique_ptr<toolkit::State> createState() const override;

 private:
  Args args_;
  std::vector<NoteTab> tabs_;
};

class ActionableTabbedNoteListPageState final : public toolkit::StateOf<ActionableTabbedNoteListPage> {
 public:
  void initState() override;
  void didUpdateComponent(const toolkit::Component& old) override;
  void dispose() override;
  toolkit::ComponentRef build(toolkit::BuildContext& context) override;
  // Null without tabs.
  const std::shared_ptr<toolkit::TabController>& tabController() const { return tabs_; }

 private:
  bool _showAllNotes() const;
  void makeTabController();
  toolkit::ComponentRef buildHeader(toolkit::BuildContext& context);
  toolkit::ComponentRef buildFooter(toolkit::BuildContext& context);
  toolkit::ComponentRef buildBanner(toolkit::BuildContext& context);
  toolkit::ComponentRef buildToast(toolkit::BuildContext& context);

  std::shared_ptr<toolkit::TabController> tabs_;
  toolkit::ListenerRef tabListener_;
};

}  // namespace dockui::features::notes::communal_notes
