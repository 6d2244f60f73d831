# SPDX-License-Identifier: MIT
# Sourced by scripts/bench and the end-to-end cases, which start openbox on a private X
# server and must not start the program before openbox handles map requests.

# Runs the command in its arguments every 50 ms until it succeeds, up to 5 s; returns 1 if
# it never does.
zj_wm_poll() {
    local i
    for ((i = 0; i < 100; i++)); do
        "$@" && return 0
        sleep 0.05
    done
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
    xdotool set_num_desktops "$1" && zj_wm_poll zj_wm_has_desktops "$1"
}

# Waits up to about 15 s until the window manager on $DISPLAY runs its event loop; returns 1
# if it does not. Openbox sets its check window early in its start-up; a window mapped
# before its event loop runs can stay unmapped for good. A change of the desktop count that
# it carries out shows the loop is running.
zj_wm_wait_ready() {
    zj_wm_poll zj_wm_has_check_window && zj_wm_poll zj_wm_counts_desktops || return 1
    local desktops
    desktops=$(xdotool get_num_desktops) || return 1
    zj_wm_set_desktops $((desktops + 1)) && zj_wm_set_desktops "$desktops"
}
