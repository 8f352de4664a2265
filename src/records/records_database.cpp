/*
 * Opens the equipment records for one Qt SQL connection. RecordsDatabase::open checks that Qt's
 * driver for the location's kind is installed, registers a connection under a name unique to the
 * object, and sets it up from the location. It then opens it, tunes SQLite, and compares the
 * stored schema version with this program's, upgrading an older one. The object owns that named
 * connection: connection() hands out Qt's handle to it, and the destructor closes and unregisters
 * it.
 */
#include "records/records_database.h"

#include "records/records_schema.h"

#include <QDir>
#include <QFileInfo>
#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>

#include <atomic>

namespace qm::records {
namespace {

// Qt's SQL driver for each kind; any kind but PostgreSQL gets SQLite's.
QString driverName(DatabaseLocation::Kind kind) {
  return kind == DatabaseLocation::Kind::PostgreSQL ? QStringLiteral("QPSQL") : QStringLiteral("QSQLITE");
}

QString driverPackage(DatabaseLocation::Kind kind) {
  return kind == DatabaseLocation::Kind::PostgreSQL ? QStringLiteral("libqt6sql6-psql") : QStringLiteral("libqt6sql6-sqlite");
}

// The settings every SQLite connection needs: readers beside a writer (the window and qm-cli at
// once), a stored test that survives a power cut, and the references between tables kept.
bool configureSqlite(QSqlDatabase& database, QString& error) {
  QSqlQuery query(database);
  if (!query.exec(QStringLiteral("PRAGMA journal_mode=WAL")) || !query.next() ||
      query.value(0).toString().compare(QLatin1String("wal"), Qt::CaseInsensitive) != 0) {
    error = QStringLiteral("it cannot keep a write-ahead log (%1)").arg(query.lastError().text());
    return false;
  }
  // These two answer with no row to check, so only the statement's success counts.
  for (const QLatin1String pragma : {QLatin1String("PRAGMA synchronous=FULL"), QLatin1String("PRAGMA foreign_keys=ON")}) {
    if (!query.exec(pragma)) {
      error = query.lastError().text();
      return false;
    }
  }
  return true;
}

}  // namespace

int RecordsDatabase::schemaVersion() { return latestSchemaVersion(); }

RecordsDatabase::RecordsDatabase(DatabaseLocation location, QString connectionName)
    : location_(std::move(location)), connectionName_(std::move(connectionName)) {}

RecordsDatabase::~RecordsDatabase() {
  {
    // The handle lives only in this block: it must be gone before removeDatabase, which Qt warns
    // about while a handle to the connection is still held.
    QSqlDatabase database = QSqlDatabase::database(connectionName_, false);
    database.close();
  }
  QSqlDatabase::removeDatabase(connectionName_);
}

QSqlDatabase RecordsDatabase::connection() const { return QSqlDatabase::database(connectionName_, false); }

std::unique_ptr<RecordsDatabase> RecordsDatabase::open(const DatabaseLocation& location, QString& error) {
  const QString where = describe(location);
  const QString driver = driverName(location.kind);
  if (!QSqlDatabase::isDriverAvailable(driver)) {
    error = QStringLiteral("%1: Qt's %2 driver is not installed (Debian's package %3)").arg(where, driver, driverPackage(location.kind));
    return nullptr;
  }
  static std::atomic<int> opened{0};
  // The object exists before its connection is registered, so every later return of nullptr
  // destroys it and its destructor removes the connection again. The counter gives each object its
  // own name, qm-records-0, qm-records-1 and so on, even when objects are opened on several
  // threads.
  std::unique_ptr<RecordsDatabase> records(new RecordsDatabase(location, QStringLiteral("qm-records-%1").arg(opened++)));
  QSqlDatabase database = QSqlDatabase::addDatabase(driver, records->connectionName_);
  if (location.kind == DatabaseLocation::Kind::SQLite) {
    const QString folder = QFileInfo(location.sqliteFile).absolutePath();
    // mkpath also succeeds when the folder is already there.
    if (!QDir().mkpath(folder)) {
      error = QStringLiteral("%1: the folder %2 cannot be made").arg(where, folder);
      return nullptr;
    }
    database.setDatabaseName(location.sqliteFile);
    // A writer waits for another one rather than failing at once.
    database.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=10000"));
  } else {
    database.setHostName(location.host);
    // Port 0 leaves the driver's default port.
    if (location.port != 0) {
      database.setPort(location.port);
    }
    database.setUserName(location.user);
    database.setPassword(location.password);
    database.setDatabaseName(location.database);
    // A server that does not answer is reported within seconds, not after the system's minutes.
    database.setConnectOptions(location.options.contains(QLatin1String("connect_timeout="))
                                   ? location.options
                                   : QStringList{location.options, QStringLiteral("connect_timeout=10")}.join(';'));
  }
  if (!database.open()) {
    error = QStringLiteral("%1 cannot be opened: %2").arg(where, database.lastError().text().trimmed());
    return nullptr;
  }
  if (location.kind == DatabaseLocation::Kind::SQLite && !configureSqlite(database, error)) {
    error = QStringLiteral("%1 cannot be used: %2").arg(where, error);
    return nullptr;
  }
  // A database with no version table reads as version 0, so a new SQLite file or an empty server
  // database gets the whole schema below.
  const std::optional<int> stored = storedSchemaVersion(database, error);
  if (!stored) {
    error = QStringLiteral("%1: its schema version cannot be read: %2").arg(where, error);
    return nullptr;
  }
  if (*stored > latestSchemaVersion()) {
    error = QStringLiteral("%1 holds records of schema version %2, newer than this program's %3: use a newer program")
                .arg(where)
                .arg(*stored)
                .arg(latestSchemaVersion());
    return nullptr;
  }
  // Equal versions skip the upgrade; the upgrade runs in a write transaction of its own and reads
  // the version again there.
  if (*stored < latestSchemaVersion() && !upgradeSchema(database, location.kind, error)) {
    error = QStringLiteral("%1 cannot be brought to schema version %2: %3").arg(where).arg(latestSchemaVersion()).arg(error);
    return nullptr;
  }
  return records;
}

}  // namespace qm::records
