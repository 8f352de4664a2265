#pragma once

// A transaction that writes: taken at once (SQLite's BEGIN IMMEDIATE waits for another writer
// instead of failing on the first write), committed only when asked, rolled back otherwise.

#include "records/database_location.h"

#include <QSqlDatabase>
#include <QString>

namespace qm::records {

// Runs one statement; false with `error` set to the database's message.
bool runStatement(QSqlDatabase& database, const QString& statement, QString& error);

class WriteTransaction {
public:
  WriteTransaction(QSqlDatabase& database, DatabaseLocation::Kind kind);
  ~WriteTransaction();
  WriteTransaction(const WriteTransaction&) = delete;
  WriteTransaction& operator=(const WriteTransaction&) = delete;

  // False with `error` when the transaction could not begin.
  bool begin(QString& error);
  bool commit(QString& error);

private:
  QSqlDatabase& database_;
  DatabaseLocation::Kind kind_;
  bool open_ = false;
};

}  // namespace qm::records
