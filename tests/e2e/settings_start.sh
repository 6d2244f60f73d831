#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Start-up with a data.ini of junk: all four options come up on, and closing the window
# rewrites the file whole with them. A file that fails only at its last field keeps the
# third; a well-formed one shows that the options read are really the file's.
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"
zj_e2e_init settings-start "$@"

# name | data.ini bytes (printf format) | record written at exit (printf format)
cases=(
    "garbage|\\x00\\xff\\xfe junk \\x1b[2J\\r\\n\\x89PNG|1,1,1,1\\r\\n"
    "words|abc,def,ghi,jkl\\r\\n|1,1,1,1\\r\\n"
    "out-of-range|3,0,0,0\\r\\n|1,1,1,1\\r\\n"
    "two-fields|0,0\\r\\n|1,1,1,1\\r\\n"
    "empty||1,1,1,1\\r\\n"
    "fourth-refused|1,0,0,x\\r\\n|1,1,0,1\\r\\n"
    "well-formed|0,1,0,0\\r\\n|0,1,0,0\\r\\n"
)

for row in "${cases[@]}"; do
    IFS='|' read -r name content want <<<"$row"
    # shellcheck disable=SC2059
    printf "$content" >"$(zj_data_ini)"
    zj_start
    zj_shot "$name"
    zj_close_by_wm
    zj_expect_clean_exit
    zj_expect_bytes "$(zj_data_ini)" "$want"
    zj_log "$name: data.ini after the run is $(od -An -c "$(zj_data_ini)" | tr -s ' ')"
done
zj_log "passed"
