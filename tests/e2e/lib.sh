# SPDX-License-Identifier: MIT
# Shared steps of the end-to-end cases: the built program, copied into a temporary folder,
# in its own Xvfb display with openbox, driven by xdotool and read through its files and the
# clipboard. A case script sources this file and calls zj_e2e_init "$@" first.
#
# Arguments of every case: <program> <ss.wav> <screenshot folder>.

set -uo pipefail

source "$(dirname "${BASH_SOURCE[0]}")/../../scripts/wm-ready.sh"

readonly ZJ_TITLE='ゾラキ-J　0.7.0'

zj_log() { printf '[%s] %s\n' "${ZJ_CASE:-e2e}" "$*"; }

zj_fail() {
    printf '[%s] FAIL: %s\n' "${ZJ_CASE:-e2e}" "$*" >&2
    [[ -n "${ZJ_WID:-}" ]] && zj_shot failure
    exit 1
}

# Milliseconds of the wall clock, without forking (xdotool must follow at once).
zj_now_ms() {
    local t=${EPOCHREALTIME/[.,]/}
    echo $((t / 1000))
}

zj_cleanup() {
    local pid
    for pid in ${ZJ_PID:-} ${ZJ_WM_PID:-}; do
        kill "$pid" 2>/dev/null && wait "$pid" 2>/dev/null
    done
    if [[ -n "${ZJ_TMP:-}" && -z "${ZJ_E2E_KEEP:-}" ]]; then
        rm -rf -- "$ZJ_TMP"
    elif [[ -n "${ZJ_TMP:-}" ]]; then
        zj_log "kept $ZJ_TMP"
    fi
}

# zj_e2e_init <case> <program> <ss.wav> <screenshot folder>
# Outside an X server it runs the calling script again under xvfb-run; inside it prepares
# the temporary program folder and starts the window manager.
zj_e2e_init() {
    ZJ_CASE=$1
    ZJ_PROGRAM_SRC=$2
    ZJ_SOUND_SRC=$3
    ZJ_SHOTS=$4
    [[ -x "$ZJ_PROGRAM_SRC" ]] || zj_fail "no program at $ZJ_PROGRAM_SRC"
    [[ -f "$ZJ_SOUND_SRC" ]] || zj_fail "no sound file at $ZJ_SOUND_SRC"
    local tool
    for tool in xvfb-run openbox xdotool xclip xprop import; do
        command -v "$tool" >/dev/null || zj_fail "$tool is not installed"
    done

    if [[ -z "${ZJ_E2E_INSIDE:-}" ]]; then
        # -a finds a free display; starting the search at a random number keeps parallel
        # cases (and other projects' xvfb-run) from racing for the same one.
        ZJ_E2E_INSIDE=1 exec xvfb-run -a -n $((100 + RANDOM % 800)) \
            -s '-screen 0 1280x1024x24 -nolisten tcp' \
            bash "${BASH_SOURCE[1]}" "$ZJ_PROGRAM_SRC" "$ZJ_SOUND_SRC" "$ZJ_SHOTS"
    fi

    mkdir -p "$ZJ_SHOTS" || zj_fail "cannot create $ZJ_SHOTS"
    ZJ_TMP=$(mktemp -d "${TMPDIR:-/tmp}/zj-e2e-$ZJ_CASE.XXXXXX") || zj_fail "mktemp failed"
    trap zj_cleanup EXIT
    trap 'exit 1' INT TERM HUP
    ZJ_APPDIR=$ZJ_TMP/app
    ZJ_CWD=$ZJ_TMP/cwd
    mkdir -p "$ZJ_APPDIR" "$ZJ_CWD" "$ZJ_TMP/home"
    mkdir -m 700 "$ZJ_TMP/runtime"
    cp "$ZJ_PROGRAM_SRC" "$ZJ_APPDIR/zoraki-j"
    cp "$ZJ_SOUND_SRC" "$ZJ_APPDIR/ss.wav"
    export HOME=$ZJ_TMP/home XDG_RUNTIME_DIR=$ZJ_TMP/runtime
    export XDG_CONFIG_HOME=$HOME/.config XDG_DATA_HOME=$HOME/.local/share
    unset QT_QPA_PLATFORM QT_SCALE_FACTOR QT_SCREEN_SCALE_FACTORS QT_AUTO_SCREEN_SCALE_FACTOR
    export QT_QPA_PLATFORM=xcb LANG=C.UTF-8

    openbox >"$ZJ_TMP/openbox.log" 2>&1 &
    ZJ_WM_PID=$!
    zj_wm_wait_ready || zj_fail "openbox did not start or does not answer"
    zj_log "display $DISPLAY, folder $ZJ_TMP"
}

zj_data_ini() { echo "$ZJ_APPDIR/data.ini"; }

# The visible window of the program whose title is exactly $1, waiting up to $2 seconds.
zj_find_window() {
    local title=$1 wait_s=${2:-10} w deadline
    deadline=$(($(zj_now_ms) + wait_s * 1000))
    while :; do
        for w in $(xdotool search --onlyvisible --classname '^zoraki-j$' 2>/dev/null); do
            if [[ "$(xdotool getwindowname "$w" 2>/dev/null)" == "$title" ]]; then
                echo "$w"
                return 0
            fi
        done
        kill -0 "$ZJ_PID" 2>/dev/null || return 1
        (($(zj_now_ms) < deadline)) || return 1
        sleep 0.05
    done
}

