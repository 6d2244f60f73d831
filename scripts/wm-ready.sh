# SPDX-License-Identifier: MIT
# Sourced by scripts/bench and the end-to-end cases: a private X server on a display it
# picks itself, and openbox, started and acknowledged before anything maps a window.
#
#   zj_x_start <folder>      Xvfb on a free display; sets DISPLAY, XAUTHORITY, ZJ_X_PID
#   zj_wm_start <folder>     openbox on $DISPLAY, returns once its event loop runs; sets
#                            ZJ_WM_PID
#   zj_wait_until <seconds> <command...>
#                            runs the command until it succeeds (0), up to that many seconds
#                            of the clock; returns 1 if it never does or if the command
#                            returns 2 (give up: what it waits for can no longer happen)
#   zj_wm_wait_ready         for an openbox started elsewhere: waits until it answers
# Their logs (xvfb.log, openbox.log) go into <folder>. Every wait is a deadline measured by
# the clock, as generous as ZJ_BOUND_S (default 60 s): a bound against a hang, not an
# expectation of speed; on a busy machine a single poll can take longer than its sleep.

ZJ_BOUND_S=${ZJ_BOUND_S:-60}

# Milliseconds of the wall clock, without forking (xdotool must follow at once).
zj_now_ms() {
    local t=${EPOCHREALTIME/[.,]/}
    echo $((t / 1000))
}

zj_wait_until() {
    local seconds=$1 deadline
    shift
    deadline=$(($(zj_now_ms) + seconds * 1000))
    while :; do
        "$@"
        case $? in
        0) return 0 ;;
        2) return 1 ;;
        esac
        (($(zj_now_ms) < deadline)) || return 1
        sleep 0.05
    done
}

# The display number Xvfb wrote to its -displayfd file once it accepts connections, and
# that Xvfb still running.
zj_x_started() {
    kill -0 "$ZJ_X_PID" 2>/dev/null || return 2
    [[ "$(<"$1")" =~ ^[0-9]+$ ]]
}

zj_x_start() {
    local dir=$1 cookie number
    cookie=$(mcookie) || return 1
    export XAUTHORITY=$dir/xauthority
    : >"$XAUTHORITY"
    # The server reads only the cookies of its -auth file, not their display numbers; the
    # entry for the clients follows once the number is known.
    xauth -q -f "$XAUTHORITY" add :0 . "$cookie" || return 1
    : >"$dir/display"
    # -displayfd: the server takes the first display whose lock it can create and writes
    # its number when it is ready; no search of ours can race another server for it.
    Xvfb -displayfd 3 -auth "$XAUTHORITY" -screen 0 1280x1024x24 -nolisten tcp \
        3>"$dir/display" >"$dir/xvfb.log" 2>&1 &
    ZJ_X_PID=$!
    if ! zj_wait_until "$ZJ_BOUND_S" zj_x_started "$dir/display"; then
        echo "Xvfb did not start (xvfb.log: $(tail -c 400 "$dir/xvfb.log"))" >&2
        return 1
    fi
    number=$(<"$dir/display")
    xauth -q -f "$XAUTHORITY" add ":$number" . "$cookie" || return 1
    export DISPLAY=:$number
}

# Openbox runs its --startup command after it manages the existing windows and has its
# bindings, just before its event loop: the file it writes is its own acknowledgement.
zj_wm_start() {
    local dir=$1
    rm -f "$dir/openbox.ready"
    openbox --sm-disable --startup "touch '$dir/openbox.ready'" >"$dir/openbox.log" 2>&1 &
    ZJ_WM_PID=$!
    zj_wait_until "$ZJ_BOUND_S" zj_wm_acknowledged "$dir/openbox.ready" || return 1
    # EWMH clients (wmctrl, xdotool windowactivate) need its check window; it is set before
    # the start-up command, so this only confirms it.
    zj_wm_has_check_window
}
zj_wm_acknowledged() {
    [[ -e "$1" ]] && return 0
    kill -0 "$ZJ_WM_PID" 2>/dev/null || return 2
    return 1
}

zj_wm_has_check_window() { xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id'; }
zj_wm_has_desktops() { [[ "$(xdotool get_num_desktops 2>/dev/null)" == "$1" ]]; }
zj_wm_counts_desktops() {
    local n
    n=$(xdotool get_num_desktops 2>/dev/null) && [[ $n =~ ^[0-9]+$ ]] && ((n > 0))
}

# Asks the window manager for $1 desktops and waits until it has them.
zj_wm_set_desktops() {
    xdotool set_num_desktops "$1" && zj_wait_until "$ZJ_BOUND_S" zj_wm_has_desktops "$1"
}

# For a window manager started without zj_wm_start: waits until it runs its event loop;
# returns 1 if it does not. Openbox sets its check window early in its start-up; a change of
# the desktop count that it carries out shows the loop is running.
zj_wm_wait_ready() {
    zj_wait_until "$ZJ_BOUND_S" zj_wm_has_check_window &&
        zj_wait_until "$ZJ_BOUND_S" zj_wm_counts_desktops || return 1
    local desktops
    desktops=$(xdotool get_num_desktops) || return 1
    zj_wm_set_desktops $((desktops + 1)) && zj_wm_set_desktops "$desktops"
}
