#!/usr/bin/env bash
# dockui image search: the host simulator starts the app and sends
# "ui.SHOW_IMAGES" with four web results (a video, a product and a recipe
# among them), encoded by protoc from its text form; the reply must be OK and
# the search results' controller must be on screen. The screen goes to
# out/dockui/image_search_results.png (the pictures have no address here, so
# the cards show their frames). A tap on the product card then opens its detail
# page, written to out/dockui/image_search_detail.png; the related images are
# asked of a closed loopback port (the host setting), so nothing leaves the
# machine and the section stays empty.
set -uo pipefail
source "$(dirname "$0")/lib/dockui.sh"
require_built "$sim" "$module" || exit 1
results='resultType: WEB_SEARCH
  images { imageId { encryptedDocid: "fox1" } thumbnail { width: 300 height: 200 } image { width: 1200 height: 800 }
           attribution { sourceName: "wildlife.example" sourceTitle: "A red fox in the snow" }
           annotations { search { video { duration: "3:07" } } } }
  images { imageId { encryptedDocid: "fox2" } thumbnail { width: 200 height: 300 } image { width: 800 height: 1200 }
           attribution { sourceName: "shop.example" sourceTitle: "Fox plush, 30 cm" }
           annotations { search { product { name: "Fox plush" brand: "Velo" availability: true priceValue: 12.5
                                             priceCurrency: "USD" starsRating: 4.5 reviewCount: 1234 } } } }
  images { imageId { encryptedDocid: "fox3" } thumbnail { width: 400 height: 100 } image { width: 1600 height: 400 }
           attribution { sourceName: "kitchen.example" sourceTitle: "Fox-shaped cookies" }
           annotations { search { recipe { name: "Cookies" } } } }
  images { imageId { encryptedDocid: "fox4" } thumbnail { width: 240 height: 240 } image { width: 960 height: 960 }
           attribution { sourceName: "photos.example" sourceTitle: "Fox at dusk" } }'
bytes=$(printf '%s\n' "$results" | encode orrindale.api.client_op.ui.ShowImagesArgs orrindale/api/client_op/ui.proto)
[ -n "$bytes" ] || { echo "the results could not be encoded"; exit 1; }
properties="$OUT_DIR/dockui/image_search.properties"
echo "dockui.image_search.related_images_host=127.0.0.1:1" > "$properties"
# The product card (the second) sits at x 432 to 640, y 48 to 280.
DEVICE_PROPERTIES_FILE="$properties" \
"$sim" "$module" "$protoc" "$protocol" "$include" "$OUT_DIR/dockui/image_search_detail.png" \
  "$(operation ui.SHOW_IMAGES orrindale.api.client_op.ui.ShowImagesArgs "$bytes")" \
  "screen:$OUT_DIR/dockui/image_search_results.png" "tap:536,160" "advance:2000" \
  > "$OUT_DIR/dockui/image_search_results.txt" 2>&1
status=$?
grep -E 'statusCode|SearchResultsControllerImpl|DetailListControllerImpl|screen written|tapped' \
  "$OUT_DIR/dockui/image_search_results.txt"
[ "$status" -eq 0 ] || exit "$status"
grep -q 'statusCode: OK' "$OUT_DIR/dockui/image_search_results.txt" || { echo "no OK for ui.SHOW_IMAGES"; exit 1; }
grep -q 'stacked surfaces: \[SearchResultsControllerImpl\]' "$OUT_DIR/dockui/image_search_results.txt" ||
  { echo "the search results are not on screen"; exit 1; }
grep -q 'stacked surfaces: \[SearchResultsControllerImpl, DetailListControllerImpl\]' \
  "$OUT_DIR/dockui/image_search_results.txt" || { echo "the tapped card's detail page is not on screen"; exit 1; }
