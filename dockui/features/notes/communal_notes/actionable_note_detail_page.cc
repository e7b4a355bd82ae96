/*
 * Builds the detail page of one note as a stateless tree, read afresh from the arguments on each
 * build. build() picks the background, puts the optional photo header and the note block into a
 * scrolling list, and lays the buttons over it unless a placeholder is set. Colours come from
 * small tables: LookOf() sorts the note into one of four looks, and each table maps that look to a
 * theme colour. A tap leaves through a lambda that holds its own copies of the controller and the
 * note, calls the detail controller and drops the reply. No state is kept here, so a changed note
 * shows only when the page is built with new arguments.
 */
#include "dockui/features/notes/communal_notes/actionable_note_detail_page.h"

#include "dockui/features/notes/communal_notes/actionable_note_card.h"
#include "dockui/features/notes/communal_notes/actionable_styles.h"
#include "dockui/features/notes/communal_notes/note_detail_page.h"
#include "dockui/features/notes/communal_notes/note_texts.h"
#include "dockui/features/notes/communal_notes/util.h"
#include "dockui/presenter/widgets.visual_element/rilk_visual_element.h"
#include "dockui/presenter/widgets.theme/theme.h"
#include "dockui/presenter/widgets.buttons/tl_action_button.h"
#include "dockui/presenter/widgets.image/tl_image.h"
#include "dockui/presenter/utils/utils.h"
#include "platform/toolkit/pictures/picture_view.h"
#include "platform/toolkit/scrolling/scroll_view.h"
#include "platform/toolkit/semantics/semantics.h"
#include "platform/toolkit/widgets/basic.h"
#include "platform/toolkit/widgets/painting.h"

