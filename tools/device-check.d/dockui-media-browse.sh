#!/usr/bin/env bash
# dockui media browse: the host simulator starts the app and sends
# "ui.SHOW_MEDIA_BROWSE" with a horizontal carousel of five items (one live),
# encoded by protoc from its text form; the reply must be 17 (the handler sets
# no code) and the media browse controller must be on screen. The screen goes
# to out/dockui/media_browse.png.
set -uo pipefail
source "$(dirname "$0")/lib/dockui.sh"
require_built "$sim" "$module" || exit 1
args='title: "Trending films" uiStyle: HORIZONTAL
  items { title: "Northern Lights" formattedMetadata: "2019 · Drama" mediaBadge { badgeType: LIVE } }
  items { title: "The Long Road" formattedMetadata: "2021 · Adventure" isForFamilies: true }
  items { title: "Harbour" formattedMetadata: "2018 · Thriller" }
  items { title: "Glass City" formattedMetadata: "2022 · Sci-fi" }
  items { title: "Quiet Hours" formattedMetadata: "2020 · Drama" }'
bytes=$(printf '%s\n' "$args" | encode orrindale.api.client_op.ui.ShowMediaBrowseArgs orrindale/api/client_op/ui.proto)
[ -n "$bytes" ] || { echo "the media items could not be encoded"; exit 1; }
show_operation media_browse ui.SHOW_MEDIA_BROWSE orrindale.api.client_op.ui.ShowMediaBrowseArgs "$bytes" \
  MediaBrowseControllerImpl "the media browse card"
