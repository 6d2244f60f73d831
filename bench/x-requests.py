#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""What a client writes to its X server, from an strace log of its writes:

    strace -f -p PID -e trace=writev,write,sendmsg -xx -s 1000000 -o LOG
    python3 bench/x-requests.py LOG

Prints the writes, the requests by major opcode, the PutImage sizes (width x height) and
the requests per write. Assumes whole requests per write, as libxcb writes them; the
connection's setup and any other file's writes are read as garbage requests and show as
odd opcodes."""
import collections
import re
import sys

HEX = re.compile(r'"((?:\\x[0-9a-f]{2})+)"')
PUT_IMAGE = 72


def main(path):
    writes = 0
    opcodes = collections.Counter()
    sizes = collections.Counter()
    per_write = collections.Counter()
    for line in open(path, encoding="latin-1"):
        if "write" not in line and "sendmsg" not in line:
            continue
        chunks = HEX.findall(line)
        if not chunks:
            continue
        data = b"".join(bytes.fromhex(c.replace("\\x", "")) for c in chunks)
        writes += 1
        at = requests = 0
        while at + 4 <= len(data):
            length = int.from_bytes(data[at + 2:at + 4], "little") * 4
            if length == 0:
                break  # a BIG-REQUESTS length or not a request: stop reading this write
            opcodes[data[at]] += 1
            requests += 1
            if data[at] == PUT_IMAGE and at + 16 <= len(data):
                width = int.from_bytes(data[at + 12:at + 14], "little")
                height = int.from_bytes(data[at + 14:at + 16], "little")
                sizes[f"{width}x{height}"] += 1
            at += length
        per_write[requests] += 1
    print("writes", writes)
    print("requests by opcode", dict(opcodes.most_common()))
    print("PutImage sizes", ", ".join(f"{k} {n}" for k, n in sizes.most_common(12)))
    print("requests per write", dict(per_write.most_common()))


if __name__ == "__main__":
    if len(sys.argv) != 2:
        sys.exit("usage: x-requests.py STRACE_LOG")
    main(sys.argv[1])
