#!/usr/bin/env bash
# dockui knowledge list card: the host simulator starts the app and sends
# "ui.SHOW_NATIVE_LIST_CARD" with five books whose covers (made by
# ImageMagick) a web server on the loopback address serves; the argument is
# encoded by protoc from its text form. The reply must be 17 (the knowledge
# agent's handler sets no code) and the list's controller must be on screen. The carousel goes to
# out/dockui/knowledge_list.png.
set -uo pipefail
source "$(dirname "$0")/lib/dockui.sh"
require_built "$sim" "$module" || exit 1
covers=$(mktemp -d)
trap 'kill "$server" 2>/dev/null; rm -rf "$covers"' EXIT
colours=("#1A73E8-#A142F4" "#E8710A-#F9AB00" "#188038-#12B5CB" "#D93025-#F439A0" "#5F6368-#DADCE0")
for i in 0 1 2 3 4; do
  convert -size 200x300 "gradient:${colours[$i]}" "PNG32:$covers/cover$i.png" || { echo "no cover $i"; exit 1; }
done
serve_folder "$covers" cover0.png || { echo "the cover server did not start"; exit 1; }
items=""
titles=(Dune Emma Ulysses Beloved Middlemarch)
for i in 0 1 2 3 4; do
  items+=" items { title: \"${titles[$i]}\" subtitle: \"Novel\" entityToken: \"tok-${titles[$i]}\"
    image { sourceUrl: \"http://127.0.0.1:$port/cover$i.png\" width: 200 height: 300 }
    knowledgeEntityTypeInfo { knowledgeEntityType: KNOWLEDGE_ENTITY_TYPE_BOOK } }"
done
bytes=$(printf 'title: "Novels" subtitle: "Classics" %s\n' "$items" | encode orrindale.api.client_op.ui.ShowListCardArgs orrindale/api/client_op/ui.proto)
[ -n "$bytes" ] || { echo "the list could not be encoded"; exit 1; }
"$sim" "$module" "$protoc" "$protocol" "$include" "$OUT_DIR/dockui/knowledge_list.png" \
  "$(operation ui.SHOW_NATIVE_LIST_CARD orrindale.api.client_op.ui.ShowListCardArgs "$bytes")" \
  > "$OUT_DIR/dockui/knowledge_list.txt" 2>&1
status=$?
grep -E 'statusCode|stacked surfaces|root screen written' "$OUT_DIR/dockui/knowledge_list.txt"
[ "$status" -eq 0 ] || exit "$status"
grep -q 'statusCode: IGNORE' "$OUT_DIR/dockui/knowledge_list.txt" || { echo "no 17 for ui.SHOW_NATIVE_LIST_CARD"; exit 1; }
grep -q 'stacked surfaces: \[KnowledgeList' "$OUT_DIR/dockui/knowledge_list.txt" ||
  { echo "the knowledge list is not on screen"; exit 1; }
