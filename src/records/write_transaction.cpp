/*
 * Runs single SQL statements and wraps a write in a transaction whose destructor sends ROLLBACK
 * unless commit succeeded. Call begin first; open_ records whether a COMMIT or ROLLBACK is still
 * owed, so a failed begin or a finished commit leaves the destructor with nothing to do.
 */
#include "records/write_transaction.h"

#include <QSqlError>
#include <QSqlQuery>

namespace qm::records {

bool runStatement(QSqlDatabase& database, const QString& statement, QString& error) {
  QSqlQuery query(database);
  if (query.exec(statement)) {
    return true;
  }
  error = query.lastError().text().trimmed();
  return false;
}

WriteTransaction::WriteTransaction(QSqlDatabase& database, DatabaseLocation::Kind kind) : database_(database), kind_(kind) {}

WriteTransaction::~WriteTransaction() {
  if (open_) {
    QString ignored;
    runStatement(database_, QStringLiteral("ROLLBACK"), ignored);
  }
}

bool WriteTransaction::begin(QString& error) {
  // open_ takes the result, so a BEGIN that failed is never rolled back by the destructor.
  open_ = runStatement(database_, kind_ == DatabaseLocation::Kind::SQLite ? QStringLiteral("BEGIN IMMEDIATE") : QStringLiteral("BEGIN"), error);
  return open_;
}

bool WriteTransaction::commit(QString& error) {
  if (!runStatement(database_, QStringLiteral("COMMIT"), error)) {
    return false;  // still open: the destructor rolls back
  }
  open_ = false;
  return true;
}

}  // namespace qm::records
