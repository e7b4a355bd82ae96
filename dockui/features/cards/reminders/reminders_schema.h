// dockui/features/cards/reminders/reminders_schema.h
//
// The names by which the reminders views and controllers know the messages of
// the voice service's reminders and of the feature's own schema.
#pragma once

#include "orrindale/api/client_op/ui.pb.h"
#include "orrindale/ferrane/tidelantern/features/reminders/proto/reminders_interfaces.ferrane.h"
#include "orrindale/ferrane/tidelantern/features/reminders/proto/reminders_models.pb.h"

namespace dockui::features::cards::reminders {

namespace reminders_proto = ::orrindale::ferrane::tidelantern::features::reminders::proto;
using RemindersDisplayArgs = ::orrindale::api::client_op::ui::RemindersDisplayArgs;
using Reminder = RemindersDisplayArgs::Reminder;
using SingleReminderData = RemindersDisplayArgs::SingleReminderData;
using ActionChip = RemindersDisplayArgs::ActionChip;
using ReminderRequest = reminders_proto::ReminderRequest;
using TabbedListControllerClient = reminders_proto::TabbedListControllerClient;

}  // namespace dockui::features::cards::reminders
