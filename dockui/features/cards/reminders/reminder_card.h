// dockui/features/cards/reminders/reminder_card.h
//
// One reminder on screen:
// - ReminderCard: the tabbed list's 296 × 352 card (visual element 131631):
//   the header icon and, unless the reminder is done, the header text at the
//   first of 20, 19 and 16 px that fits on one line (else 16 px with an
//   ellipsis); the content (at most 5 lines, dimmed when done); "Created" and
//   the relative created time (nothing when the reminder has neither a
//   creation nor an update time), or "Done"; the footer button. A tap anywhere
//   calls OnCardTap with the reminder data.
// - FooterButton: the round 64 × 64 button of the reminder's first delete chip
//   (done) or mark-as-done chip (not done), visual element 131632 / 131633;
//   an empty 64 × 64 place without such a chip. A press logs the tap with a
//   fresh interaction id and sends DeleteReminder or MarkReminderDone with
//   the chip's element, that id, the reminder's id and whether it repeats.
// - ReminderHeading / ReminderSubtitle: the detail page's header row (or
//   "New Reminder" without a header) and its "<title> · Created <time>" line
//   (nothing, as on the card, without a creation or an update time).
// - reminderHeader(): the header of a reminder, by the first of: done, a
//   time, a location ("At " and the place's name, else its address), else the
//   repetition (its description, empty without one).
// - relativeTimeShortFormatFromPbDateTime(): a DateTime read as UTC in the
//   kit's short relative form, lower-cased as the screen's locale does
//   ("now", "5m ago").
// - createdTimeOf(): the reminder's creationTime, else its lastUpdatedTime.
#pragma once

#include <chrono>
#include <memory>
#include <string>

#include "dockui/features/cards/reminders/reminders_schema.h"
#include "dockui/presenter/utils/date_instant.h"
#include "platform/toolkit/painting/text.h"
#include "platform/toolkit/widgets/framework.h"

namespace dockui::features::cards::reminders {

inline constexpr int kReminderCardVisualElement = 131631;
inline constexpr int kDoneFooterButtonVisualElement = 131632;
inline constexpr int kFooterButtonVisualElement = 131633;
inline constexpr double kReminderCardWidth = 296;
inline constexpr double kReminderCardHeight = 352;

inline constexpr char kDoneIcon[] = "assets/done.svg";
inline constexpr char kTimeIcon[] = "assets/time.svg";
inline constexpr char kLocationIcon[] = "assets/location.svg";
inline constexpr char kRepeatIcon[] = "assets/repeat.svg";
inline constexpr char kDeleteIcon[] = "assets/delete.svg";

// The reminders' texts in the locale of the screen, by their English text.
class RemindersLocalizations {
 public:
  static RemindersLocalizations of(toolkit::BuildContext& context);
  explicit RemindersLocalizations(std::string locale) : locale_(std::move(locale)) {}
  std::string text(const std::string& english) const;
  // "At " and the place.
  std::string locationHeader(const std::string& place) const;

 private:
  std::string locale_;
};

struct ReminderHeader {
  std::string icon;
  std::string text;  // empty for a done reminder
};
ReminderHeader reminderHeader(const Reminder& reminder, const RemindersLocalizations& texts);
bool hasHeader(const Reminder& reminder);

// Whether the reminder has a creation or an update time to tell of: the
// card's "Created" line and the detail page's subtitle show only then.
bool hasCreatedTime(const Reminder& reminder);
const ::orrindale::api::DateTime& createdTimeOf(const Reminder& reminder);
// The date-time as an instant in UTC, within kDateInstantReach of the epoch.
presenter::DateInstant timeFromPbDateTime(const ::orrindale::api::DateTime& dateTime);
std::string relativeTimeShortFormatFromPbDateTime(toolkit::BuildContext& context,
                                                  const ::orrindale::api::DateTime& dateTime);

// The first of 20, 19 and 16 at which `text` in `style` stays on one line of
// `width`; 16 when none does.
double fittingHeaderFontSize(const std::string& text, const toolkit::TextStyle& style, double width);

class ReminderCard final : public toolkit::StatelessComponent {
 public:
  ReminderCard(SingleReminderData data, std::shared_ptr<TabbedListControllerClient> controller,
               toolkit::KeyRef key = nullptr)
      : StatelessComponent(std::move(key)), data_(std::move(data)), controller_(std::move(controller)) {}
  const SingleReminderData& data() const { return data_; }
  toolkit::ComponentRef build(toolkit::BuildContext& context) const override;

 private:
  toolkit::ComponentRef buildHeading(toolkit::BuildContext& context) const;
  toolkit::ComponentRef buildFooter(toolkit::BuildContext& context) const;

  SingleReminderData data_;
  std::shared_ptr<TabbedListControllerClient> controller_;
};

class FooterButton final : public toolkit::StatelessComponent {
 public:
  FooterButton(SingleReminderData data, std::shared_ptr<TabbedListControllerClient> controller,
               toolkit::KeyRef key = nullptr)
      : StatelessComponent(std::move(key)), data_(std::move(data)), controller_(std::move(controller)) {}
  toolkit::ComponentRef build(toolkit::BuildContext& context) const override;

 private:
  SingleReminderData data_;
  std::shared_ptr<TabbedListControllerClient> controller_;
};

class ReminderHeading final : public toolkit::StatelessComponent {
 public:
  explicit ReminderHeading(Reminder reminder, toolkit::KeyRef key = nullptr)
      : StatelessComponent(std::move(key)), reminder_(std::move(reminder)) {}
  toolkit::ComponentRef build(toolkit::BuildContext& context) const override;

 private:
  Reminder reminder_;
};

class ReminderSubtitle final : public toolkit::StatelessComponent {
 public:
  ReminderSubtitle(Reminder reminder, std::string featureTitle, toolkit::KeyRef key = nullptr)
      : StatelessComponent(std::move(key)), reminder_(std::move(reminder)), featureTitle_(std::move(featureTitle)) {}
  toolkit::ComponentRef build(toolkit::BuildContext& context) const override;

 private:
  Reminder reminder_;
  std::string featureTitle_;
};

}  // namespace dockui::features::cards::reminders
