#!/usr/bin/env bash
# dockui dialog progression: the host simulator starts the app and sends
# "ui.SHOW_DIALOG_PROGRESSION" with a PROMPT turn of an alarm dialog (one field
# given, two to go), encoded by protoc from its text form; the reply must be 17
# (the agent sets no code) and the dialog progression controller must be on
# screen. The screen goes to out/dockui/dialog_progression.png.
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
args='state: PROMPT dialogTitle: "New alarm"
  dialogEntry { icon: "AlarmTime" textContent: "7:00 AM" }
  dialogEntry { icon: "AlarmRecurrence" placeholder: "Repeat?" }
  dialogEntry { icon: "AlarmLabel" placeholder: "Label?" }'
# The argument's bytes, written as \xNN escapes inside the message text.
bytes=$(printf '%s\n' "$args" |
  "$protoc" --encode=orrindale.api.client_op.ShowDialogProgressionArgs -I"$here/dockui/protocol" \
    -I"$here/dockui/visualelements/proto" -I"$here/dockui/elements/proto" -I"$here/dockui/images/proto" \
    -I"$include" orrindale/api/client_op.proto | od -An -v -tx1 | tr -d ' \n' | sed 's/\(..\)/\\x\1/g')
[ -n "$bytes" ] || { echo "the dialog could not be encoded"; exit 1; }
export LD_LIBRARY_PATH="$BUILD_DIR/native${LD_LIBRARY_PATH:+:$LD_LIBRARY_PATH}"
"$sim" "$module" "$protoc" "$here/dockui/protocol" "$include" "$OUT_DIR/dockui/dialog_progression.png" \
  "corvaneMessage { clientOpRequest { clientOp { clientOpName: \"ui.SHOW_DIALOG_PROGRESSION\" args { arg { key: \"args\" value { protobufType: \"orrindale.api.client_op.ShowDialogProgressionArgs\" protobufData: \"$bytes\" } } } } language: \"en-US\" } }" \
  > "$OUT_DIR/dockui/dialog_progression.txt" 2>&1
status=$?
grep -E 'statusCode|DialogProgressionControllerImpl|root screen written' "$OUT_DIR/dockui/dialog_progression.txt"
[ "$status" -eq 0 ] || exit "$status"
grep -q 'statusCode: IGNORE' "$OUT_DIR/dockui/dialog_progression.txt" || { echo "no 17 for ui.SHOW_DIALOG_PROGRESSION"; exit 1; }
grep -q 'stacked surfaces: \[DialogProgressionControllerImpl\]' "$OUT_DIR/dockui/dialog_progression.txt" ||
  { echo "the dialog progression card is not on screen"; exit 1; }
