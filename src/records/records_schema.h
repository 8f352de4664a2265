#pragma once

// The tables of the equipment records, as numbered steps: step N takes a database of version N - 1
// to version N. A new version adds a step and never changes one that was released.

#include "records/database_location.h"

#include <QSqlDatabase>
#include <QString>

#include <optional>

namespace qm::records {

// The version the steps lead to.
int latestSchemaVersion();

// The version of an opened database: 0 when it holds none of the records' tables yet, none with
// `error` set when it cannot be read.
std::optional<int> storedSchemaVersion(QSqlDatabase& database, QString& error);

// Runs the steps after the stored version in one transaction, which also keeps a second program
// from upgrading at the same time; false with `error` set, and nothing changed, when one fails.
bool upgradeSchema(QSqlDatabase& database, DatabaseLocation::Kind kind, QString& error);

}  // namespace qm::records
