# SPDX-License-Identifier: MIT
# The configure-time check of the about window's addresses: run with
# cmake -DZJ_CHECKS=<CheckAboutInfo.cmake> -P check-about-info.cmake
include(${ZJ_CHECKS})

set(failures 0)
# zj_expect(<ok|bad> <web> <mail> <maker>)
function(zj_expect wanted web mail maker)
    zj_check_about_info("${web}" "${mail}" "${maker}" error)
    if(wanted STREQUAL "ok" AND NOT error STREQUAL "")
        message(SEND_ERROR "refused good values '${web}' '${mail}' '${maker}': ${error}")
    elseif(wanted STREQUAL "bad" AND error STREQUAL "")
        message(SEND_ERROR "accepted bad values '${web}' '${mail}' '${maker}'")
    endif()
endfunction()

set(web https://zj.example)
set(mail zoraki@zj.example)
set(maker "2026 ゾラキ-J")

zj_expect(ok "${web}" "${mail}" "${maker}")
zj_expect(ok "http://zj.example:8080/a/b?x=1&y=2#top" "${mail}" "${maker}")
zj_expect(ok "${web}" "first.last+tag@mail.zj.example" "${maker}")
zj_expect(ok "${web}" "${mail}" "2026 \"Zoraki\" \\ Works")

# Web addresses that are not plain http(s) pages.
zj_expect(bad "file:///etc/passwd" "${mail}" "${maker}")
zj_expect(bad "javascript:alert(1)" "${mail}" "${maker}")
zj_expect(bad "ftp://zj.example/" "${mail}" "${maker}")
zj_expect(bad "https://" "${mail}" "${maker}")
zj_expect(bad "https://zj.example/a b" "${mail}" "${maker}")
zj_expect(bad "https://zj.example/\"x" "${mail}" "${maker}")
zj_expect(bad "https://zj.example/'x" "${mail}" "${maker}")
zj_expect(bad "https://zj.example/\\x" "${mail}" "${maker}")
zj_expect(bad " https://zj.example/" "${mail}" "${maker}")
zj_expect(bad "HTTPS://zj.example/\n" "${mail}" "${maker}")

# Mail addresses that would change the mailto: URL.
zj_expect(bad "${web}" "mailto:zoraki@zj.example" "${maker}")
zj_expect(bad "${web}" "zoraki@zj.example?subject=x" "${maker}")
zj_expect(bad "${web}" "zoraki@zj.example&cc=x@y.example" "${maker}")
zj_expect(bad "${web}" "zoraki@zj.example#x" "${maker}")
zj_expect(bad "${web}" "zoraki%40x@zj.example" "${maker}")
zj_expect(bad "${web}" "zo raki@zj.example" "${maker}")
zj_expect(bad "${web}" "\"zoraki\"@zj.example" "${maker}")
zj_expect(bad "${web}" "a@b@zj.example" "${maker}")
zj_expect(bad "${web}" "zoraki.zj.example" "${maker}")
zj_expect(bad "${web}" "zoraki@zj.example\n" "${maker}")
zj_expect(bad "${web}" "" "${maker}")

# The maker line is one line of text.
zj_expect(bad "${web}" "${mail}" "")
zj_expect(bad "${web}" "${mail}" "2026\nZoraki")
zj_expect(bad "${web}" "${mail}" "2026\tZoraki")
