# SPDX-License-Identifier: MIT
# Checks the maker's details before they are compiled into the about window. The web
# address and the mail address reach the desktop's URL handler, so only an http(s)
# address and a plain mail address pass; the maker line is one line of text.
# zj_check_about_info(<web> <mail> <maker> <out>): <out> is empty, or says what is wrong.
function(zj_check_about_info strWeb strMail strMaker outError)
    set(strError "")
    # Letters, digits and the URL delimiters; no blanks, quotes, backslashes or controls.
    if(NOT strWeb MATCHES
       "^https?://[A-Za-z0-9-]+(\\.[A-Za-z0-9-]+)*(:[0-9]+)?(/[A-Za-z0-9._~!$&()*+,;=:@/%?#-]*)?$")
        string(APPEND strError "ZJ_WEB_ADDRESS must be an http:// or https:// address "
                               "without blanks or quotes: '${strWeb}'. ")
    endif()
    # One '@' and none of the characters that would add headers, a fragment or an escape
    # to the mailto: URL.
    if(NOT strMail MATCHES "^[A-Za-z0-9._+-]+@[A-Za-z0-9-]+(\\.[A-Za-z0-9-]+)*$")
        string(APPEND strError "ZJ_MAIL_ADDRESS must be a plain address such as "
                               "name@example.org (no blanks, '?', '&', '#', '%', quotes or a "
                               "second '@'): '${strMail}'. ")
    endif()
    if(strMaker STREQUAL "")
        string(APPEND strError "ZJ_MAKER_LINE must not be empty. ")
    endif()
    foreach(intCode RANGE 1 31)
        string(ASCII ${intCode} strControl)
        string(FIND "${strMaker}" "${strControl}" intAt)
        if(NOT intAt EQUAL -1)
            string(APPEND strError "ZJ_MAKER_LINE must be one line without control characters. ")
            break()
        endif()
    endforeach()
    set(${outError} "${strError}" PARENT_SCOPE)
endfunction()
