# SPDX-License-Identifier: MIT
# Checks the maker's details before they are compiled into the about window. The web
# address and the mail address reach the desktop's URL handler, so only an http(s)
# address and a plain mail address pass; the maker line is one line of text.
# zj_check_about_info(<web> <mail> <maker> <out>): <out> is empty, or says what is wrong.
function(zj_check_about_info web mail maker outError)
    set(error "")
    # Letters, digits and the URL delimiters; no blanks, quotes, backslashes or controls.
    if(NOT web MATCHES
       "^https?://[A-Za-z0-9-]+(\\.[A-Za-z0-9-]+)*(:[0-9]+)?(/[A-Za-z0-9._~!$&()*+,;=:@/%?#-]*)?$")
        string(APPEND error "ZJ_WEB_ADDRESS must be an http:// or https:// address "
                               "without blanks or quotes: '${web}'. ")
    endif()
    # One '@' and none of the characters that would add headers, a fragment or an escape
    # to the mailto: URL.
    if(NOT mail MATCHES "^[A-Za-z0-9._+-]+@[A-Za-z0-9-]+(\\.[A-Za-z0-9-]+)*$")
        string(APPEND error "ZJ_MAIL_ADDRESS must be a plain address such as "
                               "name@example.org (no blanks, '?', '&', '#', '%', quotes or a "
                               "second '@'): '${mail}'. ")
    endif()
    if(maker STREQUAL "")
        string(APPEND error "ZJ_MAKER_LINE must not be empty. ")
    endif()
    foreach(code RANGE 1 31)
        string(ASCII ${code} control)
        string(FIND "${maker}" "${control}" at)
        if(NOT at EQUAL -1)
            string(APPEND error "ZJ_MAKER_LINE must be one line without control characters. ")
            break()
        endif()
    endforeach()
    set(${outError} "${error}" PARENT_SCOPE)
endfunction()
