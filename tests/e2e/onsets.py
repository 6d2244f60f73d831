#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""The command sounds in a raw recording of a sink (16-bit mono, 44.1 kHz).

    onsets.py FILE      prints how many the recording holds

A sample above 1/20 of the clip's peak after at least 40 ms below it starts one: the tone
lasts 50 ms, so sounds that start 90 ms or more apart count apart.
"""
import sys

RATE = 44100
THRESHOLD = 1000
QUIET = int(0.040 * RATE)


def onsets(data):
    """The sample indices at which sounds start in the raw bytes DATA."""
    samples = memoryview(bytes(data[: len(data) // 2 * 2])).cast("h")
    found, quiet = [], QUIET
    for i, v in enumerate(samples):
        if v > THRESHOLD or v < -THRESHOLD:
            if quiet >= QUIET:
                found.append(i)
            quiet = 0
        else:
            quiet += 1
    return found


if __name__ == "__main__":
    with open(sys.argv[1], "rb") as f:
        print(len(onsets(f.read())))
