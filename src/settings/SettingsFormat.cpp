// SPDX-License-Identifier: MIT
#include "SettingsFormat.h"

#include "SequentialInput.h"
#include "TextNumber.h"

namespace settings {

// Turns the bytes of a settings record into option values and option values back into bytes.
// parseSettings cuts the content into at most four texts with readSettingsFields and passes each
// through convertOptionValue; formatSettingsRecord builds the line from the numbers. No state is
// kept between calls.
QStringList readSettingsFields(const QByteArray& content) {
    QByteArrayView view(content);
    view = view.first(qMin(view.size(), qsizetype(MAX_SETTINGS_BYTES)));
    if (view.startsWith("\xEF\xBB\xBF"))
        view = view.sliced(3);
    platform::SequentialInput input(QString::fromUtf8(view));
    QStringList fields;
    while (fields.size() < SETTINGS_FIELDS) {
        std::optional<QString> field = input.readField();
        if (!field)
            break;
        fields.append(std::move(*field));
    }
    return fields;
}

std::optional<int> convertOptionValue(const QString& field) {
    const std::optional<double> number = platform::textToDouble(field);
    if (!number)
        return std::nullopt;
    const std::optional<qint16> value = platform::doubleToInt16(*number);
    // The range is tested after rounding, so 2.4 becomes 2 and is accepted, while 2.6 becomes 3
    // and is refused.
    if (!value || *value < 0 || *value > 2)
        return std::nullopt;
    return int(*value);
}

QByteArray formatSettingsRecord(int s, int l, int e, int u) {
    QByteArray recordBytes;
    recordBytes += QByteArray::number(s);
    recordBytes += ',';
    recordBytes += QByteArray::number(l);
    recordBytes += ',';
    recordBytes += QByteArray::number(e);
    recordBytes += ',';
    recordBytes += QByteArray::number(u);
    recordBytes += "\r\n";
    return recordBytes;
}

SettingsRead parseSettings(const QByteArray& content) {
    SettingsRead read;
    read.fields = readSettingsFields(content);
    // readSettingsFields stops at SETTINGS_FIELDS, so i stays inside values; entries without a
    // field remain empty.
    for (qsizetype i = 0; i < read.fields.size(); ++i)
        read.values[size_t(i)] = convertOptionValue(read.fields[i]);
    return read;
}

} // namespace settings
