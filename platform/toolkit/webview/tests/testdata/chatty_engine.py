#!/usr/bin/env python3
# A stand-in engine that first writes 64 MiB of empty lines to its standard
# error, then three lines (one longer than the reader keeps), and only then
# posts one message; every command gets an empty result.
import os

from engine_pipe import answer_otherwise, serve, write

os.write(2, b"\n" * (64 << 20))
os.write(2, b"next to last\n" + b"x" * 1000 + b"\nlast\n")
write('{"method":"Page.chatty","params":{}}')
serve(lambda command: answer_otherwise(command["id"], command["method"]))
