// Export and import of the records as JSON Lines, on SQLite and PostgreSQL alike: a field laptop's
// tests merge into the plant's database by UUID, nothing duplicated, nothing approved overwritten.

#include "database_fixture.h"
#include "records/records_database.h"
#include "records/records_exchange.h"
#include "records/test_store.h"

#include <QBuffer>
#include <QtTest>

using namespace qm::records;

namespace {

// Builds an asset with only a few fields set. The site is the text that mergeCases rewrites to
// make an asset differ.
Asset asset(const QString& id) {
  Asset asset;
  asset.id = id;
  asset.site = QStringLiteral("Werk Nord");
  asset.kind = AssetKind::Cable;
  asset.ratedVolts = 10000;
  return asset;
}

// The UUID and time are fixed, so two databases filled the same way export identical lines. One
// reading lacks a number and another has an empty unit, so the export must carry both as they are.
// "PASS" is the verdict that mergeCases swaps for "FAIL".
StoredTest test(const QString& assetId, const char* uuid, std::int64_t at) {
  StoredTest test;
  test.uuid = QUuid::fromString(QLatin1String(uuid));
  test.assetId = assetId;
  test.testedAtMs = at;
  test.utcOffsetSeconds = -18000;
  // Bytes outside ASCII in the function and the units must survive export and import unchanged,
  // which the byte-for-byte comparison in exportThenImportIsExact checks.
  test.function = "IR:5000V 1000G\xA6\xB8";
  test.mode = "Timed";
  test.readings = {{1, 0, "12,34", "G\xA6\xB8"}, {2, 500, "L", ""}, {std::nullopt, 1000, "", "M\xA6\xB8"}};
  test.r60 = 12.34e9;
  test.reasons = QStringList{QStringLiteral("R60 is 12.34 GΩ")};
  test.verdict = QStringLiteral("PASS");
  test.calibrationDue = QDate(2027, 6, 1);
  return test;
}

// Fixed UUID texts, so a test's exported line can be found with QByteArray::contains.
const char* const kFirst = "11111111-1111-4111-8111-111111111111";
const char* const kSecond = "22222222-2222-4222-8222-222222222222";
const char* const kThird = "33333333-3333-4333-8333-333333333333";

// Writes the whole database into memory. On failure it only warns and returns what was written, so
// a broken export shows up as a failed comparison.
QByteArray exported(RecordsDatabase& database) {
  QBuffer out;
  out.open(QIODevice::WriteOnly);
  QString error;
  if (!exportRecords(database, out, error)) {
    qWarning() << error;
  }
  return out.data();
}

// Reads the lines through a read-only buffer; error gets the reason whenever no summary comes
// back.
std::optional<ImportSummary> imported(RecordsDatabase& database, const QByteArray& lines, QString& error) {
  QBuffer in;
  in.setData(lines);
  in.open(QIODevice::ReadOnly);
  return importRecords(database, in, error);
}

}  // namespace

class TestRecordsExchange : public QObject {
  Q_OBJECT

public:
  explicit TestRecordsExchange(DatabaseLocation::Kind kind) : databases_(kind) {}

private slots:
  void initTestCase() { QM_START_DATABASES(databases_); }

  // The laptop holds two cables' tests, one approved; the plant holds one cable's first test.
  void init() {
    // Each case gets two new, empty databases, so no import sees an earlier case's rows.
    laptop_ = freshDatabase();
    plant_ = freshDatabase();
    QVERIFY(laptop_ && plant_);
    QString error;
    TestStore laptop(*laptop_);
    QVERIFY(laptop.saveAsset(asset("C-1"), error) && laptop.saveAsset(asset("C-2"), error));
    QVERIFY(laptop.storeTest(test("C-1", kFirst, 1'700'000'000'000), error));
    QVERIFY(laptop.storeTest(test("C-1", kSecond, 1'710'000'000'000), error));
    QVERIFY(laptop.storeTest(test("C-2", kThird, 1'705'000'000'000), error));
    // Approving the second test gives the merge an approved record, whose conflict message must
    // name its approver.
    QVERIFY2(laptop.approve(QUuid::fromString(QLatin1String(kSecond)), "K. Ito", 1'710'000'100'000, error), qPrintable(error));
  }
  // Both databases are closed before the next init opens new ones.
  void cleanup() {
    laptop_.reset();
    plant_.reset();
  }

