#!/usr/bin/env bash
# dockui knowledge list card: the host simulator starts the app and sends
# "ui.SHOW_NATIVE_LIST_CARD" with five books whose covers (made by
# ImageMagick) a web server on the loopback address serves; the argument is
# encoded by protoc from its text form. The reply must be 17 (the knowledge
# agent's handler sets no code) and the list's controller must be on screen. The carousel goes to
# out/dockui/knowledge_list.png.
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
covers=$(mktemp -d)
trap 'kill "$server" 2>/dev/null; rm -rf "$covers"' EXIT
colours=("#1A73E8-#A142F4" "#E8710A-#F9AB00" "#188038-#12B5CB" "#D93025-#F439A0" "#5F6368-#DADCE0")
for i in 0 1 2 3 4; do
  convert -size 200x300 "gradient:${colours[$i]}" "PNG32:$covers/cover$i.png" || { echo "no cover $i"; exit 1; }
done
port=$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1]); s.close()')
python3 -m http.server "$port" --bind 127.0.0.1 --directory "$covers" >/dev/null 2>&1 &
server=$!
python3 - "$port" <<'WAIT' || { echo "the cover server did not start"; exit 1; }
import sys, time, urllib.request
for _ in range(50):
    try:
        urllib.request.urlopen(f"http://127.0.0.1:{sys.argv[1]}/cover0.png", timeout=1).read()
        sys.exit(0)
    except OSError:
        time.sleep(0.1)
sys.exit(1)
WAIT
items=""
titles=(Dune Emma Ulysses Beloved Middlemarch)
for i in 0 1 2 3 4; do
  items+=" items { title: \"${titles[$i]}\" subtitle: \"Novel\" entityToken: \"tok-${titles[$i]}\"
    image { sourceUrl: \"http://127.0.0.1:$port/cover$i.png\" width: 200 height: 300 }
    knowledgeEntityTypeInfo { knowledgeEntityType: KNOWLEDGE_ENTITY_TYPE_BOOK } }"
done
# The argument's bytes, written as \xNN escapes inside the message text.
bytes=$(printf 'title: "Novels" subtitle: "Classics" %s\n' "$items" |
  "$protoc" --encode=orrindale.api.client_op.ui.ShowListCardArgs -I"$here/dockui/protocol" \
    -I"$here/dockui/visualelements/proto" -I"$here/dockui/elements/proto" -I"$here/dockui/images/proto" \
    -I"$include" orrindale/api/client_op/ui.proto | od -An -v -tx1 | tr -d ' \n' | sed 's/\(..\)/\\x\1/g')
[ -n "$bytes" ] || { echo "the list could not be encoded"; exit 1; }
export LD_LIBRARY_PATH="$BUILD_DIR/native${LD_LIBRARY_PATH:+:$LD_LIBRARY_PATH}"
"$sim" "$module" "$protoc" "$here/dockui/protocol" "$include" "$OUT_DIR/dockui/knowledge_list.png" \
  "corvaneMessage { clientOpRequest { clientOp { clientOpName: \"ui.SHOW_NATIVE_LIST_CARD\" args { arg { key: \"args\" value { protobufType: \"orrindale.api.client_op.ui.ShowListCardArgs\" protobufData: \"$bytes\" } } } } language: \"en-US\" } }" \
  > "$OUT_DIR/dockui/knowledge_list.txt" 2>&1
status=$?
grep -E 'statusCode|KnowledgeListController|root screen written' "$OUT_DIR/dockui/knowledge_list.txt"
[ "$status" -eq 0 ] || exit "$status"
grep -q 'statusCode: IGNORE' "$OUT_DIR/dockui/knowledge_list.txt" || { echo "no 17 for ui.SHOW_NATIVE_LIST_CARD"; exit 1; }
grep -q 'stacked surfaces: \[KnowledgeList' "$OUT_DIR/dockui/knowledge_list.txt" ||
  { echo "the knowledge list is not on screen"; exit 1; }
