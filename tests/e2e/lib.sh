# SPDX-License-Identifier: MIT
# Shared steps of the end-to-end cases: the built program, copied into a temporary folder,
# in its own Xvfb display with openbox, driven by xdotool and read through its files and the
# clipboard. A case script sources this file and calls zj_e2e_init "$@" first.
#
# Arguments of every case: <program> <ss.wav> <screenshot folder>.
#
# Every case runs in its own D-Bus session (dbus-run-session around the whole script): what
# the case starts, the program included, finds that bus in DBUS_SESSION_BUS_ADDRESS, and
# the bus ends with the case. Its X server picks a free display itself (Xvfb -displayfd),
# openbox acknowledges that it runs before the program starts, and the program is closed
# through _NET_CLOSE_WINDOW, which needs neither focus nor key grabs.
#
# Waits are deadlines measured by the clock, ZJ_BOUND_S seconds (60) unless a function's
# argument says otherwise: bounds against a hang, never expectations of speed. Use
# zj_wait_until <seconds> <command...> for new waits (a command returning 2 gives up early),
# and zj_key_timed where the time a key was sent matters.
#
# On a failure (zj_fail or any other non-zero exit) the case prints the tails of program.log
# and openbox.log and keeps its folder (the path is printed); ZJ_E2E_KEEP=1 keeps it always.

set -uo pipefail

source "$(dirname "${BASH_SOURCE[0]}")/../../scripts/wm-ready.sh"

# The version comes from CMake (the test's environment).
readonly ZJ_TITLE="ゾラキ-J　${ZJ_VERSION:?ZJ_VERSION is set by ctest}"

zj_log() { printf '[%s] %s\n' "${ZJ_CASE:-e2e}" "$*"; }

zj_fail() {
    printf '[%s] FAIL: %s\n' "${ZJ_CASE:-e2e}" "$*" >&2
    [[ -n "${ZJ_WID:-}" ]] && zj_shot failure
    exit 1
}

# The last lines of a log in the case's folder, for a failure report.
zj_log_tail() {
    local file=$ZJ_TMP/$1
    [[ -e "$file" ]] || return 0
    printf '[%s] --- last lines of %s ---\n' "${ZJ_CASE:-e2e}" "$file" >&2
    tail -n 30 "$file" | cut -c1-300 >&2
}

# zj_at_exit <command...>: a case's own clean-up (a sound server, a bus launcher), run when
# the case ends, newest first, before the program, openbox and the X server are ended.
ZJ_AT_EXIT=()
zj_at_exit() { ZJ_AT_EXIT+=("$*"); }

