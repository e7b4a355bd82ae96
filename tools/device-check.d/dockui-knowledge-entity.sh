#!/usr/bin/env bash
# dockui knowledge entity page: the host simulator starts the app and sends
# "ui.SHOW_KNOWLEDGE_ENTITY" with a person whose large picture (made by
# ImageMagick) a web server on the loopback address serves; the argument is
# encoded by protoc from its text form. The reply must be 17 (the knowledge
# agent's handler sets no code) and the entity page's controller must be on
# screen. The page goes to out/dockui/knowledge_entity.png. Then
# "ui.SHOW_SHELVES" with one shelf (the element tree of a card with two lines,
# encoded by protoc too; 17 from the shelves agent): three seconds later the
# shelf shows below the answer, out/dockui/knowledge_entity_shelves.png.
set -uo pipefail
source "$(dirname "$0")/lib/dockui.sh"
require_built "$sim" "$module" || exit 1
pictures=$(mktemp -d)
trap 'kill "$server" 2>/dev/null; rm -rf "$pictures"' EXIT
convert -size 1280x800 "gradient:#1A237E-#80868B" "PNG32:$pictures/ada.png" || { echo "no picture"; exit 1; }
serve_folder "$pictures" ada.png "$pictures/server.log" || { echo "the picture server did not start"; exit 1; }

entity=$(encode orrindale.api.client_op.ui.ShowKnowledgeEntityArgs orrindale/api/client_op/ui.proto <<EOF
title: "Ada Lovelace" subtitle: "English mathematician" entityToken: "ada-lovelace"
knowledgeEntityType: KNOWLEDGE_ENTITY_TYPE_PERSON
imageItem { image { sourceUrl: "http://127.0.0.1:$port/ada.png" width: 1280 height: 800 }
  attribution { sourceName: "Portrait Archive" } }
properties { name: "Born" textValues: "10 December 1815" textValues: "London" }
properties { name: "Known for" textValues: "The first published program" }
descriptionAttributions { sourceName: "Encyclopedia" }
EOF
)
[ -n "$entity" ] || { echo "the entity could not be encoded"; exit 1; }
card=$(encode vistreo.elements.Element vistreo/elements/element.proto vistreo/elements/container_type.proto \
  vistreo/elements/text_type.proto vistreo/elements/style_properties.proto vistreo/elements/layout_properties.proto <<'EOF'
type { [vistreo.elements.containerType] {} }
properties {
  [vistreo.elements.styleProperties] { backgroundColor: 0xFF2E4A62 borderRadius: 16 }
  [vistreo.elements.layoutProperties] { padding { horizontal { value: 24 unit: DIMENSION_UNIT_POINT }
    vertical { value: 24 unit: DIMENSION_UNIT_POINT } } }
}
childElements { type { [vistreo.elements.textType] { text { content: "People also search for"
  styleRuns { fontSize: 28 fontColor: 0xFFFFFFFF } } } } }
childElements { type { [vistreo.elements.textType] { text { content: "Charles Babbage, Mary Somerville"
  styleRuns { fontSize: 20 fontColor: 0xFFDADCE0 } } } } }
EOF
)
[ -n "$card" ] || { echo "the shelf's card could not be encoded"; exit 1; }
shelves=$(printf 'shelves { zembla { elementsOutput { elementTree { value: "%s" } } } }\n' "$card" |
  encode orrindale.api.client_op.ui.ShowShelvesArgs orrindale/api/client_op/ui.proto)
[ -n "$shelves" ] || { echo "the shelves could not be encoded"; exit 1; }

log="$OUT_DIR/dockui/knowledge_entity.txt"
"$sim" "$module" "$protoc" "$protocol" "$include" "$OUT_DIR/dockui/knowledge_entity_shelves.png" \
  "$(operation ui.SHOW_KNOWLEDGE_ENTITY orrindale.api.client_op.ui.ShowKnowledgeEntityArgs "$entity")" \
  "advance:3000" "screen:$OUT_DIR/dockui/knowledge_entity.png" \
  "$(operation ui.SHOW_SHELVES orrindale.api.client_op.ui.ShowShelvesArgs "$shelves")" \
  "advance:4000" > "$log" 2>&1
status=$?
grep -E 'statusCode|positioned: \[KnowledgeEntityViewControllerImpl\]|screen written' "$log" | sort -u
[ "$status" -eq 0 ] || exit "$status"
[ "$(grep -c 'statusCode: IGNORE' "$log")" -eq 2 ] ||
  { echo "no 17 for ui.SHOW_KNOWLEDGE_ENTITY and ui.SHOW_SHELVES"; exit 1; }
grep -q 'stacked surfaces: \[KnowledgeEntityViewControllerImpl\]' "$log" || { echo "the entity page is not on screen"; exit 1; }
# Besides the start-up probe, the app fetched the picture.
[ "$(grep -c 'GET /ada.png' "$pictures/server.log")" -ge 2 ] || { echo "the app never fetched the picture"; exit 1; }
