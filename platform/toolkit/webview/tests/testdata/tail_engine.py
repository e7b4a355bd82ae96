#!/usr/bin/env python3
# A stand-in engine that writes 36 lines to its standard error in two writes
# a moment apart, the second finishing a line the first began, and only then
# posts one message; every command gets an empty result.
import os
import time

from engine_pipe import answer_otherwise, serve, write

os.write(2, b"".join(b"a%d\n" % i for i in range(1, 31)) + b"tail-")
time.sleep(0.2)
os.write(2, b"joined\n" + b"".join(b"b%d\n" % i for i in range(1, 6)))
write('{"method":"Page.tail","params":{}}')
serve(lambda command: answer_otherwise(command["id"], command["method"]))