  // Into an empty database everything arrives as it was, and a second import adds nothing.
  void exportThenImportIsExact() {
    QString error;
    const QByteArray lines = exported(*laptop_);
    // Two asset lines and three test lines, each ending in a newline.
    QCOMPARE(lines.count('\n'), 5);
    std::optional<ImportSummary> summary = imported(*plant_, lines, error);
    QVERIFY2(summary, qPrintable(error));
    // The order is assets added, tests added, assets same, tests same.
    QCOMPARE((QList<int>{summary->assetsAdded, summary->testsAdded, summary->assetsSame, summary->testsSame}), (QList<int>{2, 3, 0, 0}));
    // The plant's export must equal the laptop's byte for byte, approval included, so import keeps
    // every field.
    QCOMPARE(exported(*plant_), lines);
    TestStore plant(*plant_);
    // The imported approval's digest still matches the imported test.
    QVERIFY(!changedAfterApproval(*plant.test(QUuid::fromString(QLatin1String(kSecond)), error)));

    // Importing the same lines again counts every record as the same and adds none.
    summary = imported(*plant_, lines, error);
    QVERIFY2(summary, qPrintable(error));
    QCOMPARE((QList<int>{summary->assetsAdded, summary->testsAdded, summary->assetsSame, summary->testsSame}), (QList<int>{0, 0, 2, 3}));
    QVERIFY(summary->conflicts.isEmpty());
  }

  // The plant already holds the laptop's records, one of them changed there: new, same, changed
  // and approved tests as the merge meets them.
  void mergeCases_data() {
    QTest::addColumn<QString>("changedInThePlant");  // what the changed line holds: a test's UUID, an asset's id field
    QTest::addColumn<QList<int>>("counts");          // assets added, tests added, assets same, tests same
    QTest::addColumn<QStringList>("conflicts");
    // An empty string changes no line.
    QTest::newRow("nothing changed") << QString() << QList<int>{0, 0, 2, 3} << QStringList();
    QTest::newRow("a test changed")
        << kFirst << QList<int>{0, 0, 2, 2}
        << QStringList{QStringLiteral("test %1 of C-1: the file's differs in record; the stored one is kept").arg(kFirst)};
    QTest::newRow("an approved test changed")
        << kSecond << QList<int>{0, 0, 2, 2}
        << QStringList{QStringLiteral("test %1 of C-1: the file's differs in record; the stored one, approved by K. Ito, is kept").arg(kSecond)};
    // This text matches only C-2's asset line, because test lines carry the asset as
    // "asset":"C-2". So one asset differs and all three tests stay the same.
    QTest::newRow("an asset changed")
        << R"("id":"C-2")" << QList<int>{0, 0, 1, 3} << QStringList{"asset C-2: the file's differs in site; the stored one is kept"};
    // The plant lacks the third test, so the second import adds it without a conflict; its asset
    // C-2 is already there.
    QTest::newRow("a test the plant lacks") << "missing" << QList<int>{0, 1, 2, 2} << QStringList();
  }
  void mergeCases() {
    QFETCH(QString, changedInThePlant);
    QFETCH(QList<int>, counts);
    QFETCH(QStringList, conflicts);
    QString error;
    const QByteArray lines = exported(*laptop_);
    QByteArrayList plantLines = lines.split('\n');
    for (QByteArray& line : plantLines) {
      // Clearing the line leaves a blank line in the joined text, and the seeding import must
      // still accept it.
      if (changedInThePlant == "missing" && line.contains(kThird)) {
        line.clear();
      } else if (!changedInThePlant.isEmpty() && line.contains(changedInThePlant.toLatin1())) {
        // One replacement serves both kinds of line: an asset line comes to differ in its site, a
        // test line in its verdict, which the message reports as a difference in record.
        line.replace("Werk Nord", "Werk Süd").replace("\"PASS\"", "\"FAIL\"");
      }
    }
    // The plant is seeded by importing the altered lines, so it holds the laptop's records with
    // one of them changed.
    QVERIFY2(imported(*plant_, plantLines.join('\n'), error), qPrintable(error));
    // Now the laptop's unaltered lines meet the plant's changed one.
    const std::optional<ImportSummary> summary = imported(*plant_, lines, error);
    QVERIFY2(summary, qPrintable(error));
    QCOMPARE((QList<int>{summary->assetsAdded, summary->testsAdded, summary->assetsSame, summary->testsSame}), counts);
    QCOMPARE(summary->conflicts, conflicts);
    // The plant's own version stayed.
    QCOMPARE(exported(*plant_).contains("FAIL") || exported(*plant_).contains("Werk Süd"),
             !changedInThePlant.isEmpty() && changedInThePlant != "missing");
  }

