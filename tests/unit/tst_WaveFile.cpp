// SPDX-License-Identifier: MIT
#include "WaveFile.h"

#include <QFile>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

// Builds small wave files in memory, runs the parser on them and compares the clip it returns,
// then does the same with the sound file from the build directory. The helpers nest: the number
// writers fill the chunk bodies, chunk adds the id and length, and riff wraps the finished chunks.
// Lengths and the block align can be overridden, which is how the damaged files are made. A row
// marked unusable expects no clip at all, and the other columns count only for usable rows.
QByteArray le16(int v) {
    QByteArray out(2, '\0');
    out[0] = char(v & 0xFF);
    out[1] = char((v >> 8) & 0xFF);
    return out;
}

// Writes the low half first and takes a qint64, so that lengths and products can be passed without
// narrowing.
QByteArray le32(qint64 v) {
    return le16(int(v & 0xFFFF)) + le16(int((v >> 16) & 0xFFFF));
}

// A negative length means the true size of the body; any other value is written as given, even if
// it does not fit the body.
QByteArray chunk(const char* id, const QByteArray& body, qint64 length = -1) {
    QByteArray out = QByteArray(id, 4) + le32(length < 0 ? body.size() : length) + body;
    // Chunks start at even offsets, so an odd body gets a pad byte, which the length does not
    // count.
    if (body.size() % 2)
        out += '\0';
    return out;
}

QByteArray fmt(int tag, int channels, int rate, int bits, int align = -1) {
    // The usual value is whole bytes per frame: 2 channels of 16 bits give 4. For 4-bit mono this
    // would come to 0, so the ADPCM row passes its own.
    if (align < 0)
        align = channels * bits / 8;
    return chunk("fmt ", le16(tag) + le16(channels) + le32(rate) + le32(qint64(rate) * align) +
                             le16(align) + le16(bits));
}

// The extensible header: the classic fields, cbSize 22, valid bits, channel mask, GUID.
QByteArray fmtExtensible(int subTag, int channels, int rate, int bits) {
    const int align = channels * bits / 8;
    // The sub-format starts with the tag that 0xFFFE stands in for. The 14 bytes after it are only
    // filler, so the accepted extensible row shows that they do not decide the outcome.
    return chunk("fmt ", le16(0xFFFE) + le16(channels) + le32(rate) + le32(qint64(rate) * align) +
                             le16(align) + le16(bits) + le16(22) + le16(bits) + le32(4) +
                             le16(subTag) + QByteArray(14, '\x11'));
}

QByteArray riff(const QByteArray& chunks) {
    // The length counts "WAVE" and the chunks, but not the 8 bytes of "RIFF" and the length
    // itself.
    return "RIFF" + le32(4 + chunks.size()) + "WAVE" + chunks;
}

} // namespace

class tst_WaveFile : public QObject {
    Q_OBJECT

private slots:
    void parse_data();
    void parse();
    void ourSound();
};

