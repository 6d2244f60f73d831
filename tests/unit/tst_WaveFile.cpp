// SPDX-License-Identifier: MIT
#include "WaveFile.h"

#include <QFile>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

QByteArray Le16(int v) {
    QByteArray out(2, '\0');
    out[0] = char(v & 0xFF);
    out[1] = char((v >> 8) & 0xFF);
    return out;
}

QByteArray Le32(qint64 v) {
    return Le16(int(v & 0xFFFF)) + Le16(int((v >> 16) & 0xFFFF));
}

QByteArray Chunk(const char* id, const QByteArray& body, qint64 lngLength = -1) {
    QByteArray out = QByteArray(id, 4) + Le32(lngLength < 0 ? body.size() : lngLength) + body;
    if (body.size() % 2)
        out += '\0';
    return out;
}

QByteArray Fmt(int tag, int channels, int rate, int bits, int align = -1) {
    if (align < 0)
        align = channels * bits / 8;
    return Chunk("fmt ", Le16(tag) + Le16(channels) + Le32(rate) + Le32(qint64(rate) * align) +
                             Le16(align) + Le16(bits));
}

// The extensible header: the classic fields, cbSize 22, valid bits, channel mask, GUID.
QByteArray FmtExtensible(int subTag, int channels, int rate, int bits) {
    const int align = channels * bits / 8;
    return Chunk("fmt ", Le16(0xFFFE) + Le16(channels) + Le32(rate) + Le32(qint64(rate) * align) +
                             Le16(align) + Le16(bits) + Le16(22) + Le16(bits) + Le32(4) +
                             Le16(subTag) + QByteArray(14, '\x11'));
}

QByteArray Riff(const QByteArray& chunks) {
    return "RIFF" + Le32(4 + chunks.size()) + "WAVE" + chunks;
}

} // namespace

class tst_WaveFile : public QObject {
    Q_OBJECT

private slots:
    void Parse_data();
    void Parse();
    void OurSound();
};

void tst_WaveFile::Parse_data() {
    QTest::addColumn<QByteArray>("bytFile");
    QTest::addColumn<bool>("bolUsable");
    QTest::addColumn<int>("intChannels");
    QTest::addColumn<int>("intBits");
    QTest::addColumn<QByteArray>("bytData");
    const QByteArray pcm("\x01\x02\x03\x04\x05\x06", 6);

    QTest::newRow("16-bit mono") << Riff(Fmt(1, 1, 44100, 16) + Chunk("data", pcm)) << true << 1
                                 << 16 << pcm;
    QTest::newRow("8-bit stereo") << Riff(Fmt(1, 2, 8000, 8) + Chunk("data", pcm)) << true << 2 << 8
                                  << pcm;
    QTest::newRow("extensible PCM")
        << Riff(FmtExtensible(1, 2, 48000, 16) + Chunk("data", pcm.left(4))) << true << 2 << 16
        << pcm.left(4);
    // Chunks before the data are skipped, an odd one with its pad byte.
    QTest::newRow("odd chunk before data")
        << Riff(Fmt(1, 1, 22050, 16) + Chunk("LIST", "abc") + Chunk("data", pcm)) << true << 1 << 16
        << pcm;
    QTest::newRow("data length past the end")
        << Riff(Fmt(1, 1, 44100, 16) + Chunk("data", pcm, 0x7FFFFFFF).left(8 + 5)) << true << 1
        << 16 << pcm.left(4);
    QTest::newRow("half a frame at the end")
        << Riff(Fmt(1, 2, 44100, 16) + Chunk("data", pcm)) << true << 2 << 16 << pcm.left(4);

    const auto refused = [](const char* name, const QByteArray& file) {
        QTest::newRow(name) << file << false << 0 << 0 << QByteArray();
    };
    refused("empty file", QByteArray());
    refused("text", "RIFF not really a wave file");
    refused("RIFF of another kind", "RIFF" + Le32(4) + "AVI ");
    refused("float samples", Riff(Fmt(3, 1, 44100, 32) + Chunk("data", pcm.left(4))));
    refused("24-bit", Riff(Fmt(1, 1, 44100, 24) + Chunk("data", pcm)));
    refused("ADPCM", Riff(Fmt(2, 1, 44100, 4, 256) + Chunk("data", pcm)));
    refused("extensible float", Riff(FmtExtensible(3, 1, 44100, 32) + Chunk("data", pcm.left(4))));
    refused("six channels", Riff(Fmt(1, 6, 44100, 16) + Chunk("data", QByteArray(12, 0))));
    refused("no channels", Riff(Fmt(1, 0, 44100, 16) + Chunk("data", pcm)));
    refused("rate 0", Riff(Fmt(1, 1, 0, 16) + Chunk("data", pcm)));
    refused("block align wrong", Riff(Fmt(1, 2, 44100, 16, 2) + Chunk("data", pcm)));
    refused("data before format", Riff(Chunk("data", pcm) + Fmt(1, 1, 44100, 16)));
    refused("no data", Riff(Fmt(1, 1, 44100, 16)));
    refused("empty data", Riff(Fmt(1, 1, 44100, 16) + Chunk("data", QByteArray())));
    refused("less than a frame", Riff(Fmt(1, 2, 44100, 16) + Chunk("data", pcm.left(3))));
    refused("format cut short", Riff(Fmt(1, 1, 44100, 16).left(20)));
    refused("chunk longer than the file",
            Riff(Fmt(1, 1, 44100, 16) + Chunk("LIST", "abcd", 1000) + Chunk("data", pcm)));
}

void tst_WaveFile::Parse() {
    QFETCH(QByteArray, bytFile);
    QFETCH(bool, bolUsable);
    const std::optional<platform::WaveClip> clip = platform::ParseWave(bytFile);
    QCOMPARE(clip.has_value(), bolUsable);
    if (!clip)
        return;
    QFETCH(int, intChannels);
    QFETCH(int, intBits);
    QFETCH(QByteArray, bytData);
    QCOMPARE(clip->intChannels, intChannels);
    QCOMPARE(clip->intBits, intBits);
    QCOMPARE(clip->bytData, bytData);
}

// The file the program ships: 200 ms of 16-bit mono at 44.1 kHz.
void tst_WaveFile::OurSound() {
    QFile file(qEnvironmentVariable("ZJ_BUILD_DIR") + u"/ss.wav"_s);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const std::optional<platform::WaveClip> clip = platform::ParseWave(file.readAll());
    QVERIFY(clip);
    QCOMPARE(clip->intChannels, 1);
    QCOMPARE(clip->intRate, 44100);
    QCOMPARE(clip->intBits, 16);
    QCOMPARE(clip->bytData.size(), 8820 * 2);
}

QTEST_GUILESS_MAIN(tst_WaveFile)
#include "tst_WaveFile.moc"
