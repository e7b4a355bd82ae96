/*
 * Builds the plain note page and carries out the removal of notes from it. The page state turns
 * its model into a title, a NoteList and a footer, which all work from one shared NoteResultset,
 * the page's held copy. A tap on a delete icon, or refresh() from outside, ends in removeItems(),
 * which shortens that shared set and starts the exit animation. The page reaches the list's state
 * through a global key, so refresh() has an effect only while the list is mounted.
 */
#include "dockui/features/notes/communal_notes/note_list_page.h"

#include <google/protobuf/wrappers.pb.h>

#include "dockui/features/notes/communal_notes/note_card.h"
#include "dockui/features/notes/communal_notes/note_list_items.h"
#include "dockui/features/notes/communal_notes/note_styles.h"
#include "dockui/features/notes/communal_notes/note_texts.h"
#include "dockui/presenter/widgets.buttons/button_icons.h"
#include "dockui/presenter/widgets.visual_element/rilk_visual_element.h"
#include "dockui/presenter/widgets.theme/theme.h"
#include "dockui/presenter/widgets.buttons/tl_action_button.h"
#include "platform/toolkit/runtime/logging.h"
#include "platform/toolkit/semantics/semantics.h"
#include "platform/toolkit/widgets/basic.h"

namespace dockui::features::notes::communal_notes {
namespace {

using toolkit::ComponentRef;
using toolkit::Make;
using orrindale::api::core_types::productivity::CommunalNotesArgs;

const toolkit::Logger& Log() { return toolkit::Logger::Get(kNoteListPageLogger); }

// Takes no room: it fills a list position that has no note, and the icon's slot outside
// STATE_DELETE.
ComponentRef Nothing() { return Make<toolkit::SizedBox>(0.0, 0.0); }

}  // namespace

// ---------------------------------------------------------------- the list

std::unique_ptr<toolkit::State> NoteList::createState() const { return std::make_unique<NoteListState>(); }

// Only the pointer is taken over, so a removal in this list also shortens the set that the page
// counts and the footer sends.
void NoteListState::initState() { notes_.reset(component().args().notes); }

// A page rebuild may bring another model's notes; without this reset the list would go on drawing
// the earlier set.
void NoteListState::didUpdateComponent(const toolkit::Component& old) {
  toolkit::StateOf<NoteList>::didUpdateComponent(old);
  notes_.reset(component().args().notes);
}

// The delete icons' callbacks share this flag and may outlive the state; clearing it turns a late
// removal into a no-op.
void NoteListState::dispose() {
  *alive_ = false;
  toolkit::StateOf<NoteList>::dispose();
}

// Draws notes in the list and notes on their way out. It is handed the note itself because a
// removed one can no longer be looked up by index.
ComponentRef NoteListState::buildNote(toolkit::BuildContext& context, const NoteResult& result, int index,
                                      toolkit::AnimationRef<double> animation) {
  const NoteList::Args& args = component().args();
  const presenter::TLTheme theme = presenter::TLTheme::of(context);
  const bool deleteMode = args.viewState == NoteListModel::STATE_DELETE;
  const NoteListItemLook look{.deleteIconColor = Layout::getButtonColor(theme),
                              .fillColor = Layout::getPrivateBackground(theme),
                              .endGap = NoteCard::kGap};
  ComponentRef card = TappableNoteCard(Make<NoteCard>(result.note()), theme,
                                      deleteMode ? NoteTap{} : OpenNoteAt(args.controller, index));
  // The callback holds its own reference to the flag, so it can test it without touching `this`,
  // which is used only while the state is alive.
  ComponentRef icon = deleteMode ? DeleteNoteIcon(context, result.note(), look, [this, alive = alive_, index] {
    if (*alive) removeItems(index);
  }, args.controller)
                                 : Make<toolkit::Offstage>(true, Nothing());
  return FadingNoteItem(animation, toolkit::Column::Make({.mainAxisSize = toolkit::MainAxisSize::kMin,
                                                          .children = {card, Make<toolkit::SizedBox>(std::nullopt, 10.0),
                                                                       icon}}));
}

ComponentRef NoteListState::buildItem(toolkit::BuildContext& context, int index,
                                      toolkit::AnimationRef<double> animation) {
  const NoteResult* result = notes_.at(index);
  // With five positions and a new model of three notes, positions 3 and 4 come out empty instead
  // of reading past the end.
  if (!result) return Nothing();
  // The fold is added here and not in buildNote(), so a note being removed gets only the fade and
  // the closing of its place.
  return FoldingNoteItem(component().args().showOnly, result->note(), buildNote(context, *result, index, animation));
}

ComponentRef NoteListState::build(toolkit::BuildContext&) {
  // The note is looked up by position each time an item is built, so after a removal an index
  // yields the note that moved up into it.
  return notes_.list([this](toolkit::BuildContext& context, int index, toolkit::AnimationRef<double> animation) {
    return buildItem(context, index, std::move(animation));
  });
}

// Removing index 1 from A, B, C leaves A, C in the shared set at once, while B is still drawn from
// `removed` until the animation ends. One animation drives both the fade and the closing.
void NoteListState::removeItems(int index) {
  notes_.remove(
      index,
      [this, index](toolkit::BuildContext& context, toolkit::AnimationRef<double> animation, const NoteResult& removed) {
        return LeavingNoteItem(animation, buildNote(context, removed, index, animation));
      },
      kNoteRemovalDuration);
}

// ---------------------------------------------------------------- the page

std::unique_ptr<toolkit::State> NoteListPage::createState() const { return std::make_unique<NoteListPageState>(); }

// Made once and kept for the life of the page state: a new key on each build would discard the
// list's state and its running animations.
void NoteListPageState::initState() { listKey_ = std::make_shared<const toolkit::GlobalKey>("plain note list"); }

// Null while the list is not mounted. The cast holds because this key is given only to a NoteList,
// whose state is a NoteListState.
NoteListState* NoteListPageState::list() const { return static_cast<NoteListState*>(listKey_->currentState()); }

void NoteListPageState::refresh(int index) {
  if (NoteListState* state = list()) {
    state->removeItems(index);
  } else {
    Log().warning("refresh(" + std::to_string(index) + "): the note list is not shown");
  }
}

ComponentRef NoteListPageState::buildFooter(toolkit::BuildContext& context, int count,
                                            std::shared_ptr<const NoteResultset> notes) {
  const NoteListPage& page = component();
  const NoteListModel& model = page.model();
  const presenter::TLTheme theme = presenter::TLTheme::of(context);
  const CommunalNotesLocalizations texts = CommunalNotesLocalizations::of(context);
  auto controller = page.controller();
  const presenter::TLActionButtonStyle style = presenter::TLActionButtonStyle::protectedStyle(theme);

  std::vector<ComponentRef> row;
  // Every state other than STATE_LIST, STATE_UNKNOWN included, ends here with "Done" alone. The
  // button gets the shared pointer and not a snapshot, so notes removed after this build are left
  // out too.
  if (model.viewstate() != NoteListModel::STATE_LIST) {
    row.push_back(DoneButton(texts.text("Done"), style, controller, std::move(notes)));
    return toolkit::Row::Make({.mainAxisAlignment = toolkit::MainAxisAlignment::kEnd, .children = std::move(row)});
  }
  const auto showOnly = model.showonly();
  if ((showOnly == CommunalNotesArgs::PRIVATE || showOnly == CommunalNotesArgs::ALL) && !model.hidetoggle()) {
    row.push_back(ShowFamilyNotesToggle(texts.showFamilyLabel(), showOnly == CommunalNotesArgs::ALL,
                                        Layout::getButtonColor(theme), Layout::getButtonTextStyle(theme), style,
                                        controller));
    row.push_back(Make<toolkit::SizedBox>(24.0, 0.0));
  }
  // The count follows the view: a personal view over three notes that are not private counts 0 and
  // offers no deletion, though the set is not empty.
  if (count != 0) row.push_back(DeleteModeButton(texts.deleteNotesButtonLabel(), style, controller));
  return toolkit::Row::Make({.mainAxisAlignment = toolkit::MainAxisAlignment::kEnd, .children = std::move(row)});
}

ComponentRef NoteListPageState::build(toolkit::BuildContext& context) {
  const NoteListPage& page = component();
  const NoteListModel& model = page.model();
  const presenter::TLTheme theme = presenter::TLTheme::of(context);
  const CommunalNotesLocalizations texts = CommunalNotesLocalizations::of(context);
  // The notes the page holds, which its list's removals shorten: a rebuild
  // with the same model (a theme switch) counts those left, not the model's.
  const std::shared_ptr<NoteResultset>& notes = notes_.of(page.modelRef(), page.notes());
  // Title and footer use this same count, so they agree on whether the page has notes.
  const int count = PageNoteCount(model.showonly(), *notes);
  const std::string title = PlainListTitle(model.viewstate(), model.showonly(), count, texts);

  ComponentRef list = Make<NoteList>(NoteList::Args{.viewState = model.viewstate(),
                                                    .controller = page.controller(),
                                                    .showOnly = model.showonly(),
                                                    .notes = notes,
                                                    .key = listKey_});
  // The title's own text is excluded from semantics because the label already carries it;
  // otherwise it could be read twice. Expanded gives the list the height left between title and
  // footer.
  ComponentRef column = toolkit::Column::Make(
      {.crossAxisAlignment = toolkit::CrossAxisAlignment::kStart,
       .children = {Make<toolkit::Padding>(
                        toolkit::EdgeInsets{.left = kNoteListStartPadding, .top = 40, .bottom = 32},
                        toolkit::Semantics::Make({.label = title, .excludeSemantics = true},
                                                 toolkit::Text::Make(title, Layout::getNoteListHeaderStyle(theme)))),
                    Make<toolkit::Expanded>(list),
                    Make<toolkit::Padding>(toolkit::EdgeInsets{.left = 32, .top = 16, .right = 40, .bottom = 32},
                                           buildFooter(context, count, notes))}});
  return Make<presenter::RilkVisualElement>(
      visualelements::VisualElementType(kNoteListPageVisualElement),
      presenter::RilkVisualElement::Args{
          .child = toolkit::Container::Make(
              {.decoration = toolkit::BoxDecoration{.gradient = Layout::getBackgroundGradient(theme)},
               .child = column})});
}

}  // namespace dockui::features::notes::communal_notes
