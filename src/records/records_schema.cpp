/*
 * Defines the schema as a list of upgrade steps and applies those a database lacks. The version
 * stored in qm_schema counts the steps already run, and latestSchemaVersion counts all steps.
 * upgradeSchema runs the missing ones in order inside one write transaction, then stores the new
 * count. Step 1 creates qm_schema itself, which is why a database without that table reads as
 * version 0.
 */
#include "records/records_schema.h"

#include "records/write_transaction.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QStringList>
#include <QVariant>

#include <vector>

namespace qm::records {
namespace {

// The statements of each step, in order; step 1 is the first entry. `kind` picks the column type
// of raw bytes, the one word the two dialects spell differently here.
std::vector<QStringList> steps(DatabaseLocation::Kind kind) {
  // BYTEA on PostgreSQL, BLOB on SQLite, put into each %1 of the tests table.
  const QString bytes = kind == DatabaseLocation::Kind::PostgreSQL ? QStringLiteral("BYTEA") : QStringLiteral("BLOB");
  // One step so far, so the latest version is 1; a later step goes after it and never between,
  // since stored versions count entries from the front.
  return {
      {
          QStringLiteral("CREATE TABLE qm_schema (version INTEGER NOT NULL)"),
          QStringLiteral("INSERT INTO qm_schema (version) VALUES (0)"),
          QStringLiteral("CREATE TABLE assets ("
                         " asset_id TEXT PRIMARY KEY,"
                         " description TEXT NOT NULL DEFAULT '',"
                         " site TEXT NOT NULL DEFAULT '',"
                         " kind TEXT NOT NULL,"
                         " rated_volts DOUBLE PRECISION,"
                         " insulation_class TEXT NOT NULL DEFAULT '',"
                         " minimum_ohms DOUBLE PRECISION,"
                         " notes TEXT NOT NULL DEFAULT '')"),
          QStringLiteral("CREATE INDEX assets_by_site ON assets (site)"),
          // The moment in ms since 1970 UTC and the offset apart; readings in their canonical form
          // (test_bytes.h); reasons as a JSON array of texts; the calibration date as YYYY-MM-DD or empty.
          QStringLiteral("CREATE TABLE tests ("
                         " test_uuid TEXT PRIMARY KEY,"
                         " asset_id TEXT NOT NULL REFERENCES assets (asset_id),"
                         " tested_at_ms BIGINT NOT NULL,"
                         " utc_offset_s INTEGER NOT NULL,"
                         " function_text %1 NOT NULL,"
                         " mode_text %1 NOT NULL,"
                         " readings %1 NOT NULL,"
                         " r15 DOUBLE PRECISION, r30 DOUBLE PRECISION, r60 DOUBLE PRECISION, r600 DOUBLE PRECISION,"
                         " dar DOUBLE PRECISION, pi DOUBLE PRECISION, meter_pi DOUBLE PRECISION,"
                         " ambient_c DOUBLE PRECISION, humidity_percent DOUBLE PRECISION, winding_c DOUBLE PRECISION,"
                         " connection_tested TEXT NOT NULL,"
                         " test_volts DOUBLE PRECISION,"
                         " r60_corrected DOUBLE PRECISION,"
                         " correction_rule TEXT NOT NULL,"
                         " verdict TEXT NOT NULL,"
                         " reasons TEXT NOT NULL,"
                         " verdict_settings TEXT NOT NULL,"
                         " operator_name TEXT NOT NULL,"
                         " instrument_serial TEXT NOT NULL,"
                         " calibration_due TEXT NOT NULL,"
                         " notes TEXT NOT NULL,"
                         " approved_by TEXT,"
                         " approved_at_ms BIGINT,"
                         " approval_sha256 %1)")
              .arg(bytes),
          QStringLiteral("CREATE INDEX tests_by_asset ON tests (asset_id, tested_at_ms)"),
      },
  };
}

}  // namespace

// Both dialects have the same number of steps, so either kind gives the count.
int latestSchemaVersion() { return static_cast<int>(steps(DatabaseLocation::Kind::SQLite).size()); }

std::optional<int> storedSchemaVersion(QSqlDatabase& database, QString& error) {
  // No qm_schema table means no step has run: version 0, not an error.
  if (!database.tables().contains(QStringLiteral("qm_schema"))) {
    return 0;
  }
  QSqlQuery query(database);
  if (!query.exec(QStringLiteral("SELECT version FROM qm_schema")) || !query.next()) {
    // A table with no row gives no driver error, so a message of its own is made.
    error = query.lastError().isValid() ? query.lastError().text() : QStringLiteral("it has no schema version");
    return std::nullopt;
  }
  return query.value(0).toInt();
}

bool upgradeSchema(QSqlDatabase& database, DatabaseLocation::Kind kind, QString& error) {
  // Two programs opening an old database at once: the second waits for the first's upgrade and
  // then finds nothing left to do.
  WriteTransaction transaction(database, kind);
  if (!transaction.begin(error)) {
    return false;
  }
  // The lock is taken inside the transaction and held until it ends, so a second program on the
  // same server waits here; the key is fixed, so every program asks for the same lock.
  if (kind == DatabaseLocation::Kind::PostgreSQL &&
      !runStatement(database, QStringLiteral("SELECT pg_advisory_xact_lock(4183043)"), error)) {
    return false;
  }
  // The version is read only after the lock, so a program that waited sees the version the first
  // one committed and, if it is current, runs no step.
  const std::optional<int> current = storedSchemaVersion(database, error);
  if (!current) {
    return false;
  }
  const std::vector<QStringList> all = steps(kind);
  // From a stored 0 with one step, the loop runs all[0], and a failure in it is reported as
  // upgrading to version 1.
  for (std::size_t step = static_cast<std::size_t>(*current); step < all.size(); ++step) {
    for (const QString& statement : all[step]) {
      if (!runStatement(database, statement, error)) {
        error = QStringLiteral("upgrading to version %1: %2").arg(step + 1).arg(error);
        return false;
      }
    }
  }
  // Step 1 inserts version 0 and this update then sets it to the count, 1; the commit runs only
  // when the update succeeded, and a failed step has returned before it.
  return runStatement(database, QStringLiteral("UPDATE qm_schema SET version = %1").arg(all.size()), error) &&
         transaction.commit(error);
}

}  // namespace qm::records
