/*
 * Builds the plain note detail page and chooses between it and the actionable one. NoteDetailView
 * listens to the model and builds a new page for each value, handing over the note, its state and
 * the controller client. The plain page puts title and content in a scrolling list that fades out
 * towards the bottom, with the buttons floating above it. A tap is logged under a new interaction
 * id, and the controller then gets that id together with a copy of the note.
 */
#include "dockui/features/notes/communal_notes/note_detail_page.h"

#include "dockui/features/notes/communal_notes/actionable_note_detail_page.h"
#include "dockui/features/notes/communal_notes/note_styles.h"
#include "dockui/features/notes/communal_notes/note_texts.h"
#include "dockui/features/notes/communal_notes/util.h"
#include "dockui/presenter/widgets.buttons/button_icons.h"
#include "dockui/presenter/utils/relative_date.h"
#include "dockui/presenter/widgets.visual_element/rilk_visual_element.h"
#include "dockui/presenter/widgets.buttons/tl_action_button.h"
#include "platform/toolkit/scrolling/scroll_view.h"
#include "platform/toolkit/semantics/semantics.h"
#include "platform/toolkit/widgets/basic.h"
#include "platform/toolkit/widgets/painting.h"

namespace dockui::features::notes::communal_notes {
namespace {

using toolkit::ComponentRef;
using toolkit::Make;

// Takes up no room, and lets builders that must return a component show nothing.
ComponentRef Nothing() { return Make<toolkit::SizedBox>(0.0, 0.0); }

// The text under a label of its own for the screen reader.
ComponentRef Labelled(std::string label, ComponentRef child) {
  // Hides the child's own text from the screen reader, which would otherwise read it in addition
  // to the label.
  return toolkit::Semantics::Make({.label = std::move(label), .excludeSemantics = true}, std::move(child));
}

using ActionSend = std::function<toolkit::Future<void>(const std::string& interactionId)>;

// An action button of the page (icon and label, protected style): its tap is
// logged with a fresh interaction id, which `send` gets.
ComponentRef ActionButton(const std::string& icon, const std::string& label, const presenter::TLTheme& theme,
                          const visualelements::VisualElementController& ve, ActionSend send) {
  // The tap handler runs long after this function has returned, so it holds copies of the visual
  // element controller and of the send function.
  presenter::TLInkWell::OnTap tap = [ve, send]() { return presenter::logTapWithInteractionId(ve, send); };
  ComponentRef content = toolkit::Row::Make(
      {.mainAxisSize = toolkit::MainAxisSize::kMin,
       .children = {Make<presenter::VecButtonIcon>(icon), Make<toolkit::SizedBox>(12.0, 0.0),
                    toolkit::Text::Make(label, presenter::TLActionButton::defaultLabelStyle())}});
  // The label is given a second time for the screen reader, so the spoken name always matches the
  // visible one.
  return presenter::TLActionButton::Make(content, presenter::TLActionButtonStyle::protectedStyle(theme),
                                         presenter::TLActionButton::Args{.onPressed = tap, .semanticsLabel = label});
}

}  // namespace

// The whole note is copied, not just its id, because the controller finds the query to send in the
// request's touch actions. The interaction id ties that query to the logged tap.
ferrane::Ref<notes_proto::NoteRequest> noteRequestFor(const orrindale::api::core_types::productivity::Note& note,
                                                      const std::string& interactionId) {
  notes_proto::NoteRequest request;
  *request.mutable_note() = note;
  request.set_touchinteractionid(interactionId);
  return ferrane::Ref<notes_proto::NoteRequest>(std::move(request));
}

toolkit::Shader noteDetailFadeMask(const toolkit::Rect& bounds) {
  // The mask is opaque down to 80% of the height and fully transparent from 90% on. For bounds 800
  // pixels high, the text is whole down to 640, at half strength at 680 and gone from 720, which
  // keeps it from running under the buttons.
  return toolkit::Shader{toolkit::LinearGradient{.begin = toolkit::Alignment::TopCenter(),
                                                 .end = toolkit::Alignment::BottomCenter(),
                                                 .colors = {toolkit::Color(0xFFFFFFFF), toolkit::Color(0x00FFFFFF)},
                                                 .stops = {0.8, 0.9}},
                         bounds};
}

std::string NoteDetailPage::getTitle(toolkit::BuildContext& context, bool expandedDate) const {
  const CommunalNotesLocalizations texts = CommunalNotesLocalizations::of(context);
  std::vector<std::string> parts;
  // May be empty, as may the relative time below; the joining loop leaves such parts out.
  parts.push_back(note_.metadata().privatemetadata().communalprops().username());
  // A note still being created shows no time.
  if (noteState_ != notes_proto::NoteDetailModel::STATE_CREATE) {
    const NoteTime updated = lastUpdateTime(note_);
    parts.push_back(expandedDate ? presenter::formatDateRelativeLong(context, updated)
                                 : presenter::formatDateRelativeShort(context, updated));
  }
  parts.push_back(isNotePrivate(note_) ? texts.personalNoteLabel() : texts.familyNoteLabel());
  std::string title;
  // The separator is added only between parts that have text. Author "A", time "5m ago" and label
  // "L" give "A · 5m ago · L"; without the author the result is "5m ago · L", with no leading
  // separator.
  for (const std::string& part : parts) {
    if (part.empty()) continue;
    if (!title.empty()) title += " · ";
    title += part;
  }
  return title;
}

ComponentRef NoteDetailPage::buildTitle(toolkit::BuildContext& context) const {
  const presenter::TLTheme theme = presenter::TLTheme::of(context);
  // The title is built twice: in long form for the screen reader and in short form for the eye.
  return Labelled(getTitle(context, true),
                  toolkit::Text::Make(getTitle(context), isNotePrivate(note_)
                                                             ? Layout::getPrivateNoteDetailTitleStyle(theme)
                                                             : Layout::getNoteDetailTitleStyle(theme)));
}

ComponentRef NoteDetailPage::buildContent(toolkit::BuildContext& context) const {
  const presenter::TLTheme theme = presenter::TLTheme::of(context);
  // No line limit here, unlike on the list card: the page scrolls, so the content is shown in
  // full.
  return toolkit::Text::Make(note_.content(), isNotePrivate(note_) ? Layout::getPrivateNoteDetailTextStyle(theme)
                                                                   : Layout::getNoteDetailTextStyle(theme));
}

ComponentRef NoteDetailPage::buildEditButton(toolkit::BuildContext& context) const {
  const presenter::TLTheme theme = presenter::TLTheme::of(context);
  const std::string label = CommunalNotesLocalizations::of(context).editNoteButtonLabel();
  // Everything the builder needs is copied into locals, so its closures do not refer to this page,
  // which may be replaced when the model changes.
  const bool editable = note_.touchactions().has_editnote();
  auto controller = controller_;
  const Note note = note_;
  return Make<presenter::RilkVisualElement>(
      visualelements::VisualElementType(kEditNoteVisualElement),
      presenter::RilkVisualElement::Args{
          .childBuilder = [editable, controller, note, label, theme](const visualelements::VisualElementController& ve)
              -> ComponentRef {
            // The element stays; without the edit action it holds nothing.
            if (!editable) return Nothing();
            // The controller replies with an Empty message, while ActionSend expects a future
            // without a value; then() discards the reply and still passes on an error.
            ActionSend send = [controller, note](const std::string& id) {
              return controller->editNote(noteRequestFor(note, id)).then([](const ferrane::Ref<google::protobuf::Empty>&) {});
            };
            // The 24 pixel gap belongs to the edit button. When the note cannot be edited the gap
            // goes too, and the delete button moves to the left edge.
            return toolkit::Row::Make({.mainAxisSize = toolkit::MainAxisSize::kMin,
                                       .children = {ActionButton(kEditNoteIcon, label, theme, ve, send),
                                                    Make<toolkit::SizedBox>(24.0, 0.0)}});
          }});
}

ComponentRef NoteDetailPage::buildDeleteButton(toolkit::BuildContext& context) const {
  // Unlike the edit button, the visual element itself is left out when the action is missing.
  if (!note_.touchactions().has_deletenote()) return Nothing();
  const presenter::TLTheme theme = presenter::TLTheme::of(context);
  const std::string label = CommunalNotesLocalizations::of(context).deleteNoteButtonLabel();
  auto controller = controller_;
  const Note note = note_;
  return Make<presenter::RilkVisualElement>(
      visualelements::VisualElementType(kDeleteNoteVisualElement),
      presenter::RilkVisualElement::Args{
          .childBuilder = [controller, note, label, theme](const visualelements::VisualElementController& ve)
              -> ComponentRef {
            // Deleting closes the view, so the page may be gone before the reply arrives; the
            // closure therefore owns the note and the controller client.
            ActionSend send = [controller, note](const std::string& id) {
              return controller->deleteNote(noteRequestFor(note, id))
                  .then([](const ferrane::Ref<google::protobuf::Empty>&) {});
            };
            return ActionButton(kDeleteNoteIcon, label, theme, ve, send);
          }});
}

ComponentRef NoteDetailPage::buildFullScreenButtons(toolkit::BuildContext& context) const {
  // The row is only as wide as its buttons, which suits the free placement that build() gives it.
  return toolkit::Row::Make({.mainAxisSize = toolkit::MainAxisSize::kMin,
                             .children = {buildEditButton(context), buildDeleteButton(context)}});
}

ComponentRef NoteDetailPage::build(toolkit::BuildContext& context) const {
  const presenter::TLTheme theme = presenter::TLTheme::of(context);
  const bool personal = isNotePrivate(note_);
  toolkit::BoxDecoration background;
  // Just one of the two is set: a gradient for a personal note, a flat colour for a family note.
  if (personal) {
    background.gradient = Layout::getBackgroundGradient(theme);
  } else {
    background.color = Layout::getBackground(theme);
  }
  // The mask wraps the list alone, so the background and the buttons do not fade. The bottom
  // padding of 160 pixels lets the last line scroll up clear of the buttons, which start 48 pixels
  // above the lower edge.
  ComponentRef list = Make<presenter::TLScrollViewportDecorations>(Make<toolkit::ShaderMask>(
      &noteDetailFadeMask, toolkit::ListView::Children({buildTitle(context), Make<toolkit::SizedBox>(std::nullopt, 16.0),
                                              buildContent(context)},
                                             {.padding = toolkit::EdgeInsets{.left = 64, .top = 56, .right = 64, .bottom = 160}})));
  // The buttons come after the list in the stack and so are drawn over it, staying in place while
  // the text scrolls. The expanding fit makes the list fill the page.
  ComponentRef page = toolkit::Container::Make(
      {.decoration = background,
       .child = toolkit::Stack::Make(
           {.fit = toolkit::StackFit::kExpand,
            .children = {list, Make<toolkit::Positioned>(toolkit::Positioned::Args{
                                   .left = 64, .bottom = 48, .child = buildFullScreenButtons(context)})}}),
       .key = toolkit::MakeValueKey(std::string(kNoteDetailPageKey))});
  // Creating a note and viewing one are logged as different visual elements, though the page is
  // the same.
  const int type = noteState_ == notes_proto::NoteDetailModel::STATE_CREATE ? kCreateNoteVisualElement
                                                                            : kNoteDetailVisualElement;
  return Make<presenter::RilkVisualElement>(visualelements::VisualElementType(type),
                                            presenter::RilkVisualElement::Args{.child = page});
}

ComponentRef NoteDetailView::build(toolkit::BuildContext&) {
  auto controllerClient = controller();
  // Rebuilds whenever the model changes, so a note replaced by the controller's
  // updateNoteInModel() appears without opening a new view. The client is captured by value for
  // those later builds.
  return Make<toolkit::ValueListenableBuilder<ferrane::Ref<notes_proto::NoteDetailModel>>>(
      model(), [controllerClient](toolkit::BuildContext&, const ferrane::Ref<notes_proto::NoteDetailModel>& model,
                                  const ComponentRef&) -> ComponentRef {
        // The flag comes from the model, which the controller filled from its inputs. The
        // placeholders and the dismiss mark go to the actionable page alone; the plain page takes
        // just the note, the client and the state.
        if (model->isactionableuienabled()) {
          return Make<ActionableNoteDetailPage>(ActionableNoteDetailPage::Args{
              .note = model->note(),
              .noteState = model->notestate(),
              .controller = controllerClient,
              .headingPlaceholder = model->headingplaceholder(),
              .contentPlaceholder = model->contentplaceholder(),
              .isDismissView = model->isdismissview()});
        }
        return Make<NoteDetailPage>(model->note(), controllerClient, model->notestate());
      });
}

}  // namespace dockui::features::notes::communal_notes
