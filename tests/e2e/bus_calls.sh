#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Calls that the session-bus interface does not take, made with gdbus to the running program:
# each gets the standard D-Bus error, and a command with arguments records nothing while
# the stopwatch runs (the same command without them does).
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"
zj_e2e_init bus-calls "$@"
command -v gdbus >/dev/null || zj_fail "gdbus is not installed"

readonly NAME=io.github.zoraki_j.ZorakiJ PATH_=/io/github/zoraki_j/ZorakiJ
readonly PROPS=org.freedesktop.DBus.Properties

# call <method> [arguments...]: the answer (or the error) on stdout.
call() {
    local method=$1
    shift
    timeout "$ZJ_BOUND_S" gdbus call --session --dest "$NAME" --object-path "$PATH_" \
        --method "$method" "$@" 2>&1 | grep -v '^Warning: Introspection data'
}
lap_count() { call "$PROPS.Get" "$NAME" LapCount; }
name_owned() { call "$PROPS.Get" "$NAME" Running >/dev/null && [[ "$(call "$PROPS.Get" "$NAME" Running)" == "(<"* ]]; }

zj_start
zj_wait_until "$ZJ_BOUND_S" name_owned || zj_fail "the program does not answer on the bus"
zj_key Return
zj_expect_counting "Enter did not start the stopwatch"

# method | arguments | the D-Bus error of the answer
cases=(
    "$NAME.Lap|1 2 \"x\"|org.freedesktop.DBus.Error.InvalidArgs"
    "$NAME.Start|true|org.freedesktop.DBus.Error.InvalidArgs"
    "$NAME.GetLaps|5|org.freedesktop.DBus.Error.InvalidArgs"
    "$NAME.Nope||org.freedesktop.DBus.Error.UnknownMethod"
    "no.such.Interface.Lap||org.freedesktop.DBus.Error.UnknownInterface"
    "$PROPS.GetAll|no.such.Interface|org.freedesktop.DBus.Error.UnknownInterface"
    "$PROPS.Get|no.such.Interface LapCount|org.freedesktop.DBus.Error.UnknownInterface"
    "$PROPS.Set|no.such.Interface LapCount '<5>'|org.freedesktop.DBus.Error.UnknownInterface"
    "$PROPS.GetAll|$NAME extra|org.freedesktop.DBus.Error.InvalidArgs"
    "$PROPS.Get|$NAME|org.freedesktop.DBus.Error.InvalidArgs"
    "$PROPS.Get|$NAME Nope|org.freedesktop.DBus.Error.UnknownProperty"
    "$PROPS.Get|org.freedesktop.Application LapCount|org.freedesktop.DBus.Error.UnknownProperty"
    "$PROPS.Set|$NAME LapCount '<5>'|org.freedesktop.DBus.Error.PropertyReadOnly"
    "$PROPS.Nope||org.freedesktop.DBus.Error.UnknownMethod"
)
for row in "${cases[@]}"; do
    IFS='|' read -r method arguments want <<<"$row"
    eval "args=($arguments)"
    answer=$(call "$method" "${args[@]}")
    [[ "$answer" == *"GDBus.Error:$want:"* ]] || zj_fail "$method $arguments answered: $answer"
    zj_log "$method $arguments: $want"
done
[[ "$(lap_count)" == "(<0>,)" ]] || zj_fail "a refused call recorded a lap: LapCount $(lap_count)"

# What the interface does take still works: a lap, and the properties of its own interface.
[[ "$(call "$NAME.Lap")" == "()" ]] || zj_fail "Lap without arguments was refused"
zj_wait_until "$ZJ_BOUND_S" eval '[[ "$(lap_count)" == "(<1>,)" ]]' || zj_fail "Lap recorded nothing: $(lap_count)"
for interface in "$NAME" ""; do
    all=$(call "$PROPS.GetAll" "$interface")
    [[ "$all" == *"'LapCount': <1>"* && "$all" == *"'Running': <true>"* ]] ||
        zj_fail "GetAll '$interface' answered: $all"
done
# The launchers' interface on the same object has no properties: an empty answer, no error.
all=$(call "$PROPS.GetAll" org.freedesktop.Application)
[[ "$all" == "(@a{sv} {},)" ]] || zj_fail "GetAll org.freedesktop.Application answered: $all"
introspection=$(gdbus introspect --session --dest "$NAME" --object-path "$PATH_")
(($(grep -c "interface $PROPS " <<<"$introspection") == 1)) ||
    zj_fail "the introspection does not list $PROPS once"
zj_close_by_wm
zj_expect_clean_exit
zj_log "passed"
