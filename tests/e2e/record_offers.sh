#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# What a killed copy leaves is offered back whatever state its lock is in (0 bytes, random
# bytes, a folder), with every copy's record offered, × on the question keeping the record,
# temporary files of a killed write removed, and a copy that cannot keep a record saying so
# through the desktop's notification server (dunst on the case's bus): the tenth copy, and
# a full folder (a 1 MiB tmpfs), which still offers the record it holds. A lock of mode 000
# is a case for a user other than root (root opens any file): tst_RecordFile runs it so.
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"
zj_e2e_init record-offers "$@"

readonly QUESTION_TITLE='ゾラキ-J'
readonly UNKEPT='計測の記録を保存できません。'
command -v dunst >/dev/null && command -v dunstctl >/dev/null || zj_fail "dunst is not installed"
command -v flock >/dev/null || zj_fail "flock is not installed"

# The desktop's notification server, on the case's bus and display.
dunst -config /dev/null >"$ZJ_TMP/dunst.log" 2>&1 &
dunst_pid=$!
zj_at_exit "kill $dunst_pid 2>/dev/null; wait $dunst_pid 2>/dev/null"
notices_owned() {
    [[ "$(gdbus call --session --dest org.freedesktop.DBus --object-path /org/freedesktop/DBus \
        --method org.freedesktop.DBus.NameHasOwner org.freedesktop.Notifications 2>/dev/null)" == "(true,)" ]]
}
zj_wait_until "$ZJ_BOUND_S" notices_owned || zj_fail "dunst never took org.freedesktop.Notifications"
# How many notices in dunst's history have the body $UNKEPT.
notices_told() {
    dunstctl history 2>/dev/null | /usr/bin/python3 -c '
import json, sys
text = sys.argv[1]
try:
    history = json.load(sys.stdin)["data"][0]
except (ValueError, KeyError, IndexError):
    history = []
print(sum(1 for n in history if n.get("body", {}).get("data") == text))' "$UNKEPT"
}

# A record the real program writes: three laps, killed while running.
zj_start
zj_key Return
for gap in 0.2 0.3 0.2; do
    sleep "$gap"
    zj_key alt+l
done
: >"$ZJ_TMP/empty"
zj_key alt+w
zj_clip_changed "$ZJ_TMP/empty" "$ZJ_TMP/before" || zj_fail "Alt+W put nothing on the clipboard"
kill -9 "$ZJ_PID"
wait "$ZJ_PID" 2>/dev/null
ZJ_PID= ZJ_WID=
cp "$ZJ_APPDIR/run-record.json" "$ZJ_TMP/record" || zj_fail "no record after the kill"
rm -f "$ZJ_APPDIR"/run-record*

clean_records() { rm -rf "$ZJ_APPDIR"/run-record*; }

# ZJ_OFFERS_ONLY="locks copies close tenth full" runs only the parts named (all by default).
want() { [[ -z "${ZJ_OFFERS_ONLY:-}" || " $ZJ_OFFERS_ONLY " == *" $1 "* ]]; }

# Starts the program and waits for the restore question ($1: screenshot name).
QUESTION=
expect_question() {
    zj_launch append
    QUESTION=$(zj_find_window "$QUESTION_TITLE") || zj_fail "$1: no restore question"
    zj_activate "$QUESTION"
}

# Waits for the main window after the question and checks the restored list.
expect_restored() {
    ZJ_WID=$(zj_find_window "$ZJ_TITLE") || zj_fail "$1: no main window after the question"
    zj_activate "$ZJ_WID"
    echo "clipboard before $1" | xclip -selection clipboard
    zj_clip_to "$ZJ_TMP/marker"
    zj_key alt+w
    zj_clip_changed "$ZJ_TMP/marker" "$ZJ_TMP/after" || zj_fail "$1: Alt+W put nothing on the clipboard"
    cmp -s "$ZJ_TMP/before" "$ZJ_TMP/after" || zj_fail "$1: the restored list differs: $(head -c 300 "$ZJ_TMP/after")"
}

close_program() {
    zj_close_by_wm
    zj_expect_clean_exit
}

# 1. Broken locks of a dead copy; a temporary file its killed write left.
if want locks; then
for kind in ${ZJ_OFFERS_LOCKS:-empty garbage folder}; do
    clean_records
    cp "$ZJ_TMP/record" "$ZJ_APPDIR/run-record.json"
    case $kind in
    empty) : >"$ZJ_APPDIR/run-record.lock" ;;
    garbage) head -c 64 /dev/urandom >"$ZJ_APPDIR/run-record.lock" ;;
    folder) mkdir "$ZJ_APPDIR/run-record.lock" ;;
    esac
    echo '{"half a record' >"$ZJ_APPDIR/run-record.json.Xy12Ab"
    expect_question "lock $kind"
    zj_key Return
    expect_restored "lock $kind"
    [[ ! -e "$ZJ_APPDIR/run-record.json.Xy12Ab" ]] || zj_fail "lock $kind: the temporary file is still there"
    close_program
    zj_log "lock $kind: offered and restored, temporary file removed"
done

fi

