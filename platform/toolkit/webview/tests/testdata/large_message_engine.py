#!/usr/bin/env python3
# A stand-in engine that, as soon as it starts, posts one 8 MiB message in
# small writes (the reader gets it in many reads) and then a small one; every
# command gets an empty result.
import string

from engine_pipe import _events, answer_otherwise, serve, write

body = (string.ascii_lowercase * ((8 << 20) // 26 + 1))[:8 << 20]
message = ('{"method":"Page.big","params":{"text":"' + body + '"}}').encode() + b"\0"
for at in range(0, len(message), 1000):
    _events.write(message[at:at + 1000])
write('{"method":"Page.small","params":{}}')
serve(lambda command: answer_otherwise(command["id"], command["method"]))