zj_cleanup() {
    local rc=$? pid i
    # The case's status decides what is kept, whatever its own clean-up returns.
    for ((i = ${#ZJ_AT_EXIT[@]} - 1; i >= 0; i--)); do
        eval "${ZJ_AT_EXIT[i]}"
    done
    if ((rc != 0)) && [[ -n "${ZJ_TMP:-}" ]]; then
        zj_log_tail program.log
        zj_log_tail openbox.log
        zj_log_tail xvfb.log
        ZJ_E2E_KEEP=1
    fi
    for pid in ${ZJ_PID:-} ${ZJ_WM_PID:-} ${ZJ_X_PID:-}; do
        kill "$pid" 2>/dev/null && wait "$pid" 2>/dev/null
    done
    if [[ -n "${ZJ_TMP:-}" && -z "${ZJ_E2E_KEEP:-}" ]]; then
        rm -rf -- "$ZJ_TMP"
    elif [[ -n "${ZJ_TMP:-}" ]]; then
        zj_log "kept the case's folder $ZJ_TMP"
    fi
}

# zj_e2e_init <case> <program> <ss.wav> <screenshot folder>
# Runs the calling script again in a D-Bus session of its own; there it prepares the
# temporary program folder and starts the X server and the window manager.
zj_e2e_init() {
    ZJ_CASE=$1
    ZJ_PROGRAM_SRC=$2
    ZJ_SOUND_SRC=$3
    ZJ_SHOTS=$4
    [[ -x "$ZJ_PROGRAM_SRC" ]] || zj_fail "no program at $ZJ_PROGRAM_SRC"
    [[ -f "$ZJ_SOUND_SRC" ]] || zj_fail "no sound file at $ZJ_SOUND_SRC"
    local tool
    for tool in dbus-run-session Xvfb xauth mcookie openbox xdotool wmctrl xclip xprop \
        xwininfo import; do
        command -v "$tool" >/dev/null || zj_fail "$tool is not installed"
    done

    if [[ -z "${ZJ_E2E_INSIDE:-}" ]]; then
        # Without a bus of its own the program's first start would launch a session daemon
        # that outlives the case.
        ZJ_E2E_INSIDE=1 exec dbus-run-session -- \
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

    # A case that brings a display server of its own (a Wayland compositor) sets ZJ_E2E_X=no.
    if [[ "${ZJ_E2E_X:-yes}" == no ]]; then
        unset DISPLAY XAUTHORITY
        zj_log "no X server, folder $ZJ_TMP"
        return 0
    fi
    zj_x_start "$ZJ_TMP" || zj_fail "no X server"
    zj_wm_start "$ZJ_TMP" || zj_fail "openbox did not start or does not answer"
    zj_log "display $DISPLAY, folder $ZJ_TMP"
}

zj_data_ini() { echo "$ZJ_APPDIR/data.ini"; }

# The visible window of the program whose title is exactly $1, waiting up to $2 seconds
# (0: only now); with $3, the window of that process only (one of several copies).
zj_find_window() {
    local title=$1 wait_s=${2:-$ZJ_BOUND_S} pid=${3:-$ZJ_PID} w deadline
    local only=()
    [[ -n "${3:-}" ]] && only=(--all --pid "$3")
    deadline=$(($(zj_now_ms) + wait_s * 1000))
    while :; do
        for w in $(xdotool search "${only[@]}" --onlyvisible --classname '^zoraki-j$' 2>/dev/null); do
            if [[ "$(xdotool getwindowname "$w" 2>/dev/null)" == "$title" ]]; then
                echo "$w"
                return 0
            fi
        done
        kill -0 "$pid" 2>/dev/null || return 1
        (($(zj_now_ms) < deadline)) || return 1
        sleep 0.05
    done
}

# Starts the stopwatch with Enter and records two laps 0.2 s apart; it goes on running.
zj_two_laps() {
    zj_key Return
    sleep 0.2
    zj_key alt+l
    sleep 0.2
    zj_key alt+l
}

# Turns タイマーコントロール使用 off (data.ini 1,1,0,1 from 1,1,1,1), starts the stopwatch
# with Enter and records two laps: a session with an option changed and a run to keep.
zj_option_and_two_laps() {
    zj_click 60 248
    zj_two_laps
}

# zj_expect_restored <label> <copied laps file>: starts the program, answers its restore
# question with Enter and fails unless the restored list copies as the bytes in the file; then
# closes it (status 0).
zj_expect_restored() {
    local label=$1 copied=$2 question
    zj_launch append
    question=$(zj_find_window 'ゾラキ-J') || zj_fail "$label: no restore question at the next start"
    zj_activate "$question"
    zj_key Return
    ZJ_WID=$(zj_find_window "$ZJ_TITLE") || zj_fail "$label: no main window after the question"
    zj_activate "$ZJ_WID"
    : >"$ZJ_TMP/restored-empty"
    zj_key alt+w
    zj_clip_changed "$ZJ_TMP/restored-empty" "$ZJ_TMP/restored-$label" ||
        zj_fail "$label: Alt+W after the restore"
    cmp -s "$copied" "$ZJ_TMP/restored-$label" || zj_fail "$label: the restored list differs"
    zj_close_by_wm
    zj_expect_clean_exit
}

# Starts the program from its copy, with the current directory cwd/ (ZJ_PID; its output
# goes to program.log, appended when $1 is "append").
zj_launch() {
    if [[ "${1:-}" == append ]]; then
        (cd "$ZJ_CWD" && exec "$ZJ_APPDIR/zoraki-j") >>"$ZJ_TMP/program.log" 2>&1 &
    else
        (cd "$ZJ_CWD" && exec "$ZJ_APPDIR/zoraki-j") >"$ZJ_TMP/program.log" 2>&1 &
    fi
    ZJ_PID=$!
}

# zj_start [append]: zj_launch, then waits for the main window and activates it.
zj_start() {
    zj_launch "$@"
    ZJ_WID=$(zj_find_window "$ZJ_TITLE") || zj_fail "no window titled $ZJ_TITLE"
    zj_activate "$ZJ_WID"
    # Input is queued from here on; the wait is for the screenshots, which should show
    # the first frame rather than an empty window.
    zj_wait_until "$ZJ_BOUND_S" zj_window_drawn "$ZJ_WID" || zj_fail "the window never drew"
}

# Whether window $1 shows more than a plain fill (2: it is gone).
zj_window_drawn() {
    local colours
    colours=$(import -window "$1" -format '%k' info: 2>/dev/null) || return 2
    ((colours > 2))
}

# Whether window $1 is mapped and viewable.
zj_window_mapped() { xwininfo -id "$1" 2>/dev/null | grep -q 'Map State: IsViewable'; }

zj_activate() {
    timeout "$ZJ_BOUND_S" xdotool windowactivate --sync "$1" >/dev/null 2>&1 ||
        zj_fail "cannot activate window $1"
}

# Keys to the focused window, modifiers of earlier keys released first.
zj_key() { xdotool key --clearmodifiers "$@" || zj_fail "xdotool key $* failed"; }

# zj_key with the clock read on both sides: the key reached the X server between
# ZJ_KEY_BEFORE_MS and ZJ_KEY_AFTER_MS. On a busy machine starting xdotool alone can take
# a good part of a second, so a time taken on one side only is not the key's.
zj_key_timed() {
    ZJ_KEY_BEFORE_MS=$(zj_now_ms)
    zj_key "$@"
    ZJ_KEY_AFTER_MS=$(zj_now_ms)
}

zj_type() { xdotool type --clearmodifiers --delay 30 "$1" || zj_fail "xdotool type failed"; }

# A left click at client coordinates x, y of the main window. The pause spaces clicks the
# way a hand does (two quick clicks on one spot would be a double click); load only
# lengthens it, and nothing waits on it.
zj_click() {
    xdotool mousemove --window "$ZJ_WID" "$1" "$2" click 1 || zj_fail "click at $1,$2 failed"
    sleep 0.15
}

zj_shot() {
    import -window root "$ZJ_SHOTS/e2e-$ZJ_CASE-$1.png" 2>/dev/null ||
        zj_log "screenshot $1 failed"
}

# The clipboard's bytes into file $1 (the program owns the selection while it runs).
zj_clip_to() { timeout "$ZJ_BOUND_S" xclip -selection clipboard -o >"$1" 2>/dev/null || : >"$1"; }

zj_clip_differs() {
    zj_clip_to "$2"
    ! cmp -s "$1" "$2"
}

# Waits until the clipboard differs from the bytes in file $1; result in file $2.
zj_clip_changed() { zj_wait_until "$ZJ_BOUND_S" zj_clip_differs "$1" "$2"; }

# Waits up to $2 seconds for file $1 to exist.
zj_wait_file() { zj_wait_until "${2:-$ZJ_BOUND_S}" test -e "$1"; }

zj_program_ended() { ! kill -0 "$ZJ_PID" 2>/dev/null; }

# Closes the main window through the window manager (_NET_CLOSE_WINDOW, which openbox
# turns into WM_DELETE_WINDOW) and waits for the program; sets ZJ_EXIT_RC and ZJ_EXIT_MS.
# A window still mapped after ZJ_CLOSE_RESEND_S seconds gets the request once more (and the
# log says so).
zj_close_by_wm() {
    local t0 resend_s=${ZJ_CLOSE_RESEND_S:-5}
    t0=$(zj_now_ms)
    wmctrl -i -c "$ZJ_WID" || zj_fail "wmctrl could not send the close request"
    if ! zj_wait_until "$resend_s" zj_program_ended; then
        if zj_window_mapped "$ZJ_WID"; then
            zj_log "the window is still mapped $(($(zj_now_ms) - t0)) ms after the close request: sending it again"
            wmctrl -i -c "$ZJ_WID" || zj_fail "wmctrl could not send the close request again"
        fi
        # Bounded: a program that ignores the request must fail the case, not hang it.
        zj_wait_until "$ZJ_BOUND_S" zj_program_ended ||
            zj_fail "the program still runs $(($(zj_now_ms) - t0)) ms after the close request"
    fi
    ZJ_EXIT_MS=$(($(zj_now_ms) - t0))
    wait "$ZJ_PID"
    ZJ_EXIT_RC=$?
    ZJ_PID=
    ZJ_WID=
}

# Fails unless the program ended with status 0 after the close request. How soon is only
# logged: the time includes the X server, openbox, the program's event loop and the data
# sync of data.ini to disk, all of which a busy machine stretches (the other cases and
# builds write to the same disk); zj_close_by_wm bounds it against a hang.
zj_expect_clean_exit() {
    ((ZJ_EXIT_RC == 0)) || zj_fail "program exited with status $ZJ_EXIT_RC"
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

# zj_copied_entries <file> <count>: a copy all of <count> entries, each "n | Split <time> |
# Lap <time>" and CR LF, and nothing else; the lines into ZJ_LINES, their split and lap
# times in ms into ZJ_SPLIT_MS and ZJ_LAP_MS.
zj_copied_entries() {
    local file=$1 count=$2 crs lfs i re time_re="[0-9]{2,}:[0-9]{2}'[0-9]{2}\"[0-9]{3}"
    mapfile -t ZJ_LINES < <(tr -d '\r' <"$file")
    ((${#ZJ_LINES[@]} == count)) || zj_fail "copy all holds ${#ZJ_LINES[@]} lines, not $count"
    crs=$(tr -cd '\r' <"$file" | wc -c)
    lfs=$(tr -cd '\n' <"$file" | wc -c)
    ((crs == count && lfs == count)) || zj_fail "copy all has $crs CR and $lfs LF, not $count each"
    [[ "$(tail -c 2 "$file" | od -An -c | tr -d ' ')" == '\r\n' ]] ||
        zj_fail "copy all does not end in CR LF"
    ZJ_SPLIT_MS=()
    ZJ_LAP_MS=()
    for ((i = 0; i < count; i++)); do
        re="^$((i + 1)) \| Split ($time_re) \| Lap ($time_re)$"
        [[ ${ZJ_LINES[i]} =~ $re ]] || zj_fail "line $((i + 1)) is '${ZJ_LINES[i]}'"
        zj_log "copied: ${ZJ_LINES[i]}"
        ZJ_SPLIT_MS[i]=$(zj_text_ms "${BASH_REMATCH[1]}")
        ZJ_LAP_MS[i]=$(zj_text_ms "${BASH_REMATCH[2]}")
    done
}

# zj_check_between <what> <recorded ms> <low> <high>: a recorded time against the times two
# inputs were sent, between the earliest (low) and the latest (high) moments they can have
# reached the program, give or take 50 ms for the program to take them.
zj_check_between() {
    local what=$1 got=$2 low=$3 high=$4
    zj_log "$what: recorded $got ms, inputs $low to $high ms apart"
    ((got >= low - 50 && got <= high + 50)) || zj_fail "$what is off by more than 50 ms"
}

# A checksum of the pixels in a client rectangle of the main window: x y width height.
zj_region_sum() {
    import -window "$ZJ_WID" -crop "$3x$4+$1+$2" +repage rgb:- 2>/dev/null | md5sum | cut -d' ' -f1
}

zj_split_sum() { zj_region_sum 80 8 209 41; }

zj_split_differs() { [[ "$(zj_split_sum)" != "$1" ]]; }

# Fails unless the split read-out changes: the stopwatch is running (it changes every
# frame, so the bound is only against a hang).
zj_expect_counting() {
    zj_wait_until "$ZJ_BOUND_S" zj_split_differs "$(zj_split_sum)" ||
        zj_fail "the split read-out stands still: $1"
}

zj_split_same_twice() {
    local first
    first=$(zj_split_sum)
    sleep 0.05
    [[ "$(zj_split_sum)" == "$first" ]]
}

# Fails if the split read-out changes within half a second once it stood still between two
# looks: the stopwatch is stopped. A running read-out changes every frame; the first wait
# lets the program reach the input sent before, however late a busy machine lets it.
zj_expect_standing() {
    zj_wait_until "$ZJ_BOUND_S" zj_split_same_twice || zj_fail "the split read-out still counts: $1"
    local first t0
    first=$(zj_split_sum)
    t0=$(zj_now_ms)
    while (($(zj_now_ms) - t0 < 500)); do
        sleep 0.05
        [[ "$(zj_split_sum)" == "$first" ]] || zj_fail "the split read-out still counts: $1"
    done
}

# The program's bus name and object, as other programs reach it.
readonly ZJ_BUS_NAME=io.github.zoraki_j.ZorakiJ
readonly ZJ_BUS_PATH=/io/github/zoraki_j/ZorakiJ

# Whether a copy owns the bus name.
zj_owned() { gdbus call --session -d org.freedesktop.DBus -o /org/freedesktop/DBus \
    -m org.freedesktop.DBus.NameHasOwner "$ZJ_BUS_NAME" 2>/dev/null | grep -q true; }

# zj_prop <name>: the property's value as gdbus prints it (true, 2, 1234).
zj_prop() {
    gdbus call --session -d "$ZJ_BUS_NAME" -o "$ZJ_BUS_PATH" -m org.freedesktop.DBus.Properties.Get \
        io.github.zoraki_j.ZorakiJ "$1" | sed -E 's/^\(<(int64 )?(.*)>,\)$/\2/'
}

# The process that owns the name now (none: empty).
zj_owner_pid() {
    local unique
    unique=$(gdbus call --session -d org.freedesktop.DBus -o /org/freedesktop/DBus \
        -m org.freedesktop.DBus.GetNameOwner "$ZJ_BUS_NAME" 2>/dev/null) || return 0
    unique=${unique#"('"}
    unique=${unique%"',)"}
    gdbus call --session -d org.freedesktop.DBus -o /org/freedesktop/DBus \
        -m org.freedesktop.DBus.GetConnectionUnixProcessID "$unique" 2>/dev/null |
        sed -E 's/^\(uint32 ([0-9]+),\)$/\1/'
}
zj_owned_by() { [[ "$(zj_owner_pid)" == "$1" ]]; }

# zj_start_clipboard_manager <folder> [delay_ms]: the clipboard manager stand-in (it owns
# CLIPBOARD_MANAGER and answers SAVE_TARGETS, delay_ms late), keeping its files in folder;
# ended by zj_stop_clipboard_manager or at the end of the case.
ZJ_MANAGER_PID=
zj_start_clipboard_manager() {
    /usr/bin/python3 -c 'import Xlib' 2>/dev/null || zj_fail "python3-xlib is not installed"
    [[ " ${ZJ_AT_EXIT[*]} " == *" zj_stop_clipboard_manager "* ]] || zj_at_exit zj_stop_clipboard_manager
    mkdir -p "$1"
    /usr/bin/python3 "$(dirname "${BASH_SOURCE[0]}")/clipboard_manager.py" "$@" >>"$ZJ_TMP/manager.log" 2>&1 &
    ZJ_MANAGER_PID=$!
    zj_wait_file "$1/ready" || zj_fail "the clipboard manager stand-in did not start"
}
zj_stop_clipboard_manager() {
    [[ -n "$ZJ_MANAGER_PID" ]] || return 0
    kill "$ZJ_MANAGER_PID" 2>/dev/null
    wait "$ZJ_MANAGER_PID" 2>/dev/null
    ZJ_MANAGER_PID=
}

# zj_history_query <history.sqlite> <sql>: the rows of a query, read-only with python3's
# sqlite3 as any other program would, one line a row, fields separated by spaces.
zj_history_query() {
    /usr/bin/python3 - "$1" "$2" <<'PY'
import sqlite3, sys
db = sqlite3.connect("file:%s?mode=ro" % sys.argv[1], uri=True)
for row in db.execute(sys.argv[2]):
    print(" ".join(str(v) for v in row))
PY
}

# zj_start_atspi_bus: this session's own accessibility bus (the AT-SPI bus launcher, with
# IsEnabled set through tests/e2e/atspi_client.py), ended at the end of the case before the
# steps registered after it are undone.
zj_start_atspi_bus() {
    local launcher=/usr/libexec/at-spi-bus-launcher
    [[ -x $launcher ]] || zj_fail "$launcher is missing (at-spi2-core)"
    unset AT_SPI_BUS_ADDRESS
    "$launcher" --launch-immediately >"$ZJ_TMP/at-spi.log" 2>&1 &
    ZJ_A11Y_PID=$!
    zj_at_exit 'kill "$ZJ_A11Y_PID" 2>/dev/null; wait "$ZJ_A11Y_PID" 2>/dev/null'
    /usr/bin/python3 "$(dirname "${BASH_SOURCE[0]}")/atspi_client.py" enable ||
        zj_fail "no accessibility bus (log: $(tail -c 600 "$ZJ_TMP/at-spi.log"))"
}
