// Assets and stored tests on SQLite and on PostgreSQL alike: what is stored reads back byte for
// byte, a failed store leaves nothing, and an approval shows any later change.

#include "database_fixture.h"
#include "records/records_database.h"
#include "records/test_bytes.h"
#include "records/test_store.h"

#include <QSqlQuery>
#include <QtTest>

using namespace qm::records;

namespace {

// An asset with every text field set and non-ASCII letters in description and site. Minimum ohms
// is left unset, so a later save can set it.
Asset motor() {
  Asset asset;
  asset.id = QStringLiteral("M-0417");
  asset.description = QStringLiteral("Kühlwasserpumpe 3, 400 kW");
  asset.site = QStringLiteral("Halle Süd");
  asset.kind = AssetKind::FormWoundMachine;
  asset.ratedVolts = 6600;
  asset.insulationClass = QStringLiteral("F");
  asset.notes = QStringLiteral("bearing replaced 2025");
  return asset;
}

// A test as a ten-minute PI run stores it, its texts in code page 936 with a decimal comma.
StoredTest piTest(const QString& assetId, std::int64_t testedAtMs) {
  // A new random UUID on each call, so two tests built here share a UUID only when a case copies
  // one.
  StoredTest test;
  test.uuid = QUuid::createUuid();
  test.assetId = assetId;
  test.testedAtMs = testedAtMs;
  test.utcOffsetSeconds = 3600;
  test.function = QByteArray("IR:1000V 40G\xA6\xB8");
  test.mode = QByteArray("PI");
  // 1200 numbered readings, 500 ms apart, written with a decimal comma. For i = 600 the value is 1
  // + 600/1200 = 1.5, giving "1,500".
  for (int i = 0; i < 1200; ++i) {
    test.readings.push_back({i + 1, i * 500LL, QByteArray::number(1 + i / 1200.0, 'f', 3).replace('.', ','), QByteArray("G\xA6\xB8")});
  }
  // A last reading without a number, at 600400 ms, with an empty unit.
  test.readings.push_back({std::nullopt, 600'400, QByteArray("3,20"), QByteArray()});
  test.r15 = 1.0e9;
  test.r30 = 1.5e9;
  test.r60 = 2.0e9;
  test.r600 = 6.1e9;
  // 4/3 has no exact double, so reading it back equal shows that the stored value is the double
  // itself and was not rounded.
  test.dar = 4.0 / 3.0;
  test.pi = 3.05;
  test.meterPi = 3.2;
  test.ambientCelsius = 21.5;
  test.humidityPercent = 55;
  test.connection = QStringLiteral("U-PE");
  test.testVolts = 1000;
  test.r60Corrected = 0.4445e9;
  test.correctionRule = QStringLiteral("halves every 10 K");
  test.verdict = QStringLiteral("PASS");
  test.reasons = QStringList{QStringLiteral("R60 at 40 °C is 444.5 MΩ, at least 100.0 MΩ"), QStringLiteral("PI is 3.05")};
  test.verdictSettings = QStringLiteral("form-wound; DAR R60/R30");
  test.operatorName = QStringLiteral("J. Nowak");
  test.instrumentSerial = QStringLiteral("2301-0042");
  test.calibrationDue = QDate(2027, 3, 31);
  return test;
}

}  // namespace

class TestTestStore : public QObject {
  Q_OBJECT

public:
  explicit TestTestStore(DatabaseLocation::Kind kind) : databases_(kind) {}

private slots:
  void initTestCase() { QM_START_DATABASES(databases_); }

  // Each case gets a new database holding the motor asset, so tests can be stored against its id.
  void init() {
    QString error;
    const std::optional<DatabaseLocation> location = databases_.freshDatabase(error);
    QVERIFY2(location, qPrintable(error));
    database_ = RecordsDatabase::open(*location, error);
    QVERIFY2(database_, qPrintable(error));
    store_ = std::make_unique<TestStore>(*database_);
    QVERIFY2(store_->saveAsset(motor(), error), qPrintable(error));
  }
  // The store is released before the database it was built on.
  void cleanup() {
    store_.reset();
    database_.reset();
  }

  void assetsAreAddedChangedAndSearched() {
    QString error;
    QCOMPARE(store_->asset("M-0417", error), std::optional(motor()));
    Asset changed = motor();
    changed.minimumOhms = 100e6;
    changed.ratedVolts.reset();
    // Saving under an existing id replaces the asset: the new minimum and the cleared rated
    // voltage both read back.
    QVERIFY2(store_->saveAsset(changed, error), qPrintable(error));
    QCOMPARE(store_->asset("M-0417", error), std::optional(changed));
    Asset cable = motor();
    cable.id = QStringLiteral("C-12");
    cable.site = QStringLiteral("Umspannwerk");
    cable.kind = AssetKind::Cable;
    QVERIFY2(store_->saveAsset(cable, error), qPrintable(error));
    // An empty filter lists every asset.
    QCOMPARE(store_->assets(QString(), error)->size(), std::size_t{2});
    // "süd" finds the site written with "Süd", so the search ignores case for letters outside
    // ASCII too; "c-1" finds C-12 by part of its id.
    QCOMPARE(store_->assets(QStringLiteral("süd"), error)->front().id, QString("M-0417"));
    QCOMPARE(store_->assets(QStringLiteral("c-1"), error)->front().id, QString("C-12"));
    QVERIFY(store_->assets(QStringLiteral("nothing"), error)->empty());
    // An id that is not there gives no asset and leaves error empty, so a caller can tell a
    // missing asset from a failure.
    QVERIFY(!store_->asset("M-9999", error));
    QVERIFY(error.isEmpty());
  }

  // Every reading and field as stored, code-page-936 bytes, decimal commas and numbers exact.
  void testsReadBackExactly() {
    QString error;
    // The later test is stored first, so the earliest-first order of the history must come from
    // the times and not from the order of storing.
    const StoredTest later = piTest("M-0417", 1'765'000'000'000);
    const StoredTest earlier = piTest("M-0417", 1'700'000'000'000);
    QVERIFY2(store_->storeTest(later, error), qPrintable(error));
    QVERIFY2(store_->storeTest(earlier, error), qPrintable(error));
    QCOMPARE(store_->test(later.uuid, error), std::optional(later));
    const std::optional<std::vector<StoredTest>> history = store_->testsOf("M-0417", error);
    QVERIFY2(history, qPrintable(error));
    // testsOf returns whole tests with their readings, ordered by testedAtMs with the earliest
    // first.
    QCOMPARE(*history, (std::vector<StoredTest>{earlier, later}));
    QVERIFY(!store_->test(QUuid::createUuid(), error));
    QVERIFY(error.isEmpty());
  }

  // A refused store leaves nothing behind and says why.
  void refusedStoresLeaveNothing_data() {
    QTest::addColumn<QString>("why");
    QTest::newRow("unknown asset") << "there is no asset 'M-9999': add it first";
    // An empty why marks the duplicate-UUID row, whose message need only be non-empty.
    QTest::newRow("uuid taken") << "";
  }
  void refusedStoresLeaveNothing() {
    QFETCH(QString, why);
    QString error;
    const StoredTest first = piTest("M-0417", 1'700'000'000'000);
    QVERIFY2(store_->storeTest(first, error), qPrintable(error));
    // The refused test names the unknown asset, or in the duplicate row, it names the motor and
    // reuses the first test's UUID.
    StoredTest refused = piTest(why.isEmpty() ? "M-0417" : "M-9999", 1'760'000'000'000);
    if (why.isEmpty()) {
      refused.uuid = first.uuid;
    }
    QVERIFY(!store_->storeTest(refused, error));
    QVERIFY2(why.isEmpty() ? !error.isEmpty() : error == why, qPrintable(error));
    // Only the first test remains, unchanged, and nothing was stored under the unknown id.
    QCOMPARE(*store_->testsOf("M-0417", error), std::vector<StoredTest>{first});
    QVERIFY(store_->testsOf("M-9999", error)->empty());
  }

  // An approval keeps a digest of what was approved: a reading or a field changed behind the
  // program's back shows, and an approved test is not approved again.
  void approvalShowsLaterChanges() {
    QString error;
    const StoredTest test = piTest("M-0417", 1'700'000'000'000);
    QVERIFY2(store_->storeTest(test, error), qPrintable(error));
    QVERIFY2(store_->approve(test.uuid, "A. Schmidt", 1'700'100'000'000, error), qPrintable(error));
    std::optional<StoredTest> approved = store_->test(test.uuid, error);
    QVERIFY(approved && approved->approval);
    QCOMPARE(approved->approval->by, QString("A. Schmidt"));
    // The stored digest equals approvalDigest of the test as it was stored.
    QCOMPARE(approved->approval->sha256, approvalDigest(test));
    QVERIFY(!changedAfterApproval(*approved));
    // historyOf returns summaries without readings, yet each summary must still flag a change made
    // after approval.
    const auto historyChanged = [&] {
      const std::optional<std::vector<TestSummary>> history = store_->historyOf("M-0417", error);
      return history && history->size() == 1 && history->front().test.readings.empty() && history->front().changedAfterApproval;
    };
    QVERIFY(!historyChanged());
    // A second approval is refused, and the message names the first approver.
    QVERIFY(!store_->approve(test.uuid, "B", 1'700'200'000'000, error));
    QVERIFY2(error.contains("was approved by A. Schmidt already"), qPrintable(error));

    StoredTest tampered = test;
    tampered.readings[600].value = "9,999";
    // The readings (with reading 600 altered) and the verdict are rewritten straight in the tests
    // table, one after the other. After each one, both the test and the history must show the
    // change.
    for (const auto& [column, value] : {std::pair<QString, QVariant>{"readings", canonicalReadings(tampered.readings)},
                                        std::pair<QString, QVariant>{"verdict", QStringLiteral("FAIL")}}) {
      QSqlQuery query(database_->connection());
      query.prepare(QStringLiteral("UPDATE tests SET %1 = ?").arg(column));
      query.addBindValue(value);
      QVERIFY(query.exec());
      QVERIFY(changedAfterApproval(*store_->test(test.uuid, error)));
      QVERIFY(historyChanged());
    }
    // Approving an unknown UUID fails with a message that starts by saying there is no such test.
    QVERIFY(!store_->approve(QUuid::createUuid(), "A", 0, error));
    QVERIFY2(error.startsWith("there is no test "), qPrintable(error));
  }

  // Readings that are no longer in their canonical form are reported, not misread.
  void damagedReadingsAreReported() {
    QString error;
    const StoredTest test = piTest("M-0417", 1'700'000'000'000);
    QVERIFY2(store_->storeTest(test, error), qPrintable(error));
    QSqlQuery query(database_->connection());
    query.prepare(QStringLiteral("UPDATE tests SET readings = ?"));
    // The canonical form one byte short, the same damage as the "cut short" row of the byte tests.
    query.addBindValue(canonicalReadings(test.readings).chopped(1));
    QVERIFY(query.exec());
    // Reading the test fails instead of returning partial readings, and testsOf fails too, since
    // it reads the same row.
    QVERIFY(!store_->test(test.uuid, error));
    QVERIFY2(error.contains("are damaged"), qPrintable(error));
    QVERIFY(!store_->testsOf("M-0417", error));
  }

private:
  // Declared first, so it is destroyed after the store and the database.
  DatabaseFixture databases_;
  std::unique_ptr<RecordsDatabase> database_;
  std::unique_ptr<TestStore> store_;
};

QM_TEST_ON_BOTH_DATABASES(TestTestStore)

#include "tst_test_store.moc"
