#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The command sound on a real sound server: a private PulseAudio with a null sink, its monitor
# recorded with parec while the program is driven. 50 presses are all heard; with the option
# off nothing plays; the server is killed and started again mid-run, the program keeps
# answering and the presses after the restart are heard; with the server frozen the program
# keeps answering and closes at once.
ZJ_SOUND_HERE=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
source "$ZJ_SOUND_HERE/lib.sh"
zj_e2e_init sound "$@"

for tool in pulseaudio pactl parec python3; do
    command -v "$tool" >/dev/null || zj_fail "$tool is not installed"
done
export PULSE_SERVER=unix:$XDG_RUNTIME_DIR/pulse/native
PA_PID=
REC_PID=

# The server and the recorder end before the steps that lib.sh runs at exit.
sound_stop() {
    local pid
    [[ -z "$PA_PID" ]] || kill -CONT "$PA_PID" 2>/dev/null
    for pid in $REC_PID $PA_PID; do
        kill "$pid" 2>/dev/null && wait "$pid" 2>/dev/null
    done
}
zj_at_exit sound_stop

# Starts the server and waits until it answers.
pa_start() {
    pulseaudio --daemonize=no -n --exit-idle-time=-1 --load="module-null-sink sink_name=zj" \
        --load=module-native-protocol-unix >>"$ZJ_TMP/pulse.log" 2>&1 &
    PA_PID=$!
    local deadline=$(($(zj_now_ms) + 20000))
    until pactl info >/dev/null 2>&1; do
        kill -0 "$PA_PID" 2>/dev/null || zj_fail "pulseaudio ended: $(tail -c 600 "$ZJ_TMP/pulse.log")"
        (($(zj_now_ms) < deadline)) || zj_fail "pulseaudio does not answer after 20 s"
        sleep 0.05
    done
}

# Records the sink's monitor into file $1 (mono, 16 bit, 44.1 kHz) from the moment it
# returns: it waits until samples arrive. The null sink mixes ahead by the latency its
# monitor asks for, and a sound that starts inside the part already recorded loses that
# part in the recording (a real device would play all of it), hence the short fragments.
rec_start() {
    REC_FILE=$1
    parec --raw -d zj.monitor --format=s16le --channels=1 --rate=44100 --latency-msec=2 \
        >"$REC_FILE" 2>>"$ZJ_TMP/parec.log" &
    REC_PID=$!
    local deadline=$(($(zj_now_ms) + 20000))
    until [[ -s "$REC_FILE" ]]; do
        kill -0 "$REC_PID" 2>/dev/null || zj_fail "parec ended: $(tail -c 600 "$ZJ_TMP/parec.log")"
        (($(zj_now_ms) < deadline)) || zj_fail "parec records nothing after 20 s"
        sleep 0.05
    done
}

# The number of sounds in the recording.
onsets() { python3 "$ZJ_SOUND_HERE/onsets.py" "$REC_FILE"; }

# Waits up to $2 seconds until the recording holds at least $1 sounds; prints how many.
wait_onsets() {
    local want=$1 deadline=$(($(zj_now_ms) + $2 * 1000)) n
    while :; do
        n=$(onsets)
        if ((n >= want)) || (($(zj_now_ms) >= deadline)); then
            echo "$n"
            return 0
        fi
        sleep 0.2
    done
}

# Presses keys $@ one after another, further apart than the clip (200 ms) is long, so that
# every sound starts after the one before has ended.
press() {
    local key
    for key in "$@"; do
        zj_key "$key"
        sleep 0.3
    done
}

pa_start
rec_start "$ZJ_TMP/rec1.raw"
zj_start

# 50 presses: Start, 48 laps, Stop (Enter presses Start while stopped and Stop while
# running; Alt+D is shared with another button).
keys=(Return)
for ((i = 0; i < 48; i++)); do keys+=(alt+l); done
keys+=(Return)
press "${keys[@]}"
n=$(wait_onsets 50 30)
if ((n != 50)); then
    zj_key alt+w
    zj_clip_to "$ZJ_TMP/copy-all"
    zj_fail "50 presses, $n sounds heard ($(tr -cd '\n' <"$ZJ_TMP/copy-all" | wc -c) of 48 laps recorded)"
fi
zj_log "50 presses: 50 sounds"

# Sound off: Start, three laps, Stop play nothing. Then sound on and one Lap (which only plays
# while stopped): once that sound is in, every earlier press has been played or not at all.
zj_click 16 272 # playSoundOption
press Return alt+l alt+l alt+l Return
zj_click 16 272
press alt+l
n=$(wait_onsets 51 30)
((n == 51)) || zj_fail "with the sound off and one press after it on, $((n - 50)) sounds instead of 1"
zj_log "sound off: 5 presses silent; on again: 1 sound"

# The server goes away during a run: the window keeps counting and takes laps.
press Return
n=$(wait_onsets 52 30)
((n == 52)) || zj_fail "Start after sound on again: $((n - 51)) sounds instead of 1"
kill -KILL "$PA_PID"
wait "$PA_PID" 2>/dev/null
wait "$REC_PID" 2>/dev/null
PA_PID=
REC_PID=
press alt+l alt+l alt+l
zj_expect_counting "after the sound server went away"
zj_log "server killed: 3 presses, the window still counts"

# Back again: every press from now on is heard (the first press reconnects).
pa_start
rec_start "$ZJ_TMP/rec2.raw"
press alt+l alt+l alt+l alt+l Return
n=$(wait_onsets 5 30)
# The presses while the server was away may still reach it, but no more than those.
((n >= 5 && n <= 8)) || zj_fail "after the server came back, 5 presses gave $n sounds"
zj_log "server back: 5 presses, $n sounds"
zj_shot stopped

# A server that hangs: the window keeps counting, and the program still ends at once.
kill -STOP "$PA_PID"
press Return alt+l
zj_expect_counting "while the sound server hangs"
press Return
zj_log "server frozen: 3 presses, the window still counts"

# 48 laps in the first run, 3 in the second, 3 + 4 in the third, 1 in the last: all recorded.
: >"$ZJ_TMP/empty"
zj_key alt+w
zj_clip_changed "$ZJ_TMP/empty" "$ZJ_TMP/copy-all" || zj_fail "Alt+W put nothing on the clipboard"
laps=$(tr -cd '\n' <"$ZJ_TMP/copy-all" | wc -c)
((laps == 59)) || zj_fail "the list holds $laps laps, not 59"

zj_close_by_wm
zj_expect_clean_exit
zj_expect_bytes "$(zj_data_ini)" '1,1,1,1\r\n'
zj_log "passed"
