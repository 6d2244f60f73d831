// SPDX-License-Identifier: MIT
#include "StartupNotification.h"

#include <QString>

namespace platform {

// Checks text from outside and builds the message that ends a startup sequence; the builder does
// no checking itself.
bool isUsableStartupText(QByteArrayView text) {
    if (text.isEmpty() || text.size() > 1024)
        return false;
    // Where char is signed, bytes from 0x80 up are negative and would count as control characters
    // without the cast.
    for (const char c : text)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f)
            return false;
    return QUtf8StringView(text).isValidUtf8();
}

QByteArray startupRemoveMessage(QByteArrayView startupId) {
    QByteArray message = "remove: ID=";
    const bool quote =
        startupId.contains(' ') || startupId.contains('"') || startupId.contains('\\');
    if (!quote)
        return message.append(startupId);
    message += '"';
    for (const char c : startupId) {
        // The id a"b is sent as "a\"b".
        if (c == '"' || c == '\\')
            message += '\\';
        message += c;
    }
    return message + '"';
}

} // namespace platform
