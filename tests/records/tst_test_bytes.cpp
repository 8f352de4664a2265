// The canonical byte forms that the database keeps and an approval's digest covers.

#include "records/test_bytes.h"

#include <QtTest>

#include <functional>

using namespace qm::records;

// Checks the byte forms in memory only, with no database.
class TestTestBytes : public QObject {
  Q_OBJECT

private slots:
  // Worked out by hand from the documented form.
  void readingsForm() {
    // The first reading has every field set; the second has no number and an empty unit, so the
    // expected bytes cover both cases.
    const std::vector<StoredReading> readings{{1, 0, "1,000", "G\xA6\xB8"}, {std::nullopt, 500, "L", ""}};
    const QByteArray expected = QByteArray::fromHex(
        "514D5231" "00000002"
        "01" "00000001" "0000000000000000" "00000005" "312C303030" "00000003" "47A6B8"
        "00" "00000000" "00000000000001F4" "00000001" "4C" "00000000");
    // Comparing hex rather than raw bytes makes a failure print readable text.
    QCOMPARE(canonicalReadings(readings).toHex(), expected.toHex());
    // Decoding must give back the same readings, the missing number included.
    QCOMPARE(readingsFromCanonical(expected), std::optional(readings));
    // An empty list must encode and decode to an empty list, not to no value at all.
    QCOMPARE(readingsFromCanonical(canonicalReadings({})), std::optional(std::vector<StoredReading>{}));
  }

  void damagedReadingsAreRefused_data() {
    QTest::addColumn<QByteArray>("bytes");
    // One reading, encoded by the code under test; each row damages one place in it.
    const QByteArray good = canonicalReadings({{7, 1, "2,5", "M\xA6\xB8"}});
    // Only the first four bytes change, so the length stays the same.
    QTest::newRow("other magic") << QByteArray("QMR2") + good.mid(4);
    QTest::newRow("cut short") << good.chopped(1);
    QTest::newRow("bytes left over") << good + '\0';
    // Byte 8 becomes 0x02 and everything else is kept, so the length is unchanged and only that
    // byte is wrong.
    QTest::newRow("unknown flag") << good.left(8) + '\x02' + good.mid(9);
    // Bytes 4 to 7 become the largest unsigned 32-bit value, far more readings than the bytes can
    // hold.
    QTest::newRow("count beyond the readings") << good.left(4) + QByteArray::fromHex("FFFFFFFF") + good.mid(8);
    // Bytes 25 to 28 become 0x7FFFFFFF, a length reaching far beyond the last byte.
    QTest::newRow("length beyond the end") << good.left(25) + QByteArray::fromHex("7FFFFFFF") + good.mid(29);
    // No bytes at all, not even the four that the "other magic" row changes.
    QTest::newRow("empty") << QByteArray();
  }
  void damagedReadingsAreRefused() {
    QFETCH(QByteArray, bytes);
    QVERIFY(!readingsFromCanonical(bytes));
  }

  // Any change of a reading or of a field of the record changes the digest.
  void digestCoversEveryField_data() {
    QTest::addColumn<std::function<void(StoredTest&)>>("change");
    using Change = std::function<void(StoredTest&)>;
    // "R60" multiplies by 1 + 1e-15, which moves 2e9 by about 2e-6, a few units in the last place
    // of the double, so the digest must cover the full double. "reasons split differently" keeps
    // the text a, newline, b but as one entry instead of two.
    const std::vector<std::pair<const char*, Change>> changes{
        {"reading value", [](StoredTest& t) { t.readings[0].value = "1,001"; }},
        {"reading unit", [](StoredTest& t) { t.readings[0].unit = "M\xA6\xB8"; }},
        {"reading time", [](StoredTest& t) { t.readings[0].elapsedMs += 1; }},
        {"reading number", [](StoredTest& t) { t.readings[0].number.reset(); }},
        {"reading added", [](StoredTest& t) { t.readings.push_back({}); }},
        {"uuid", [](StoredTest& t) { t.uuid = QUuid::createUuid(); }},
        {"asset", [](StoredTest& t) { t.assetId += 'X'; }},
        {"moment", [](StoredTest& t) { t.testedAtMs += 1; }},
        {"offset", [](StoredTest& t) { t.utcOffsetSeconds = -3600; }},
        {"function", [](StoredTest& t) { t.function = "IR:500V 20G\xA6\xB8"; }},
        {"mode", [](StoredTest& t) { t.mode = "DAR"; }},
        {"R60", [](StoredTest& t) { t.r60 = *t.r60 * (1 + 1e-15); }},
        {"PI unknown", [](StoredTest& t) { t.pi.reset(); }},
        {"winding temperature", [](StoredTest& t) { t.windingCelsius = 40; }},
        {"connection", [](StoredTest& t) { t.connection = "V-PE"; }},
        {"corrected R60", [](StoredTest& t) { t.r60Corrected = 1; }},
        {"rule", [](StoredTest& t) { t.correctionRule = "IEEE 43 table"; }},
        {"verdict", [](StoredTest& t) { t.verdict = "FAIL"; }},
        {"reasons split differently", [](StoredTest& t) { t.reasons = QStringList{"a\nb"}; }},
        {"settings", [](StoredTest& t) { t.verdictSettings = "random-wound"; }},
        {"operator", [](StoredTest& t) { t.operatorName = "X"; }},
        {"instrument", [](StoredTest& t) { t.instrumentSerial = "9"; }},
        {"calibration", [](StoredTest& t) { t.calibrationDue = t.calibrationDue.addDays(1); }},
        {"notes", [](StoredTest& t) { t.notes = "later"; }},
    };
    // Each row is named after its change, so QTest reports which field failed.
    for (const auto& [name, change] : changes) {
      QTest::newRow(name) << change;
    }
  }
  void digestCoversEveryField() {
    QFETCH(std::function<void(StoredTest&)>, change);
    // Fields left unset keep StoredTest's defaults, and several rows change exactly those fields.
    StoredTest test;
    test.uuid = QUuid::fromString(QStringLiteral("6f1c1c5e-2f7b-4a47-9a3e-1d2b3c4d5e6f"));
    test.assetId = "M-1";
    test.readings = {{1, 0, "1,000", "G\xA6\xB8"}};
    test.function = "IR:1000V 40G\xA6\xB8";
    test.mode = "PI";
    test.r60 = 2e9;
    test.pi = 3;
    test.reasons = QStringList{"a", "b"};
    test.calibrationDue = QDate(2027, 1, 31);
    const QByteArray before = approvalDigest(test);
    // 32 bytes, the length of a SHA-256 digest.
    QCOMPARE(before.size(), 32);
    change(test);
    // Only inequality with the earlier digest is checked, not any particular value.
    QVERIFY(approvalDigest(test) != before);
  }
};

QTEST_APPLESS_MAIN(TestTestBytes)
#include "tst_test_bytes.moc"
