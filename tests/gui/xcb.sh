#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Runs a GUI test on the xcb platform: its own Xvfb display and openbox, so that windows are
# really mapped, minimized and painted by a display server.
#
#   xcb.sh <test program> [test functions...]
set -uo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/../../scripts/wm-ready.sh"

dir=$(mktemp -d)
cleanup() {
    [[ -n "${ZJ_WM_PID:-}" ]] && kill "$ZJ_WM_PID" 2>/dev/null
    [[ -n "${ZJ_X_PID:-}" ]] && kill "$ZJ_X_PID" 2>/dev/null
    wait 2>/dev/null
    rm -rf "$dir"
}
trap cleanup EXIT
zj_x_start "$dir" || exit 1
zj_wm_start "$dir" || { echo "xcb.sh: openbox did not start: $(tail -c 400 "$dir/openbox.log")" >&2; exit 1; }
QT_QPA_PLATFORM=xcb "$@"
