// qm-cli's records commands as other tools call them, on SQLite and on PostgreSQL alike.

#include "cli/records_commands.h"
#include "database_fixture.h"
#include "records/records_database.h"
#include "records/test_store.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSqlQuery>
#include <QtTest>

#include <cmath>
#include <functional>
#include <sstream>

using namespace qm::records;

namespace {

// Holds what a command returned and what it wrote on each of its two streams, for a command called
// inside the test process rather than started as a child.
struct Run {
  int status;
  QString out;
  QString err;
};

using Command = std::function<int(const std::vector<std::string>&, std::ostream&, std::ostream&)>;

// Passes each argument to the command as UTF-8 bytes and lets string streams stand for standard
// output and standard error, then decodes both as UTF-8, so the expected texts below can hold Ω
// and °C as they are.
Run run(const Command& command, const QStringList& args) {
  std::vector<std::string> argv;
  for (const QString& arg : args) {
    argv.push_back(arg.toStdString());
  }
  std::ostringstream out;
  std::ostringstream err;
  const int status = command(argv, out, err);
  return {status, QString::fromStdString(out.str()), QString::fromStdString(err.str())};
}

// The falling motor of the trend's test, tested at 40 °C so that R60 needs no correction: the
// forecast crosses its 100 MΩ minimum on 2028-12-29.
StoredTest motorTest(const char* date, double log10MegaOhm) {
  StoredTest test;
  test.uuid = QUuid::createUuid();
  test.assetId = QStringLiteral("M-7");
  // Each test is dated at 10:00 UTC on the given day and kept as milliseconds since the epoch; the
  // history shows only the day, as in "2020-01-01".
  test.testedAtMs = QDateTime(QDate::fromString(QLatin1String(date), Qt::ISODate), QTime(10, 0), Qt::UTC).toMSecsSinceEpoch();
  test.function = "IR:1000V 40G\xA6\xB8";
  test.mode = "PI";
  test.readings = {{1, 0, "1,000", "G\xA6\xB8"}};
  // The resistance is given as a base-ten logarithm of megaohms and stored in ohms: 3.5 gives
  // 10^3.5 ≈ 3162 MΩ, which is 3.162e9 Ω.
  test.r60 = std::pow(10.0, log10MegaOhm) * 1e6;
  test.ambientCelsius = 40;
  test.correctionRule = QStringLiteral("halves every 10 K");
  test.r60Corrected = 1;  // recomputed from R60, the temperature and the rule
  test.pi = 2.5;
  test.verdict = QStringLiteral("PASS");
  return test;
}

}  // namespace

class TestRecordsCommands : public QObject {
  Q_OBJECT

public:
  // The kind decides whether the fixture hands out SQLite files or databases on a PostgreSQL
  // server, and with it which form of URL init builds.
  explicit TestRecordsCommands(DatabaseLocation::Kind kind) : databases_(kind) {}

private slots:
  // The database servers start once, before any test function; each test function then gets a
  // database of its own from init.
  void initTestCase() { QM_START_DATABASES(databases_); }

  // Runs before every test function, so each one starts on a fresh database holding the same asset
  // and four tests; url_ and tests_ are replaced each time, and the UUIDs are new each time.
  void init() {
    QString error;
    const std::optional<DatabaseLocation> location = databases_.freshDatabase(error);
    QVERIFY2(location, qPrintable(error));
    // The URL is the form the --database option takes: "sqlite:" and the file's path, or the
    // server's URL for the named database.
    url_ = location->kind == DatabaseLocation::Kind::SQLite ? QStringLiteral("sqlite:") + location->sqliteFile
                                                            : databases_.server()->url(location->database);
    const auto database = RecordsDatabase::open(*location, error);
    QVERIFY2(database, qPrintable(error));
    TestStore store(*database);
    Asset motor;
    motor.id = QStringLiteral("M-7");
    motor.site = QStringLiteral("Pumpenhaus");
    motor.kind = AssetKind::FormWoundMachine;
    QVERIFY(store.saveAsset(motor, error));
    // The readings fall from 10^3.7 to 10^3.1 MΩ, a factor of 10^-0.6 ≈ 0.25, which is the 75 %
    // fall from the first test that the history warns of.
    tests_ = {motorTest("2020-01-01", 3.7), motorTest("2020-12-31", 3.5), motorTest("2021-12-31", 3.4), motorTest("2022-12-31", 3.1)};
    for (const StoredTest& test : tests_) {
      QVERIFY2(store.storeTest(test, error), qPrintable(error));
    }
  }

