/*
 * Draws a note as a card of fixed size: an optional time line, the content, an optional tag, and
 * at the bottom the update time and an optional footer button. The note's state (overdue, private,
 * new, timed) is worked out afresh from the note in each build and decides the colours, the parts
 * shown and the number of content lines. A tap on the footer button is logged first; the
 * interaction id from that goes into a note request, which is handed to the controller. The card
 * changes nothing itself and shows a new state only when it is built with another note or at a
 * later time.
 */
#include "dockui/features/notes/communal_notes/actionable_note_card.h"

#include "dockui/features/notes/communal_notes/note_detail_page.h"
#include "dockui/features/notes/communal_notes/note_texts.h"
#include "dockui/features/notes/communal_notes/util.h"
#include "dockui/presenter/utils/relative_date.h"
#include "dockui/presenter/widgets.visual_element/rilk_visual_element.h"
#include "dockui/presenter/widgets.card/tl_card.h"
#include "dockui/presenter/utils/utils.h"
#include "platform/toolkit/pictures/picture_view.h"
#include "platform/toolkit/semantics/semantics.h"
#include "platform/toolkit/widgets/basic.h"

namespace dockui::features::notes::communal_notes {
namespace {

using toolkit::ComponentRef;
using toolkit::Make;
namespace styles = actionable_styles;

toolkit::TextStyle Coloured(toolkit::TextStyle style, toolkit::Color color) {
  style.color = color;
  return style;
}

// The card's look of a note: overdue wins over personal.
enum class Look { kFamily, kPrivate, kOverdue };

Look LookOf(const Note& note) {
  if (isNoteOverdue(note)) return Look::kOverdue;
  if (isNotePrivate(note)) return Look::kPrivate;
  return Look::kFamily;
}

// Returns a reference to one of its arguments, so the pairs passed in must outlive the use of the
// result. The callers pass the style constants and extract the colour in the same expression.
const styles::ColorPair& Pick(Look look, const styles::ColorPair& family, const styles::ColorPair& personal,
                              const styles::ColorPair& overdue) {
  switch (look) {
    case Look::kOverdue:
      return overdue;
    case Look::kPrivate:
      return personal;
    case Look::kFamily:
      break;
  }
  return family;
}

}  // namespace

// The 24 hours run from the last update, so editing an old note makes it new again. The bound is
// strict: a note updated on Monday at 10:00 is new on Tuesday at 09:59 and no longer at 10:00.
bool ActionableNoteCard::_isNewNote() const {
  return lastUpdateTime(note_) + std::chrono::hours(24) > currentLocalDateTime();
}

// A time can be added only if the note has none and brings a change-time action with client input.
// Both are tested for presence, not for what they contain.
bool ActionableNoteCard::_hasAddTimeButton() const {
  return !hasTargetDateTime(note_) && note_.touchactions().has_changetime() &&
         note_.touchactions().changetime().has_clientinput();
}

bool ActionableNoteCard::_hasDeleteButton() const { return isNoteOverdue(note_); }

// Private notes and delete mode rule out the footer before anything else is looked at. A note both
// private and overdue therefore has the overdue colours but no delete button.
bool ActionableNoteCard::_hasFooterButton() const {
  if (isNotePrivate(note_) || deleteMode_) return false;
  return _hasAddTimeButton() || isNoteOverdue(note_);
}

// Shares the card's fixed height between the content and the other parts. It starts from 7 lines
// and takes off one for the time line, one for a tag, and two outside delete mode when the note is
// overdue or has no time. A timed, overdue note gets 7 - 1 - 1 - 2 = 3 lines, the least possible;
// an untimed note that is neither new nor overdue gets 5, or all 7 in delete mode.
int ActionableNoteCard::_maxLinesForNoteContents() const {
  const bool overdue = isNoteOverdue(note_);
  const bool timed = hasTargetDateTime(note_);
  int lines = 7;
  if (timed) lines -= 1;
  if (overdue || _isNewNote()) lines -= 1;
  if (!deleteMode_ && (overdue || !timed)) lines -= 2;
  return lines;
}

// Reads the target time without checking it, so it is called only for notes that have one, as
// build does.
ComponentRef ActionableNoteCard::buildTimeLine(toolkit::BuildContext& context) const {
  const presenter::TLTheme theme = presenter::TLTheme::of(context);
  const Look look = LookOf(note_);
  const toolkit::Color iconColor =
      Pick(look, styles::ClockIcon::color, styles::ClockIcon::privateColor, styles::ClockIcon::overdueColor)
          .extractFrom(theme);
  const toolkit::Color textColor =
      Pick(look, styles::Card::headingColor, styles::Card::headingPrivateColor, styles::Card::headingOverdueColor)
          .extractFrom(theme);
  const std::string label =
      presenter::formatDateRelativeLong(context, convertDatetimeProtoToDateTime(note_.understanding().targetdatetime()));
  // The screen reader gets the long relative date as a label in place of the short time text,
  // whose own semantics are excluded so that the time is not read twice.
  ComponentRef line = toolkit::Semantics::Make(
      {.label = label, .excludeSemantics = true},
      toolkit::Row::Make(
          {.children = {toolkit::VecPicture::Asset(kClockIcon, {.width = 24, .height = 24, .color = iconColor}),
                        Make<toolkit::SizedBox>(8.0, 0.0),
                        Make<toolkit::Expanded>(toolkit::Text::Make({.text = getActionableTimeString(context, note_),
                                                                      .style = Coloured(styles::Display(20, 1.6), textColor),
                                                                      .maxLines = 1,
                                                                      .overflow = toolkit::TextOverflow::kEllipsis}))}}));
  return Make<presenter::RilkVisualElement>(visualelements::VisualElementType(kCardTimeLineVisualElement),
                                            presenter::RilkVisualElement::Args{.child = line});
}

// At most one tag is shown, and overdue is tested first: an overdue note edited an hour ago is
// also new, but carries only the overdue tag. Privacy changes the colours of the new tag alone.
ComponentRef ActionableNoteCard::buildTag(toolkit::BuildContext& context) const {
  const presenter::TLTheme theme = presenter::TLTheme::of(context);
  const CommunalNotesLocalizations texts = CommunalNotesLocalizations::of(context);
  std::string text;
  styles::ColorPair background, color;
  if (isNoteOverdue(note_)) {
    text = texts.overdueNoteLabel();
    background = styles::Tag::overdueBackground;
    color = styles::Tag::overdueTextColor;
  } else if (_isNewNote()) {
    text = texts.newNoteLabel();
    const bool personal = isNotePrivate(note_);
    background = personal ? styles::Tag::newPrivateBackground : styles::Tag::newBackground;
    color = personal ? styles::Tag::newPrivateTextColor : styles::Tag::newTextColor;
  } else {
    // An empty box lets the caller add the result without a check. The 12 px gap above belongs to
    // the tag itself, so without a tag no gap remains either.
    return Make<toolkit::SizedBox>(0.0, 0.0);
  }
  return Make<toolkit::Padding>(
      toolkit::EdgeInsets{.top = 12},
      toolkit::Row::Make(
          {.children = {toolkit::Container::Make(
               {.padding = toolkit::EdgeInsets::LTRB(8, 4, 8, 4),
                .decoration = toolkit::BoxDecoration{.color = background.extractFrom(theme),
                                                     .borderRadius = styles::Tag::borderRadius},
                .child = toolkit::Text::Make(text, Coloured(styles::Tag::style(), color.extractFrom(theme)))})}}));
}

// Expects that _hasFooterButton has already said yes: whatever is not overdue gets the button for
// adding a time, without asking again whether the note allows it.
ComponentRef ActionableNoteCard::buildFooter(toolkit::BuildContext& context) const {
  const presenter::TLTheme theme = presenter::TLTheme::of(context);
  const CommunalNotesLocalizations texts = CommunalNotesLocalizations::of(context);
  const Look look = LookOf(note_);
  // The divider borrows the content colour at half opacity, so it follows the card's look without
  // a colour pair of its own.
  const toolkit::Color dividerColor =
      Pick(look, styles::Card::contentColor, styles::Card::contentPrivateColor, styles::Card::contentOverdueColor)
          .extractFrom(theme)
          .withOpacity(0.5);
  // The controller and the note are copied into locals for the callbacks to capture. Capturing
  // `this` would tie a later tap to a card widget that a rebuild may have replaced.
  auto controller = controller_;
  const Note note = note_;
  ComponentRef button;
  if (_hasDeleteButton()) {
    const bool tabbed = listType_ == notes_proto::NoteListModel::TABBED;
    // The list type decides which controller call deletes the note. The tabbed list's call takes
    // the bare note, so it is unpacked from the request and the rest of the request is not passed
    // on; the other call takes the whole request. Both drop the empty answer to fit the one
    // callback type.
    internal::FooterButton::OnTap onTap = [controller, tabbed](ferrane::Ref<notes_proto::NoteRequest> request) {
      if (tabbed) {
        return controller->onTapDeleteNoteListView(ferrane::Ref<Note>(request->note()))
            .then([](const ferrane::Ref<google::protobuf::Empty>&) {});
      }
      return controller->onTapDeleteNote(request).then([](const ferrane::Ref<google::protobuf::Empty>&) {});
    };
    const std::string text = texts.text("Delete");
    button = Make<presenter::RilkVisualElement>(
        visualelements::VisualElementType(kCardDeleteVisualElement),
        presenter::RilkVisualElement::Args{
            .childBuilder = [note, onTap, text](const visualelements::VisualElementController& ve) -> ComponentRef {
              // The button can be made only inside this builder, because the controller it logs
              // its taps with is handed in here.
              return Make<internal::FooterButton>(internal::FooterButton::Args{.note = note,
                                                                               .color = styles::Card::headingOverdueColor,
                                                                               .text = text,
                                                                               .interactionListener = ve,
                                                                               .onTap = onTap,
                                                                               .icon = std::string(kDeleteNoteIcon)});
            }});
  } else {
    internal::FooterButton::OnTap onTap = [controller](ferrane::Ref<notes_proto::NoteRequest> request) {
      return controller->onTapAddTimeToNote(request).then([](const ferrane::Ref<google::protobuf::Empty>&) {});
    };
    const std::string text = texts.text("Set a time");
    const styles::ColorPair color = isNotePrivate(note_) ? styles::Card::headingPrivateColor : styles::Card::headingColor;
    button = Make<presenter::RilkVisualElement>(
        visualelements::VisualElementType(kCardAddTimeVisualElement),
        presenter::RilkVisualElement::Args{
            .childBuilder = [note, onTap, text, color](const visualelements::VisualElementController& ve) -> ComponentRef {
              return Make<internal::FooterButton>(internal::FooterButton::Args{
                  .note = note, .color = color, .text = text, .interactionListener = ve, .onTap = onTap});
            }});
  }
  // Stretching gives the divider its width, as it sets only a height of 1 px. The minimal main
  // size keeps the footer as low as its parts, so it can sit at the bottom of the card.
  return toolkit::Column::Make({.mainAxisSize = toolkit::MainAxisSize::kMin,
                                .crossAxisAlignment = toolkit::CrossAxisAlignment::kStretch,
                                .children = {Make<toolkit::SizedBox>(std::nullopt, 12.0),
                                             toolkit::Container::Make({.color = dividerColor, .height = 1.0}),
                                             button}});
}

ComponentRef ActionableNoteCard::build(toolkit::BuildContext& context) const {
  const presenter::TLTheme theme = presenter::TLTheme::of(context);
  const Look look = LookOf(note_);
  const toolkit::Color background =
      Pick(look, styles::Background::color, styles::Background::privateColor, styles::Background::overdueColor)
          .extractFrom(theme);
  const toolkit::Color contentColor =
      Pick(look, styles::Card::contentColor, styles::Card::contentPrivateColor, styles::Card::contentOverdueColor)
          .extractFrom(theme);
  const toolkit::Color updatedColor = Pick(look, styles::Card::updatedTimeColor, styles::Card::updatedTimePrivateColor,
                                           styles::Card::updatedTimeOverdueColor)
                                          .extractFrom(theme);
  // Settled once, because it decides both whether the footer is added and how much padding the
  // card has at the bottom.
  const bool footer = _hasFooterButton();

  std::vector<ComponentRef> top;
  if (hasTargetDateTime(note_)) {
    top.push_back(buildTimeLine(context));
    top.push_back(Make<toolkit::SizedBox>(std::nullopt, 8.0));
  }
  // The line limit keeps a long note from pushing the update time and footer out of the card; the
  // cut text ends in an ellipsis.
  top.push_back(toolkit::Text::Make({.text = note_.content(),
                                     .style = Coloured(styles::Card::style(), contentColor),
                                     .maxLines = _maxLinesForNoteContents(),
                                     .overflow = toolkit::TextOverflow::kEllipsis}));
  top.push_back(buildTag(context));

  std::vector<ComponentRef> bottom;
  bottom.push_back(toolkit::Semantics::Make(
      {.label = presenter::formatDateRelativeLong(context, lastUpdateTime(note_)), .excludeSemantics = true},
      toolkit::Text::Make({.text = getLastUpdateTimestampString(context, note_),
                           .style = Coloured(styles::Card::updatedTimeStyle(), updatedColor),
                           .maxLines = 1,
                           .overflow = toolkit::TextOverflow::kEllipsis})));
  if (footer) bottom.push_back(buildFooter(context));
  // The expanded box takes whatever height the content leaves and aligns its column to the bottom,
  // so the update time and footer stay in place however short the note is.
  top.push_back(Make<toolkit::Expanded>(
      Make<toolkit::Align>(toolkit::Alignment::BottomLeft(),
                           toolkit::Column::Make({.mainAxisSize = toolkit::MainAxisSize::kMin,
                                                  .crossAxisAlignment = toolkit::CrossAxisAlignment::kStretch,
                                                  .children = std::move(bottom)}))));

  // With a footer the bottom padding is 0, so the button, which pads itself, and its tap area
  // reach down to the edge of the card. Without one, 20 px separate the update time from the edge.
  ComponentRef card = Make<presenter::TLThemedCard>(presenter::TLThemedCard::Args{
      .child = Make<toolkit::Padding>(
          toolkit::EdgeInsets::LTRB(24, 24, 24, footer ? 0 : 20),
          toolkit::Column::Make({.crossAxisAlignment = toolkit::CrossAxisAlignment::kStart, .children = std::move(top)})),
      .color = background,
      .borderSide = toolkit::BorderSide::None(),
      .margin = toolkit::EdgeInsets::All(4),
      .borderRadius = 16,
      .clipChild = true});
  // The label carries the whole content, so a screen reader gets the full note even where the
  // visible text is cut. The fixed box goes around the card with its 4 px margin, so the coloured
  // surface is 8 px narrower and lower than kWidth by kHeight.
  return toolkit::Semantics::Make({.label = note_.content(), .container = true},
                                  Make<toolkit::SizedBox>(kWidth, kHeight, card));
}

namespace internal {

ComponentRef FooterButton::build(toolkit::BuildContext& context) const {
  const toolkit::Color color = args_.color.extractFrom(presenter::TLTheme::of(context));
  std::vector<ComponentRef> row;
  if (args_.icon) {
    row.push_back(toolkit::VecPicture::Asset(
        *args_.icon, {.width = 24, .height = 24, .color = color, .excludeFromSemantics = true}));
    row.push_back(Make<toolkit::SizedBox>(8.0, 0.0));
  }
  row.push_back(toolkit::Text::Make(args_.text, Coloured(styles::Display(20, 1.6), color)));
  // The tap callback captures a copy of the arguments and not `this`, so it stays valid if the
  // widget is replaced.
  const Args args = args_;
  // Opaque hit testing makes the padding and the gap beside the icon react to taps too, not just
  // the drawn text. The semantics below present icon and text as a single button with one label.
  return toolkit::GestureDetector::Make(
      {.onTap =
           [args] {
             // The request is built inside the logging callback because the interaction id it
             // needs is known only there. The note and the handler are captured by value since the
             // call may finish after this function has returned.
             Note note = args.note;
             auto onTap = args.onTap;
             // Nothing on the card waits for the call.
             presenter::logTapWithInteractionId(args.interactionListener, [note, onTap](const std::string& id) {
               return onTap(noteRequestFor(note, id));
             }).detach();
           },
       .behavior = toolkit::HitTestBehavior::kOpaque,
       .child = toolkit::Semantics::Make(
           {.label = args_.text, .button = true, .excludeSemantics = true},
           Make<toolkit::Padding>(toolkit::EdgeInsets::Symmetric(0, 14),
                                  toolkit::Row::Make({.mainAxisSize = toolkit::MainAxisSize::kMin, .children = row})))});
}

}  // namespace internal

}  // namespace dockui::features::notes::communal_notes
