#!/usr/bin/env bash
# dockui's notes feature as the host drives it, through the host simulator:
# an applet invocation "communal_notes" with one family note (the plain detail
# page, written to out/dockui/notes_detail.png), the same in the sticky-note
# look (out/dockui/notes_sticky.png), then an UPDATEHOMETILE invocation with
# the periodic sync and a note due at the next minute, whose window is open:
# the chime reaches the host's speech output once and the due note's page
# with its "Dismiss" button shows; the clock runs a minute more
# (out/dockui/notes_due.png). Every invocation gets the default result
# (IGNORE). A second run shows six notes on two tabs in the sticky-note look
# (out/dockui/notes_tabbed.png). The app's clock starts at
# 2024-01-01T00:00Z; the zone is fixed for the texts of the screens.
set -uo pipefail
source "$(dirname "$0")/lib/dockui.sh"
require_built "$sim" "$module" || exit 1
export TZ=America/Los_Angeles

# The host's applet invocation of "communal_notes" with CommunalNotesArgs `$1`.
invocation() {
  local args
  args=$(encode orrindale.api.core_types.productivity.CommunalNotesArgs orrindale/api/core_types/productivity.proto <<<"$1") ||
    return 1
  applet communal_notes orrindale.api.core_types.productivity.CommunalNotesArgs "$args"
}

# A family note by Ann; now is 2023-12-31 16:00 here.
note() {  # id content updated-micros year month day hour minute
  printf 'metadata { id: "%s" encodedId: "enc-%s" lastUpdateTimeMicros: %s privateMetadata { communalProps { visibility: COMMUNAL userName: "Ann" } } } content: "%s" understanding { targetDatetime { date { year: %s month: %s day: %s } timeOfDay { hour: %s minute: %s } } } touchActions { editNote { clientInput { clientInputName: "edit %s" } } deleteNote { clientInput { clientInputName: "delete %s" } } }' \
    "$1" "$1" "$3" "$2" "$4" "$5" "$6" "$7" "$8" "$1" "$1"
}

cake=$(note n-1 "Pick up the cake for grandma's birthday" 1704066900000000 2024 1 1 17 0)
show=$(invocation "note { note { $cake } }") || { echo "the notes invocation does not encode"; exit 1; }
sticky=$(invocation "uiVersion: ACTIONABLE_STICKY_V1 note { note { $cake } }") ||
  { echo "the sticky notes invocation does not encode"; exit 1; }
due=$(invocation "clientAction: UPDATEHOMETILE shouldStartPeriodicSync: true notes { resultSet { result { note { $(note n-2 "Take the bread out of the oven" 1704060000000000 2023 12 31 16 1) } } } }") ||
  { echo "the home tile invocation does not encode"; exit 1; }

log="$OUT_DIR/dockui/notes.txt"
"$sim" "$module" "$protoc" "$protocol" "$include" "$OUT_DIR/dockui/notes_due.png" \
  "$show" "screen:$OUT_DIR/dockui/notes_detail.png" "$sticky" "screen:$OUT_DIR/dockui/notes_sticky.png" \
  "$due" "advance:60000" | tee "$log"
status=${PIPESTATUS[0]}
[ "$status" -eq 0 ] || exit "$status"
[ "$(grep -c 'statusCode: IGNORE' "$log")" -eq 3 ] || { echo "an invocation did not get the default result"; exit 1; }
# One chime, for the due note: after the home tile invocation was sent.
[ "$(grep -c 'RILK_FEATURES_METHOD_CHANNEL playTts' "$log")" -eq 1 ] || { echo "not exactly one chime"; exit 1; }
awk '/^host sends:/ { sent++ } /playTts/ && sent < 3 { early = 1 } END { exit early }' "$log" ||
  { echo "a chime before the home tile invocation"; exit 1; }

# Six notes on two tabs, in the sticky-note look: the tabbed page.
results=""
i=0
for content in "Buy birthday candles" "Call the plumber about the sink" "Soccer practice moved to 5" \
  "Return the library books" "Water the tomatoes" "Take out the recycling"; do
  i=$((i + 1))
  results+="result { note { $(note "t-$i" "$content" $((1704060000000000 - i * 3600000000)) 2024 1 $((i + 1)) 9 30) } } "
done
tabbed=$(invocation "uiVersion: ACTIONABLE_STICKY_V1 showOnly: COMMUNAL notes { resultSet { $results communalTab { label: \"Family\" noteId: \"t-1\" noteId: \"t-2\" noteId: \"t-3\" noteId: \"t-4\" } communalTab { label: \"Chores\" noteId: \"t-5\" noteId: \"t-6\" } } }") ||
  { echo "the tabbed notes invocation does not encode"; exit 1; }
"$sim" "$module" "$protoc" "$protocol" "$include" "$OUT_DIR/dockui/notes_tabbed.png" "$tabbed" | tee "$OUT_DIR/dockui/notes_tabbed.txt"
status=${PIPESTATUS[0]}
[ "$status" -eq 0 ] || exit "$status"
grep -q 'statusCode: IGNORE' "$OUT_DIR/dockui/notes_tabbed.txt" || { echo "the tabbed invocation failed"; exit 1; }
exit 0
