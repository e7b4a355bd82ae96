#!/usr/bin/env bash
# dockui shopping list: the host simulator starts the app and sends
# "ui.SHOW_LIST" with a list of four items (one ticked, one just created),
# encoded by protoc from its text form; the reply must be 17 (the shopping
# list's handler sets no code) and the shopping list's controller must be on
# screen. The screen goes to out/dockui/shopping_list.png.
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
list='list { list { name: "Groceries"
  itemList { metadata { id: "1" } content: "Oat milk" state: CHECKED }
  itemList { metadata { id: "2" } content: "Apples" state: UNCHECKED }
  itemList { metadata { id: "3" } content: "Sourdough bread" }
  itemList { metadata { id: "4" operation: OPERATION_CREATED } content: "Coffee beans" } } }'
# The argument's bytes, written as \xNN escapes inside the message text.
bytes=$(printf '%s\n' "$list" |
  "$protoc" --encode=orrindale.api.client_op.ui.UiShowListArgs -I"$here/dockui/protocol" \
    -I"$here/dockui/visualelements/proto" -I"$here/dockui/elements/proto" -I"$here/dockui/images/proto" \
    -I"$include" orrindale/api/client_op/ui.proto | od -An -v -tx1 | tr -d ' \n' | sed 's/\(..\)/\\x\1/g')
[ -n "$bytes" ] || { echo "the list could not be encoded"; exit 1; }
export LD_LIBRARY_PATH="$BUILD_DIR/native${LD_LIBRARY_PATH:+:$LD_LIBRARY_PATH}"
"$sim" "$module" "$protoc" "$here/dockui/protocol" "$include" "$OUT_DIR/dockui/shopping_list.png" \
  "corvaneMessage { clientOpRequest { clientOp { clientOpName: \"ui.SHOW_LIST\" args { arg { key: \"args\" value { protobufType: \"orrindale.api.client_op.ui.UiShowListArgs\" protobufData: \"$bytes\" } } } } language: \"en-US\" } }" \
  > "$OUT_DIR/dockui/shopping_list.txt" 2>&1
status=$?
grep -E 'statusCode|ShoppingListControllerImpl|root screen written' "$OUT_DIR/dockui/shopping_list.txt"
[ "$status" -eq 0 ] || exit "$status"
grep -q 'statusCode: IGNORE' "$OUT_DIR/dockui/shopping_list.txt" || { echo "no 17 for ui.SHOW_LIST"; exit 1; }
grep -q 'stacked surfaces: \[ShoppingListControllerImpl\]' "$OUT_DIR/dockui/shopping_list.txt" ||
  { echo "the shopping list is not on screen"; exit 1; }
