#include "records/records_schema.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QStringList>
#include <QVariant>

#include <vector>

namespace qm::records {
namespace {

// The statements of each step, in order; step 1 is the first entry.
std::vector<QStringList> steps() {
  return {
      {
          QStringLiteral("CREATE TABLE qm_schema (version INTEGER NOT NULL)"),
          QStringLiteral("INSERT INTO qm_schema (version) VALUES (0)"),
          QStringLiteral("CREATE TABLE assets ("
                         " asset_id TEXT PRIMARY KEY,"
                         " description TEXT NOT NULL DEFAULT '',"
                         " site TEXT NOT NULL DEFAULT '',"
                         " kind TEXT NOT NULL,"
                         " rated_voltage DOUBLE PRECISION,"
                         " insulation_class TEXT NOT NULL DEFAULT '',"
                         " minimum_ohms DOUBLE PRECISION,"
                         " notes TEXT NOT NULL DEFAULT '')"),
          QStringLiteral("CREATE INDEX assets_by_site ON assets (site)"),
      },
  };
}

bool run(QSqlDatabase& database, const QString& statement, QString& error) {
  QSqlQuery query(database);
  if (query.exec(statement)) {
    return true;
  }
  error = query.lastError().text();
  return false;
}

}  // namespace

int latestSchemaVersion() { return static_cast<int>(steps().size()); }

std::optional<int> storedSchemaVersion(QSqlDatabase& database, QString& error) {
  if (!database.tables().contains(QStringLiteral("qm_schema"))) {
    return 0;
  }
  QSqlQuery query(database);
  if (!query.exec(QStringLiteral("SELECT version FROM qm_schema")) || !query.next()) {
    error = query.lastError().isValid() ? query.lastError().text() : QStringLiteral("it has no schema version");
    return std::nullopt;
  }
  return query.value(0).toInt();
}

bool upgradeSchema(QSqlDatabase& database, DatabaseLocation::Kind kind, QString& error) {
  // Two programs opening an old database at once: the second waits for the first's upgrade and
  // then finds nothing left to do.
  const bool postgres = kind == DatabaseLocation::Kind::PostgreSQL;
  if (!run(database, postgres ? QStringLiteral("BEGIN") : QStringLiteral("BEGIN IMMEDIATE"), error)) {
    return false;
  }
  const auto rollBack = [&database] {
    QString ignored;
    run(database, QStringLiteral("ROLLBACK"), ignored);
    return false;
  };
  if (postgres && !run(database, QStringLiteral("SELECT pg_advisory_xact_lock(4183043)"), error)) {
    return rollBack();
  }
  const std::optional<int> current = storedSchemaVersion(database, error);
  if (!current) {
    return rollBack();
  }
  const std::vector<QStringList> all = steps();
  for (std::size_t step = static_cast<std::size_t>(*current); step < all.size(); ++step) {
    for (const QString& statement : all[step]) {
      if (!run(database, statement, error)) {
        error = QStringLiteral("upgrading to version %1: %2").arg(step + 1).arg(error);
        return rollBack();
      }
    }
  }
  if (!run(database, QStringLiteral("UPDATE qm_schema SET version = %1").arg(all.size()), error) ||
      !run(database, QStringLiteral("COMMIT"), error)) {
    return rollBack();
  }
  return true;
}

}  // namespace qm::records
