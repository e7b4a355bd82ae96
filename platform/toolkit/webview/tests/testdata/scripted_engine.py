#!/usr/bin/env python3
# A stand-in engine on the DevTools pipe (commands on fd 3, answers on fd 4,
# NUL-ended JSON): before its version answer it writes malformed messages, an
# answer to an id nobody asked for and an unknown event; it refuses to make
# page targets and answers every other command with an empty result.
import json
import os
import sys

commands = os.fdopen(3, "rb", buffering=0)
events = os.fdopen(4, "wb", buffering=0)


def write(text):
    events.write(text.encode() + b"\0")


buffered = b""
while True:
    chunk = commands.read(65536)
    if not chunk:
        break
    buffered += chunk
    while b"\0" in buffered:
        raw, buffered = buffered.split(b"\0", 1)
        message = json.loads(raw)
        ident, method = message["id"], message["method"]
        if method == "Browser.getVersion":
            write("not json at all")
            write("[1, 2, 3]")
            write('{"id": "seven", "result": {}}')
            write('{"id": 987654, "result": {}}')
            write('{"method": "Target.somethingNew", "params": {"x": [1]}}')
            write(json.dumps({"id": ident, "result": {"product": "Scripted/1"}, "unexpected": True}))
        elif method == "Target.createTarget":
            write(json.dumps({"id": ident, "error": {"code": -32000, "message": "no targets here"}}))
        elif method == "Browser.close":
            write(json.dumps({"id": ident, "result": {}}))
            sys.exit(0)
        else:
            write(json.dumps({"id": ident, "result": {}}))
