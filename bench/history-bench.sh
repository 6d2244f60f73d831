#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The history window's scale figures against a history of 10,000 runs of 255 laps, under a
# private Xvfb with openbox (bench/zj_bench, build-bench/): from 履歴 triggered to the run
# list's first paint; the run list scrolled by the wheel, Page Down, Down held and the scroll
# bar dragged, each step from the input to the paint that shows its rows, beside a repaint
# of the first page without moving (the paint's own floor); and the main window's
# CPU while running and its lap latency, each with and without the history window open,
# in the same run. Prints min / median / max over the runs. Not part of the tests.
#
#   ZJ_BENCH_RUNS=3          runs of everything
#   ZJ_BENCH_SECONDS=20      length of each CPU sample
#   ZJ_BENCH_LAPS=100        laps per input kind for the latency
#   ZJ_HISTORY_RUNS=10000 ZJ_HISTORY_LAPS=255   the history's size
#   ZJ_BENCH_STEPS=600       scroll steps per kind at most
#   ZJ_HISTORY_GEN=path      the generator, when build-bench/ has none (zj_history_gen)
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/../scripts/setup"

runs=${ZJ_BENCH_RUNS:-3}
cpu_seconds=${ZJ_BENCH_SECONDS:-20}
laps=${ZJ_BENCH_LAPS:-100}
history_runs=${ZJ_HISTORY_RUNS:-10000}
history_laps=${ZJ_HISTORY_LAPS:-255}

zj_install_packages
zj_build "$zj_root/build-bench" -DZJ_BENCH=ON -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF
bench=$zj_root/build-bench/bench/zj_bench
gen=${ZJ_HISTORY_GEN:-$zj_root/build-bench/zj_history_gen}
[ -x "$gen" ] || { echo "bench/history-bench.sh: no history generator at $gen" >&2; exit 1; }

