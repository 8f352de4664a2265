/*
 * Tests ReportReassembler by feeding it reports written in hex and checking the decoded frames,
 * the hex of the frame in progress, the count of empty reports, and whether a frame is in
 * progress. In each report, the low nibble of the first byte is the payload count. A count of
 * zero, or one above nine, makes the report empty and ends a frame. A frame is decoded only when
 * its bytes 21 and 22 are CR LF, and its text is the uppercase hex of its bytes. Further cases
 * check that discardUntilPause drops everything before the next empty report, and that collected
 * text stays bounded.
 */
#include "link/report_reassembler.h"

#include <QtTest>

using qm::link::ReportReassembler;

namespace {

// A 22-byte frame that ends in CR LF, as hex bytes.
const QByteArray kFrame = QByteArray::fromHex("FFFFF3007A7DFD7D7A1007FDB7368DB7D7DFD1F90D0A");

// An empty string gives a zero-length report, which the "empty data" row relies on.
QList<QByteArray> reportsOf(const QStringList& hexReports) {
  QList<QByteArray> reports;
  for (const QString& hex : hexReports) {
    reports.append(QByteArray::fromHex(hex.toLatin1()));
  }
  return reports;
}

// The frame cut into count-byte reports of the given sizes.
QStringList payloadReports(const QByteArray& bytes, const QList<int>& counts) {
  QStringList reports;
  qsizetype at = 0;
  for (const int count : counts) {
    // The count is one hex digit after F, so each count must be from 0 to 15. Count 7 at offset 0
    // of kFrame, for example, gives "F7" followed by the first seven bytes in hex.
    reports << QString("F%1").arg(count) + QString::fromLatin1(bytes.mid(at, count).toHex()) ;
    at += count;
  }
  return reports;
}

}  // namespace

class TestReportReassembler : public QObject {
  Q_OBJECT

private slots:
  void reports_data() {
    QTest::addColumn<QStringList>("reports");
    QTest::addColumn<QStringList>("frames");
    QTest::addColumn<QString>("frameHexAfter");
    QTest::addColumn<int>("emptyReportCount");

    const QString frameText = QString::fromLatin1(kFrame.toHex().toUpper());
    QByteArray broken = kFrame;
    // Replaces the LF at index 21, so the frame no longer ends in CR LF.
    broken[21] = 0x0B;

    QTest::newRow("7 7 7 1 then empty") << (payloadReports(kFrame, {7, 7, 7, 1}) << "F0") << QStringList{frameText} << "" << 1;
    QTest::newRow("no CR LF is dropped") << (payloadReports(broken, {7, 7, 7, 1}) << "F0") << QStringList{} << "" << 1;
    // Twenty-one bytes with "00" as the ending report, a count of zero with a zero high nibble.
    QTest::newRow("short frame is dropped") << (payloadReports(kFrame.left(21), {7, 7, 7}) << "00") << QStringList{} << "" << 1;
    QTest::newRow("frame waits for the empty report") << payloadReports(kFrame, {7, 7, 7, 1}) << QStringList{} << frameText << 0;
    // Count 3 takes AABBCC and ignores DD, while the F high nibble adds nothing.
    QTest::newRow("high nibble ignored") << QStringList{"F3AABBCCDD"} << QStringList{} << "AABBCC" << 0;
    // Count 10 makes the second report empty. It ends the two-byte frame undecoded and is counted.
    QTest::newRow("count 0A is no payload") << QStringList{"F2AABB", "0AAABB"} << QStringList{} << "" << 1;
    QTest::newRow("eight empty reports") << QStringList{"F0", "00", "FF", "FA", "F0", "F0", "F0", "F0"} << QStringList{} << "" << 8;
    QTest::newRow("payload resets the count") << QStringList{"F0", "F0", "F1AB"} << QStringList{} << "AB" << 0;
    QTest::newRow("empty data ends a frame uncounted")
        << (payloadReports(kFrame, {7, 7, 7, 1}) << "") << QStringList{frameText} << "" << 0;
    // A count larger than the report takes only the bytes present, here seven.
    QTest::newRow("count beyond the report") << QStringList{"F9" "01020304050607"} << QStringList{} << "01020304050607" << 0;
    // Forty-four bytes decode as one text, since bytes 21 and 22 are the first frame's CR LF.
    QTest::newRow("two frames glued")
        << (payloadReports(kFrame + kFrame, {7, 7, 7, 7, 7, 7, 2}) << "F0") << QStringList{frameText + frameText} << "" << 1;
    QTest::newRow("count 9 in a long report") << QStringList{"F9" "010203040506070809FF"} << QStringList{} << "010203040506070809" << 0;
  }
  void reports() {
    QFETCH(QStringList, reports);
    QFETCH(QStringList, frames);
    QFETCH(QString, frameHexAfter);
    QFETCH(int, emptyReportCount);
    QStringList decoded;
    ReportReassembler reassembler([&](std::string_view text) { decoded << QString::fromLatin1(text.data(), static_cast<qsizetype>(text.size())); });
    for (const QByteArray& report : reportsOf(reports)) {
      reassembler.addReport(0, reinterpret_cast<const std::uint8_t*>(report.constData()), static_cast<std::uint16_t>(report.size()));
    }
    QCOMPARE(decoded, frames);
    QCOMPARE(QString::fromLatin1(reassembler.frameHex().data(), static_cast<qsizetype>(reassembler.frameHex().size())), frameHexAfter);
    QCOMPARE(reassembler.emptyReportCount(), emptyReportCount);
    // frameInProgress holds exactly when frameHex is not empty.
    QCOMPARE(reassembler.frameInProgress(), !frameHexAfter.isEmpty());
  }

