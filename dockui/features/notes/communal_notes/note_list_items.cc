/*
 * Builds the parts of a note list page: the tappable card, the buttons, the wrappers that animate
 * items, and the horizontal list itself. Taps end in a call on the controller client, whose empty
 * answer Sent() drops. PageNotes copies the notes once per model, so that a page can change its
 * copy between models. HeldNotes builds the animated list from such a shared set and takes a note
 * out of the set and the list together, because both must agree on positions.
 */
#include "dockui/features/notes/communal_notes/note_list_items.h"

#include <google/protobuf/wrappers.pb.h>

#include "dockui/features/notes/communal_notes/note_detail_page.h"
#include "dockui/features/notes/communal_notes/note_list_page.h"
#include "dockui/features/notes/communal_notes/note_texts.h"
#include "dockui/features/notes/communal_notes/util.h"
#include "dockui/presenter/widgets.buttons/button_icons.h"
#include "dockui/presenter/widgets.visual_element/rilk_visual_element.h"
#include "dockui/presenter/widgets.buttons/tl_action_button.h"
#include "dockui/presenter/widgets.ripple/tl_ink_well.h"
#include "platform/toolkit/animation/cross_fade.h"
#include "platform/toolkit/animation/curves.h"
#include "platform/toolkit/animation/transitions.h"
#include "platform/toolkit/runtime/logging.h"
#include "platform/toolkit/painting/borders.h"
#include "platform/toolkit/pictures/picture_view.h"
#include "platform/toolkit/semantics/semantics.h"
#include "platform/toolkit/widgets/basic.h"
#include "platform/toolkit/widgets/painting.h"