  // A bad line anywhere imports nothing and names the line.
  void badFilesImportNothing_data() {
    QTest::addColumn<QByteArray>("badLine");
    QTest::addColumn<QString>("why");
    QTest::newRow("not JSON") << QByteArray("{\"test\": ") << "line 6: not JSON: ";
    QTest::newRow("neither asset nor test") << QByteArray("{\"tests\": {}}") << "line 6: not an object holding one \"asset\" or \"test\"";
    QTest::newRow("unknown kind") << QByteArray(R"({"asset": {"id": "X", "description": "", "site": "", "kind": "pump", "rated_volts": null, "insulation_class": "", "minimum_ohms": null, "notes": ""}})")
                                  << "line 6: \"kind\" must be a kind of asset such as \"cable\"";
    // An empty badLine means the slot builds the line itself from an exported test line.
    QTest::newRow("readings damaged") << QByteArray() << "line 6: \"readings\" must be the base64 of readings in their canonical form";
    QTest::newRow("test of no asset") << QByteArray() << "line 6: test 44444444-4444-4444-8444-444444444444 is of asset 'C-9', which neither the database nor the file holds";
  }
  void badFilesImportNothing() {
    QFETCH(QByteArray, badLine);
    QFETCH(QString, why);
    QString error;
    const QByteArray lines = exported(*laptop_);
    if (badLine.isEmpty()) {
      // The third line, after the two asset lines, is a test line. It gets a new UUID, so it
      // reaches the check named in why instead of meeting a stored test.
      QByteArray testLine = lines.split('\n')[2];
      testLine.replace(kFirst, "44444444-4444-4444-8444-444444444444");
      if (why.contains("readings")) {
        // 12 is the length of "readings":", so at points to the first character of the base64
        // value. "AAAA" is still valid base64, but it turns the first three decoded bytes into
        // zeros.
        const qsizetype at = testLine.indexOf("\"readings\":\"") + 12;
        testLine.replace(at, 4, "AAAA");
      } else {
        testLine.replace("\"asset\":\"C-1\"", "\"asset\":\"C-9\"");
      }
      badLine = testLine;
    }
    // The bad line comes last, so the good lines before it would already be written by a partial
    // import; the empty export shows that none was kept.
    QVERIFY(!imported(*plant_, lines + badLine + '\n', error));
    QVERIFY2(error.startsWith(why) && error.endsWith("; nothing was imported"), qPrintable(error));
    QCOMPARE(exported(*plant_), QByteArray());
  }

private:
  // Returns null and warns when either the fixture or the open fails; init's QVERIFY then stops
  // the case.
  std::unique_ptr<RecordsDatabase> freshDatabase() {
    QString error;
    const std::optional<DatabaseLocation> location = databases_.freshDatabase(error);
    std::unique_ptr<RecordsDatabase> database = location ? RecordsDatabase::open(*location, error) : nullptr;
    if (!database) {
      qWarning() << error;
    }
    return database;
  }

  // Declared first, so it outlives laptop_ and plant_: members are destroyed in the reverse order
  // of their declaration.
  DatabaseFixture databases_;
  std::unique_ptr<RecordsDatabase> laptop_;
  std::unique_ptr<RecordsDatabase> plant_;
};

// The class takes its database kind in the constructor, and this macro supplies it.
QM_TEST_ON_BOTH_DATABASES(TestRecordsExchange)

#include "tst_records_exchange.moc"
