# shellcheck shell=bash
# Sourced by the dockui steps of the device check. Sets
#   here      the repository root
#   sim       the host simulator, which loads the module and plays its native host
#   module    the dockui module (libdockui.so)
#   protoc    the protocol-buffer compiler ($PROTOC, else the one on PATH)
#   include   the folder of protobuf's own .proto files ($PROTOBUF_INCLUDE)
#   protocol  dockui's host protocol folder, the simulator's message schemas
#   proto_path  protoc's search path for the UI messages (a step may add to it)
# makes $OUT_DIR/dockui and puts the native libraries the UI opens by bare name
# (libyoga_skein.so, exprcore.so) first on LD_LIBRARY_PATH.

here="$(cd "$(dirname "${BASH_SOURCE[0]}")/../../.." && pwd)"
sim="$BUILD_DIR/tools/dockui-sim/dockui_sim"
module="$BUILD_DIR/dockui/libdockui.so"
protoc="${PROTOC:-protoc}"
include="${PROTOBUF_INCLUDE:-/usr/include}"
protocol="$here/dockui/protocol"
proto_path=(-I"$protocol" -I"$here/dockui/visualelements/proto" -I"$here/dockui/elements/proto"
  -I"$here/dockui/images/proto" -I"$include")
mkdir -p "$OUT_DIR/dockui"
export LD_LIBRARY_PATH="$BUILD_DIR/native${LD_LIBRARY_PATH:+:$LD_LIBRARY_PATH}"

# require_built <file>...: false, naming the first, when one of them is missing.
require_built() {
  local file
  for file in "$@"; do
    if [ ! -e "$file" ]; then
      echo "not built: $file"
      return 1
    fi
  done
}

# Bytes on stdin as \xNN escapes, for a bytes field inside a message text.
escaped() { od -An -v -tx1 | tr -d ' \n' | sed 's/\(..\)/\\x\1/g'; }

# encode <type> <file>...: the message of <type> given as text on stdin, in its
# binary form escaped by `escaped`; <file>... are the .proto files that declare it,
# under proto_path.
encode() {
  "$protoc" --encode="$1" "${proto_path[@]}" "${@:2}" | escaped
}

# operation <name> <type> <bytes> [<key>]: the host's client operation <name>
# with one argument (under <key>, default "args") of <type>, given as escaped
# bytes.
operation() {
  printf 'corvaneMessage { clientOpRequest { clientOp { clientOpName: "%s" args { arg { key: "%s" value { protobufType: "%s" protobufData: "%s" } } } } language: "en-US" } }' \
    "$1" "${4:-args}" "$2" "$3"
}

# applet <name> <type> <bytes>: the host's invocation of applet <name> with a
# payload of <type>, given as escaped bytes; false when it does not encode.
applet() {
  local invoke
  invoke=$(printf 'name: "%s" appletDataPayload { protobufType: "%s" protobufData: "%s" }\n' "$1" "$2" "$3" |
    encode orrindale.api.client_op.applet.InvokeAppletArgs orrindale/api/client_op/applet.proto) &&
    [ -n "$invoke" ] || return 1
  operation applet.INVOKE orrindale.api.client_op.applet.InvokeAppletArgs "$invoke" invoke_applet_args
}

# show_operation <name> <operation> <type> <bytes> <controller> <what>: the app
# in the simulator, given the one client operation <operation> with an argument
# of <type> (escaped <bytes>); the run's log goes to $OUT_DIR/dockui/<name>.txt
# and the screen to <name>.png. Prints the replies, the lines naming
# <controller> and the screen's; false unless the app ran, the reply was 17 (the
# handler sets no code) and the surfaces on screen are <controller> alone
# (<what> names it in the message).
show_operation() {
  local log="$OUT_DIR/dockui/$1.txt" status
  "$sim" "$module" "$protoc" "$protocol" "$include" "$OUT_DIR/dockui/$1.png" "$(operation "$2" "$3" "$4")" \
    > "$log" 2>&1
  status=$?
  grep -E "statusCode|$5|root screen written" "$log"
  [ "$status" -eq 0 ] || return "$status"
  grep -q 'statusCode: IGNORE' "$log" || { echo "no 17 for $2"; return 1; }
  grep -q "stacked surfaces: \[$5\]" "$log" || { echo "$6 is not on screen"; return 1; }
}

# serve_folder <folder> <file> [<log>]: serves <folder> over HTTP on a free
# loopback port and waits until <file> can be fetched from it; sets $port and
# $server (the server's process id, for the step to stop). The server's log goes
# to <log>, else nowhere. False when the file never comes.
serve_folder() {
  port=$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1]); s.close()')
  python3 -m http.server "$port" --bind 127.0.0.1 --directory "$1" >"${3:-/dev/null}" 2>&1 &
  server=$!
  python3 - "$port" "$2" <<'WAIT'
import sys, time, urllib.request
for _ in range(50):
    try:
        urllib.request.urlopen(f"http://127.0.0.1:{sys.argv[1]}/{sys.argv[2]}", timeout=1).read()
        sys.exit(0)
    except OSError:
        time.sleep(0.1)
sys.exit(1)
WAIT
}

# identity_transform <file>: writes the transform whose one output is its one
# input, in binary form, to <file>.
identity_transform() {
  printf '%s\n' \
    'variables { id: 1 variable_type: PIRREL_VARIABLE_TYPE_INPUT }' \
    'variables { id: 2 variable_type: PIRREL_VARIABLE_TYPE_OUTPUT value { variable_value { variable_id: 1 } } }' |
    "$protoc" --encode=vistreo.pirrel.Transform -I"$here/exprcore/proto" vistreo/pirrel/transform.proto > "$1"
}
