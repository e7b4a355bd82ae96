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
root="$here/dockui/protocol"
mkdir -p "$OUT_DIR/dockui"
photos=$(mktemp -d)
trap 'kill "$server" 2>/dev/null; rm -rf "$photos"' EXIT
colours=("#F9AB00-#E37400" "#1A73E8-#174EA6" "#A142F4-#681DA8" "#34A853-#0D652D" "#EA4335-#A50E0E")
for i in 0 1 2 3 4; do
  convert -size 448x250 "gradient:${colours[$i]}" "PNG32:$photos/photo$i.png" || { echo "no photo $i"; exit 1; }
done
convert -size 444x344 "gradient:#CEEAD6-#81C995" "PNG32:$photos/map.png" || { echo "no map image"; exit 1; }
convert -size 210x344 "gradient:#AECBFA-#669DF6" "PNG32:$photos/pano.png" || { echo "no street view"; exit 1; }
port=$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1]); s.close()')
python3 -m http.server "$port" --bind 127.0.0.1 --directory "$photos" >/dev/null 2>&1 &
server=$!
python3 - "$port" <<'WAIT' || { echo "the photo server did not start"; exit 1; }
import sys, time, urllib.request
for _ in range(50):
    try:
        urllib.request.urlopen(f"http://127.0.0.1:{sys.argv[1]}/photo0.png", timeout=1).read()
        sys.exit(0)
    except OSError:
        time.sleep(0.1)
sys.exit(1)
WAIT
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

# The argument's bytes, written as \xNN escapes inside the message text.
encode() {
  "$protoc" --encode="orrindale.api.client_op.ui.$1" -I"$root" -I"$here/dockui/visualelements/proto" \
    -I"$here/dockui/elements/proto" -I"$here/dockui/images/proto" -I"$include" orrindale/api/client_op/ui.proto |
    od -An -v -tx1 | tr -d ' \n' | sed 's/\(..\)/\\x\1/g'
}
request() {  # client operation, argument type, argument bytes
  printf 'corvaneMessage { clientOpRequest { clientOp { clientOpName: "%s" args { arg { key: "args" value { protobufType: "orrindale.api.client_op.ui.%s" protobufData: "%s" } } } } language: "en-US" } }' \
    "$1" "$2" "$3"
}
list=$(printf 'answerType: CATEGORICAL %s\n' "$items" | encode ShowLocalPlaceListArgs)
[ -n "$list" ] || { echo "the place list could not be encoded"; exit 1; }
one=$(printf '%s\n' "$detail" | encode ShowLocalPlaceArgs)
[ -n "$one" ] || { echo "the place could not be encoded"; exit 1; }

export LD_LIBRARY_PATH="$BUILD_DIR/native${LD_LIBRARY_PATH:+:$LD_LIBRARY_PATH}"
log="$OUT_DIR/dockui/places.txt"
"$sim" "$module" "$protoc" "$root" "$include" "$OUT_DIR/dockui/places_detail.png" \
  "$(request ui.SHOW_LOCAL_PLACE_LIST ShowLocalPlaceListArgs "$list")" "advance:2000" \
  "screen:$OUT_DIR/dockui/places_list.png" \
  "$(request ui.SHOW_LOCAL_PLACE ShowLocalPlaceArgs "$one")" "advance:2000" > "$log" 2>&1
status=$?
grep -E 'statusCode|stacked surfaces|screen written' "$log"
[ "$status" -eq 0 ] || exit "$status"
[ "$(grep -c 'statusCode: IGNORE' "$log")" -eq 2 ] || { echo "a place operation did not get 17"; exit 1; }
grep -q 'stacked surfaces: \[.*PlaceList' "$log" || { echo "the place list is not on screen"; exit 1; }
grep -q 'stacked surfaces: \[.*PlaceDetail' "$log" || { echo "the place detail is not on screen"; exit 1; }
exit 0
