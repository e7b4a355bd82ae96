#!/usr/bin/env bash
# dockui place answers: the host simulator starts the app and sends
# "ui.SHOW_LOCAL_PLACE_LIST" with four restaurants whose photos (made by
# ImageMagick) a web server on the loopback address serves; the carousel goes
# to out/dockui/places_list.png. Then "ui.SHOW_LOCAL_PLACE" for the second
# restaurant opens its detail page with the photo slideshow, map image and
# street view (out/dockui/places_detail.png). The arguments are encoded by
# protoc from their text form; each reply must be 17 (the place agent's handler
# sets no code).
set -uo pipefail
source "$(dirname "$0")/lib/dockui.sh"
require_built "$sim" "$module" || exit 1
photos=$(mktemp -d)
trap 'kill "$server" 2>/dev/null; rm -rf "$photos"' EXIT
colours=("#F9AB00-#E37400" "#1A73E8-#174EA6" "#A142F4-#681DA8" "#34A853-#0D652D" "#EA4335-#A50E0E")
for i in 0 1 2 3 4; do
  convert -size 448x250 "gradient:${colours[$i]}" "PNG32:$photos/photo$i.png" || { echo "no photo $i"; exit 1; }
done
convert -size 444x344 "gradient:#CEEAD6-#81C995" "PNG32:$photos/map.png" || { echo "no map image"; exit 1; }
convert -size 210x344 "gradient:#AECBFA-#669DF6" "PNG32:$photos/pano.png" || { echo "no street view"; exit 1; }
serve_folder "$photos" photo0.png || { echo "the photo server did not start"; exit 1; }
url="http://127.0.0.1:$port"
photo() { printf 'imageItems { image { sourceUrl: "%s/photo%s.png" width: 448 height: 250 } } ' "$url" "$1"; }
# One restaurant: name, then its photos' numbers.
place() {
  local name="$1" images="" i
  shift
  for i in "$@"; do images+=$(photo "$i"); done
  printf 'name: "%s" featureId: "fid-%s" categoricalType: DINING category: "Bakery" priceLevel: "$$" distance: "1.2 km" rating: 4.5 numReviews: 1234 address { formattedAddress: "600 Guerrero St" } detailedOpeningHours { currentStatus { rawText: "Open now" } } %s' \
    "$name" "${name// /-}" "$images"
}
items=""
items+="items { place { $(place "Tartine Bakery" 0) } } "
items+="items { place { $(place "Arsicault Bakery" 1 2) } } "
items+="items { place { $(place "Jane on Larkin" 3) } } "
items+="items { place { $(place "Mister Jiu's" 4) } } "
detail="$(place "Arsicault Bakery" 1 2) phoneNumber: \"+1 415-750-9460\" description: \"Croissants baked through the morning.\" mapLocationImage { sourceUrl: \"$url/map.png\" } streetViewParams { panoThumbnail { sourceUrl: \"$url/pano.png\" } }"

list=$(printf 'answerType: CATEGORICAL %s\n' "$items" | encode orrindale.api.client_op.ui.ShowLocalPlaceListArgs orrindale/api/client_op/ui.proto)
[ -n "$list" ] || { echo "the place list could not be encoded"; exit 1; }
one=$(printf '%s\n' "$detail" | encode orrindale.api.client_op.ui.ShowLocalPlaceArgs orrindale/api/client_op/ui.proto)
[ -n "$one" ] || { echo "the place could not be encoded"; exit 1; }

log="$OUT_DIR/dockui/places.txt"
"$sim" "$module" "$protoc" "$protocol" "$include" "$OUT_DIR/dockui/places_detail.png" \
  "$(operation ui.SHOW_LOCAL_PLACE_LIST orrindale.api.client_op.ui.ShowLocalPlaceListArgs "$list")" "advance:2000" \
  "screen:$OUT_DIR/dockui/places_list.png" \
  "$(operation ui.SHOW_LOCAL_PLACE orrindale.api.client_op.ui.ShowLocalPlaceArgs "$one")" "advance:2000" > "$log" 2>&1
status=$?
grep -E 'statusCode|stacked surfaces|screen written' "$log"
[ "$status" -eq 0 ] || exit "$status"
[ "$(grep -c 'statusCode: IGNORE' "$log")" -eq 2 ] || { echo "a place operation did not get 17"; exit 1; }
grep -q 'stacked surfaces: \[.*PlaceList' "$log" || { echo "the place list is not on screen"; exit 1; }
grep -q 'stacked surfaces: \[.*PlaceDetail' "$log" || { echo "the place detail is not on screen"; exit 1; }
exit 0
