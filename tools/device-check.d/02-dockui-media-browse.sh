#!/usr/bin/env bash
# dockui media browse: the host simulator starts the app and sends
# "ui.SHOW_MEDIA_BROWSE" with a horizontal carousel of five items (one live),
# encoded by protoc from its text form; the reply must be 17 (the handler sets
# no code) and the media browse controller must be on screen. The screen goes
# to out/dockui/media_browse.png.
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
args='title: "Trending films" uiStyle: HORIZONTAL
  items { title: "Northern Lights" formattedMetadata: "2019 · Drama" mediaBadge { badgeType: LIVE } }
  items { title: "The Long Road" formattedMetadata: "2021 · Adventure" isForFamilies: true }
  items { title: "Harbour" formattedMetadata: "2018 · Thriller" }
  items { title: "Glass City" formattedMetadata: "2022 · Sci-fi" }
  items { title: "Quiet Hours" formattedMetadata: "2020 · Drama" }'
# The argument's bytes, written as \xNN escapes inside the message text.
bytes=$(printf '%s\n' "$args" |
  "$protoc" --encode=orrindale.api.client_op.ui.ShowMediaBrowseArgs -I"$here/dockui/protocol" \
    -I"$here/dockui/visualelements/proto" -I"$here/dockui/elements/proto" -I"$here/dockui/images/proto" \
    -I"$include" orrindale/api/client_op/ui.proto | od -An -v -tx1 | tr -d ' \n' | sed 's/\(..\)/\\x\1/g')
[ -n "$bytes" ] || { echo "the media items could not be encoded"; exit 1; }
export LD_LIBRARY_PATH="$BUILD_DIR/native${LD_LIBRARY_PATH:+:$LD_LIBRARY_PATH}"
"$sim" "$module" "$protoc" "$here/dockui/protocol" "$include" "$OUT_DIR/dockui/media_browse.png" \
  "corvaneMessage { clientOpRequest { clientOp { clientOpName: \"ui.SHOW_MEDIA_BROWSE\" args { arg { key: \"args\" value { protobufType: \"orrindale.api.client_op.ui.ShowMediaBrowseArgs\" protobufData: \"$bytes\" } } } } language: \"en-US\" } }" \
  > "$OUT_DIR/dockui/media_browse.txt" 2>&1
status=$?
grep -E 'statusCode|MediaBrowseControllerImpl|root screen written' "$OUT_DIR/dockui/media_browse.txt"
[ "$status" -eq 0 ] || exit "$status"
grep -q 'statusCode: IGNORE' "$OUT_DIR/dockui/media_browse.txt" || { echo "no 17 for ui.SHOW_MEDIA_BROWSE"; exit 1; }
grep -q 'stacked surfaces: \[MediaBrowseControllerImpl\]' "$OUT_DIR/dockui/media_browse.txt" ||
  { echo "the media browse card is not on screen"; exit 1; }
