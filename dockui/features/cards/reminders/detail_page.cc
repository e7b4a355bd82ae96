/*
 * Draws a single reminder, either as a detail page with action chips or as a creation page, and
 * turns a press on a chip into a controller call. The view listens to its model and picks the page
 * by view type on each change. Both pages share one frame, which holds the text and, where given,
 * a row at the bottom left. A chip's type decides twice: once how it looks, and once which
 * controller method gets the request built from the chip and the model. The two choices are
 * separate switches, so a new type needs an entry in each.
 */
#include "dockui/features/cards/reminders/detail_page.h"

#include <string>
#include <utility>
#include <vector>

#include "dockui/features/cards/reminders/reminder_card.h"
#include "dockui/features/cards/reminders/reminders_layout.h"
#include "dockui/features/cards/reminders/reminders_theme.h"
#include "dockui/presenter/widgets.buttons/button_icons.h"
#include "dockui/presenter/widgets.visual_element/rilk_visual_element.h"
#include "dockui/presenter/widgets.buttons/tl_action_button.h"
#include "platform/toolkit/semantics/semantics.h"
#include "platform/toolkit/widgets/basic.h"
#include "platform/toolkit/widgets/painting.h"

namespace dockui::features::cards::reminders {
namespace {

using toolkit::ComponentRef;
using toolkit::Make;
using ChipType = ActionChip::ChipType;
using DetailModel = reminders_proto::DetailModel;
using Form = ChipLook::Form;

// Takes no room in either direction, for places where a component must be returned but nothing is
// to be seen.
ComponentRef Nothing() { return Make<toolkit::SizedBox>(0.0, 0.0); }

// Gives the child its own semantics node, so a screen reader goes by `order`, lower first, and not
// by position on the page.
ComponentRef Ordered(double order, ComponentRef child) {
  return toolkit::Semantics::Make({.sortOrder = order, .container = true}, std::move(child));
}

// The page text: `text`, or `placeholder` dimmed when it is empty.
ComponentRef TextOrPlaceholder(const std::string& text, const toolkit::TextStyle& style, const std::string& placeholder,
                               const toolkit::TextStyle& placeholderStyle) {
  if (!text.empty()) return toolkit::Text::Make(text, style);
  return Make<toolkit::Opacity>(0.6, toolkit::Text::Make(placeholder, placeholderStyle));
}

// Lays the content and the optional bottom row over each other. The content keeps 160 px free
// below and the row starts 48 px from the edge, so a row up to 112 px high stays clear of it.
ComponentRef PageFrame(const presenter::TLTheme& theme, int visualElement, ComponentRef content,
                       ComponentRef bottomLeft = nullptr) {
  std::vector<ComponentRef> layers = {
      Make<toolkit::Padding>(toolkit::EdgeInsets{.left = 64, .top = 56, .right = 64, .bottom = 160}, std::move(content))};
  // A null row adds no layer at all. The creation page relies on this by leaving the argument out.
  if (bottomLeft != nullptr) {
    layers.push_back(toolkit::Positioned::Make({.left = 64, .bottom = 48, .child = std::move(bottomLeft)}));
  }
  ComponentRef page = toolkit::Container::Make(
      {.decoration = RemindersLayout::background(theme),
       .child = toolkit::Stack::Make({.fit = toolkit::StackFit::kExpand, .children = std::move(layers)})});
  return Make<presenter::RilkVisualElement>(visualelements::VisualElementType(visualElement),
                                            presenter::RilkVisualElement::Args{.child = std::move(page)});
}

}  // namespace

// The values are the form, the visual element, the icon, the label and the snooze flag. The label
// is the key for the localized text and not the text itself, so changing it here also changes
// which translation is looked up.
ChipLook ChipLookOf(ChipType type) {
  switch (type) {
    case ActionChip::CHIP_TYPE_CHANGE_TITLE:
      return {Form::kText, 134887, nullptr, "Change title"};
    case ActionChip::CHIP_TYPE_CHANGE_TIME:
      return {Form::kIconAndLabel, 134886, "assets/alarm.svg", "Change time"};
    case ActionChip::CHIP_TYPE_MARK_AS_DONE:
      return {Form::kIconAndLabel, 134889, "assets/checked.svg", "Mark as done"};
    case ActionChip::CHIP_TYPE_DELETE:
      return {Form::kIcon, 134888, "assets/delete.svg", "Delete Reminder"};
    case ActionChip::CHIP_TYPE_CHANGE_RECURRENCE:
      return {Form::kIconAndLabel, 134885, "assets/repeat.svg", "Make it weekly"};
    case ActionChip::CHIP_TYPE_DISMISS:
      return {Form::kText, 135003, nullptr, "Dismiss"};
    case ActionChip::CHIP_TYPE_MARKED_AS_DONE:
      return {Form::kIconAndLabel, 134890, "assets/checked-filled.svg", "Marked as done"};
    case ActionChip::CHIP_TYPE_SNOOZE:
      // Has no label of its own, so its text can come only from the chip. The flag at the end
      // selects the separate snooze colour.
      return {Form::kText, 135003, nullptr, nullptr, true};
    default:
      return {};
  }
}

// Carries the chip's own element along with the reminder's id, so the receiver knows both what was
// pressed and for which reminder.
reminders_proto::ReminderRequest ChipRequest(const ActionChip& chip, const DetailModel& model) {
  reminders_proto::ReminderRequest request;
  *request.mutable_interactiveelement() = chip.interactiveelement();
  request.set_reminderid(model.reminder().id());
  // Goes by whether the recurrence field is present, so an empty recurrence counts as recurring
  // too.
  request.set_isrecurring(model.reminder().has_recurrence());
  return request;
}

ComponentRef RemindersActionChip::build(toolkit::BuildContext& context) const {
  const ChipLook look = ChipLookOf(chip_.chiptype());
  if (look.form == Form::kNone) return Nothing();
  const presenter::TLTheme theme = presenter::TLTheme::of(context);
  const RemindersLocalizations texts = RemindersLocalizations::of(context);
  std::string label;
  // The chip's own text is used only in the text form. A delete chip with a text is still called
  // "Delete Reminder", and a change-title chip without one falls back to the localized "Change
  // title". A snooze chip without a text gets an empty label.
  if (look.form == Form::kText && chip_.has_text()) {
    label = chip_.text();
  } else if (look.label != nullptr) {
    label = texts.text(look.label);
  }
  const toolkit::Color color =
      look.snooze ? RemindersLayout::snoozeTextColor(theme) : RemindersLayout::actionChipTextColor(theme);
  toolkit::TextStyle style = RemindersLayout::actionChipStyle(theme);
  style.color = color;
  const presenter::TLActionButtonStyle buttonStyle = presenter::TLActionButtonStyle::protectedStyle(theme).copyWith(
      {.backgroundColor = RemindersLayout::actionChipBackgroundColor(theme), .textColor = color});
  // The builder and the tap handler run after build has returned, so they capture local copies by
  // value. Using the members there would capture `this` instead.
  const ActionChip chip = chip_;
  const OnPressed onPressed = onPressed_;
  return Make<presenter::RilkVisualElement>(
      visualelements::VisualElementType(look.visualElement),
      presenter::RilkVisualElement::Args{
          .childBuilder = [=](const visualelements::VisualElementController& ve) -> ComponentRef {
            presenter::TLInkWell::OnTap tap = [onPressed, chip]() {
              // Without a handler the chip still looks the same, and a tap completes at once.
              if (!onPressed) return toolkit::MakeFuture();
              return onPressed(chip);
            };
            presenter::TLActionButton::Args args{.onPressed = tap, .interactionListener = ve, .semanticsLabel = label};
            switch (look.form) {
              case Form::kIcon:
                // Nothing of the label is drawn in this form. It reaches the user only as the
                // semantics label in `args`.
                return presenter::TLActionButton::svg(look.icon, buttonStyle, std::move(args), color);
              case Form::kIconAndLabel: {
                // The icon is kept out of the semantics because the text beside it already says
                // what the chip does.
                ComponentRef content = toolkit::Row::Make(
                    {.mainAxisSize = toolkit::MainAxisSize::kMin,
                     .children = {Make<toolkit::ExcludeSemantics>(Make<presenter::SvgButtonIcon>(look.icon, 32, 32, color)),
                                  Make<toolkit::SizedBox>(12.0, 0.0), toolkit::Text::Make(label, style)}});
                return presenter::TLActionButton::Make(content, buttonStyle, std::move(args));
              }
              default:
                return presenter::TLActionButton::text(label, buttonStyle, std::move(args), style);
            }
          }});
}

toolkit::Future<void> DetailPage::onPressedCallback(const ActionChip& chip) const {
  return OnChipPressed(chip, model_, controller_);
}

// Sends the request to the method that matches the chip's type. Without a controller nothing is
// sent and the future is complete at once. The same goes for types with no case here: dismiss,
// snooze and marked-as-done chips are drawn, but a press on them calls nothing.
toolkit::Future<void> OnChipPressed(const ActionChip& chip, const DetailModel& model,
                                    const std::shared_ptr<reminders_proto::DetailControllerClient>& controller_) {
  if (controller_ == nullptr) return toolkit::MakeFuture();
  ferrane::Ref<reminders_proto::ReminderRequest> request(ChipRequest(chip, model));
  // The replies carry no data. Dropping them turns each method's result into the plain future that
  // a button expects.
  auto done = [](const ferrane::Ref<google::protobuf::Empty>&) {};
  switch (chip.chiptype()) {
    case ActionChip::CHIP_TYPE_CHANGE_TITLE:
      return controller_->changeReminderTitle(request).then(done);
    case ActionChip::CHIP_TYPE_CHANGE_TIME:
      return controller_->changeReminderTime(request).then(done);
    case ActionChip::CHIP_TYPE_MARK_AS_DONE:
      return controller_->markReminderDone(request).then(done);
    case ActionChip::CHIP_TYPE_DELETE:
      return controller_->deleteReminder(request).then(done);
    case ActionChip::CHIP_TYPE_CHANGE_RECURRENCE:
      return controller_->changeReminderRecurrence(request).then(done);
    default:
      return toolkit::MakeFuture();
  }
}

ComponentRef DetailPage::build(toolkit::BuildContext& context) const {
  const presenter::TLTheme theme = presenter::TLTheme::of(context);
  const RemindersLocalizations texts = RemindersLocalizations::of(context);
  const auto& reminder = model_.reminder();
  std::vector<ComponentRef> column = {
      Make<ReminderHeading>(reminder), Make<toolkit::SizedBox>(std::nullopt, 24.0),
      Ordered(2, TextOrPlaceholder(model_.content(), RemindersLayout::detailContentStyle(theme),
                                   texts.text("What do you want it to say?"), RemindersLayout::creationPromptStyle(theme)))};
  // The gap is added together with the subtitle, so a reminder without a creation time leaves no
  // empty space at the end.
  if (hasCreatedTime(reminder)) {
    column.push_back(Make<toolkit::SizedBox>(std::nullopt, 24.0));
    column.push_back(Make<ReminderSubtitle>(reminder, model_.featuretitle()));
  }
  std::vector<ComponentRef> chips;
  const DetailModel model = model_;
  const auto controller = controller_;
  // Holds copies of the model and the controller, so a press still works on the values the page
  // was built with, even if the page has since been replaced.
  RemindersActionChip::OnPressed onPressed = [model, controller](const ActionChip& chip) {
    return OnChipPressed(chip, model, controller);
  };
  for (const ActionChip& chip : model_.actionchips()) {
    // A gap goes before each chip but the first: three chips give two gaps and none at the ends.
    if (!chips.empty()) chips.push_back(Make<toolkit::SizedBox>(16.0, 0.0));
    chips.push_back(Make<RemindersActionChip>(chip, onPressed));
  }
  return PageFrame(theme, kDetailPageVisualElement,
                   toolkit::Column::Make({.crossAxisAlignment = toolkit::CrossAxisAlignment::kStart,
                                          .children = std::move(column)}),
                   toolkit::Row::Make({.mainAxisSize = toolkit::MainAxisSize::kMin, .children = std::move(chips)}));
}

// The prompt is dimmed even when the model has content, unlike on the detail page, where given
// text is shown in full strength. No bottom row is passed, so this page has no chips.
ComponentRef CreationPage::build(toolkit::BuildContext& context) const {
  const presenter::TLTheme theme = presenter::TLTheme::of(context);
  const RemindersLocalizations texts = RemindersLocalizations::of(context);
  const std::string title = model_.featuretitle().empty() ? texts.text("New Reminder") : model_.featuretitle();
  ComponentRef content = toolkit::Column::Make(
      {.crossAxisAlignment = toolkit::CrossAxisAlignment::kStart,
       .children = {Ordered(1, toolkit::Text::Make(title, RemindersTheme::creationTitleStyle(theme))),
                    Make<toolkit::SizedBox>(std::nullopt, 24.0),
                    Ordered(2, Make<toolkit::Opacity>(
                                   0.6, toolkit::Text::Make(model_.content().empty()
                                                                ? texts.text("What do you want it to say?")
                                                                : model_.content(),
                                                            RemindersLayout::creationPromptStyle(theme))))}});
  return PageFrame(theme, kCreationPageVisualElement, std::move(content));
}

// The client is taken once per build and captured, while the builder runs again for each new
// model. A change of view type thus swaps the page without rebuilding this view.
ComponentRef DetailView::build(toolkit::BuildContext&) {
  auto controllerClient = controller();
  return Make<toolkit::ValueListenableBuilder<ferrane::Ref<DetailModel>>>(
      model(), [controllerClient](toolkit::BuildContext&, const ferrane::Ref<DetailModel>& model,
                                  const ComponentRef&) -> ComponentRef {
        switch (model->viewtype()) {
          case DetailModel::VIEW_TYPE_DEFAULT:
            return Make<DetailPage>(*model, controllerClient);
          case DetailModel::VIEW_TYPE_CREATION:
            return Make<CreationPage>(*model);
          // A view type with no page of its own gives an empty box that fills the space.
          default:
            return toolkit::SizedBox::Expand();
        }
      });
}

}  // namespace dockui::features::cards::reminders