namespace dockui::features::notes::communal_notes {
namespace {

using toolkit::ComponentRef;
using toolkit::Make;
using orrindale::api::core_types::productivity::CommunalNoteProperties;
using orrindale::api::core_types::productivity::CommunalNotesArgs;
using orrindale::api::core_types::productivity::Note;

ComponentRef Nothing() { return Make<toolkit::SizedBox>(0.0, 0.0); }

// One shared curve, made on first use; it starts slowly and speeds up towards the end.
const toolkit::CurveRef& EaseIn() {
  static const toolkit::CurveRef curve = std::make_shared<const toolkit::Cubic>(0.42, 0.0, 1.0, 1.0);
  return curve;
}

// Moves the message into a Ref, the form in which the controller client takes its requests.
template <class M>
ferrane::Ref<M> RefOf(M message) {
  return ferrane::Ref<M>(std::move(message));
}

}  // namespace

// Reduces the reply to a plain completion, so that tap handlers can return the call's future as
// their own.
toolkit::Future<void> Sent(toolkit::Future<ferrane::Ref<google::protobuf::Empty>> call) {
  return call.then([](const ferrane::Ref<google::protobuf::Empty>&) {});
}

ComponentRef FadingNoteItem(toolkit::AnimationRef<double> animation, ComponentRef child) {
  // The child stays invisible for the first half of the animation and fades in during the second.
  // At 0.5 the opacity is 0; at 0.75 the interval is half done and the ease-in curve gives about
  // 0.32; at 1.0 it is 1.
  static const toolkit::CurveRef secondHalf = std::make_shared<const toolkit::Interval>(0.5, 1.0, EaseIn());
  return Make<toolkit::FadeTransition>(std::make_shared<toolkit::CurvedAnimation>(std::move(animation), secondHalf),
                                       std::move(child));
}

// Hides a family note while only personal notes are shown by cross-fading it to an empty box. The
// item stays in the list, so the positions of the other notes do not change and the note can fade
// back when the filter is lifted.
ComponentRef FoldingNoteItem(NoteShowOnly showOnly, const Note& note, ComponentRef child) {
  // Both conditions are needed: a personal note is never folded, and any filter other than PRIVATE
  // shows every note.
  const bool folded = showOnly == CommunalNotesArgs::PRIVATE &&
                      note.metadata().privatemetadata().communalprops().visibility() == CommunalNoteProperties::COMMUNAL;
  return toolkit::AnimatedCrossFade::Make(
      {.firstChild = std::move(child),
       .secondChild = Nothing(),
       .crossFadeState = folded ? toolkit::CrossFadeState::kShowSecond : toolkit::CrossFadeState::kShowFirst,
       .duration = kNoteCrossFadeDuration,
       .alignment = toolkit::Alignment::TopCenter()});
}

// Shrinks the item's width along with the animation, so the notes after it close the gap while it
// leaves.
ComponentRef LeavingNoteItem(toolkit::AnimationRef<double> animation, ComponentRef child) {
  // The leaving note no longer stands for its position: taps pass it by.
  return Make<toolkit::IgnorePointer>(toolkit::SizeTransition::Make({.axis = toolkit::Axis::kHorizontal,
                                                                     .sizeFactor = std::move(animation),
                                                                     .axisAlignment = -1,
                                                                     .child = std::move(child)}));
}

// Wraps a card so that a tap is logged and then handed to onTap. An empty onTap gives a card that
// still looks the same but neither logs nor acts.
ComponentRef TappableNoteCard(ComponentRef card, const presenter::TLTheme& theme, NoteTap onTap) {
  // The splash is a 20 % tint (alpha 0x33 of 0xFF): black for theme index 0, white for the others.
  const toolkit::Color splash = theme.themeIndex() == 0 ? toolkit::Color(0x33000000) : toolkit::Color(0x33FFFFFF);
  return Make<presenter::RilkVisualElement>(
      visualelements::VisualElementType(kNoteListCardVisualElement),
      presenter::RilkVisualElement::Args{
          .childBuilder = [card, splash, onTap](const visualelements::VisualElementController& ve) -> ComponentRef {
            presenter::TLInkWell::OnTap tap = [ve, onTap]() -> toolkit::Future<void> {
              // Checked before logging, so a card without an action leaves no tap in the log.
              if (!onTap) return toolkit::MakeFuture();
              visualelements::logTap(ve);
              return onTap();
            };
            // Activation through accessibility runs the same closure as a touch and is therefore
            // logged too. Its callback returns nothing, so the future is detached.
            auto semanticsTap = tap;
            return toolkit::Semantics::Make(
                {.button = true, .onTap = [semanticsTap] { semanticsTap().detach(); }},
                Make<presenter::TLInkWell>(card, "NoteCard",
                                           presenter::TLInkWell::Args{.onTap = tap,
                                                                      .borderRadius = toolkit::BorderRadius::Circular(15),
                                                                      .splashColor = splash}));
          }});
}

// The index must be a position in the model's results, because the controller's onTap() looks the
// note up there and fails for one outside the list.
NoteTap OpenNoteAt(NoteListControllerClientRef controller, int index) {
  return [controller, index] {
    google::protobuf::Int32Value value;
    value.set_value(index);
    return Sent(controller->onTap(RefOf(std::move(value))));
  };
}

// Builds the round delete button of one note. The note, the callback and the controller are
// captured by value, so the tap does not depend on the arguments of this call still being alive.
ComponentRef DeleteNoteIcon(toolkit::BuildContext& context, const Note& note, const NoteListItemLook& look,
                            std::function<void()> remove, NoteListControllerClientRef controller) {
  // The note's content is part of the label, so that a screen reader can tell the delete buttons
  // of different notes apart.
  const std::string label = CommunalNotesLocalizations::of(context).deleteNoteButtonLabel() + " " + note.content();
  const toolkit::Color color = look.deleteIconColor;
  const toolkit::Color fill = look.fillColor;
  const double endGap = look.endGap;
  // The tap, once it is logged under `interactionId`.
  auto deleteWithId = [note, remove, controller](const std::string& interactionId) {
    // The page's own removal runs first, so the note can start to leave before the controller is
    // asked to delete it.
    remove();
    notes_proto::NoteRequest request;
    *request.mutable_note() = note;
    // Ties the query that the controller sends to the logged tap.
    request.set_touchinteractionid(interactionId);
    return Sent(controller->onTapDeleteNote(RefOf(std::move(request))));
  };
  return Make<presenter::RilkVisualElement>(
      visualelements::VisualElementType(kDeleteNoteIconVisualElement),
      presenter::RilkVisualElement::Args{
          .childBuilder = [label, color, fill, endGap, deleteWithId](const visualelements::VisualElementController& ve)
              -> ComponentRef {
            presenter::TLInkWell::OnTap tap = [ve, deleteWithId] {
              return presenter::logTapWithInteractionId(ve, deleteWithId);
            };
            // The 30-wide picture with 14 of padding on each side makes a circle 58 across, not
            // counting the border.
            ComponentRef round = toolkit::Container::Make(
                {.padding = toolkit::EdgeInsets::All(14),
                 .decoration = toolkit::BoxDecoration{.color = fill,
                                                      .border = toolkit::Border::All(color, 1.5),
                                                      .boxShadow = {toolkit::BoxShadow{.color = toolkit::Color(0x33000000),
                                                                                       .offset = {0, 2},
                                                                                       .blurRadius = 4}},
                                                      .shape = toolkit::BoxShape::kCircle},
                 .child = toolkit::VecPicture::Asset(kDeleteNoteIcon, {.width = 30, .height = 30, .color = color})});
            return Make<toolkit::Padding>(
                toolkit::EdgeInsets{.right = endGap},
                toolkit::Semantics::Make(
                    {.label = label, .button = true, .onTap = [tap] { tap().detach(); }, .excludeSemantics = true},
                    Make<presenter::TLInkWell>(round, "DeleteNoteIcon",
                                               presenter::TLInkWell::Args{
                                                   .onTap = tap, .customBorder = std::make_shared<toolkit::CircleBorder>()})));
          }});
}

// Builds the button that leaves delete mode through the controller's onTapCancel().
ComponentRef DoneButton(const std::string& label, const presenter::TLActionButtonStyle& style,
                        NoteListControllerClientRef controller,
                        std::shared_ptr<const orrindale::api::core_types::productivity::Resultset> notes) {
  return Make<presenter::RilkVisualElement>(
      visualelements::VisualElementType(kDoneButtonVisualElement),
      presenter::RilkVisualElement::Args{
          .childBuilder = [label, style, controller, notes](const visualelements::VisualElementController& ve) {
            return presenter::TLActionButton::text(
                label, style,
                {.onPressedWithInteractionId =
                     [controller, notes](const std::string& interactionId) {
                       notes_proto::NotesResultsetRequest request;
                       // The set is read at the tap, not when the button is built, so changes made
                       // to it in the meantime are part of the request. The controller puts these
                       // notes into the model, so they must be the ones that are to remain on the
                       // list.
                       if (notes) *request.mutable_notes() = *notes;
                       request.set_touchinteractionid(interactionId);
                       return Sent(controller->onTapCancel(RefOf(std::move(request))));
                     },
                 .interactionListener = ve});
          }});
}

// Builds the button that starts delete mode. Without a textStyle the label takes the action
// button's default style.
ComponentRef DeleteModeButton(const std::string& label, const presenter::TLActionButtonStyle& style,
                              NoteListControllerClientRef controller, std::optional<toolkit::TextStyle> textStyle) {
  return Make<presenter::RilkVisualElement>(
      visualelements::VisualElementType(kDeleteModeButtonVisualElement),
      presenter::RilkVisualElement::Args{
          .childBuilder = [label, style, controller, textStyle](const visualelements::VisualElementController& ve) {
            ComponentRef content = toolkit::Row::Make(
                {.mainAxisSize = toolkit::MainAxisSize::kMin,
                 .children = {Make<presenter::VecButtonIcon>(kDeleteNoteIcon), Make<toolkit::SizedBox>(12.0, 0.0),
                              toolkit::Text::Make(label, textStyle.value_or(
                                                             presenter::TLActionButton::defaultLabelStyle()))}});
            return presenter::TLActionButton::Make(
                content, style,
                {.onPressed = [controller] { return Sent(controller->onTapDeleteMode()); },
                 .interactionListener = ve,
                 .semanticsLabel = label});
          }});
}

// Builds a checkbox with a label, ticked while the family notes are shown. The checkbox only
// displays the state; the tap belongs to the surrounding button.
ComponentRef ShowFamilyNotesToggle(const std::string& label, bool showingAll, toolkit::Color color,
                                   const toolkit::TextStyle& textStyle, const presenter::TLActionButtonStyle& style,
                                   NoteListControllerClientRef controller) {
  ComponentRef content = toolkit::Row::Make(
      {.mainAxisSize = toolkit::MainAxisSize::kMin,
       .children = {Make<toolkit::SizedBox>(38.0, 38.0, Make<presenter::TLCheckbox>(showingAll, color)),
                    Make<toolkit::SizedBox>(10.0, 0.0), toolkit::Text::Make(label, textStyle)}});
  return presenter::TLActionButton::Make(content, style,
                                         {.onPressed = [controller, showingAll] {
                                           google::protobuf::BoolValue value;
                                           // The request means "personal notes only", so the
                                           // present state is sent unchanged to switch it. When
                                           // all notes are showing, true asks for the personal
                                           // ones; when they are not, false asks for all.
                                           value.set_value(showingAll);
                                           return Sent(controller->onTapShowStickyNotes(RefOf(std::move(value))));
                                         }});
}

// Returns one mutable copy of the notes per model. Repeated calls with the same model give the
// same set, so removals made in it survive a rebuild, while a new model replaces it. Only the
// model is compared, so `notes` has to be the set that belongs to it. The result refers to a
// member: copy the pointer to keep the set beyond the next call.
const std::shared_ptr<NoteResultset>& PageNotes::of(const ferrane::Ref<NoteListModel>& model,
                                                    const NoteResultset& notes) {
  if (!notes_ || !model_.sameAs(model)) {
    model_ = model;
    notes_ = std::make_shared<NoteResultset>(notes);
  }
  return notes_;
}

const HeldNotes::Results& HeldNotes::results() const {
  // Stands in when no notes are held. It is never destroyed, so the returned reference stays valid
  // to the end of the program.
  static const Results* const kNone = new Results();
  return notes_ ? notes_->result() : *kNone;
}

// Gives null for a position outside the list. The pointer leads into the held set, so it must not
// be kept across remove().
const NoteResult* HeldNotes::at(int index) const {
  const Results& results = this->results();
  return index >= 0 && index < results.size() ? &results[index] : nullptr;
}

ComponentRef HeldNotes::list(toolkit::AnimatedItemBuilder item) const {
  // The count is only the starting one; later removals reach the list through remove(), which
  // finds its state by listKey_.
  return Make<toolkit::ClipRect>(toolkit::AnimatedList::Make({.initialItemCount = results().size(),
                                                              .itemBuilder = std::move(item),
                                                              .scrollDirection = toolkit::Axis::kHorizontal,
                                                              .padding = toolkit::EdgeInsets{.left = kNoteListStartPadding},
                                                              .key = listKey_}));
}

// Takes a note out of the held set and has the list animate it away. Returns false, with nothing
// changed, if the position does not exist in both or the list is not built.
bool HeldNotes::remove(int index, RemovedBuilder removed, toolkit::Duration duration) {
  auto* list = static_cast<toolkit::AnimatedListState*>(listKey_->currentState());
  const int length = results().size();
  // Without held notes the length is 0, so every index is refused here and notes_ is not null
  // below.
  if (index < 0 || index >= length || !list || index >= list->itemCount()) {
    toolkit::Logger::Get(kNoteListPageLogger)
        .severe("Attempted to remove note " + std::to_string(index) + " from notes of length " + std::to_string(length));
    return false;
  }
  // Copied before the deletion, because the `removed` builder still draws the note while its
  // animation runs.
  const NoteResult note = notes_->result(index);
  // The set shrinks before the list is told, so items rebuilt from then on read the new positions.
  // Removing index 1 of [A, B, C] leaves [A, C], with C now at 1.
  notes_->mutable_result()->DeleteSubrange(index, 1);
  list->removeItem(
      index,
      [removed = std::move(removed), note](toolkit::BuildContext& context, toolkit::AnimationRef<double> animation) {
        return removed(context, std::move(animation), note);
      },
      duration);
  return true;
}

}  // namespace dockui::features::notes::communal_notes
