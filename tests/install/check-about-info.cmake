# SPDX-License-Identifier: MIT
# The configure-time check of the about window's addresses: run with
# cmake -DZJ_CHECKS=<CheckAboutInfo.cmake> -P check-about-info.cmake
include(${ZJ_CHECKS})

set(intFailures 0)
# zj_expect(<ok|bad> <web> <mail> <maker>)
function(zj_expect strWanted strWeb strMail strMaker)
    zj_check_about_info("${strWeb}" "${strMail}" "${strMaker}" strError)
    if(strWanted STREQUAL "ok" AND NOT strError STREQUAL "")
        message(SEND_ERROR "refused good values '${strWeb}' '${strMail}' '${strMaker}': ${strError}")
    elseif(strWanted STREQUAL "bad" AND strError STREQUAL "")
        message(SEND_ERROR "accepted bad values '${strWeb}' '${strMail}' '${strMaker}'")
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
