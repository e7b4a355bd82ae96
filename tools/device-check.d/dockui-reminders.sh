#!/usr/bin/env bash
# dockui reminders: the host simulator starts the app and sends
# "ui.REMINDERS_DISPLAY" with all reminders in two tabs, encoded by protoc
# from its text form; the reply must be 17 (the reminders' handler sets no
# code) and the tabbed list's controller must be on screen. The screen goes to
# out/dockui/reminders_tabbed_list.png.
set -uo pipefail
source "$(dirname "$0")/lib/dockui.sh"
require_built "$sim" "$module" || exit 1
args='dataIntent: DATA_INTENT_FEATURE
allReminders {
  featureTitle: "Reminders"
  tabs { label: "Upcoming" reminderIds: "r1" reminderIds: "r2" }
  tabs { label: "Repeating" reminderIds: "r2" }
  reminders { reminder { id: "r1" content: "Buy oat milk on the way home" time { description: "Today, 5:00 PM" } }
    actionChips { chipType: CHIP_TYPE_MARK_AS_DONE } }
  reminders { reminder { id: "r2" content: "Put the bins out" recurrence { description: "Every Monday" } }
    actionChips { chipType: CHIP_TYPE_MARK_AS_DONE } }
  createInteractiveElement { clientInput { clientInputName: "create" } } }'
bytes=$(printf '%s\n' "$args" | encode orrindale.api.client_op.ui.RemindersDisplayArgs orrindale/api/client_op/ui.proto)
[ -n "$bytes" ] || { echo "the reminders could not be encoded"; exit 1; }
show_operation reminders_tabbed_list ui.REMINDERS_DISPLAY orrindale.api.client_op.ui.RemindersDisplayArgs "$bytes" \
  TabbedListControllerImpl "the tabbed list"
