# SPDX-License-Identifier: MIT
# Sourced by scripts/bench and the end-to-end cases, which start openbox on a private X
# server and must not start the program before openbox handles map requests.

# Asks the window manager for $1 desktops and waits up to 5 s until it has them.
zj_wm_set_desktops() {
    local i
    xdotool set_num_desktops "$1" || return 1
    for ((i = 0; i < 100; i++)); do
        [[ "$(xdotool get_num_desktops 2>/dev/null)" == "$1" ]] && return 0
        sleep 0.05
    done
    return 1
}

# Waits up to about 15 s until the window manager on $DISPLAY runs its event loop; returns 1
# if it does not. Openbox sets its check window early in its start-up; a window mapped
# before its event loop runs can stay unmapped for good. A change of the desktop count that
# it carries out shows the loop is running.
zj_wm_wait_ready() {
    local i desktops=''
    for ((i = 0; i < 100; i++)); do
        xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' && break
        sleep 0.05
    done
    ((i < 100)) || return 1
    for ((i = 0; i < 100; i++)); do
        desktops=$(xdotool get_num_desktops 2>/dev/null) && ((desktops > 0)) && break
        sleep 0.05
    done
    ((i < 100)) || return 1
    zj_wm_set_desktops $((desktops + 1)) && zj_wm_set_desktops "$desktops"
}
