#pragma once

// Every records test runs its cases twice: on SQLite in a temporary folder, then on a PostgreSQL
// server of the test run's own. A test class takes the database kind in its constructor, calls
// QM_START_DATABASES in initTestCase and freshDatabase() for each case, and its main is
// QM_TEST_ON_BOTH_DATABASES.

#include "postgres_server.h"
#include "records/database_location.h"

#include <QTemporaryDir>

#include <memory>
#include <optional>

class DatabaseFixture {
public:
  explicit DatabaseFixture(qm::records::DatabaseLocation::Kind kind) : kind_(kind) {}

  qm::records::DatabaseLocation::Kind kind() const { return kind_; }
  bool onPostgres() const { return kind_ == qm::records::DatabaseLocation::Kind::PostgreSQL; }
  std::unique_ptr<PostgresServer>& server() { return server_; }
  const QTemporaryDir& folder() const { return folder_; }

  // A new, empty database; none with `error` when the server cannot make one.
  std::optional<qm::records::DatabaseLocation> freshDatabase(QString& error) {
    const QString name = QStringLiteral("records%1").arg(++made_);
    if (!onPostgres()) {
      qm::records::DatabaseLocation location;
      location.sqliteFile = folder_.filePath(name + QStringLiteral("/records.sqlite"));
      return location;
    }
    if (!server_->createDatabase(name, error)) {
      return std::nullopt;
    }
    return qm::records::parseDatabaseUrl(server_->url(name)).location;
  }

private:
  qm::records::DatabaseLocation::Kind kind_;
  std::unique_ptr<PostgresServer> server_;
  QTemporaryDir folder_;
  int made_ = 0;
};

#define QM_START_DATABASES(fixture)                                                   \
  do {                                                                                \
    qInfo() << ((fixture).onPostgres() ? "on PostgreSQL" : "on SQLite");              \
    if ((fixture).onPostgres()) {                                                     \
      QM_REQUIRE_POSTGRES((fixture).server());                                        \
    }                                                                                 \
  } while (false)

#define QM_TEST_ON_BOTH_DATABASES(TestClass)                                                         \
  int main(int argc, char** argv) {                                                                  \
    QCoreApplication app(argc, argv);                                                                \
    int failed = 0;                                                                                  \
    for (const auto kind : {qm::records::DatabaseLocation::Kind::SQLite, qm::records::DatabaseLocation::Kind::PostgreSQL}) { \
      TestClass test(kind);                                                                          \
      failed += QTest::qExec(&test, argc, argv);                                                     \
    }                                                                                                \
    return failed;                                                                                   \
  }
