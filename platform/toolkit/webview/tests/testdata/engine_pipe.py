# The DevTools pipe of a stand-in engine: commands arrive on fd 3 and answers
# and events leave on fd 4, each a JSON text ended by a NUL byte.
import json
import os
import sys

_commands = os.fdopen(3, "rb", buffering=0)
_events = os.fdopen(4, "wb", buffering=0)


def write(text):
    _events.write(text.encode() + b"\0")


def answer(ident, result):
    write(json.dumps({"id": ident, "result": result}))


def answer_otherwise(ident, method):
    """What a stand-in does with a command it has no answer of its own for:
    an empty result, and on Browser.close it ends after answering."""
    answer(ident, {})
    if method == "Browser.close":
        sys.exit(0)


def serve(handle):
    """Calls handle(command) for each command (a dict) until the pipe closes."""
    buffered = b""
    while True:
        chunk = _commands.read(65536)
        if not chunk:
            return
        buffered += chunk
        while b"\0" in buffered:
            raw, buffered = buffered.split(b"\0", 1)
            handle(json.loads(raw))