  void historyAsJson() {
    const Run history = run(qm::cli::runHistory, {"M-7", "--json", "--database", url_});
    QCOMPARE(history.status, 0);
    const QJsonObject object = QJsonDocument::fromJson(history.out.toUtf8()).object();
    QCOMPARE(object["asset"].toObject()["id"].toString(), QString("M-7"));
    const QJsonArray tests = object["tests"].toArray();
    QCOMPARE(tests.size(), 4);
    const QJsonObject first = tests[0].toObject();
    QCOMPARE(first["uuid"].toString(), tests_[0].uuid.toString(QUuid::WithoutBraces));
    QCOMPARE(first["date"].toString(), QString("2020-01-01"));
    QCOMPARE(first["function"].toString(), QString::fromUtf8("IR:1000V 40GΩ"));
    // The stored r60Corrected is the placeholder 1, yet the history shows R60 itself, so the value
    // is worked out again from R60, the temperature and the rule.
    QCOMPARE(first["r60_corrected"].toDouble(), *tests_[0].r60);
    QCOMPARE(first["approved"].toBool(), false);
    QCOMPARE(first["changed_after_approval"].toBool(), false);
    QCOMPARE(object["warnings"].toArray().first().toString(), QString("2022-12-31: R60 at 40 °C fell by 75 % from the baseline of 2020-01-01"));
    const QJsonObject forecast = object["forecast"].toObject();
    QCOMPARE(forecast["crosses_minimum_on"].toString(), QString("2028-12-29"));
    // The uncertainty is a computed number of days, so it is compared within a hundredth of a day
    // rather than exactly.
    QVERIFY(std::abs(forecast["uncertainty_days"].toDouble() - 388.74) < 0.01);
  }

  // Approval shows in the history; a change behind the program's back shows there too.
  void approveAndTamper() {
    const QString uuid = tests_[1].uuid.toString(QUuid::WithoutBraces);
    const Run approved = run(qm::cli::runApprove, {uuid, "--by", "A. Lind", "--database", url_});
    QCOMPARE(approved.status, 0);
    QCOMPARE(approved.out, uuid + ": approved by A. Lind\n");
    // A test already approved cannot be approved again, not even under another name.
    QCOMPARE(run(qm::cli::runApprove, {uuid, "--by", "B", "--database", url_}).status, 1);
    QVERIFY(run(qm::cli::runHistory, {"M-7", "--database", url_}).out.contains(uuid + "\tIR:1000V 40GΩ\tR60 3.162 GΩ"));
    QVERIFY(run(qm::cli::runHistory, {"M-7", "--database", url_}).out.contains("approved by A. Lind"));
    {
      QString error;
      // Opens the database directly and changes it with SQL, past the commands. The UPDATE has no
      // WHERE, so every test changes, the unapproved ones too.
      const auto database = RecordsDatabase::open(*parseDatabaseUrl(url_).location, error);
      QSqlQuery query(database->connection());
      QVERIFY(query.exec("UPDATE tests SET verdict = 'FAIL'"));
    }
    const QJsonArray tests = QJsonDocument::fromJson(run(qm::cli::runHistory, {"M-7", "--json", "--database", url_}).out.toUtf8())
                                 .object()["tests"]
                                 .toArray();
    // Only the approved test is flagged; the first test changed just as much but was never
    // approved, so it stays false.
    QCOMPARE(tests[1].toObject()["changed_after_approval"].toBool(), true);
    QCOMPARE(tests[0].toObject()["changed_after_approval"].toBool(), false);
  }

