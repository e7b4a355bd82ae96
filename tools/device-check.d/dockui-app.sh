#!/usr/bin/env bash
# dockui as an app: the host simulator loads the dockui module, starts it in a
# window and plays the native host over the real channels. It prints the
# start-up lines and RUNNING (when the deployment reports it), the agents of its
# manifest with their registrations (and whether each is built), sends a
# "ui.SET_USER_PROFILE" client operation with one household profile (answered
# 17: the user service's
# handler sets no code), one with a name nothing registered (answered 12 with
# its message), a conversation-state event and an envelope with no request
# (answered with the empty envelope, which reaches the host as a present,
# empty message, not as none), printing each reply decoded,
# and writes the root screen to out/dockui/root.png: the root view with the
# activity presenter's view full screen (empty while no activity is shown).
set -uo pipefail
source "$(dirname "$0")/lib/dockui.sh"
require_built "$sim" "$module" || exit 1
"$sim" "$module" "$protoc" "$protocol" "$include" "$OUT_DIR/dockui/root.png" \
  'corvaneMessage { clientOpRequest { clientOp { clientOpName: "ui.SET_USER_PROFILE" args { arg { key: "profiles" value { protobufType: "orrindale.api.client_op.ui.SetUserProfileArgs" protobufData: "\n\013\n\003u-1\022\004Alex" } } } } language: "en-US" } }' \
  'corvaneMessage { clientOpRequest { clientOp { clientOpName: "ui.NOT_A_REGISTERED_OPERATION" } } }' \
  'corvaneMessage { onConversationStateEventRequest { event { onConvState { state: LISTENING } } } }' \
  'corvaneMessage { }' |
  tee "$OUT_DIR/dockui/app.txt"
status=${PIPESTATUS[0]}
[ "$status" -eq 0 ] || exit "$status"
# The deployment ran with every agent of its manifest (forty as the app ships)
# listed, each with its registrations.
entries=$(grep -c '^agentManifest {' "$here/dockui/shell/deployment/rilk_features_deployment.textproto")
agents=$(grep -cE '^agent:[^ ]+ (built|stand-in)$' "$OUT_DIR/dockui/app.txt")
[ "$agents" -eq "$entries" ] || { echo "the app listed $agents agents, not the manifest's $entries"; exit 1; }
# Start-up made the root view and attached the presenter's view to the whole window.
grep -q 'rilk_features_init Finished!' "$OUT_DIR/dockui/app.txt" || { echo "the root view was not created"; exit 1; }
# The app reads its assets from the folder gathered beside the module.
grep -qF "AppAssets Assets from $(cd "$(dirname "$module")" && pwd)/assets" "$OUT_DIR/dockui/app.txt" ||
  { echo "the app does not read its assets from beside the module"; exit 1; }
grep -q 'Presenter view lifecycle ATTACHED' "$OUT_DIR/dockui/app.txt" ||
  { echo "the presenter's view is not in the root view"; exit 1; }
grep -q 'Updating screenSize to width: 1280.0, height 800.0' "$OUT_DIR/dockui/app.txt" ||
  { echo "the presenter's view does not fill the window"; exit 1; }
# The replies the dispatcher must give.
grep -q 'statusCode: IGNORE' "$OUT_DIR/dockui/app.txt" || { echo "no 17 for ui.SET_USER_PROFILE"; exit 1; }
grep -q 'statusCode: UNIMPLEMENTED' "$OUT_DIR/dockui/app.txt" || { echo "no 12 for the unregistered name"; exit 1; }
grep -q 'app replies: an empty vorel.host.VorelMessage' "$OUT_DIR/dockui/app.txt" ||
  { echo "the empty envelope did not reach the host as a present, empty reply"; exit 1; }
