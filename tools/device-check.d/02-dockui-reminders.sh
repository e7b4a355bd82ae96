#!/usr/bin/env bash
# dockui reminders: the host simulator starts the app and sends
# "ui.REMINDERS_DISPLAY" with all reminders in two tabs, encoded by protoc
# from its text form; the reply must be 17 (the reminders' handler sets no
# code) and the tabbed list's controller must be on screen. The screen goes to
# out/dockui/reminders_tabbed_list.png.
set -uo pipefail
sim="$BUILD_DIR/tools/dockui-sim/dockui_sim"
module="$BUILD_DIR/dockui/libdockui.so"
for file in "$sim" "$module"; do
  if [ ! -e "$file" ]; then
    echo "not built: $file"
    exit 1
  fi
done
here="$(cd "$(dirname "$0")/../.." && pwd)"
protoc="${PROTOC:-protoc}"
include="${PROTOBUF_INCLUDE:-/usr/include}"
mkdir -p "$OUT_DIR/dockui"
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
# The argument's bytes, written as \xNN escapes inside the message text.
bytes=$(printf '%s\n' "$args" |
  "$protoc" --encode=orrindale.api.client_op.ui.RemindersDisplayArgs -I"$here/dockui/protocol" \
    -I"$here/dockui/visualelements/proto" -I"$here/dockui/elements/proto" -I"$here/dockui/images/proto" \
    -I"$include" orrindale/api/client_op/ui.proto | od -An -v -tx1 | tr -d ' \n' | sed 's/\(..\)/\\x\1/g')
[ -n "$bytes" ] || { echo "the reminders could not be encoded"; exit 1; }
export LD_LIBRARY_PATH="$BUILD_DIR/native${LD_LIBRARY_PATH:+:$LD_LIBRARY_PATH}"
"$sim" "$module" "$protoc" "$here/dockui/protocol" "$include" "$OUT_DIR/dockui/reminders_tabbed_list.png" \
  "corvaneMessage { clientOpRequest { clientOp { clientOpName: \"ui.REMINDERS_DISPLAY\" args { arg { key: \"args\" value { protobufType: \"orrindale.api.client_op.ui.RemindersDisplayArgs\" protobufData: \"$bytes\" } } } } language: \"en-US\" } }" \
  > "$OUT_DIR/dockui/reminders_tabbed_list.txt" 2>&1
status=$?
grep -E 'statusCode|TabbedListControllerImpl|root screen written' "$OUT_DIR/dockui/reminders_tabbed_list.txt"
[ "$status" -eq 0 ] || exit "$status"
grep -q 'statusCode: IGNORE' "$OUT_DIR/dockui/reminders_tabbed_list.txt" || { echo "no 17 for ui.REMINDERS_DISPLAY"; exit 1; }
grep -q 'stacked surfaces: \[TabbedListControllerImpl\]' "$OUT_DIR/dockui/reminders_tabbed_list.txt" ||
  { echo "the tabbed list is not on screen"; exit 1; }
