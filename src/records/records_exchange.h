#pragma once

// The records as JSON Lines, to move them between databases: a field laptop's tests into the
// plant's. One object a line: {"asset": {...}} for each asset, then {"test": {...}} for each test.
// A test's texts from the meter (function, mode) are hexadecimal code-page-936 bytes and its
// readings the base64 of their canonical form (test_bytes.h), so nothing changes on the way.
//
// An import only adds. What the database holds already is left as it is: the same asset or test
// again counts as the same, a different one under the same id or UUID is a conflict, reported
// and never resolved silently; an approved test is never overwritten.

#include "records/records_database.h"
#include "records/stored_test.h"

#include <QIODevice>
#include <QString>
#include <QStringList>

#include <optional>

namespace qm::records {

// False with `error` when reading the database or writing `out` fails.
bool exportRecords(RecordsDatabase& database, QIODevice& out, QString& error);

// The line of one asset or test, line break included, as the export writes it.
QByteArray exportLine(const Asset& asset);
QByteArray exportLine(const StoredTest& test);

struct ImportSummary {
  int assetsAdded = 0;
  int assetsSame = 0;
  int testsAdded = 0;
  int testsSame = 0;
  QStringList conflicts;
};

// All in one transaction: a line that is no asset or test, a test of an asset that neither the
// database nor the file holds, or a database failure imports nothing, and `error` names the line.
std::optional<ImportSummary> importRecords(RecordsDatabase& database, QIODevice& in, QString& error);

}  // namespace qm::records