# 2. Two copies killed: both records are offered; いいえ to the first, はい to the second.
if want copies; then
clean_records
cp "$ZJ_TMP/record" "$ZJ_APPDIR/run-record.json"
cp "$ZJ_TMP/record" "$ZJ_APPDIR/run-record-2.json"
expect_question "two copies, first"
zj_key alt+n
zj_wait_until "$ZJ_BOUND_S" test ! -e "$ZJ_APPDIR/run-record.json" || zj_fail "いいえ kept the first record"
question_gone() { ! zj_window_mapped "$QUESTION"; }
zj_wait_until "$ZJ_BOUND_S" question_gone || zj_fail "two copies: the first question stays"
second=$(zj_find_window "$QUESTION_TITLE") || zj_fail "two copies: no second question"
zj_activate "$second"
zj_key Return
expect_restored "two copies"
[[ -e "$ZJ_APPDIR/run-record-2.json" ]] || zj_fail "two copies: the restored run keeps no record"
close_program
[[ -z "$(ls "$ZJ_APPDIR" | grep '^run-record.*json$')" ]] || zj_fail "two copies: records left after the close: $(ls "$ZJ_APPDIR")"
zj_log "two copies: both records offered"

fi

# 3. × on the question keeps the record, also through the session's close, for the next start.
if want close; then
clean_records
cp "$ZJ_TMP/record" "$ZJ_APPDIR/run-record.json"
expect_question "×"
wmctrl -i -c "$QUESTION" || zj_fail "wmctrl could not close the question"
ZJ_WID=$(zj_find_window "$ZJ_TITLE") || zj_fail "×: no main window after closing the question"
zj_activate "$ZJ_WID"
zj_key Return
sleep 0.2
zj_key alt+l
zj_key Return
close_program
cmp -s "$ZJ_TMP/record" "$ZJ_APPDIR/run-record.json" || zj_fail "×: the record did not stay as it was"
expect_question "× then はい"
zj_key Return
expect_restored "× then はい"
close_program
zj_log "×: the record stayed and was restored at the next start"

fi

# 4. Nine copies hold every record: the tenth says that it keeps none.
if want tenth; then
clean_records
fifo=$ZJ_TMP/holders
mkfifo "$fifo"
(
    for n in 1 2 3 4 5 6 7 8 9; do
        name=run-record-$n.lock
        ((n == 1)) && name=run-record.lock
        exec {fd}>"$ZJ_APPDIR/$name"
        flock -n "$fd" || exit 1
    done
    echo held >"$fifo"
    exec sleep 600
) &
holders=$!
zj_at_exit "kill $holders 2>/dev/null"
read -r -t "$ZJ_BOUND_S" state <"$fifo" && [[ $state == held ]] || zj_fail "could not hold the nine locks"
told_before=$(notices_told)
zj_start append
told_once() { (($(notices_told) == told_before + 1)); }
zj_wait_until "$ZJ_BOUND_S" told_once || zj_fail "tenth copy: no notice '$UNKEPT' ($(dunstctl history | head -c 400))"
[[ "$(ls "$ZJ_APPDIR" | grep -c '^run-record.*json$')" == 0 ]] || zj_fail "tenth copy: a record appeared"
close_program
kill "$holders" 2>/dev/null
wait "$holders" 2>/dev/null
zj_log "tenth copy: told through the notification server"

fi

# 5. A full folder: the record is still offered and restored, and the session says once that
if want full; then
# it cannot keep its own.
clean_records
full=$ZJ_TMP/full
mkdir "$full"
size_k=$(($(du -k "$ZJ_APPDIR/zoraki-j" | cut -f1) + $(du -k "$ZJ_APPDIR/ss.wav" | cut -f1) + 1024))
mount -t tmpfs -o "size=${size_k}k" tmpfs "$full" || zj_fail "cannot mount a tmpfs (needs root)"
zj_at_exit "umount -l '$full' 2>/dev/null"
cp "$ZJ_APPDIR/zoraki-j" "$ZJ_APPDIR/ss.wav" "$ZJ_TMP/record" "$full/"
mv "$full/record" "$full/run-record.json"
printf '1,1,1,1\r\n' >"$full/data.ini"
: >"$full/run-record.lock"
dd if=/dev/zero of="$full/filler" bs=4k 2>/dev/null
(($(df -k --output=avail "$full" | tail -1) == 0)) || zj_fail "the tmpfs is not full"
saved_appdir=$ZJ_APPDIR
ZJ_APPDIR=$full
told_before=$(notices_told)
expect_question "full folder"
zj_key Return
expect_restored "full folder"
zj_key alt+l
zj_wait_until "$ZJ_BOUND_S" told_once || zj_fail "full folder: no notice '$UNKEPT'"
zj_key alt+l
sleep 0.5
(($(notices_told) == told_before + 1)) || zj_fail "full folder: told more than once"
# Space again, so that the close writes data.ini instead of saying that it cannot.
rm -f "$full/filler"
close_program
[[ ! -e "$full/run-record.json" ]] || zj_fail "full folder: the record stayed after a normal close"
ZJ_APPDIR=$saved_appdir
zj_log "full folder: offered, restored, told once"
fi
zj_log "passed"
