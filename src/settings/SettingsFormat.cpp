// SPDX-License-Identifier: MIT
#include "SettingsFormat.h"

#include "SequentialInput.h"
#include "TextNumber.h"

namespace settings {

QStringList ReadSettingsFields(const QByteArray& bytContent) {
    QByteArrayView bytView(bytContent);
    bytView = bytView.first(qMin(bytView.size(), qsizetype(MAX_SETTINGS_BYTES)));
    if (bytView.startsWith("\xEF\xBB\xBF"))
        bytView = bytView.sliced(3);
    platform::SequentialInput input(QString::fromUtf8(bytView));
    QStringList fields;
    while (fields.size() < SETTINGS_FIELDS) {
        std::optional<QString> strField = input.ReadField();
        if (!strField)
            break;
        fields.append(std::move(*strField));
    }
    return fields;
}

std::optional<int> ConvertOptionValue(const QString& strField) {
    const std::optional<double> dblNumber = platform::TextToDouble(strField);
    if (!dblNumber)
        return std::nullopt;
    const std::optional<qint16> intValue = platform::DoubleToInt16(*dblNumber);
    if (!intValue || *intValue < 0 || *intValue > 2)
        return std::nullopt;
    return int(*intValue);
}

QByteArray FormatSettingsRecord(int s, int l, int e, int u) {
    QByteArray bytRecord;
    bytRecord += QByteArray::number(s);
    bytRecord += ',';
    bytRecord += QByteArray::number(l);
    bytRecord += ',';
    bytRecord += QByteArray::number(e);
    bytRecord += ',';
    bytRecord += QByteArray::number(u);
    bytRecord += "\r\n";
    return bytRecord;
}

SettingsRead ParseSettings(const QByteArray& bytContent) {
    SettingsRead read;
    read.fields = ReadSettingsFields(bytContent);
    for (qsizetype i = 0; i < read.fields.size(); ++i)
        read.values[size_t(i)] = ConvertOptionValue(read.fields[i]);
    return read;
}

} // namespace settings
