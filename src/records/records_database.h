#pragma once

// The connection to the equipment records, on SQLite or PostgreSQL through Qt SQL, with the schema
// brought up to this program's version when it is opened. One object per thread that uses it:
// Qt SQL connections belong to the thread that opened them.

#include "records/database_location.h"

#include <QSqlDatabase>
#include <QString>

#include <memory>

namespace qm::records {

class RecordsDatabase {
public:
  // The schema this program writes. A database of an older version is upgraded in place when
  // opened; one of a newer version is refused, since this program would not know its fields.
  static int schemaVersion();

  // Opens the database, creating the SQLite file and its folder, or the schema on an empty server
  // database, when there is none yet. Nothing on failure, with `error` saying why.
  static std::unique_ptr<RecordsDatabase> open(const DatabaseLocation& location, QString& error);

  ~RecordsDatabase();
  RecordsDatabase(const RecordsDatabase&) = delete;
  RecordsDatabase& operator=(const RecordsDatabase&) = delete;

  const DatabaseLocation& location() const { return location_; }
  QSqlDatabase connection() const;

private:
  RecordsDatabase(DatabaseLocation location, QString connectionName);

  DatabaseLocation location_;
  QString connectionName_;
};

}  // namespace qm::records
