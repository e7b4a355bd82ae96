#!/usr/bin/env bash
# dockui dialog progression: the host simulator starts the app and sends
# "ui.SHOW_DIALOG_PROGRESSION" with a PROMPT turn of an alarm dialog (one field
# given, two to go), encoded by protoc from its text form; the reply must be 17
# (the agent sets no code) and the dialog progression controller must be on
# screen. The screen goes to out/dockui/dialog_progression.png.
set -uo pipefail
source "$(dirname "$0")/lib/dockui.sh"
require_built "$sim" "$module" || exit 1
args='state: PROMPT dialogTitle: "New alarm"
  dialogEntry { icon: "AlarmTime" textContent: "7:00 AM" }
  dialogEntry { icon: "AlarmRecurrence" placeholder: "Repeat?" }
  dialogEntry { icon: "AlarmLabel" placeholder: "Label?" }'
bytes=$(printf '%s\n' "$args" | encode orrindale.api.client_op.ShowDialogProgressionArgs orrindale/api/client_op.proto)
[ -n "$bytes" ] || { echo "the dialog could not be encoded"; exit 1; }
show_operation dialog_progression ui.SHOW_DIALOG_PROGRESSION orrindale.api.client_op.ShowDialogProgressionArgs "$bytes" \
  DialogProgressionControllerImpl "the dialog progression card"
