// dockui/features/cards/reminders/detail_page.h
//
// The reminders' detail view and its two pages:
// - DetailView: the toolkit view of a DetailModel; VIEW_TYPE_DEFAULT shows the
//   DetailPage with the view's controller client, VIEW_TYPE_CREATION the
//   CreationPage, any other value an empty page; rebuilt from every model.
// - DetailPage (visual element 128220): on the pages' background, the
//   reminder's heading, its text (or the dimmed "What do you want it to
//   say?"), the subtitle when the reminder has a creation or update time, and
//   the model's action chips in a row at the bottom left.
// - CreationPage (visual element 128219): the title (else "New Reminder") and
//   the prompt (else "What do you want it to say?", dimmed).
// - RemindersActionChip: one chip by its type (see kChipTable in the source):
//   text, icon and label, or icon only; unknown and custom chips leave an
//   empty place. A press logs a tap on the chip's element, then calls the
//   page's press callback.
#pragma once

#include <functional>
#include <memory>
#include <optional>

#include "dockui/client/view_host.h"
#include "dockui/features/cards/reminders/reminders_schema.h"
#include "platform/toolkit/widgets/framework.h"

namespace dockui::features::cards::reminders {

inline constexpr int kDetailPageVisualElement = 128220;
inline constexpr int kCreationPageVisualElement = 128219;

// One chip type's look and element.
struct ChipLook {
  enum class Form { kNone, kText, kIconAndLabel, kIcon };
  Form form = Form::kNone;
  int visualElement = 0;
  const char* icon = nullptr;
  // The localized label (or accessibility label of an icon-only chip); the
  // chip's own text comes first for text chips when it is set.
  const char* label = nullptr;
  bool snooze = false;
};
ChipLook ChipLookOf(ActionChip::ChipType type);

// The request a pressed chip sends: its element, the reminder's id and
// whether the reminder recurs; no interaction id.
reminders_proto::ReminderRequest ChipRequest(const ActionChip& chip, const reminders_proto::DetailModel& model);

// Sends the chip's request with the controller method of its type; does
// nothing for the chips that only log.
toolkit::Future<void> OnChipPressed(const ActionChip& chip, const reminders_proto::DetailModel& model,
                                    const std::shared_ptr<reminders_proto::DetailControllerClient>& controller);

class RemindersActionChip final : public toolkit::StatelessComponent {
 public:
  using OnPressed = std::function<toolkit::Future<void>(const ActionChip& chip)>;
  RemindersActionChip(ActionChip chip, OnPressed onPressed, toolkit::KeyRef key = nullptr)
      : StatelessComponent(std::move(key)), chip_(std::move(chip)), onPressed_(std::move(onPressed)) {}
  toolkit::ComponentRef build(toolkit::BuildContext& context) const override;

 private:
  ActionChip chip_;
  OnPressed onPressed_;
};

class DetailPage final : public toolkit::StatelessComponent {
 public:
  DetailPage(reminders_proto::DetailModel model, std::shared_ptr<reminders_proto::DetailControllerClient> controller,
             toolkit::KeyRef key = nullptr)
      : StatelessComponent(std::move(key)), model_(std::move(model)), controller_(std::move(controller)) {}
  toolkit::ComponentRef build(toolkit::BuildContext& context) const override;
  // OnChipPressed() with this page's model and controller.
  toolkit::Future<void> onPressedCallback(const ActionChip& chip) const;

 private:
  reminders_proto::DetailModel model_;
  std::shared_ptr<reminders_proto::DetailControllerClient> controller_;
};

class CreationPage final : public toolkit::StatelessComponent {
 public:
  explicit CreationPage(reminders_proto::DetailModel model, toolkit::KeyRef key = nullptr)
      : StatelessComponent(std::move(key)), model_(std::move(model)) {}
  toolkit::ComponentRef build(toolkit::BuildContext& context) const override;

 private:
  reminders_proto::DetailModel model_;
};

class DetailView final
    : public ferrane::client::SkeinView<reminders_proto::DetailModel, reminders_proto::DetailControllerClient> {
 public:
  toolkit::ComponentRef build(toolkit::BuildContext& context) override;
};

}  // namespace dockui::features::cards::reminders
