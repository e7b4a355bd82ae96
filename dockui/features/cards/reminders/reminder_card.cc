/*
 * Draws a reminder from its protobuf data: the tappable card with its heading, content and footer
 * button, and the standalone heading and subtitle. The header choice and the time conversion are
 * free functions that the card shares with the standalone pieces, so both show the same icon and
 * the same age for one reminder. The done flag steers nearly everything, from the icon and the
 * dimmed text to which chip and which controller call the button uses. Presses go out through the
 * controller; the code here keeps no state of its own and shows a change when it is built again
 * with new data.
 */
#include "dockui/features/cards/reminders/reminder_card.h"

#include <algorithm>
#include <limits>
#include <utility>
#include <vector>

#include <unicode/locid.h>
#include <unicode/unistr.h>

#include "dockui/features/cards/reminders/reminders_theme.h"
#include "dockui/framework/localization.h"
#include "dockui/presenter/widgets.buttons/button_icons.h"
#include "dockui/presenter/utils/relative_date.h"
#include "dockui/presenter/widgets.visual_element/rilk_visual_element.h"
#include "dockui/presenter/widgets.theme/theme.h"
#include "dockui/presenter/widgets.card/tl_card.h"
#include "dockui/presenter/widgets.ripple/tl_ink_well.h"
#include "dockui/shell/deployment/messages.h"
#include "platform/toolkit/semantics/semantics.h"
#include "platform/toolkit/widgets/basic.h"
#include "platform/toolkit/widgets/layout.h"

