#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Writes ss.wav: a short soft "bip" for Start, Stop and Lap.

A 1.8 kHz sine with a second harmonic for some body, a 3 ms attack and an
exponential decay over about 50 ms, then 150 ms of silence because the player
drops the last part of a clip. 16-bit mono PCM at 44.1 kHz.

Usage: make-sound.py [output path]   (default: ss.wav beside this script)
"""

import math
import os
import struct
import sys
import wave

RATE = 44100
FREQUENCY = 1800.0
TONE_SECONDS = 0.050
ATTACK_SECONDS = 0.003
DECAY_SECONDS = 0.012  # time constant of the exponential fall
SILENCE_SECONDS = 0.150
PEAK = 0.6  # of full scale; loud enough to hear, soft enough not to startle


def samples():
    n_tone = int(RATE * TONE_SECONDS)
    n_attack = int(RATE * ATTACK_SECONDS)
    for i in range(n_tone):
        t = i / RATE
        attack = min(1.0, i / n_attack) if n_attack else 1.0
        # Fade the very end to zero so the tail of the decay cannot click.
        release = min(1.0, (n_tone - i) / (RATE * 0.002))
        envelope = attack * release * math.exp(-t / DECAY_SECONDS)
        wave_value = (math.sin(2 * math.pi * FREQUENCY * t)
                      + 0.25 * math.sin(2 * math.pi * 2 * FREQUENCY * t)) / 1.25
        yield PEAK * envelope * wave_value
    for _ in range(int(RATE * SILENCE_SECONDS)):
        yield 0.0


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    path = sys.argv[1] if len(sys.argv) > 1 else os.path.join(here, "ss.wav")
    frames = b"".join(struct.pack("<h", int(round(v * 32767))) for v in samples())
    with wave.open(path, "wb") as out:
        out.setnchannels(1)
        out.setsampwidth(2)
        out.setframerate(RATE)
        out.writeframes(frames)
    return 0


if __name__ == "__main__":
    sys.exit(main())
