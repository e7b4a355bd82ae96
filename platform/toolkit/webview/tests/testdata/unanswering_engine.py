#!/usr/bin/env python3
# A stand-in engine on the DevTools pipe that leaves the commands named in
# UNANSWERED_ENGINE_COMMANDS (comma-separated; "*" for every one, Browser.close
# included) without an answer. It answers the others: a version, page targets
# and sessions, a page titled "Still here" in the history, a number for an
# evaluation, and an empty result for anything else.
import os

from engine_pipe import answer, answer_otherwise, serve

unanswered = set(filter(None, os.environ.get("UNANSWERED_ENGINE_COMMANDS", "").split(",")))
targets = 0


def handle(message):
    global targets
    ident, method = message["id"], message["method"]
    if "*" in unanswered or method in unanswered:
        return
    if method == "Browser.getVersion":
        answer(ident, {"product": "Unanswering/1"})
    elif method == "Target.createTarget":
        targets += 1
        answer(ident, {"targetId": "target-%d" % targets})
    elif method == "Target.attachToTarget":
        answer(ident, {"sessionId": "session-" + message["params"]["targetId"]})
    elif method == "Page.getNavigationHistory":
        answer(ident, {"currentIndex": 0, "entries": [{"id": 1, "url": "http://localhost/", "title": "Still here"}]})
    elif method == "Runtime.evaluate":
        answer(ident, {"result": {"type": "number", "value": 2, "description": "2"}})
    else:
        answer_otherwise(ident, method)


serve(handle)