namespace dockui::features::cards::reminders {

namespace {

namespace messages = ::dockui::shell::deployment::messages;
namespace ve = ::dockui::visualelements;
using toolkit::ComponentRef;
using toolkit::EdgeInsets;
using toolkit::Make;

constexpr double kHeaderIconSize = 28;
constexpr double kCardPadding = 24;
constexpr double kHeaderGap = 8;

// Maps an empty locale to no argument at all, so that messageOr() is not handed an empty language
// tag.
std::optional<std::string> LocaleArgument(const std::string& locale) {
  if (locale.empty()) return std::nullopt;
  return locale;
}

// Hidden from accessibility because the icons repeat what is said elsewhere: by the header text,
// by the footer's "Done" line, or by the label on the footer button.
ComponentRef Icon(const std::string& asset, double size, toolkit::Color color) {
  return Make<toolkit::ExcludeSemantics>(Make<presenter::SvgButtonIcon>(asset, size, size, color));
}

// `text` in lower case by the rules of `locale` (a language tag; the root
// rules when it is empty or not one): the relative forms of other languages
// hold letters beyond ASCII, and some languages lower-case "I" otherwise.
std::string Lower(const std::string& text, const std::string& locale) {
  UErrorCode status = U_ZERO_ERROR;
  // The root locale stands in whenever the tag cannot be used, so the text is still lowered. The
  // rules matter for letters such as "I", which becomes a dotless "ı" under "tr" but "i" under the
  // root rules.
  icu::Locale rules = locale.empty() ? icu::Locale::getRoot() : icu::Locale::forLanguageTag(locale, status);
  if (U_FAILURE(status) || rules.isBogus()) rules = icu::Locale::getRoot();
  std::string lower;
  // toUTF8String() appends to its target, so `lower` has to start empty.
  icu::UnicodeString::fromUTF8(text).toLower(rules).toUTF8String(lower);
  return lower;
}

// One line of header text at the first size that fits the width it gets.
ComponentRef FittingHeaderText(std::string text, toolkit::TextStyle style) {
  // The width is known only at layout time, so the size is chosen inside a LayoutBuilder. The text
  // and style are captured by value because the builder runs after this function has returned. If
  // even the smallest size is too wide, the ellipsis cuts the line.
  return Make<toolkit::LayoutBuilder>(
      [text = std::move(text), style = std::move(style)](toolkit::BuildContext&,
                                                         const toolkit::BoxConstraints& constraints) -> ComponentRef {
        toolkit::TextStyle fitted = style;
        fitted.fontSize = fittingHeaderFontSize(text, style, constraints.maxWidth);
        return toolkit::Text::Make(
            {.text = text, .style = fitted, .maxLines = 1, .overflow = toolkit::TextOverflow::kEllipsis});
      });
}

// Picks the chip that suits the reminder's state: delete for a done reminder, mark as done for an
// open one. The first match wins and chips of other types are passed over. The result points into
// `data`, so it must not outlive it; null means that the data offers no such chip.
const ActionChip* FooterChip(const SingleReminderData& data) {
  const auto wanted = data.reminder().isdone() ? ActionChip::CHIP_TYPE_DELETE : ActionChip::CHIP_TYPE_MARK_AS_DONE;
  for (const ActionChip& chip : data.actionchips()) {
    if (chip.chiptype() == wanted) return &chip;
  }
  return nullptr;
}

}  // namespace

RemindersLocalizations RemindersLocalizations::of(toolkit::BuildContext& context) {
  return RemindersLocalizations(ferrane::I18n::localeOf(context));
}

// The English text is passed twice, in the place where locationHeader() puts the message name and
// in the place of its template. Rewording a string at a call site therefore also changes the name
// that is looked up.
std::string RemindersLocalizations::text(const std::string& english) const {
  return messages::messageOr(english, english, {}, LocaleArgument(locale_));
}

// The 0 in the template stands for the first argument, so the place "Home" gives "At Home" when
// the template itself is used. A translation can put the place elsewhere in the phrase, which
// joining strings here would not allow.
std::string RemindersLocalizations::locationHeader(const std::string& place) const {
  return messages::messageOr("locationHeader", messages::Template::parse(R"(["At ", 0])"), {place},
                             LocaleArgument(locale_));
}

bool hasHeader(const Reminder& reminder) { return reminder.header_case() != Reminder::HEADER_NOT_SET; }

// The order of the checks decides: done comes before the kind of header, so a finished reminder
// with a time gets the done icon and an empty text. Callers that want words for the done state add
// them themselves, as ReminderHeading does.
ReminderHeader reminderHeader(const Reminder& reminder, const RemindersLocalizations& texts) {
  if (reminder.isdone()) return {kDoneIcon, ""};
  if (reminder.has_time()) return {kTimeIcon, reminder.time().description()};
  if (reminder.has_location()) {
    // Presence decides here, not content: a name that is set is used even if it is empty, and the
    // address serves when no name is set.
    const auto& place = reminder.location().location();
    return {kLocationIcon, texts.locationHeader(place.has_name() ? place.name() : place.address())};
  }
  // Also reached when no header is set. Protobuf then returns a default recurrence, which gives
  // the repeat icon with an empty text; callers that need to tell this case apart ask hasHeader()
  // first.
  return {kRepeatIcon, reminder.recurrence().description()};
}

bool hasCreatedTime(const Reminder& reminder) { return reminder.has_creationtime() || reminder.has_lastupdatedtime(); }

// Prefers the creation time and falls back to the last update. Call it only after hasCreatedTime()
// has returned true: with neither field set it returns protobuf's empty DateTime. The reference
// points into `reminder` and must not outlive it.
const ::orrindale::api::DateTime& createdTimeOf(const Reminder& reminder) {
  return reminder.has_creationtime() ? reminder.creationtime() : reminder.lastupdatedtime();
}

// Reads the date and time fields as they stand and applies no time zone offset.
presenter::DateInstant timeFromPbDateTime(const ::orrindale::api::DateTime& dateTime) {
  using namespace std::chrono;
  const auto& date = dateTime.date();
  const auto& time = dateTime.timeofday();
  // Unset parts are 0; a day or month of 0 counts back from the first, as a
  // calendar does when it normalises. Everything is counted in int64 seconds
  // (the int32 fields cannot overflow it once the year is held to a million),
  // and the instant is held to kDateInstantReach (about 146,000 years on each
  // side of the epoch): every calendar date in between, 2300 among them, keeps
  // its own value, and the kit's distance from now still fits.
  constexpr int64_t kYearReach = 1'000'000;
  const int64_t monthIndex = int64_t(date.month()) - 1;
  // Rounds towards minus infinity, which plain integer division would not do for negative values.
  // Month 13 gives index 12 and carry 1, so January of the next year; month 0 gives index -1 and
  // carry -1, so December of the year before.
  const int64_t carry = monthIndex >= 0 ? monthIndex / 12 : -((11 - monthIndex) / 12);
  const int64_t year = std::clamp<int64_t>(int64_t(date.year()) + carry, -kYearReach, kYearReach);
  // Counts from the first of the month and adds the day afterwards, so days outside the month roll
  // over. A date with only the year 2024 set has month 0 and day 0: the month step leads to 1
  // December 2023, and the day step to 30 November 2023.
  const int64_t days = presenter::daysFromCivil(year, monthIndex - 12 * carry + 1, 1) + int64_t(date.day()) - 1;
  const int64_t since = days * 86400 + int64_t(time.hour()) * 3600 + int64_t(time.minute()) * 60 + time.second();
  return presenter::heldToDateReach(seconds(since));
}

// Lowered because the result follows other words, as in the subtitle's "Created" line. The locale
// comes from the same context that the formatter gets, so the casing rules match the language of
// the text.
std::string relativeTimeShortFormatFromPbDateTime(toolkit::BuildContext& context,
                                                  const ::orrindale::api::DateTime& dateTime) {
  return Lower(presenter::formatDateRelativeShort(context, timeFromPbDateTime(dateTime)), ferrane::I18n::localeOf(context));
}

// Tries 20, then 19, and settles for 16 without measuring it, so a result of 16 does not promise
// that the text fits. Text that measures 210 at size 20 and 200 at size 19 gets 19 in a width of
// 200, since an exact fit counts.
double fittingHeaderFontSize(const std::string& text, const toolkit::TextStyle& style, double width) {
  for (double size : {20.0, 19.0}) {
    toolkit::TextStyle sized = style;
    sized.fontSize = size;
    toolkit::TextLayout layout(text, sized, toolkit::TextAlign::kStart, 1);
    // Laid out without a width limit, so that the measured width is the natural width of the whole
    // line and not one already cut to the space.
    layout.layout(0, std::numeric_limits<double>::infinity());
    if (layout.maxIntrinsicWidth() <= width) return size;
  }
  return 16;
}

ComponentRef ReminderCard::buildHeading(toolkit::BuildContext& context) const {
  const presenter::TLTheme theme = presenter::TLTheme::of(context);
  const Reminder& reminder = data_.reminder();
  const ReminderHeader header = reminderHeader(reminder, RemindersLocalizations::of(context));
  std::vector<ComponentRef> children{Icon(header.icon, kHeaderIconSize, RemindersTheme::headingColor.extractFrom(theme))};
  // A done card shows the icon alone, since its header text is empty and the footer already says
  // "Done". Otherwise Expanded hands the text the width left beside the icon and the gap, which is
  // the width FittingHeaderText() measures against.
  if (!reminder.isdone()) {
    children.push_back(Make<toolkit::SizedBox>(kHeaderGap, 0.0));
    children.push_back(Make<toolkit::Expanded>(FittingHeaderText(header.text, RemindersTheme::cardHeaderStyle(theme, 20))));
  }
  return toolkit::Row::Make({.children = std::move(children)});
}

ComponentRef ReminderCard::buildFooter(toolkit::BuildContext& context) const {
  const presenter::TLTheme theme = presenter::TLTheme::of(context);
  const RemindersLocalizations texts = RemindersLocalizations::of(context);
  // Holds one line for a done reminder, two for an open one with a known time, and none otherwise.
  // The column stays in the row even when it is empty, because kSpaceBetween needs that first
  // child to keep the button at the far end.
  std::vector<ComponentRef> lines;
  if (data_.reminder().isdone()) {
    lines.push_back(toolkit::Text::Make(texts.text("Done"), RemindersTheme::cardFooterStyle(theme)));
  } else if (hasCreatedTime(data_.reminder())) {
    lines.push_back(toolkit::Text::Make(texts.text("Created"), RemindersTheme::cardFooterStyle(theme)));
    lines.push_back(toolkit::Text::Make(relativeTimeShortFormatFromPbDateTime(context, createdTimeOf(data_.reminder())),
                                        RemindersTheme::cardFooterTimeStyle(theme)));
  }
  return toolkit::Row::Make(
      {.mainAxisAlignment = toolkit::MainAxisAlignment::kSpaceBetween,
       .crossAxisAlignment = toolkit::CrossAxisAlignment::kEnd,
       .children = {toolkit::Column::Make({.mainAxisAlignment = toolkit::MainAxisAlignment::kEnd,
                                           .mainAxisSize = toolkit::MainAxisSize::kMin,
                                           .crossAxisAlignment = toolkit::CrossAxisAlignment::kStart,
                                           .children = std::move(lines)}),
                    Make<FooterButton>(data_, controller_)}});
}

ComponentRef ReminderCard::build(toolkit::BuildContext& context) const {
  const presenter::TLTheme theme = presenter::TLTheme::of(context);
  const Reminder& reminder = data_.reminder();
  // The fixed height keeps the footer in the same place for short and long texts. The opacity for
  // a done reminder covers this text alone; the heading and the footer keep their full colours.
  ComponentRef content = Make<toolkit::SizedBox>(
      std::nullopt, 200.0,
      Make<toolkit::Opacity>(reminder.isdone() ? 0.6 : 1.0,
                             toolkit::Text::Make({.text = reminder.content(),
                                                  .style = RemindersTheme::cardContentStyle(theme),
                                                  .maxLines = 5,
                                                  .overflow = toolkit::TextOverflow::kEllipsis})));
  // Expanded gives the footer all the height that is left, and the footer's own end alignment then
  // sets its lines and button at the bottom of the card.
  ComponentRef column = toolkit::Column::Make(
      {.crossAxisAlignment = toolkit::CrossAxisAlignment::kStretch,
       .children = {buildHeading(context), Make<toolkit::SizedBox>(std::nullopt, 12.0), content,
                    Make<toolkit::Expanded>(buildFooter(context))}});
  // The builder and the tap callback can run after this component has been replaced, so they
  // capture copies of what they need and not `this`.
  auto controller = controller_;
  const ferrane::Ref<SingleReminderData> data(data_);
  const toolkit::Color splash = RemindersTheme::cardSplash.extractFrom(theme);
  return Make<presenter::RilkVisualElement>(
      ve::VisualElementType(kReminderCardVisualElement),
      presenter::RilkVisualElement::Args{
          .childBuilder = [column, controller, data, splash, theme](const ve::VisualElementController& element)
              -> ComponentRef {
            ComponentRef tappable = Make<presenter::TLInkWell>(
                Make<toolkit::Padding>(EdgeInsets::All(kCardPadding), column), "ReminderCard",
                presenter::TLInkWell::Args{.onTap =
                                               [element, controller, data] {
                                                 ve::logTap(element);
                                                 // The detail page comes from the handler; nothing waits for it.
                                                 controller->onCardTap(data).detach();
                                                 return toolkit::Future<void>();
                                               },
                                           .borderRadius = toolkit::BorderRadius::Circular(RemindersTheme::cardRadius),
                                           .splashColor = splash});
            // The fixed width includes the gap to the next card, because the margin lies inside
            // this box; the visible card is narrower than kReminderCardWidth by cardGap.
            return Make<toolkit::SizedBox>(
                kReminderCardWidth, kReminderCardHeight,
                Make<presenter::TLThemedCard>(presenter::TLThemedCard::Args{
                    .child = tappable,
                    .color = RemindersTheme::cardBackground.extractFrom(theme),
                    .margin = EdgeInsets{.right = RemindersTheme::cardGap},
                    .borderRadius = RemindersTheme::cardRadius,
                    .clipChild = true,
                    .useMaterial = true}));
          }});
}

ComponentRef FooterButton::build(toolkit::BuildContext& context) const {
  const ActionChip* chip = FooterChip(data_);
  // Without a matching chip an empty box of the button's size holds its place, so the footer keeps
  // the same height and layout.
  if (chip == nullptr) return Make<toolkit::SizedBox>(64.0, 64.0);
  const presenter::TLTheme theme = presenter::TLTheme::of(context);
  // Has to follow the same flag as FooterChip(): the label, icon, visual element and controller
  // call below all hang on it, and they must agree with the chip whose interactive element is
  // sent.
  const bool done = data_.reminder().isdone();
  const std::string label = RemindersLocalizations::of(context).text(done ? "Delete Reminder" : "Mark as done");
  auto controller = controller_;
  // Everything known at build time is filled in here; the touch interaction id is still missing,
  // as it exists only once a press has been logged.
  ferrane::Ref<ReminderRequest> base;
  *base.mutate()->mutable_interactiveelement() = chip->interactiveelement();
  base.mutate()->set_reminderid(data_.reminder().id());
  base.mutate()->set_isrecurring(data_.reminder().has_recurrence());
  const toolkit::Color iconColor = RemindersTheme::footerColor.extractFrom(theme);
  const toolkit::Color buttonColor = RemindersTheme::footerButtonColor.extractFrom(theme);
  return Make<presenter::RilkVisualElement>(
      ve::VisualElementType(done ? kDoneFooterButtonVisualElement : kFooterButtonVisualElement),
      presenter::RilkVisualElement::Args{
          .childBuilder = [controller, base, done, label, iconColor, buttonColor](
                              const ve::VisualElementController& element) -> ComponentRef {
            // Logs first and sends second, because the request carries the id that the logging
            // step hands to the callback. Both the ink well and the accessibility action use this
            // one function, so they log and send alike.
            auto press = [element, controller, base, done] {
              return presenter::logTapWithInteractionId(element, [controller, base, done](const std::string& id) {
                // Works on a copy, so that `base` stays without an id and a second press starts
                // from the same clean request.
                ReminderRequest request = *base;
                request.set_touchinteractionid(id);
                const ferrane::Ref<ReminderRequest> sent(request);
                auto call = done ? controller->deleteReminder(sent) : controller->markReminderDone(sent);
                // Drops the reply, leaving a future without a value that just tells when the call
                // is over.
                return call.then([](const auto&) {});
              });
            };
            ComponentRef icon = Make<toolkit::Center>(Icon(done ? kDeleteIcon : kDoneIcon, 32, iconColor));
            // Assistive technology sees one labelled button in place of the nested widgets. With
            // their semantics excluded, the tap action has to be given again here; it returns
            // nothing, so the future is detached.
            return toolkit::Semantics::Make(
                {.label = label, .button = true, .onTap = [press] { press().detach(); }, .excludeSemantics = true},
                Make<toolkit::SizedBox>(
                    64.0, 64.0,
                    Make<presenter::TLThemedCard>(presenter::TLThemedCard::Args{
                        .child = Make<presenter::TLInkWell>(
                            icon, "ReminderFooterButton",
                            presenter::TLInkWell::Args{
                                .onTap = press,
                                .borderRadius = toolkit::BorderRadius::Circular(RemindersTheme::footerButtonRadius)}),
                        .color = buttonColor,
                        .borderRadius = RemindersTheme::footerButtonRadius,
                        .clipChild = true,
                        .useMaterial = true})));
          }});
}

ComponentRef ReminderHeading::build(toolkit::BuildContext& context) const {
  const presenter::TLTheme theme = presenter::TLTheme::of(context);
  const RemindersLocalizations texts = RemindersLocalizations::of(context);
  ComponentRef child;
  // Checked first because reminderHeader() would show an unset header as a recurrence. The "New
  // Reminder" title takes that place here.
  if (hasHeader(reminder_)) {
    ReminderHeader header = reminderHeader(reminder_, texts);
    // reminderHeader() leaves the text empty for a done reminder, and unlike the card this heading
    // has no footer to say it.
    if (reminder_.isdone()) header.text = texts.text("Done");
    child = toolkit::Row::Make(
        {.mainAxisSize = toolkit::MainAxisSize::kMin,
         .children = {Icon(header.icon, 32, RemindersTheme::detailHeaderColor.extractFrom(theme)),
                      Make<toolkit::SizedBox>(12.0, 0.0),
                      Make<toolkit::Flexible>(
                          toolkit::Text::Make({.text = header.text, .style = RemindersTheme::detailHeaderStyle(theme)}))}});
  } else {
    child = toolkit::Text::Make(texts.text("New Reminder"), RemindersTheme::creationTitleStyle(theme));
  }
  // Sort order 1 puts the heading ahead of ReminderSubtitle, which uses 3, when the two are read
  // out together.
  return toolkit::Semantics::Make({.sortOrder = 1, .container = true}, child);
}

ComponentRef ReminderSubtitle::build(toolkit::BuildContext& context) const {
  // As on the card: without either time there is no creation to tell of
  // (an empty DateTime would read as the year 0).
  if (!hasCreatedTime(reminder_)) return Make<toolkit::SizedBox>(0.0, 0.0);
  const presenter::TLTheme theme = presenter::TLTheme::of(context);
  const RemindersLocalizations texts = RemindersLocalizations::of(context);
  // The feature's own title wins when there is one. With an empty title the line reads "Reminder ·
  // Created" in English, followed by the relative time.
  const std::string title = featureTitle_.empty() ? texts.text("Reminder") : featureTitle_;
  const std::string line = title + " " + "·" + " " + texts.text("Created") + " " +
                           relativeTimeShortFormatFromPbDateTime(context, createdTimeOf(reminder_));
  return toolkit::Semantics::Make({.sortOrder = 3, .container = true},
                                  toolkit::Text::Make(line, RemindersTheme::detailSubtitleStyle(theme)));
}

}  // namespace dockui::features::cards::reminders
