// Opening the equipment records, on SQLite and on a PostgreSQL server of the test's own: every
// case runs on both.

#include "database_fixture.h"
#include "records/records_database.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QtTest>

#include <future>
#include <vector>

using qm::records::DatabaseLocation;
using qm::records::RecordsDatabase;

class TestRecordsDatabase : public QObject {
  Q_OBJECT

public:
  explicit TestRecordsDatabase(DatabaseLocation::Kind kind) : databases_(kind) {}

private slots:
  void initTestCase() { QM_START_DATABASES(databases_); }

  // Each case has a new, empty database.
  void init() {
    QString error;
    const std::optional<DatabaseLocation> fresh = databases_.freshDatabase(error);
    QVERIFY2(fresh, qPrintable(error));
    location_ = *fresh;
  }

  // A new database gets the whole schema; opening it again, also while it is open, finds it so.
  void opensAtTheLatestVersion() {
    QString error;
    const auto first = RecordsDatabase::open(location_, error);
    QVERIFY2(first, qPrintable(error));
    QCOMPARE(storedVersion(*first), RecordsDatabase::schemaVersion());
    const auto second = RecordsDatabase::open(location_, error);
    QVERIFY2(second, qPrintable(error));
    QCOMPARE(storedVersion(*second), RecordsDatabase::schemaVersion());
    QSqlQuery query(second->connection());
    QVERIFY2(query.exec("SELECT COUNT(*) FROM assets") && query.next(), qPrintable(query.lastError().text()));
    QCOMPARE(query.value(0).toInt(), 0);
  }

  // Programs that open a new database at the same moment make its schema once between them.
  void simultaneousOpensMakeTheSchemaOnce() {
    const auto openOnce = [this] {
      QString error;
      const auto records = RecordsDatabase::open(location_, error);
      return records ? QString() : error;
    };
    std::vector<std::future<QString>> opens;
    for (int i = 0; i < 4; ++i) {
      opens.push_back(std::async(std::launch::async, openOnce));
    }
    for (std::future<QString>& open : opens) {
      QCOMPARE(open.get(), QString());
    }
  }

  // A database written by a newer program is left alone, with a message saying so.
  void newerSchemaIsRefused() {
    QString error;
    {
      const auto records = RecordsDatabase::open(location_, error);
      QVERIFY2(records, qPrintable(error));
      QSqlQuery query(records->connection());
      QVERIFY(query.exec(QStringLiteral("UPDATE qm_schema SET version = %1").arg(RecordsDatabase::schemaVersion() + 1)));
    }
    QVERIFY(!RecordsDatabase::open(location_, error));
    QVERIFY2(error.contains(QStringLiteral("holds records of schema version %1, newer than this program's %2: use a newer program")
                                .arg(RecordsDatabase::schemaVersion() + 1)
                                .arg(RecordsDatabase::schemaVersion())),
             qPrintable(error));
  }

  // Nothing there to open: a clear message naming the database.
  void unreachableDatabase() {
    DatabaseLocation nowhere = location_;
    if (databases_.onPostgres()) {
      nowhere.host = databases_.folder().path();  // no server's socket there
    } else {
      nowhere.sqliteFile = QStringLiteral("/proc/qm-records/records.sqlite");
    }
    QString error;
    QVERIFY(!RecordsDatabase::open(nowhere, error));
    QVERIFY2(error.startsWith(describe(nowhere)), qPrintable(error));
  }

private:
  static int storedVersion(const RecordsDatabase& records) {
    QSqlQuery query(records.connection());
    return query.exec(QStringLiteral("SELECT version FROM qm_schema")) && query.next() ? query.value(0).toInt() : -1;
  }

  DatabaseFixture databases_;
  DatabaseLocation location_;
};

QM_TEST_ON_BOTH_DATABASES(TestRecordsDatabase)

#include "tst_records_database.moc"
