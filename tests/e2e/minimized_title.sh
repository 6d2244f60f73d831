#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The title that task bars and window switchers read (_NET_WM_NAME through xprop): minimized
# while running, the split to the second before the name, moving on once a second; shown
# again, the name alone.
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"
zj_e2e_init minimized-title "$@"

# The window's _NET_WM_NAME as xprop prints it, without the quotes.
zj_wm_name() {
    xprop -id "$ZJ_WID" _NET_WM_NAME 2>/dev/null |
        sed -nE 's/^_NET_WM_NAME\(UTF8_STRING\) = "(.*)"$/\1/p'
}
zj_wm_name_is() { [[ "$(zj_wm_name)" == "$1" ]]; }
zj_running_title() { [[ "$(zj_wm_name)" =~ ^[0-9]{2}:[0-9]{2}\'[0-9]{2}\ "$ZJ_TITLE"$ ]]; }
# Seconds of a running title ("00:01'05 ..." -> 65).
zj_title_seconds() {
    local t=${1%% *}
    echo $((10#${t:0:2} * 3600 + 10#${t:3:2} * 60 + 10#${t:6:2}))
}

zj_start
zj_wm_name_is "$ZJ_TITLE" || zj_fail "the title at start is '$(zj_wm_name)'"
zj_key Return
zj_expect_counting "Enter did not start the stopwatch"
xdotool windowminimize --sync "$ZJ_WID" || zj_fail "cannot minimize the window"
zj_wait_until "$ZJ_BOUND_S" zj_running_title || zj_fail "minimized and running, the title is '$(zj_wm_name)'"
t0=$(zj_now_ms)
first=$(zj_wm_name)
t1=$(zj_now_ms)
sleep 1
second=$(zj_wm_name)
t2=$(zj_now_ms)
[[ "$second" =~ ^[0-9]{2}:[0-9]{2}\'[0-9]{2}\ "$ZJ_TITLE"$ ]] || zj_fail "a second later the title is '$second'"
# The reads lie at least a second apart and at most t2 - t0: the split's whole seconds moved
# on by at least one and by no more than that span allows (a busy machine may stretch it).
step=$(($(zj_title_seconds "$second") - $(zj_title_seconds "$first")))
most=$(((t2 - t0 + 999) / 1000))
((step >= 1 && step <= most)) ||
    zj_fail "read within $((t2 - t0)) ms, a second apart, the titles were '$first' and '$second'"
zj_log "minimized and running: '$first', a second later '$second'"

wmctrl -i -a "$ZJ_WID" || zj_fail "wmctrl could not show the window again"
zj_wait_until "$ZJ_BOUND_S" zj_window_mapped "$ZJ_WID" || zj_fail "the window was not shown again"
zj_wait_until "$ZJ_BOUND_S" zj_wm_name_is "$ZJ_TITLE" || zj_fail "shown again, the title is '$(zj_wm_name)'"
zj_expect_counting "shown again, the stopwatch does not run"
zj_shot shown-again
zj_close_by_wm
zj_expect_clean_exit
zj_log "passed"
