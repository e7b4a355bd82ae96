// dockui/features/notes/communal_notes/note_list_page.h
//
// The plain note list page and the horizontal list of notes it holds.
// - NoteListPage: on the pale radial gradient (visual element 85564), the
//   page title (see note_list_titles.h), the NoteList, and the footer: in
//   STATE_LIST the show-family-notes toggle (only for the personal and all
//   views without hideToggle) and "Delete Notes" (element 86888, only when
//   the page counts a note); in any other state "Done" (element 86930), which
//   sends the page's notes (less those deleted on the page) with the tap's
//   interaction id.
// - NoteList: an animated horizontal list whose number of positions is fixed
//   when it first appears and shrinks only through removeItems(). Item i
//   cross-fades (250 ms) to an empty box when the personal view hides a
//   family note; the note itself fades with the list's insert and remove
//   animation. The card (element 85567) opens the note on a tap, except in
//   STATE_DELETE, where each note shows its round delete icon (element
//   86887) instead: a tap there animates the note out at once and then asks
//   the controller to delete it.
//
// The page never changes notes itself; a removal is animated ahead of the
// controller's next model, which then matches the shortened list. The list
// takes a removed note out of the page's own copy of the model's notes, so
// that "Done" sends exactly the notes left.
//
// Example:
//   auto key = MakeGlobalKey("plain page");
//   Make<NoteListPage>(model->notes(), controller, model, key);
//   static_cast<NoteListPageState*>(key->currentState())->refresh(2);
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "dockui/features/notes/communal_notes/note_list_items.h"
#include "dockui/features/notes/communal_notes/note_list_titles.h"
#include "dockui/framework/ref.h"
#include "orrindale/ferrane/tidelantern/features/communal_notes/proto/note_interfaces.ferrane.h"
#include "platform/toolkit/scrolling/lists.h"
#include "platform/toolkit/widgets/framework.h"

namespace dockui::features::notes::communal_notes {

namespace notes_proto = orrindale::ferrane::tidelantern::features::communal_notes::proto;

inline constexpr char kNoteListPageLogger[] = "note_list_page";

inline constexpr int kNoteListPageVisualElement = 85564;
inline constexpr int kNoteListCardVisualElement = 85567;
inline constexpr int kDeleteNoteIconVisualElement = 86887;
inline constexpr int kDeleteModeButtonVisualElement = 86888;
inline constexpr int kDoneButtonVisualElement = 86930;

// The time a removed note takes to fade out and close its place.
inline constexpr toolkit::Duration kNoteRemovalDuration = toolkit::Milliseconds(500);
// The time a family note takes to fold away in the personal view.
inline constexpr toolkit::Duration kNoteCrossFadeDuration = toolkit::Milliseconds(250);

class NoteList final : public toolkit::StatefulComponent {
 public:
  struct Args {
    NoteListModel::State viewState = NoteListModel::STATE_UNKNOWN;
    std::shared_ptr<notes_proto::NoteListControllerClient> controller{};
    NoteShowOnly showOnly{};
    // The page's notes (PageNotes): removals take notes out of them.
    std::shared_ptr<NoteResultset> notes{};
    toolkit::KeyRef key{};
  };
  explicit NoteList(Args args) : toolkit::StatefulComponent(args.key), args_(std::move(args)) {}
  const Args& args() const { return args_; }
  std::unique_ptr<toolkit::State> createState() const override;

 private:
  Args args_;
};

class NoteListState final : public toolkit::StateOf<NoteList> {
 public:
  void initState() override;
  void didUpdateComponent(const toolkit::Component& old) override;
  void dispose() override;
  toolkit::ComponentRef build(toolkit::BuildContext& context) override;
  // Takes the note at `index` out of the list and animates it away; an
  // index outside the list is logged and changes nothing.
  void removeItems(int index);
  // The notes the list holds now (the page's, less the removed ones).
  const HeldNotes::Results& results() const { return notes_.results(); }

 private:
  toolkit::ComponentRef buildItem(toolkit::BuildContext& context, int index, toolkit::AnimationRef<double> animation);
  toolkit::ComponentRef buildNote(toolkit::BuildContext& context, const NoteResult& result, int index,
                                  toolkit::AnimationRef<double> animation);

  HeldNotes notes_{"note list"};
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

class NoteListPage final : public toolkit::StatefulComponent {
 public:
  NoteListPage(NoteResultset notes, std::shared_ptr<notes_proto::NoteListControllerClient> controller,
               ferrane::Ref<NoteListModel> model, toolkit::KeyRef key = nullptr)
      : toolkit::StatefulComponent(std::move(key)),
        notes_(std::move(notes)),
        controller_(std::move(controller)),
        model_(std::move(model)) {}
  const NoteResultset& notes() const { return notes_; }
  const std::shared_ptr<notes_proto::NoteListControllerClient>& controller() const { return controller_; }
  const NoteListModel& model() const { return *model_; }
  const ferrane::Ref<NoteListModel>& modelRef() const { return model_; }
  std::unique_ptr<toolkit::State> createState() const override;

 private:
  NoteResultset notes_;
  std::shared_ptr<notes_proto::NoteListControllerClient> controller_;
  ferrane::Ref<NoteListModel> model_;
};

class NoteListPageState final : public toolkit::StateOf<NoteListPage> {
 public:
  void initState() override;
  toolkit::ComponentRef build(toolkit::BuildContext& context) override;
  // Animates the note at `index` out of the list.
  void refresh(int index);
  NoteListState* list() const;

 private:
  toolkit::ComponentRef buildFooter(toolkit::BuildContext& context, int count,
                                    std::shared_ptr<const NoteResultset> notes);
  std::shared_ptr<const toolkit::GlobalKey> listKey_;
  PageNotes notes_;
};

}  // namespace dockui::features::notes::communal_notes
