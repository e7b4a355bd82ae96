/*
 * Draws notes as two kinds of list: a plain one, where a delete icon or an upward swipe removes a
 * note, and the sideways list of one tab, where notes are ticked, hidden and brought back. The
 * plain list hands its result set to notes_ and is asked for items by index; a removal gives
 * notes_ a builder for what to draw while the note leaves. The tabbed list stores no notes in its
 * state, so what it shows follows from the results and model in its arguments. Taps and swiped
 * deletions leave through the controller found there.
 */
#include "dockui/features/notes/communal_notes/actionable_note_lists.h"

#include <algorithm>

#include "dockui/features/notes/communal_notes/actionable_styles.h"
#include "dockui/features/notes/communal_notes/util.h"
#include "dockui/presenter/widgets.buttons/button_icons.h"
#include "dockui/presenter/widgets.theme/theme.h"
#include "platform/toolkit/animation/transitions.h"
#include "platform/toolkit/runtime/logging.h"
#include "platform/toolkit/scrolling/dismissible.h"
#include "platform/toolkit/widgets/basic.h"

namespace dockui::features::notes::communal_notes {
namespace {

using toolkit::ComponentRef;
using toolkit::Make;
using orrindale::api::core_types::productivity::Note;
namespace styles = actionable_styles;

const toolkit::Logger& Log() { return toolkit::Logger::Get(kNoteListPageLogger); }

ComponentRef Nothing() { return Make<toolkit::SizedBox>(0.0, 0.0); }

bool Contains(const google::protobuf::RepeatedPtrField<std::string>& ids, const std::string& id) {
  return std::find(ids.begin(), ids.end(), id) != ids.end();
}

// The model holds whole notes in notestodelete but plain ids in deletednotes, so this compares
// metadata ids where Contains compares strings. With nothing selected the answer is false.
bool IsSelected(const NoteListModel& model, const std::string& id) {
  return std::any_of(model.notestodelete().begin(), model.notestodelete().end(),
                     [&id](const Note& note) { return note.metadata().id() == id; });
}

}  // namespace

// ---------------------------------------------------------------- the single list

std::unique_ptr<toolkit::State> ActionableNoteList::createState() const {
  return std::make_unique<ActionableNoteListState>();
}

void ActionableNoteListState::initState() { notes_.reset(component().args().notes); }

// Every update hands the set over again, because the parent may pass another one. Without this,
// build would go on drawing the set given at initState.
void ActionableNoteListState::didUpdateComponent(const toolkit::Component& old) {
  toolkit::StateOf<ActionableNoteList>::didUpdateComponent(old);
  notes_.reset(component().args().notes);
}

// Callbacks hold their own reference to the flag, so they can still read it once this object is
// gone. It is cleared before the base class tears down, and from then on they return without
// touching the state.
void ActionableNoteListState::dispose() {
  *alive_ = false;
  toolkit::StateOf<ActionableNoteList>::dispose();
}

// Serves both a note in its place and one on its way out, which is why the note comes in as a
// parameter instead of being looked up by index: during a removal the index may already belong to
// the next note.
ComponentRef ActionableNoteListState::buildNote(toolkit::BuildContext& context, const NoteResult& result, int index,
                                                toolkit::AnimationRef<double> animation) {
  const ActionableNoteList::Args& args = component().args();
  const presenter::TLTheme theme = presenter::TLTheme::of(context);
  const bool deleteMode = args.viewState == NoteListModel::STATE_DELETE;
  const Note& note = result.note();
  // In delete mode the card gets an empty tap, so touching it does not open the note and the icon
  // below is what acts.
  ComponentRef card = TappableNoteCard(args.card ? args.card(note, false) : Nothing(), theme,
                                       deleteMode ? NoteTap{} : OpenNoteAt(args.controller, index));
  // Outside delete mode this hidden box fills the icon's slot, so the column has the same three
  // children in both modes.
  ComponentRef icon = Make<toolkit::Offstage>(true, Nothing());
  if (deleteMode) {
    const NoteListItemLook look{.deleteIconColor = styles::Button::color.extractFrom(theme),
                                .fillColor = styles::Background::privateColor.extractFrom(theme)};
    // The icon's callback may run after this state is disposed. Capturing alive_ by value keeps
    // the flag readable then, and the check comes before the first use of this.
    icon = DeleteNoteIcon(context, note, look, [this, alive = alive_, index] {
      if (*alive) removeItems(index);
    }, args.controller);
  }
  return FadingNoteItem(animation, toolkit::Column::Make({.mainAxisSize = toolkit::MainAxisSize::kMin,
                                                          .children = {card, Make<toolkit::SizedBox>(std::nullopt, 10.0),
                                                                       icon}}));
}

// Items are built on demand from notes_, so the callback reads the arguments afresh at that
// moment. The swipe key is made from the note's id, not its index: when note 1 leaves and note 2
// moves up to its index, the swipe state stays with the right note.
ComponentRef ActionableNoteListState::build(toolkit::BuildContext&) {
  return notes_.list(
      [this](toolkit::BuildContext& context, int index, toolkit::AnimationRef<double> animation) -> ComponentRef {
         const NoteResult* held = notes_.at(index);
         // An index that notes_ does not hold gives an empty box, so nothing below dereferences
         // null.
         if (!held) return Nothing();
         const NoteResult& result = *held;
         const ActionableNoteList::Args& args = component().args();
         const bool deleteMode = args.viewState == NoteListModel::STATE_DELETE;
         auto controller = args.controller;
         // A copy, not a reference: the dismissal handler takes the note out of notes_ before it
         // fills the request, and needs the contents after that.
         const Note note = result.note();
         // Swiped upward: only delete mode lets the note go.
         ComponentRef swipeable = toolkit::Dismissible::Make(
             {.child = buildNote(context, result, index, animation),
              .direction = toolkit::DismissDirection::kUp,
              .confirmDismiss = [deleteMode](toolkit::DismissDirection) { return toolkit::MakeFuture(deleteMode); },
              .onDismissed =
                  [this, alive = alive_, index, controller, note](toolkit::DismissDirection) {
                    // After dispose the handler stops here, so it neither removes the note nor
                    // sends a request.
                    if (!*alive) return;
                    updateList(index);
                    notes_proto::NoteRequest request;
                    *request.mutable_note() = note;
                    // The note has left the list by now. A failed send is logged and does not put
                    // it back.
                    Sent(controller->onTapDeleteNote(ferrane::Ref<notes_proto::NoteRequest>(std::move(request))))
                        .onComplete([](const toolkit::Future<void>& sent) {
                          if (sent.hasError()) Log().warning("The swiped note's deletion was not sent");
                        });
                  },
              .key = toolkit::MakeValueKey("swipe " + note.metadata().id())});
         return FoldingNoteItem(args.showOnly, note, swipeable);
      });
}

// The leaving note is drawn by buildNote from the removed result that notes_ passes in, so it
// looks as it did before. The page's refresh ends up here as well as the delete icon.
void ActionableNoteListState::removeItems(int index) {
  notes_.remove(
      index,
      [this, index](toolkit::BuildContext& context, toolkit::AnimationRef<double> animation, const NoteResult& removed) {
        return LeavingNoteItem(animation, buildNote(context, removed, index, animation));
      },
      kNoteRemovalDuration);
}

void ActionableNoteListState::updateList(int index) {
  // The swipe has moved the note away already: its place is an empty box.
  if (notes_.remove(
          index, [](toolkit::BuildContext&, toolkit::AnimationRef<double>, const NoteResult&) { return Nothing(); },
          toolkit::Milliseconds(300))) {
    // Rebuilds when notes_ reports a removal; an index outside the list changes nothing and needs
    // no new build.
    setState();
  }
}

// ---------------------------------------------------------------- the tabbed list

std::unique_ptr<toolkit::State> TabbedNoteList::createState() const { return std::make_unique<TabbedNoteListState>(); }

// The key is made once for the life of the state. A new key in each build would make the toolkit
// treat the animated list as a different one and drop its scroll position and running animations.
void TabbedNoteListState::initState() {
  listKey_ = std::make_shared<const toolkit::GlobalKey>("tabbed note list");
  scroll_ = std::make_shared<toolkit::ScrollController>();
}

void TabbedNoteListState::dispose() {
  scroll_.reset();
  toolkit::StateOf<TabbedNoteList>::dispose();
}

ComponentRef TabbedNoteListState::buildItem(toolkit::BuildContext& context, int index,
                                            toolkit::AnimationRef<double> animation) {
  const TabbedNoteList::Args& args = component().args();
  // With three results, index 3 or -1 gives an empty box instead of a read outside the vector. A
  // missing model does the same, since it is dereferenced next.
  if (index < 0 || index >= int(args.results.size()) || !args.model) return Nothing();
  const NoteListModel& model = *args.model;
  const Note& note = args.results[index].note();
  const std::string& id = note.metadata().id();
  // Tested before the pending state: a note deleted for good returns without the switcher below,
  // so it has no closing animation here.
  if (Contains(model.deletednotes(), id)) return Nothing();

  ComponentRef shown;
  if (!IsNoteShownInTab(model, id)) {
    // The hidden and shown forms carry fixed, different keys. A rebuild in the same form therefore
    // updates the child in place, while a change of form makes the switcher run its transition.
    shown = Make<toolkit::SizedBox>(0.0, 0.0, nullptr, toolkit::MakeValueKey(std::string("hidden")));
  } else {
    const presenter::TLTheme theme = presenter::TLTheme::of(context);
    const bool deleteMode = model.viewstate() == NoteListModel::STATE_DELETE;
    // Later layers lie on top, so the checkbox has to follow the card.
    std::vector<ComponentRef> layers{args.card ? args.card(note, deleteMode) : Nothing()};
    if (deleteMode) {
      const toolkit::Color color = isNoteOverdue(note) ? styles::Button::overdueColor.extractFrom(theme)
                                                       : styles::Button::color.extractFrom(theme);
      layers.push_back(Make<toolkit::SizedBox>(36.0, 36.0, Make<presenter::TLCheckbox>(IsSelected(model, id), color)));
    }
    auto controller = args.controller;
    // The tap can come after the arguments have been replaced, so it carries its own copy of the
    // note.
    const Note tapped = note;
    NoteTap tap = [controller, tapped] {
      return Sent(controller->onTabbedNoteTap(ferrane::Ref<Note>(tapped)));
    };
    // The padding adds no space; it carries the key that the switcher compares.
    shown = Make<toolkit::Padding>(
        toolkit::EdgeInsets{},
        FadingNoteItem(animation,
                       TappableNoteCard(toolkit::Stack::Make({.alignment = toolkit::Alignment::TopRight(),
                                                              .children = std::move(layers)}),
                                        theme, std::move(tap))),
        toolkit::MakeValueKey(std::string("shown")));
  }
  return toolkit::AnimatedSwitcher::Make(
      {.child = shown,
       .duration = kTabbedNoteSwitchDuration,
       .transitionBuilder = [](const ComponentRef& child, toolkit::AnimationRef<double> progress) -> ComponentRef {
         // The width follows the progress: at 0.5 a card 200 pixels wide takes up 100. An
         // alignment of -1 holds the start edge in place while the other side is cut off.
         return toolkit::SizeTransition::Make({.axis = toolkit::Axis::kHorizontal,
                                               .sizeFactor = std::move(progress),
                                               .axisAlignment = -1,
                                               .child = child});
       }});
}

ComponentRef TabbedNoteListState::build(toolkit::BuildContext&) {
  const TabbedNoteList::Args& args = component().args();
  // One physics object serves all tabbed lists. The always-scrollable parent lets a list shorter
  // than the screen be dragged too; without it such a list could not be pulled past its end to
  // change tabs.
  static const toolkit::ScrollPhysicsRef physics = std::make_shared<const toolkit::BouncingScrollPhysics>(
      std::make_shared<const toolkit::AlwaysScrollableScrollPhysics>());
  ComponentRef list = Make<toolkit::ClipRect>(toolkit::AnimatedList::Make(
      {.initialItemCount = int(args.results.size()),
       .itemBuilder = [this](toolkit::BuildContext& context, int index,
                             toolkit::AnimationRef<double> animation) { return buildItem(context, index, animation); },
       .scrollDirection = toolkit::Axis::kHorizontal,
       .controller = scroll_,
       .physics = physics,
       .padding = toolkit::EdgeInsets{.left = kNoteListStartPadding},
       .key = listKey_}));
  // The arguments are read when the scroll update arrives, so the tab switch gets the current
  // controller and index rather than those of the build that made this listener.
  return Make<toolkit::NotificationListener<toolkit::ScrollUpdateNotification>>(
      [this](toolkit::ScrollUpdateNotification& update) {
        const TabbedNoteList::Args& current = component().args();
        return tabSwitch_.handle(update, current.tabController.get(), current.tabIndex);
      },
      std::move(list));
}

}  // namespace dockui::features::notes::communal_notes
