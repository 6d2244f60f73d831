#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""The candidate command-sound players against a private PulseAudio with a null sink.

    sound-bench.py BENCH SS.WAV [MODE...]     (BENCH: build/bench/zj_sound_bench)

For every mode (default: effect reused sink push canberra program cold) it plays COUNT presses
SPACING ms apart (ZJ_SOUND_COUNT=100, ZJ_SOUND_SPACING=300) while parec records the sink's
monitor, then prints: presses heard, onset latency from the play call to the first loud
sample at the sink (p50 / p95 / max), time spent in the play call (p50 / p99 / max) and the
player's CPU time per press. Onsets are found as in tests/e2e/onsets.py and timed by the
monotonic clock when the chunk that holds one arrived from parec: a figure includes the
record path's own delay (a few ms at 2 ms fragments) and is an upper bound of the latency
at the sink.
Not part of the tests: the figures depend on the machine.
"""
import bisect
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import threading
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "e2e"))
from onsets import RATE, onsets  # noqa: E402  (the same detector as the end-to-end case)


class Recorder:
    def __init__(self, env):
        self.proc = subprocess.Popen(
            ["parec", "--raw", "-d", "zj.monitor", "--format=s16le", "--channels=1",
             f"--rate={RATE}", "--latency-msec=2"], stdout=subprocess.PIPE, env=env)
        self.chunks = []  # (arrival ns, samples so far)
        self.data = bytearray()
        self.thread = threading.Thread(target=self.read, daemon=True)
        self.thread.start()

    def read(self):
        fd = self.proc.stdout.fileno()
        while True:
            b = os.read(fd, 4096)
            if not b:
                return
            t = time.monotonic_ns()
            self.data += b
            self.chunks.append((t, len(self.data) // 2))

    def stop(self):
        self.proc.send_signal(signal.SIGINT)
        self.proc.wait(timeout=10)
        self.thread.join(timeout=10)

    def onsets(self):
        ends = [n for _, n in self.chunks]
        return [self.chunks[bisect.bisect_right(ends, i)][0] for i in onsets(self.data)]


def percentile(values, p):
    if not values:
        return float("nan")
    s = sorted(values)
    return s[min(len(s) - 1, int(round(p / 100 * (len(s) - 1))))]


def run_mode(bench, wav, mode, env, count, spacing):
    rec = Recorder(env)
    deadline = time.monotonic() + 10
    while not rec.chunks:
        if time.monotonic() > deadline:
            sys.exit("sound-bench: parec records nothing")
        time.sleep(0.01)
    proc = subprocess.run([bench, mode, str(count), str(spacing), wav], env=env,
                          capture_output=True, text=True, timeout=60 + count * spacing / 1000)
    time.sleep(0.3)
    rec.stop()
    presses, calls, cpu = [], [], None
    for line in proc.stdout.splitlines():
        f = line.split()
        if f[0] == "press":
            presses.append(int(f[1]))
            calls.append(int(f[2]) / 1e6)
        elif f[0] == "cpu":
            cpu = int(f[1]) / 1e6
    onsets = rec.onsets()
    # An onset belongs to the latest press before it.
    latencies, j = [], 0
    for k, p in enumerate(presses):
        nxt = presses[k + 1] if k + 1 < len(presses) else p + 10**9
        while j < len(onsets) and onsets[j] < p:
            j += 1
        if j < len(onsets) and onsets[j] < min(nxt, p + 500 * 10**6):
            latencies.append((onsets[j] - p) / 1e6)
            j += 1
    extra = len(onsets) - len(latencies)
    return {
        "mode": mode, "presses": len(presses), "heard": len(latencies), "extra": extra,
        "lat50": percentile(latencies, 50), "lat95": percentile(latencies, 95),
        "latmax": max(latencies) if latencies else float("nan"),
        "call50": percentile(calls, 50), "call99": percentile(calls, 99),
        "callmax": max(calls) if calls else float("nan"),
        "cpu": cpu / max(1, len(presses)) if cpu is not None else float("nan"),
        "rc": proc.returncode,
    }


def main():
    bench, wav = sys.argv[1], sys.argv[2]
    modes = sys.argv[3:] or ["effect", "reused", "sink", "push", "canberra", "program", "cold"]
    count = int(os.environ.get("ZJ_SOUND_COUNT", "100"))
    spacing = int(os.environ.get("ZJ_SOUND_SPACING", "300"))
    work = tempfile.mkdtemp(prefix="zj-sound-bench.")
    runtime = os.path.join(work, "runtime")
    os.mkdir(runtime, 0o700)
    env = dict(os.environ, XDG_RUNTIME_DIR=runtime, HOME=work, QT_QPA_PLATFORM="offscreen",
               PULSE_SERVER=f"unix:{runtime}/pulse/native")
    server = subprocess.Popen(
        ["pulseaudio", "--daemonize=no", "-n", "--exit-idle-time=-1",
         "--load=module-null-sink sink_name=zj", "--load=module-native-protocol-unix"],
        env=env, stdout=subprocess.DEVNULL, stderr=open(os.path.join(work, "pulse.log"), "w"))
    try:
        deadline = time.monotonic() + 10
        while subprocess.run(["pactl", "info"], env=env, capture_output=True).returncode != 0:
            if time.monotonic() > deadline:
                sys.exit("sound-bench: the private PulseAudio did not start")
            time.sleep(0.05)
        print(f"{count} presses {spacing} ms apart; latency in ms from the play call to the "
              "first loud sample at the sink; call: ms on the calling thread; "
              "cpu: ms of player CPU per press")
        print("| mode     | heard   | extra | lat p50 | lat p95 | lat max | call p50 | call p99 | call max | cpu/press |")
        print("|----------|---------|-------|---------|---------|---------|----------|----------|----------|-----------|")
        for mode in modes:
            r = run_mode(bench, wav, mode, env, count, spacing)
            print(f"| {r['mode']:<8} | {r['heard']:3}/{r['presses']:<3} | {r['extra']:5} "
                  f"| {r['lat50']:7.1f} | {r['lat95']:7.1f} | {r['latmax']:7.1f} "
                  f"| {r['call50']:8.3f} | {r['call99']:8.3f} | {r['callmax']:8.3f} "
                  f"| {r['cpu']:9.3f} |" + ("" if r["rc"] == 0 else f" (exit {r['rc']})"),
                  flush=True)
    finally:
        server.terminate()
        server.wait(timeout=10)
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
