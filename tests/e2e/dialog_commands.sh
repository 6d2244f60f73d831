#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# A Reset and a Start while 全保存's dialog is open, first from the session bus, then by the
# buttons' press actions through the AT-SPI bus (as a screen reader gives them): the file
# holds the three laps the list held when the dialog opened; the commands wait for the
# dialog to close, and the Start is dated at its arrival, not at the close.
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"
zj_e2e_init dialog-commands "$@"
command -v gdbus >/dev/null || zj_fail "gdbus is not installed"

program=$ZJ_APPDIR/zoraki-j
name=io.github.zoraki_j.ZorakiJ
path=/io/github/zoraki_j/ZorakiJ
client="$(dirname "${BASH_SOURCE[0]}")/atspi_client.py"

zj_prop() {
    gdbus call --session -d "$name" -o "$path" -m org.freedesktop.DBus.Properties.Get \
        io.github.zoraki_j.ZorakiJ "$1" | sed -E 's/^\(<(int64 )?(.*)>,\)$/\2/'
}
zj_command() {
    timeout "$ZJ_BOUND_S" "$program" "$1" >"$ZJ_TMP/out" 2>"$ZJ_TMP/err" ||
        zj_fail "zoraki-j $1 exited with $? (stderr: $(head -c 400 "$ZJ_TMP/err"))"
}
zj_press_by_action() {
    /usr/bin/python3 "$client" press "$@" || zj_fail "the press actions of $* failed"
}

# The accessibility bus of this session, for the second round.
zj_start_atspi_bus
export QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1

zj_start
zj_owned() { gdbus call --session -d org.freedesktop.DBus -o /org/freedesktop/DBus \
    -m org.freedesktop.DBus.NameHasOwner "$name" 2>/dev/null | grep -q true; }
zj_wait_until "$ZJ_BOUND_S" zj_owned || zj_fail "the program did not take $name"

# zj_round <file name> <how>: three laps, then the dialog with a Reset and a Start given
# <how> (bus or action) while it is open.
zj_round() {
    local file=$1 how=$2 lines start_before start_after closed_before read_before read_after split
    zj_activate "$ZJ_WID"
    zj_key Return # Start
    for _ in 1 2 3; do
        sleep 0.2
        zj_key alt+l
    done
    zj_key Return # Stop
    zj_expect_standing "Enter did not stop the stopwatch"
    : >"$ZJ_TMP/empty"
    zj_key alt+w
    zj_clip_changed "$ZJ_TMP/empty" "$ZJ_TMP/copy-$file" || zj_fail "Alt+W put nothing on the clipboard"
    zj_copied_entries "$ZJ_TMP/copy-$file" 3
    lines=("${ZJ_LINES[@]}")

    zj_key alt+y
    dlg=$(zj_find_window '全部保存' 10) || zj_fail "the save dialog did not open"
    if [[ $how == bus ]]; then
        zj_command --reset
        start_before=$(zj_now_ms)
        zj_command --start
    else
        start_before=$(zj_now_ms)
        zj_press_by_action 'Reset(R)' 'Start(S)'
    fi
    start_after=$(zj_now_ms)
    # The commands wait: nothing has changed while the dialog stays open.
    [[ "$(zj_prop CommandsWait)" == true ]] || zj_fail "$how: CommandsWait reads $(zj_prop CommandsWait) with the dialog open"
    [[ "$(zj_prop LapCount)" == 3 && "$(zj_prop Running)" == false ]] ||
        zj_fail "$how, during the dialog: LapCount $(zj_prop LapCount), Running $(zj_prop Running)"
    sleep 1.5 # the user takes a while to type the name
    zj_activate "$dlg"
    zj_type "$file"
    closed_before=$(zj_now_ms)
    zj_key Return
    zj_wait_file "$ZJ_CWD/$file.txt" || zj_fail "$how: no $file.txt in the current folder: $(ls -A "$ZJ_CWD")"
    zj_expect_bytes "$ZJ_CWD/$file.txt" "${lines[0]//%/%%}\r\n${lines[1]//%/%%}\r\n${lines[2]//%/%%}\r\n\r\n"
    zj_log "$how: $file.txt holds the three laps of the dialog's opening"

    zj_reset_and_running() { [[ "$(zj_prop LapCount)" == 0 && "$(zj_prop Running)" == true ]]; }
    zj_wait_until "$ZJ_BOUND_S" zj_reset_and_running ||
        zj_fail "$how, after the dialog: LapCount $(zj_prop LapCount), Running $(zj_prop Running)"
    read_before=$(zj_now_ms)
    split=$(zj_prop SplitMs)
    read_after=$(zj_now_ms)
    # From the Start's arrival, not from the dialog's close.
    zj_log "$how: split $split ms when read, $((read_before - start_after)) to $((read_after - start_before)) ms after the Start was sent, at most $((read_after - closed_before)) ms after the close"
    ((split >= read_before - start_after - 50 && split <= read_after - start_before + 50)) ||
        zj_fail "$how: the Start is not dated at its arrival: split $split ms"
    ((split > read_after - closed_before + 1000)) || zj_fail "$how: the Start is dated at the dialog's close"
    zj_activate "$ZJ_WID"
    zj_key Return # Stop
    zj_expect_standing "$how: Enter did not stop the stopwatch"
    zj_key alt+r # Reset: the next round starts from zero
}

zj_round kiroku bus
zj_round kiroku2 action

zj_close_by_wm
zj_expect_clean_exit
zj_log "pass"
