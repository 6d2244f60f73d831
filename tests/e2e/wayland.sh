#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Natively under Wayland: a headless weston with a socket of its own in the case's runtime
# folder, the program on the wayland platform with no X server to fall back to. Its window
# maps with its title and app id (read from the client's protocol log, WAYLAND_DEBUG),
# nothing but that log is printed, stopped it neither spins nor commits frames (the clock
# read-out changes once a second), and when the compositor goes away it ends at once, not
# killed by a signal.
export ZJ_E2E_X=no
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"
zj_e2e_init wayland "$@"

for tool in weston wayland-info; do
    command -v "$tool" >/dev/null || zj_fail "$tool is not installed"
done

socket=zj-wayland-$$
weston --backend=headless-backend.so --socket="$socket" --idle-time=0 \
    --log="$ZJ_TMP/weston.log" >"$ZJ_TMP/weston.out" 2>&1 &
weston_pid=$!
zj_at_exit 'kill "$weston_pid" 2>/dev/null; wait "$weston_pid" 2>/dev/null'
weston_answers() {
    kill -0 "$weston_pid" 2>/dev/null || return 2
    WAYLAND_DISPLAY=$socket wayland-info >"$ZJ_TMP/wayland-info.txt" 2>&1
}
zj_wait_until "$ZJ_BOUND_S" weston_answers || zj_fail "weston did not start: $(tail -c 400 "$ZJ_TMP/weston.log")"
grep -q "xdg_wm_base" "$ZJ_TMP/wayland-info.txt" || zj_fail "weston offers no xdg_wm_base"
export WAYLAND_DISPLAY=$socket QT_QPA_PLATFORM=wayland

log=$ZJ_TMP/program.log
(cd "$ZJ_CWD" && WAYLAND_DEBUG=client exec "$ZJ_APPDIR/zoraki-j") >"$ZJ_TMP/program.out" 2>"$log" &
ZJ_PID=$!

# The window is mapped once a buffer is committed after the first configure was acked.
mapped() {
    kill -0 "$ZJ_PID" 2>/dev/null || return 2
    # Not there until the program's shell has opened it; awk's own status 2 would give up.
    [[ -f "$log" ]] || return 1
    awk '/xdg_surface@[0-9]+\.ack_configure/ { acked = 1 }
         acked && /wl_surface@[0-9]+\.attach\(wl_buffer@/ { attached = 1 }
         attached && /wl_surface@[0-9]+\.commit\(\)/ { found = 1 }
         END { exit found ? 0 : 1 }' "$log"
}
zj_wait_until "$ZJ_BOUND_S" mapped || zj_fail "the window was not mapped"
grep -qF -- "xdg_toplevel@" "$log" || zj_fail "no xdg_toplevel: not a native Wayland window"
grep -qF -- ".set_title(\"$ZJ_TITLE\")" "$log" || zj_fail "the title is not $ZJ_TITLE"
app_id=$(sed -n 's/.*xdg_toplevel@[0-9]*\.set_app_id("\([^"]*\)").*/\1/p' "$log" | tail -n1)
[[ "$app_id" == io.github.zoraki_j.ZorakiJ ]] || zj_fail "the app id is '$app_id'"
zj_log "mapped with title $ZJ_TITLE and app id $app_id"

# Stopped: over a few seconds of the clock, no spinning and about one commit a second.
commits() { grep -c 'wl_surface@[0-9]*\.commit()' "$log"; }
cpu_ticks() { awk '{ print $14 + $15 }' "/proc/$ZJ_PID/stat"; }
c0=$(commits)
t0=$(cpu_ticks)
ms0=$(zj_now_ms)
sleep 5
c1=$(commits)
t1=$(cpu_ticks)
ms1=$(zj_now_ms)
span_s=$(((ms1 - ms0) / 1000))
hz=$(getconf CLK_TCK)
zj_log "stopped: $((c1 - c0)) commits and $((t1 - t0)) CPU ticks (of $hz/s) in $((ms1 - ms0)) ms"
# A frame-driven window would commit 60 times a second and a spinning loop would take a
# whole core; the bounds are far from both and from what load can add.
(((c1 - c0) <= 2 * span_s + 4)) || zj_fail "stopped, it committed $((c1 - c0)) frames in $span_s s"
(((t1 - t0) * 10 <= hz * span_s)) || zj_fail "stopped, it used $((t1 - t0)) CPU ticks in $span_s s"

# A Wayland launcher's action and activation: the token goes on to the copy, which runs the
# command and presents its window (weston 10 has no xdg-activation: nothing else to see).
gdbus call --session -d io.github.zoraki_j.ZorakiJ -o /io/github/zoraki_j/ZorakiJ \
    -m org.freedesktop.Application.Activate "{'activation-token': <'zj-token-a'>}" >/dev/null ||
    zj_fail "Activate with a token failed"
XDG_ACTIVATION_TOKEN=zj-token-b timeout "$ZJ_BOUND_S" "$ZJ_APPDIR/zoraki-j" --toggle \
    >"$ZJ_TMP/toggle.out" 2>&1 || zj_fail "--toggle with a token failed: $(cat "$ZJ_TMP/toggle.out")"
running() { gdbus call --session -d io.github.zoraki_j.ZorakiJ -o /io/github/zoraki_j/ZorakiJ \
    -m org.freedesktop.DBus.Properties.Get io.github.zoraki_j.ZorakiJ Running | grep -q true; }
zj_wait_until "$ZJ_BOUND_S" running || zj_fail "--toggle with a token did not start the run"
timeout "$ZJ_BOUND_S" "$ZJ_APPDIR/zoraki-j" --toggle >"$ZJ_TMP/toggle.out" 2>&1 ||
    zj_fail "--toggle failed: $(cat "$ZJ_TMP/toggle.out")"
zj_log "an activation with a token and a launched --toggle reached the copy"

# Nothing printed but the protocol log.
[[ ! -s "$ZJ_TMP/program.out" ]] || zj_fail "it printed: $(head -c 400 "$ZJ_TMP/program.out")"
others=$(grep -v '^\[ *[0-9]*\.[0-9]*\] ' "$log" | head -n 5)
[[ -z "$others" ]] || zj_fail "it printed on stderr: $others"

# The compositor goes away: Qt's Wayland platform ends the program with its own message
# and status 1; it must not hang, crash or be killed.
kill "$weston_pid"
zj_wait_until "$ZJ_BOUND_S" zj_program_ended || zj_fail "the program outlived the compositor"
wait "$ZJ_PID"
rc=$?
ZJ_PID=
((rc < 128)) || zj_fail "the program died of signal $((rc - 128)) when the compositor ended"
others=$(grep -v '^\[ *[0-9]*\.[0-9]*\] ' "$log" | grep -vF 'The Wayland connection broke. Did the Wayland compositor die?' | head -n 5)
[[ -z "$others" ]] || zj_fail "at the end it printed: $others"
zj_log "ended with status $rc when the compositor ended"
zj_log "passed"