  // When reading starts, what comes before the first pause is old: the rest of a frame begun
  // earlier, or the chip's buffer handed over back to back. Only the frame after it is decoded.
  void startDiscardsUntilAPause_data() {
    QTest::addColumn<QStringList>("before");  // reports of the previous reading, before the start
    QTest::addColumn<QStringList>("after");
    QTest::addColumn<int>("decoded");  // frames decoded, all of them the fresh one
    QByteArray stale = kFrame;
    // Changes byte 3, so a decoded stale frame would not match kFrame in the final comparison.
    stale[3] = 0x11;
    const QStringList fresh = payloadReports(kFrame, {7, 7, 7, 1}) << "F0";
    QTest::newRow("a frame cut by the stop, the rest of another after the start")
        << payloadReports(kFrame, {7, 3}) << (payloadReports(kFrame.mid(10), {7, 5}) << "F0") + fresh << 1;
    QTest::newRow("the chip's buffer back to back")
        << QStringList() << (payloadReports(stale + stale + kFrame.left(6), {7, 7, 7, 7, 7, 7, 7, 3}) << "F0") + fresh << 1;
    QTest::newRow("a pause at once") << QStringList() << QStringList{"F0"} + fresh << 1;
    QTest::newRow("no pause yet") << QStringList() << payloadReports(kFrame, {7, 7, 7, 1}) << 0;
  }
  void startDiscardsUntilAPause() {
    QFETCH(QStringList, before);
    QFETCH(QStringList, after);
    QFETCH(int, decoded);
    QStringList frames;
    ReportReassembler reassembler([&](std::string_view text) { frames << QString::fromLatin1(text.data(), static_cast<qsizetype>(text.size())); });
    const auto add = [&](const QStringList& hexReports) {
      for (const QByteArray& report : reportsOf(hexReports)) {
        reassembler.addReport(0, reinterpret_cast<const std::uint8_t*>(report.constData()), static_cast<std::uint16_t>(report.size()));
      }
    };
    add(before);
    reassembler.discardUntilPause();
    add(after);
    // Builds `decoded` copies of kFrame's text; any stale or partial frame would break the match.
    QCOMPARE(frames, QStringList(decoded, QString::fromLatin1(kFrame.toHex().toUpper())));
    // Bytes discarded before the pause are not collected either, not even in the "no pause yet"
    // row.
    QVERIFY(reassembler.frameHex().empty());
  }

  // A cable that never pauses cannot make the collected text grow without end; the frame is
  // still judged by its bytes 21 and 22.
  void endlessPayloadIsBounded() {
    int decoded = 0;
    ReportReassembler reassembler([&](std::string_view text) {
      ++decoded;
      QCOMPARE(text.size(), ReportReassembler::kMaxFrameHex);
    });
    // The first 22 bytes arrive as 7, 7 and 8, so the frame's CR LF sits at bytes 21 and 22 before
    // the filler begins.
    const QByteArray first = QByteArray::fromHex("F7") + kFrame.left(7);
    const QByteArray middle = QByteArray::fromHex("F7") + kFrame.mid(7, 7);
    const QByteArray last = QByteArray::fromHex("F8") + kFrame.mid(14, 8);
    for (const QByteArray& report : {first, middle, last}) {
      reassembler.addReport(0, reinterpret_cast<const std::uint8_t*>(report.constData()), static_cast<std::uint16_t>(report.size()));
    }
    const std::uint8_t filler[] = {0xF7, 1, 2, 3, 4, 5, 6, 7};
    for (int i = 0; i < 100000; ++i) {
      reassembler.addReport(0, filler, sizeof filler);
    }
    // After 100000 seven-byte payloads, the collected hex stops at kMaxFrameHex instead of
    // growing.
    QCOMPARE(reassembler.frameHex().size(), ReportReassembler::kMaxFrameHex);
    const std::uint8_t idle[] = {0xF0};
    reassembler.addReport(0, idle, sizeof idle);
    // The bounded text is still decoded once, because the check reads only bytes 21 and 22.
    QCOMPARE(decoded, 1);
  }
};

QTEST_APPLESS_MAIN(TestReportReassembler)
#include "tst_report_reassembler.moc"
