#!/bin/sh
# SPDX-License-Identifier: MIT
# Installs a built tree into a temporary prefix and checks what a desktop needs from it:
# the program, its sound where the installed program looks for it, the icons, and a valid
# desktop entry and AppStream metainfo.
# Usage: check-install.sh <build dir> [cmake] [source dir] [project version]
set -eu

build=$1
cmake=${2:-cmake}
source=${3:-$(cd "$(dirname "$0")/../.." && pwd)}
version=${4:-}
id=io.github.zoraki_j.ZorakiJ

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT INT TERM
prefix=$tmp/prefix

fail() {
    echo "check-install: $*" >&2
    exit 1
}

"$cmake" --install "$build" --prefix "$prefix" >"$tmp/install.log" 2>&1 ||
    { cat "$tmp/install.log" >&2; fail "cmake --install failed"; }

for file in bin/zoraki-j \
    share/zoraki-j/ss.wav \
    share/applications/$id.desktop \
    share/metainfo/$id.metainfo.xml \
    share/icons/hicolor/scalable/apps/$id.svg \
    share/man/man1/zoraki-j.1; do
    [ -f "$prefix/$file" ] || fail "not installed: $file"
done

for size in 16 32 48 256; do
    file=share/icons/hicolor/${size}x${size}/apps/$id.png
    [ -f "$prefix/$file" ] || fail "not installed: $file"
    found=$(identify -format '%wx%h' "$prefix/$file")
    [ "$found" = "${size}x${size}" ] || fail "$file is $found, not ${size}x${size}"
done

program=$prefix/bin/zoraki-j
[ -x "$program" ] || fail "bin/zoraki-j is not executable"
ldd "$program" >"$tmp/ldd.txt" 2>&1 || fail "ldd cannot read bin/zoraki-j"
if grep -q 'not found' "$tmp/ldd.txt"; then
    grep 'not found' "$tmp/ldd.txt" >&2
    fail "bin/zoraki-j needs libraries that are not found"
fi

# The installed program takes its sound from <program folder>/../share/zoraki-j.
sound=$prefix/bin/../share/zoraki-j/ss.wav
cmp -s "$sound" "$source/resources/ss.wav" || fail "installed ss.wav differs from the source"
python3 - "$sound" <<'PY' || fail "ss.wav is not the expected clip"
import struct, sys, wave
with wave.open(sys.argv[1], "rb") as clip:
    assert clip.getnchannels() == 1 and clip.getsampwidth() == 2, "16-bit mono"
    assert clip.getframerate() == 44100, "44.1 kHz"
    rate = clip.getframerate()
    values = struct.unpack("<%dh" % clip.getnframes(), clip.readframes(clip.getnframes()))
loud = [i for i, v in enumerate(values) if abs(v) > 32]
assert loud, "the clip is silent"
# The player drops the end of a clip, so the sound must be followed by silence.
assert (len(values) - 1 - loud[-1]) / rate >= 0.14, "too little trailing silence"
PY

entry=$prefix/share/applications/$id.desktop
desktop-file-validate "$entry" || fail "desktop-file-validate rejects $id.desktop"
grep -qx 'Exec=zoraki-j' "$entry" || fail "the desktop entry does not start zoraki-j"
grep -qx "Icon=$id" "$entry" || fail "the desktop entry names another icon"
# Its actions are commands the installed program takes.
grep -qx 'Actions=toggle;lap;reset;' "$entry" || fail "the desktop entry lacks its actions"
for action in toggle lap reset; do
    sed -n "/^\[Desktop Action $action\]/,/^\[/p" "$entry" | grep -qx "Exec=zoraki-j --$action" ||
        fail "the desktop action $action does not run zoraki-j --$action"
    "$prefix/bin/zoraki-j" --help | grep -q -- "^  --$action " ||
        fail "the installed program does not list --$action"
done

# Activated over the bus: the entry's name is the bus name, and the service file starts the
# installed program for that name.
grep -qx 'DBusActivatable=true' "$entry" || fail "the desktop entry is not DBusActivatable"
service=$prefix/share/dbus-1/services/$id.service
[ -f "$service" ] || fail "not installed: share/dbus-1/services/$id.service"
grep -qx "Name=$id" "$service" || fail "the service file is not for $id"
grep -qx "Exec=$prefix/bin/zoraki-j" "$service" ||
    fail "the service file does not start $prefix/bin/zoraki-j: $(grep '^Exec=' "$service")"

