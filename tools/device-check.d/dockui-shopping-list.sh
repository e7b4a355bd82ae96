#!/usr/bin/env bash
# dockui shopping list: the host simulator starts the app and sends
# "ui.SHOW_LIST" with a list of four items (one ticked, one just created),
# encoded by protoc from its text form; the reply must be 17 (the shopping
# list's handler sets no code) and the shopping list's controller must be on
# screen. The screen goes to out/dockui/shopping_list.png.
set -uo pipefail
source "$(dirname "$0")/lib/dockui.sh"
require_built "$sim" "$module" || exit 1
list='list { list { name: "Groceries"
  itemList { metadata { id: "1" } content: "Oat milk" state: CHECKED }
  itemList { metadata { id: "2" } content: "Apples" state: UNCHECKED }
  itemList { metadata { id: "3" } content: "Sourdough bread" }
  itemList { metadata { id: "4" operation: OPERATION_CREATED } content: "Coffee beans" } } }'
bytes=$(printf '%s\n' "$list" | encode orrindale.api.client_op.ui.UiShowListArgs orrindale/api/client_op/ui.proto)
[ -n "$bytes" ] || { echo "the list could not be encoded"; exit 1; }
show_operation shopping_list ui.SHOW_LIST orrindale.api.client_op.ui.UiShowListArgs "$bytes" \
  ShoppingListControllerImpl "the shopping list"
