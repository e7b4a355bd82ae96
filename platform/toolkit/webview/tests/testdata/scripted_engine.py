#!/usr/bin/env python3
# A stand-in engine on the DevTools pipe: before its version answer it writes
# malformed messages, an answer to an id nobody asked for and an unknown event;
# it refuses to make page targets and answers every other command with an
# empty result.
import json

from engine_pipe import answer_otherwise, serve, write


def handle(message):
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
    else:
        answer_otherwise(ident, method)


serve(handle)