namespace dockui::features::notes::communal_notes {
namespace {

using toolkit::ComponentRef;
using toolkit::Make;
namespace styles = actionable_styles;

constexpr double kPlaceholderOpacity = 0.6;

// Takes the style by value, so recolouring it leaves the caller's style untouched.
toolkit::TextStyle Coloured(toolkit::TextStyle style, toolkit::Color color) {
  style.color = color;
  return style;
}

// The column of the page's colour table that applies to a note.
enum class Look { kPrivate, kDismiss, kOverdue, kNormal };

// One row of the colour table. The members are references, so the colour pairs must outlive the
// row; the rows below bind to members of the style classes and not to temporaries.
struct Column4 {
  const styles::ColorPair& personal;
  const styles::ColorPair& dismiss;
  const styles::ColorPair& overdue;
  const styles::ColorPair& normal;
  // kNormal leaves the switch and shares the final return, so a value outside the enum also gets
  // the normal colour.
  toolkit::Color pick(Look look, const presenter::TLTheme& theme) const {
    switch (look) {
      case Look::kPrivate:
        return personal.extractFrom(theme);
      case Look::kDismiss:
        return dismiss.extractFrom(theme);
      case Look::kOverdue:
        return overdue.extractFrom(theme);
      case Look::kNormal:
        break;
    }
    return normal.extractFrom(theme);
  }
};

// The personal entry only fills the column: build() paints a personal note with a gradient and
// does not look it up here. In all five tables the dismiss column equals the normal one, so the
// dismiss look amounts to "do not show as overdue".
const Column4 kBackground{styles::Background::color, styles::Background::color, styles::Background::overdueColor,
                          styles::Background::color};
const Column4 kClock{styles::ClockIcon::privateColor, styles::ClockIcon::color, styles::ClockIcon::overdueColor,
                     styles::ClockIcon::color};
const Column4 kTime{styles::ActionableTime::privateColor, styles::ActionableTime::color,
                    styles::ActionableTime::overdueColor, styles::ActionableTime::color};
const Column4 kContent{styles::Detail::privateColor, styles::Detail::color, styles::Detail::overdueColor,
                       styles::Detail::color};
// The dismiss entry is not read, because buildButtons() returns its single button before it picks
// from this row.
const Column4 kButtons{styles::Button::privateActionableColor, styles::Button::actionableColor,
                       styles::Button::overdueActionableColor, styles::Button::actionableColor};

// The order of the tests is the priority. A personal note that is overdue gets kPrivate, and an
// overdue family note in the dismiss view gets kDismiss, hence the normal colours; the same note
// outside that view gets kOverdue.
Look LookOf(const Note& note, bool dismissView) {
  if (isNotePrivate(note)) return Look::kPrivate;
  if (dismissView) return Look::kDismiss;
  if (isNoteOverdue(note)) return Look::kOverdue;
  return Look::kNormal;
}

// The placeholders' colours skip the dismiss-view column.
Look PlaceholderLookOf(const Note& note) { return LookOf(note, false); }

toolkit::TextStyle TimeStyle(toolkit::Color color) { return Coloured(styles::Display(24, 1.5), color); }

// The icon is hidden from the screen reader, which reads the time text beside it instead.
ComponentRef Clock(toolkit::Color color) {
  return toolkit::VecPicture::Asset(kClockIcon, {.width = 32, .height = 32, .color = color, .excludeFromSemantics = true});
}

using Send = std::function<toolkit::Future<void>(const std::string& interactionId)>;

// A protected action button of the page in `color`, with an optional icon
// before its label, inside its own visual element; the tap is logged with a
// fresh interaction id that `send` gets.
ComponentRef ActionButton(int veType, std::optional<std::string> icon, std::string label, toolkit::Color color,
                          const presenter::TLTheme& theme, Send send) {
  // The builder captures everything by value, including a copy of the theme passed by reference,
  // so it can run after this function has returned. The controller it receives is handed to the
  // button as interaction listener, which ties the tap to this visual element.
  return Make<presenter::RilkVisualElement>(
      visualelements::VisualElementType(veType),
      presenter::RilkVisualElement::Args{
          .childBuilder = [icon, label, color, theme, send](const visualelements::VisualElementController& ve)
              -> ComponentRef {
            std::vector<ComponentRef> row;
            // The 12 pixel gap is added together with the icon, so a button without one starts
            // directly with its label.
            if (icon) {
              row.push_back(
                  toolkit::VecPicture::Asset(*icon, {.width = 32, .height = 32, .color = color, .excludeFromSemantics = true}));
              row.push_back(Make<toolkit::SizedBox>(12.0, 0.0));
            }
            row.push_back(toolkit::Text::Make(label, Coloured(styles::Button::style(), color)));
            return presenter::TLActionButton::Make(
                toolkit::Row::Make({.mainAxisSize = toolkit::MainAxisSize::kMin, .children = std::move(row)}),
                presenter::TLActionButtonStyle::protectedStyle(theme).copyWith({.textColor = color}),
                presenter::TLActionButton::Args{
                    .onPressedWithInteractionId = send, .interactionListener = ve, .semanticsLabel = label});
          }});
}

// Turns a controller reply into the void future that the tap callbacks must return; the empty
// message holds nothing to use.
toolkit::Future<void> Done(toolkit::Future<ferrane::Ref<google::protobuf::Empty>> call) {
  return call.then([](const ferrane::Ref<google::protobuf::Empty>&) {});
}

}  // namespace

bool ActionableNoteDetailPage::_hasHeader() const {
  return args_.note.has_decoration() && args_.note.decoration().has_header();
}

// A text that is set but empty counts as missing, so buildHeader() then falls back to the family
// note label instead of drawing a blank caption.
bool ActionableNoteDetailPage::_hasHeaderText() const {
  return _hasHeader() && args_.note.decoration().header().has_headertext() &&
         !args_.note.decoration().header().headertext().empty();
}

std::string ActionableNoteDetailPage::getUpdatedTimestampString(toolkit::BuildContext& context) const {
  const NoteTime updated = lastUpdateTime(args_.note);
  const NoteTime now = currentLocalDateTime();
  // Both bounds are exclusive. An update 59 seconds ago gives "Now", while one exactly 60 seconds
  // ago takes the relative form, as does an update time that is not before the current time, for
  // instance when clocks differ.
  if (now > updated && updated + std::chrono::minutes(1) > now) {
    return CommunalNotesLocalizations::of(context).text("Now");
  }
  return getLastUpdateTimestampString(context, args_.note);
}

// Called only when _hasHeader() holds, and reads the decoration without checking again.
ComponentRef ActionableNoteDetailPage::buildHeader(toolkit::BuildContext& context) const {
  const presenter::TLTheme theme = presenter::TLTheme::of(context);
  const auto& header = args_.note.decoration().header();
  const std::string caption =
      _hasHeaderText() ? header.headertext() : CommunalNotesLocalizations::of(context).familyNoteLabel();
  ComponentRef image = Make<presenter::TLImage>(presenter::TLImage::Args{
      .image = toolkit::ImageView::Network(header.imageuri(), {.fit = toolkit::BoxFit::kCover}),
      .placeholder = Make<presenter::TLPulsingAnimationWidget>()});
  ComponentRef text = toolkit::Text::Make(
      caption, Coloured(styles::PhotoHeader::style(), styles::PhotoHeader::color.extractFrom(theme)));
  // No width is given, only the height, and the stack stretches the image over the whole box. The
  // caption's left offset of 64 matches the padding of the note block, so both line up. Image and
  // caption are both kept from the screen reader.
  return Make<toolkit::SizedBox>(
      std::nullopt, 220.0,
      Make<toolkit::ExcludeSemantics>(toolkit::Stack::Make(
          {.fit = toolkit::StackFit::kExpand,
           .children = {image, Make<toolkit::Positioned>(
                                   toolkit::Positioned::Args{.left = 64, .bottom = 16, .child = text})}})));
}

// The caller must check for a target time first. The text is flexible, so a long time string is
// laid out in the space left by the icon instead of overflowing the row.
ComponentRef ActionableNoteDetailPage::buildTimeLine(toolkit::BuildContext& context) const {
  const presenter::TLTheme theme = presenter::TLTheme::of(context);
  const Look look = LookOf(args_.note, args_.isDismissView);
  return Make<presenter::RilkVisualElement>(
      visualelements::VisualElementType(kDetailTimeLineVisualElement),
      presenter::RilkVisualElement::Args{
          .child = toolkit::Row::Make(
              {.children = {Clock(kClock.pick(look, theme)), Make<toolkit::SizedBox>(12.0, 0.0),
                            Make<toolkit::Flexible>(toolkit::Text::Make(getActionableTimeString(context, args_.note),
                                                                         TimeStyle(kTime.pick(look, theme))))}})});
}

// Collects the lines top to bottom and adds gaps only between lines that are present, so a missing
// time or update leaves no empty space.
ComponentRef ActionableNoteDetailPage::buildNoteBlock(toolkit::BuildContext& context) const {
  const presenter::TLTheme theme = presenter::TLTheme::of(context);
  const CommunalNotesLocalizations texts = CommunalNotesLocalizations::of(context);
  const Note& note = args_.note;
  const Look look = LookOf(note, args_.isDismissView);
  const Look placeholderLook = PlaceholderLookOf(note);
  std::vector<ComponentRef> lines;
  auto gap = [&lines] { lines.push_back(Make<toolkit::SizedBox>(std::nullopt, 16.0)); };
  auto placeholder = [](ComponentRef child) { return Make<toolkit::Opacity>(kPlaceholderOpacity, std::move(child)); };

  // Must come first, since a page with both placeholders would also pass the heading test below.
  // This form reads nothing from the note and uses the family colours, in step with the background
  // that build() picks.
  if (_isCreating()) {
    lines.push_back(toolkit::Text::Make(texts.familyNoteCreationTitle(),
                                        TimeStyle(styles::ActionableTime::color.extractFrom(theme))));
    gap();
    lines.push_back(placeholder(toolkit::Text::Make(
        args_.contentPlaceholder,
        Coloured(styles::Detail::contentStyle(), styles::Detail::color.extractFrom(theme)))));
    return toolkit::Column::Make(
        {.crossAxisAlignment = toolkit::CrossAxisAlignment::kStart, .children = std::move(lines)});
  }

  // The heading placeholder wins over an existing target time, so the two never show together. The
  // icon follows the page's look but the text the placeholder look: for an overdue family note in
  // the dismiss view the clock is normal and the text overdue.
  if (_hasHeadingPlaceholder()) {
    lines.push_back(toolkit::Row::Make(
        {.children = {Clock(kClock.pick(look, theme)), Make<toolkit::SizedBox>(12.0, 0.0),
                      Make<toolkit::Flexible>(placeholder(toolkit::Text::Make(
                          args_.headingPlaceholder, TimeStyle(kTime.pick(placeholderLook, theme)))))}}));
    gap();
  } else if (hasTargetDateTime(note)) {
    lines.push_back(buildTimeLine(context));
    gap();
  }
  // Tested apart from the heading, so editing only the time still shows the real content, and
  // editing only the content still shows the time line.
  if (_hasContentPlaceholder()) {
    lines.push_back(placeholder(toolkit::Text::Make(
        args_.contentPlaceholder, Coloured(styles::Detail::contentStyle(), kContent.pick(placeholderLook, theme)))));
  } else {
    lines.push_back(
        toolkit::Text::Make(note.content(), Coloured(styles::Detail::contentStyle(), kContent.pick(look, theme))));
  }
  // The presence test keeps a note without a stored update time from showing an age computed from
  // a default value.
  if (note.has_metadata() && note.metadata().has_lastupdatetimemicros()) {
    gap();
    lines.push_back(toolkit::Text::Make(getUpdatedTimestampString(context),
                                        Coloured(styles::Detail::updatedTimeStyle(), kContent.pick(look, theme))));
  }
  return toolkit::Column::Make({.crossAxisAlignment = toolkit::CrossAxisAlignment::kStart, .children = std::move(lines)});
}

ComponentRef ActionableNoteDetailPage::buildButtons(toolkit::BuildContext& context) const {
  const presenter::TLTheme theme = presenter::TLTheme::of(context);
  const CommunalNotesLocalizations texts = CommunalNotesLocalizations::of(context);
  // The tap lambdas copy the shared pointer and the note, so both stay valid for a tap even if
  // this page object is gone by then.
  auto controller = args_.controller;
  const Note note = args_.note;
  // Returns early, so the code below runs only outside the dismiss view and can pass false to
  // LookOf().
  if (args_.isDismissView) {
    const std::string label = texts.text("Dismiss");
    return Make<presenter::RilkVisualElement>(
        visualelements::VisualElementType(kDismissVisualElement),
        presenter::RilkVisualElement::Args{
            .childBuilder = [controller, note, label, theme](const visualelements::VisualElementController& ve)
                -> ComponentRef {
              // A plain tap on the element: the dismissal carries the note alone.
              presenter::TLInkWell::OnTap dismiss = [controller, note] {
                return Done(controller->dismissNote(ferrane::Ref<Note>(note)));
              };
              return presenter::TLActionButton::text(
                  label,
                  presenter::TLActionButtonStyle::primary(theme).copyWith(
                      {.backgroundColor = styles::Button::actionableColor.extractFrom(theme)}),
                  presenter::TLActionButton::Args{.onPressed = dismiss, .interactionListener = ve});
            }});
  }
  const toolkit::Color color = kButtons.pick(LookOf(note, false), theme);
  std::vector<ComponentRef> row;
  row.push_back(ActionButton(kChangeTitleVisualElement, std::nullopt, texts.changeNoteTitleButtonLabel(), color, theme,
                             [controller, note](const std::string& id) {
                               return Done(controller->editNote(noteRequestFor(note, id)));
                             }));
  // A personal note skips both the button and its leading gap, leaving title, 24 pixels, delete.
  if (!isNotePrivate(note)) {
    // With a target time the button has no icon and the "change" label; without one it gets the
    // add icon and "Add a time". Both call changeNoteTime().
    const bool timed = hasTargetDateTime(note);
    row.push_back(Make<toolkit::SizedBox>(24.0, 0.0));
    row.push_back(ActionButton(
        kChangeTimeVisualElement, timed ? std::nullopt : std::optional<std::string>(kAddNoteTimeIcon),
        timed ? texts.changeNoteTimeButtonLabel() : texts.text("Add a time"), color, theme,
        [controller, note](const std::string& id) { return Done(controller->changeNoteTime(noteRequestFor(note, id))); }));
  }
  row.push_back(Make<toolkit::SizedBox>(24.0, 0.0));
  row.push_back(ActionButton(kDeleteNoteVisualElement, std::string(kDeleteNoteIcon), texts.deleteNoteButtonLabel(),
                             color, theme, [controller, note](const std::string& id) {
                               return Done(controller->deleteNote(noteRequestFor(note, id)));
                             }));
  return toolkit::Row::Make({.mainAxisSize = toolkit::MainAxisSize::kMin, .children = std::move(row)});
}

ComponentRef ActionableNoteDetailPage::build(toolkit::BuildContext& context) const {
  const presenter::TLTheme theme = presenter::TLTheme::of(context);
  const Note& note = args_.note;
  toolkit::BoxDecoration background;
  // Tested before the personal case, so a note being created has the family background even if it
  // is marked personal.
  if (_isCreating()) {
    background.color = styles::Background::color.extractFrom(theme);
  } else if (isNotePrivate(note)) {
    background.gradient = styles::Feature::gradient(theme);
  } else {
    background.color = kBackground.pick(LookOf(note, args_.isDismissView), theme);
  }

  std::vector<ComponentRef> items;
  if (_hasHeader()) items.push_back(buildHeader(context));
  items.push_back(Make<toolkit::Padding>(toolkit::EdgeInsets{.left = 64, .top = 56, .right = 64},
                                         buildNoteBlock(context)));
  // Empty space at the end of the list lets the last line scroll up, away from the faded lower
  // part and the buttons floating there.
  items.push_back(Make<toolkit::SizedBox>(std::nullopt, 128.0));
  // The mask wraps the list alone; the buttons are added to the outer stack and so do not fade
  // with the text.
  ComponentRef list = Make<presenter::TLScrollViewportDecorations>(
      Make<toolkit::ShaderMask>(&noteDetailFadeMask, toolkit::ListView::Children(std::move(items), {})));

  std::vector<ComponentRef> layers{list};
  // _isEditing() is also true while creating, as one placeholder is enough, so the buttons are
  // left out in both forms.
  if (!_isEditing()) {
    layers.push_back(Make<toolkit::Positioned>(
        toolkit::Positioned::Args{.left = 64, .bottom = 48, .child = buildButtons(context)}));
  }
  ComponentRef page = toolkit::Container::Make(
      {.decoration = background,
       .child = toolkit::Stack::Make({.fit = toolkit::StackFit::kExpand, .children = std::move(layers)}),
       .key = toolkit::MakeValueKey(std::string(kNoteDetailPageKey))});
  // The logged element follows noteState, whereas the layout follows the placeholders. A caller
  // that sets both placeholders but leaves the state at its default gets the creation layout
  // logged as the detail element, so the two must be set together.
  const int type = args_.noteState == notes_proto::NoteDetailModel::STATE_CREATE ? kCreateNoteVisualElement
                                                                                 : kNoteDetailVisualElement;
  return Make<presenter::RilkVisualElement>(visualelements::VisualElementType(type),
                                            presenter::RilkVisualElement::Args{.child = page});
}

}  // namespace dockui::features::notes::communal_notes
