#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# What a screen reader hears, through the real AT-SPI stack in a private session bus: the
# bus launcher with IsEnabled set, Qt's bridge, and a client on gi.repository.Atspi
# (atspi_client.py) that drives the program and listens as Orca would. lib.sh runs the case
# in its own session bus, where the bus launcher below is started.
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"
zj_e2e_init accessibility "$@"

client="$(dirname "${BASH_SOURCE[0]}")/atspi_client.py"
/usr/bin/python3 -c 'import gi; gi.require_version("Atspi", "2.0")' 2>/dev/null ||
    zj_fail "python3-gi or gir1.2-atspi-2.0 is missing"

# Only this session's buses.
zj_start_atspi_bus

export QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1
zj_start
zj_shot 1-start
/usr/bin/python3 "$client" run "$ZJ_WID" ||
    zj_fail "the screen reader's view is wrong (program log: $(tail -c 600 "$ZJ_TMP/program.log"))"
zj_shot 2-done

zj_close_by_wm
zj_expect_clean_exit
zj_log "passed"