void tst_WaveFile::parse_data() {
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<bool>("usable");
    QTest::addColumn<int>("channels");
    QTest::addColumn<int>("bits");
    QTest::addColumn<QByteArray>("data");
    const QByteArray pcm("\x01\x02\x03\x04\x05\x06", 6);

    QTest::newRow("16-bit mono") << riff(fmt(1, 1, 44100, 16) + chunk("data", pcm)) << true << 1
                                 << 16 << pcm;
    QTest::newRow("8-bit stereo") << riff(fmt(1, 2, 8000, 8) + chunk("data", pcm)) << true << 2 << 8
                                  << pcm;
    QTest::newRow("extensible PCM")
        << riff(fmtExtensible(1, 2, 48000, 16) + chunk("data", pcm.left(4))) << true << 2 << 16
        << pcm.left(4);
    // Chunks before the data are skipped, an odd one with its pad byte.
    QTest::newRow("odd chunk before data")
        << riff(fmt(1, 1, 22050, 16) + chunk("LIST", "abc") + chunk("data", pcm)) << true << 1 << 16
        << pcm;
    // Keeps the 8 header bytes and 5 bytes of data. The clip takes what is there, cut to whole
    // 2-byte frames: 4 bytes.
    QTest::newRow("data length past the end")
        << riff(fmt(1, 1, 44100, 16) + chunk("data", pcm, 0x7FFFFFFF).left(8 + 5)) << true << 1
        << 16 << pcm.left(4);
    // A 16-bit stereo frame is 4 bytes, so 6 bytes hold one frame and the last 2 are dropped.
    QTest::newRow("half a frame at the end")
        << riff(fmt(1, 2, 44100, 16) + chunk("data", pcm)) << true << 2 << 16 << pcm.left(4);

    const auto refused = [](const char* name, const QByteArray& file) {
        QTest::newRow(name) << file << false << 0 << 0 << QByteArray();
    };
    refused("empty file", QByteArray());
    refused("text", "RIFF not really a wave file");
    refused("RIFF of another kind", "RIFF" + le32(4) + "AVI ");
    refused("float samples", riff(fmt(3, 1, 44100, 32) + chunk("data", pcm.left(4))));
    refused("24-bit", riff(fmt(1, 1, 44100, 24) + chunk("data", pcm)));
    refused("ADPCM", riff(fmt(2, 1, 44100, 4, 256) + chunk("data", pcm)));
    refused("extensible float", riff(fmtExtensible(3, 1, 44100, 32) + chunk("data", pcm.left(4))));
    refused("six channels", riff(fmt(1, 6, 44100, 16) + chunk("data", QByteArray(12, 0))));
    refused("no channels", riff(fmt(1, 0, 44100, 16) + chunk("data", pcm)));
    refused("rate 0", riff(fmt(1, 1, 0, 16) + chunk("data", pcm)));
    // Two channels of 16 bits need an align of 4, and the header says 2.
    refused("block align wrong", riff(fmt(1, 2, 44100, 16, 2) + chunk("data", pcm)));
    refused("data before format", riff(chunk("data", pcm) + fmt(1, 1, 44100, 16)));
    refused("no data", riff(fmt(1, 1, 44100, 16)));
    refused("empty data", riff(fmt(1, 1, 44100, 16) + chunk("data", QByteArray())));
    refused("less than a frame", riff(fmt(1, 2, 44100, 16) + chunk("data", pcm.left(3))));
    // Leaves the 8 header bytes and 12 of the 16 format bytes.
    refused("format cut short", riff(fmt(1, 1, 44100, 16).left(20)));
    // Skipping 1000 bytes leads past the end, so the data chunk is not reached. Only the data
    // chunk itself may claim too much.
    refused("chunk longer than the file",
            riff(fmt(1, 1, 44100, 16) + chunk("LIST", "abcd", 1000) + chunk("data", pcm)));
}

void tst_WaveFile::parse() {
    QFETCH(QByteArray, file);
    QFETCH(bool, usable);
    const std::optional<platform::WaveClip> clip = platform::parseWave(file);
    QCOMPARE(clip.has_value(), usable);
    // A refused file has no clip to look into, so the test ends here for those rows.
    if (!clip)
        return;
    QFETCH(int, channels);
    QFETCH(int, bits);
    QFETCH(QByteArray, data);
    QCOMPARE(clip->channels, channels);
    QCOMPARE(clip->bits, bits);
    QCOMPARE(clip->data, data);
}

// The file the program ships: 200 ms of 16-bit mono at 44.1 kHz.
void tst_WaveFile::ourSound() {
    // Needs ZJ_BUILD_DIR to name the directory that holds ss.wav; otherwise the open below fails
    // the test.
    QFile file(qEnvironmentVariable("ZJ_BUILD_DIR") + u"/ss.wav"_s);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const std::optional<platform::WaveClip> clip = platform::parseWave(file.readAll());
    QVERIFY(clip);
    QCOMPARE(clip->channels, 1);
    QCOMPARE(clip->rate, 44100);
    QCOMPARE(clip->bits, 16);
    // 200 ms at 44100 frames a second are 8820 frames of 2 bytes each, 17640 bytes.
    QCOMPARE(clip->data.size(), 8820 * 2);
}

QTEST_GUILESS_MAIN(tst_WaveFile)
#include "tst_WaveFile.moc"