work=$(mktemp -d)
pids=()
cleanup() {
  local pid
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

source "$zj_root/scripts/wm-ready.sh"
zj_x_start "$work" || { echo "bench/history-bench.sh: no X server" >&2; exit 1; }
pids+=("$ZJ_X_PID")
zj_wm_start "$work" || { echo "bench/history-bench.sh: openbox did not start" >&2; exit 1; }
pids+=("$ZJ_WM_PID")
export XDG_RUNTIME_DIR=$work/runtime HOME=$work/home
mkdir -m 700 "$XDG_RUNTIME_DIR"
mkdir -p "$HOME"

history=$work/history.sqlite
bytes=$("$gen" "$history" "$history_runs" "$history_laps")
echo "history: $history_runs runs of $history_laps laps, $bytes bytes" >&2

clk_tck=$(getconf CLK_TCK)
cpu_ticks() { awk '{ print $14 + $15 }' "/proc/$1/stat"; }

# The bench window running for cpu_seconds (ZJ_BENCH_HISTORY set or not): its CPU in % of
# one core, sampled once it is running.
cpu_running() {
  local out=$work/hold.out pid c0 c1 t0 t1
  "$bench" hold frame "$((cpu_seconds + 3))" >"$out" 2>&1 &
  pid=$!
  zj_wait_until 30 grep -q '^ready' "$out" || { kill "$pid"; return 1; }
  sleep 1
  c0=$(cpu_ticks "$pid") t0=$(date +%s%N)
  sleep "$cpu_seconds"
  c1=$(cpu_ticks "$pid") t1=$(date +%s%N)
  wait "$pid" || return 1
  awk -v c="$((c1 - c0))" -v ns="$((t1 - t0))" -v hz="$clk_tck" \
    'BEGIN { printf "%.3f\n", 100 * c / hz / (ns / 1e9) }'
}

latency() {
  "$bench" latency "$laps" | awk -v tag="$1" '
    $1 == "latency" && / esp=1 / {
      for (i = 2; i <= NF; i++) { split($i, kv, "="); f[kv[1]] = kv[2] }
      print "latency_p99_" f["kind"] tag, f["p99_ms"]
    }'
}

raw=$work/raw.txt
: >"$raw"
for run in $(seq "$runs"); do
  echo "== run $run of $runs" >&2
  {
    { ZJ_BENCH_HISTORY=$history "$bench" history 1 || echo "history bench failed" >&2; } | awk '
      $1 == "history" || $1 == "history_steps" {
        delete f
        for (i = 2; i <= NF; i++) { split($i, kv, "="); f[kv[1]] = kv[2] }
      }
      $1 == "history" {
        print "open_ms", f["open_ms"]
        print "still_p50_ms", f["still_p50_ms"]
        print "still_p99_ms", f["still_p99_ms"]
        print "frame_ms", f["frame_ms"]
      }
      $1 == "history_steps" {
        k = f["kind"]
        print k "_p50_ms", f["p50_ms"]
        print k "_p99_ms", f["p99_ms"]
        print k "_max_ms", f["max_ms"]
        print k "_rows", f["rows"]
        if (f["fetch_n"] > 0) {
          print k "_fetch_p50_ms", f["fetch_p50_ms"]
          print k "_fetch_max_ms", f["fetch_max_ms"]
        }
      }'
    # Without, then with, next to each other.
    # A failed step leaves its rows out of this run; the runs go on.
    a=$(cpu_running) && echo "cpu_without $a" || echo "CPU sample failed" >&2
    b=$(ZJ_BENCH_HISTORY=$history cpu_running) && echo "cpu_with $b" || echo "CPU sample failed" >&2
    if [ -n "${a:-}" ] && [ -n "${b:-}" ]; then
      awk -v a="$a" -v b="$b" 'BEGIN { if (a > 0) printf "cpu_ratio %.3f\n", b / a }'
    fi
    latency _without || echo "latency failed" >&2
    ZJ_BENCH_HISTORY=$history latency _with || echo "latency with the history window failed" >&2
  } | sed "s/^/$run /" >>"$raw"
done

awk -v runs="$runs" '
  { n = ++count[$2]; val[$2, n] = $3 }
  function stat(name, which,   n, i, j, t, a) {
    n = count[name]
    if (n == 0) return "-"
    for (i = 1; i <= n; i++) a[i] = val[name, i] + 0
    for (i = 2; i <= n; i++) { t = a[i]; for (j = i - 1; j >= 1 && a[j] > t; j--) a[j + 1] = a[j]; a[j + 1] = t }
    if (which == "min") return a[1]
    if (which == "max") return a[n]
    return (n % 2) ? a[(n + 1) / 2] : (a[n / 2] + a[n / 2 + 1]) / 2
  }
  function fmt(x) { return (x == "-") ? "-" : sprintf("%.2f", x) }
  function pad(s, n,   t, k) { t = s; gsub(/[\200-\277]/, "", t); k = n - length(t); return s sprintf("%" (k > 0 ? k : 0) "s", "") }
  function row(label, name, target) {
    printf "| %s | %-10s | %8s | %8s | %8s |\n", pad(label, 46), target, fmt(stat(name, "min")), fmt(stat(name, "med")), fmt(stat(name, "max"))
  }
  END {
    printf "Figures over %d run(s).\n", runs
    printf "| %-46s | %-10s | %8s | %8s | %8s |\n", "figure", "target", "min", "median", "max"
    print "|------------------------------------------------|------------|----------|----------|----------|"
    row("履歴 open to the run list first paint, ms", "open_ms", "<= 150")
    row("  the first page repainted still, p50, ms", "still_p50_ms", "")
    row("  the first page repainted still, p99, ms", "still_p99_ms", "")
    split("wheel page down drag", kinds, " ")
    split("a wheel notch|Page Down|Down held|the scroll bar dragged", names, "|")
    for (i = 1; i <= 4; i++) {
      row("scroll step, " names[i] ", p50, ms", kinds[i] "_p50_ms", "")
      row("scroll step, " names[i] ", p99, ms", kinds[i] "_p99_ms", "<= 16.7")
      row("  worst, ms", kinds[i] "_max_ms", "")
      row("  a step during which a page landed, p50, ms", kinds[i] "_fetch_p50_ms", "")
      row("  rows reached", kinds[i] "_rows", "")
    }
    row("  frame, ms", "frame_ms", "")
    row("CPU % running, main window alone", "cpu_without", "")
    row("CPU % running, history window open", "cpu_with", "")
    row("  with / without", "cpu_ratio", "~ 1")
    row("lap latency p99 ms, Alt+L, without", "latency_p99_key_without", "")
    row("lap latency p99 ms, Alt+L, with 履歴 open", "latency_p99_key_with", "")
    row("lap latency p99 ms, mouse, without", "latency_p99_mouse_without", "")
    row("lap latency p99 ms, mouse, with 履歴 open", "latency_p99_mouse_with", "")
  }' "$raw"