# Starts the program from its copy, with the current directory cwd/, and waits for its window.
zj_start() {
    (cd "$ZJ_CWD" && exec "$ZJ_APPDIR/zoraki-j") >"$ZJ_TMP/program.log" 2>&1 &
    ZJ_PID=$!
    ZJ_WID=$(zj_find_window "$ZJ_TITLE" 15) || zj_fail "no window titled $ZJ_TITLE"
    zj_activate "$ZJ_WID"
    # The first frame and the settings are in place once the window is mapped and focused;
    # a short pause lets the clock timer draw before the first screenshot.
    sleep 0.3
}

zj_activate() {
    timeout 10 xdotool windowactivate --sync "$1" >/dev/null 2>&1 || zj_fail "cannot activate window $1"
}

# Keys to the focused window, modifiers of earlier keys released first.
zj_key() { xdotool key --clearmodifiers "$@" || zj_fail "xdotool key $* failed"; }

zj_type() { xdotool type --clearmodifiers --delay 30 "$1" || zj_fail "xdotool type failed"; }

# A left click at client coordinates x, y of the main window.
zj_click() {
    xdotool mousemove --window "$ZJ_WID" "$1" "$2" click 1 || zj_fail "click at $1,$2 failed"
    sleep 0.15
}

zj_shot() {
    import -window root "$ZJ_SHOTS/e2e-$ZJ_CASE-$1.png" 2>/dev/null ||
        zj_log "screenshot $1 failed"
}

# The clipboard's bytes into file $1 (the program owns the selection while it runs).
zj_clip_to() { timeout 5 xclip -selection clipboard -o >"$1" 2>/dev/null || : >"$1"; }

# Waits up to 3 s until the clipboard differs from the bytes in file $1; result in file $2.
zj_clip_changed() {
    local before=$1 out=$2 i
    for ((i = 0; i < 60; i++)); do
        zj_clip_to "$out"
        cmp -s "$before" "$out" || return 0
        sleep 0.05
    done
    return 1
}

# Waits up to $2 seconds for file $1 to exist.
zj_wait_file() {
    local i
    for ((i = 0; i < ${2:-5} * 20; i++)); do
        [[ -e "$1" ]] && return 0
        sleep 0.05
    done
    return 1
}

# Closes the main window through the window manager (openbox binds Alt+F4 to Close) and
# waits for the program; sets ZJ_EXIT_RC and ZJ_EXIT_MS.
zj_close_by_wm() {
    zj_activate "$ZJ_WID"
    local t0
    t0=$(zj_now_ms)
    zj_key alt+F4
    # Bounded: a program that ignores the request must fail the case, not hang it.
    while kill -0 "$ZJ_PID" 2>/dev/null; do
        (($(zj_now_ms) - t0 < 5000)) || zj_fail "the program still runs 5 s after the close request"
        sleep 0.01
    done
    ZJ_EXIT_MS=$(($(zj_now_ms) - t0))
    wait "$ZJ_PID"
    ZJ_EXIT_RC=$?
    ZJ_PID=
    ZJ_WID=
}

# Fails unless the program ended with status 0 within a second of the close request.
zj_expect_clean_exit() {
    ((ZJ_EXIT_RC == 0)) || zj_fail "program exited with status $ZJ_EXIT_RC (log: $(tail -c 600 "$ZJ_TMP/program.log"))"
    ((ZJ_EXIT_MS <= 1000)) || zj_fail "program took $ZJ_EXIT_MS ms to exit after the close"
    zj_log "exited with status 0, $ZJ_EXIT_MS ms after the close request"
}

# Fails unless file $1 holds exactly the bytes given by printf format $2.
zj_expect_bytes() {
    local file=$1 expected
    expected=$(mktemp "$ZJ_TMP/expected.XXXXXX")
    # shellcheck disable=SC2059
    printf "$2" >"$expected"
    cmp -s "$expected" "$file" || zj_fail "$(basename "$file") holds
$(od -c "$file" 2>&1 | head -20)
expected
$(od -c "$expected" | head -20)"
}

# Milliseconds of a time text 00:00'01"234.
zj_text_ms() {
    local re="^([0-9]+):([0-9]+)'([0-9]+)\"([0-9]{3})$"
    [[ $1 =~ $re ]] || return 1
    echo $(((((10#${BASH_REMATCH[1]} * 60) + 10#${BASH_REMATCH[2]}) * 60 + 10#${BASH_REMATCH[3]}) * 1000 + 10#${BASH_REMATCH[4]}))
}

# A checksum of the pixels in a client rectangle of the main window: x y width height.
zj_region_sum() {
    import -window "$ZJ_WID" -crop "$3x$4+$1+$2" +repage rgb:- 2>/dev/null | md5sum | cut -d' ' -f1
}

# Fails unless the split read-out changes within a second: the stopwatch is running.
zj_expect_counting() {
    local first i
    first=$(zj_region_sum 80 8 209 41)
    for ((i = 0; i < 20; i++)); do
        sleep 0.05
        [[ "$(zj_region_sum 80 8 209 41)" != "$first" ]] && return 0
    done
    zj_fail "the split read-out stands still: $1"
}

# Fails if the split read-out changes within half a second: the stopwatch is stopped.
zj_expect_standing() {
    local first i
    first=$(zj_region_sum 80 8 209 41)
    for ((i = 0; i < 10; i++)); do
        sleep 0.05
        [[ "$(zj_region_sum 80 8 209 41)" == "$first" ]] || zj_fail "the split read-out still counts: $1"
    done
}