  // An export imports into another database once; a changed test there is a conflict, status 1.
  void exportImportAndBackup() {
    QTemporaryDir folder;
    const QString file = folder.filePath("records.jsonl");
    QCOMPARE(run(qm::cli::runExportRecords, {file, "--database", url_}).status, 0);
    QString error;
    const std::optional<DatabaseLocation> other = databases_.freshDatabase(error);
    QVERIFY(other);
    // The second database is of the same kind as the first, and its URL is built the same way as
    // in init.
    const QString otherUrl = other->kind == DatabaseLocation::Kind::SQLite ? "sqlite:" + other->sqliteFile : databases_.server()->url(other->database);
    const Run first = run(qm::cli::runImportRecords, {file, "--database", otherUrl});
    QCOMPARE(first.status, 0);
    QCOMPARE(first.out, QString("1 assets and 4 tests added, 0 assets and 0 tests already there\n"));
    // Approving in the second database makes its copy of the first test differ from the exported
    // one; the UUID is given here with braces.
    QVERIFY(run(qm::cli::runApprove, {tests_[0].uuid.toString(), "--by", "C", "--database", otherUrl}).status == 0);
    const Run again = run(qm::cli::runImportRecords, {file, "--database", otherUrl});
    // The same file a second time meets a test that differs there, so the import stops with status
    // 1 and names the conflict.
    QCOMPARE(again.status, 1);
    QVERIFY2(again.err.contains("conflict: test " + tests_[0].uuid.toString(QUuid::WithoutBraces) + " of M-7: the file's differs in approval"),
             qPrintable(again.err));

    const QString backup = folder.filePath("backup.sqlite");
    const Run backedUp = run(qm::cli::runBackup, {backup, "--database", url_});
    // On PostgreSQL the command refuses to back up and points to the server's tools; only SQLite
    // is copied to a file.
    if (databases_.onPostgres()) {
      QCOMPARE(backedUp.status, 1);
      QVERIFY2(backedUp.err.contains("back it up with the server's own tools"), qPrintable(backedUp.err));
    } else {
      QCOMPARE(backedUp.status, 0);
      // The copy opens as an SQLite database of its own and lists the one asset, its last field
      // empty.
      QCOMPARE(run(qm::cli::runAssets, {"--database", "sqlite:" + backup}).out, QString("M-7\tform-wound machine\tPumpenhaus\t\n"));
      QCOMPARE(run(qm::cli::runBackup, {backup, "--database", url_}).status, 1);  // never over a file
    }
  }

  void badInput_data() {
    QTest::addColumn<QString>("command");
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("why");
    QTest::newRow("unknown asset") << "history" << QStringList{"M-0"} << 1 << "qm-cli history: there is no asset 'M-0'\n";
    // A port out of range is a usage error, status 2; a server that cannot be reached is status 1,
    // as in the next row.
    QTest::newRow("bad URL") << "assets" << QStringList{"--database", "postgresql://h:99999/x"} << 2 << "the port '99999'";
    QTest::newRow("no server") << "assets" << QStringList{"--database", "postgresql:///x?host=/nonexistent"} << 1 << "cannot be opened";
    QTest::newRow("approve without --by") << "approve" << QStringList{QUuid::createUuid().toString()} << 2 << "expected a test's UUID and --by NAME";
    QTest::newRow("approve no test") << "approve" << QStringList{QUuid::createUuid().toString(), "--by", "X"} << 1 << "there is no test";
    QTest::newRow("unknown option") << "assets" << QStringList{"--fast"} << 2 << "unknown option '--fast'";
  }
  void badInput() {
    QFETCH(QString, command);
    QFETCH(QStringList, args);
    QFETCH(int, status);
    QFETCH(QString, why);
    // Rows that give their own --database keep it; the others use the fresh database of init.
    if (!args.contains("--database")) {
      args << "--database" << url_;
    }
    const Command commands[] = {qm::cli::runHistory, qm::cli::runAssets, qm::cli::runApprove};
    // Any command name other than history and assets runs approve.
    const Command& chosen = command == "history" ? commands[0] : command == "assets" ? commands[1] : commands[2];
    const Run result = run(chosen, args);
    QCOMPARE(result.status, status);
    QVERIFY2(result.err.contains(why), qPrintable(result.err));
  }

private:
  DatabaseFixture databases_;
  QString url_;
  // The four tests as stored by init, in date order, so that their UUIDs and values can be matched
  // against the output.
  std::vector<StoredTest> tests_;
};

QM_TEST_ON_BOTH_DATABASES(TestRecordsCommands)

#include "tst_records_commands.moc"