# The bus interface's description, where D-Bus tools look for it: well-formed, ours.
interface=$prefix/share/dbus-1/interfaces/$id.xml
python3 - "$interface" "$id" <<'PY' || fail "no well-formed $id interface in share/dbus-1/interfaces"
import sys, xml.etree.ElementTree as ET
root = ET.parse(sys.argv[1]).getroot()
assert root.tag == "interface" and root.get("name") == sys.argv[2], root.attrib
assert root.find("method[@name='GetLaps']") is not None
PY

metainfo=$prefix/share/metainfo/$id.metainfo.xml
appstreamcli validate --no-net "$metainfo" >"$tmp/appstream.log" 2>&1 ||
    { cat "$tmp/appstream.log" >&2; fail "appstreamcli rejects the metainfo"; }
grep -q "<launchable type=\"desktop-id\">$id.desktop</launchable>" "$metainfo" ||
    fail "the metainfo does not launch $id.desktop"
if [ -n "$version" ]; then
    grep -q "<release version=\"$version\" " "$metainfo" ||
        fail "the metainfo has no release $version"
    grep -q "^\.TH ZORAKI-J 1 .* \"zoraki-j $version\"" "$prefix/share/man/man1/zoraki-j.1" ||
        fail "the manual page is not for version $version"
fi

# Started from another folder under an X server, the installed program shows its icon and
# reads its sound from the installed data folder (the sound is loaded just after start-up;
# its access time shows the read). Closed, it writes data.ini to the configuration folder,
# not into its bin folder, which it could write (as root can /usr/bin).
touch -a -d '2000-01-01 00:00:00' "$sound"
atime_before=$(stat -c %X "$sound")
mkdir -m 700 "$tmp/runtime" "$tmp/home"
(cd "$tmp/home" && HOME=$tmp/home XDG_CONFIG_HOME=$tmp/home/.config \
    XDG_RUNTIME_DIR=$tmp/runtime dbus-run-session -- bash -c '
    program=$1 sound=$2 before=$3
    source "$5/scripts/wm-ready.sh"
    zj_x_start "$4" || exit 1
    zj_wm_start "$4" || { echo "check-install: openbox did not start" >&2; exit 1; }
    "$program" >/dev/null 2>&1 &
    pid=$!
    trap "kill $pid $ZJ_WM_PID $ZJ_X_PID 2>/dev/null" EXIT
    window=
    shown() {
        window=$(xdotool search --onlyvisible --classname zoraki-j 2>/dev/null | head -n 1)
        [ -n "$window" ]
    }
    zj_wait_until "$ZJ_BOUND_S" shown ||
        { echo "check-install: the installed program shows no window" >&2; exit 1; }
    xprop -id "$window" _NET_WM_ICON | grep -q "Icon (32 x 32)" ||
        { echo "check-install: the window has no 32 px icon" >&2; exit 1; }
    read_sound() { [ "$(stat -c %X "$sound")" != "$before" ]; }
    zj_wait_until "$ZJ_BOUND_S" read_sound ||
        { echo "check-install: the installed program did not read $sound" >&2; exit 1; }
    wmctrl -i -c "$window" ||
        { echo "check-install: wmctrl could not close the window" >&2; exit 1; }
    ended() { ! kill -0 "$pid" 2>/dev/null; }
    zj_wait_until "$ZJ_BOUND_S" ended ||
        { echo "check-install: the installed program does not end when closed" >&2; exit 1; }
' bash "$program" "$sound" "$atime_before" "$tmp" "$source") ||
    fail "the installed program did not start as installed"
[ ! -e "$prefix/bin/data.ini" ] || fail "the installed program wrote data.ini into its bin folder"
printf '1,1,1,1\r\n' | cmp -s - "$tmp/home/.config/zoraki-j/data.ini" ||
    fail "the installed program did not write its defaults to ~/.config/zoraki-j/data.ini"

echo "check-install: all installed files are in place and valid"
