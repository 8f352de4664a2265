#pragma once

// Assets and tests as rows of the records database, written and read inside whatever transaction
// the caller holds. Each function is false or none, with `error` set, when the database fails; a
// row that is not there is none with `error` left empty.

#include "records/database_location.h"
#include "records/stored_test.h"

#include <QSqlDatabase>
#include <QString>
#include <QUuid>

#include <optional>
#include <vector>

namespace qm::records {

// Changes the asset of its id in place (its tests keep pointing at it), or adds it.
bool writeAsset(QSqlDatabase& database, const Asset& asset, QString& error);
std::optional<Asset> selectAsset(QSqlDatabase& database, const QString& id, QString& error);
// All assets, by id.
std::optional<std::vector<Asset>> selectAssets(QSqlDatabase& database, QString& error);

bool insertTest(QSqlDatabase& database, const StoredTest& test, QString& error);
std::optional<StoredTest> selectTest(QSqlDatabase& database, const QUuid& uuid, QString& error);
// The asset's tests, oldest first.
std::optional<std::vector<StoredTest>> selectTestsOf(QSqlDatabase& database, const QString& assetId, QString& error);
// The asset's tests, oldest first, without their readings, each with whether it changed after
// its approval: what a history shows, without the megabytes of a long test's readings.
std::optional<std::vector<TestSummary>> selectHistoryOf(QSqlDatabase& database, DatabaseLocation::Kind kind,
                                                        const QString& assetId, QString& error);
// Sets the approval of a test not approved yet; false without an error when it was approved meanwhile.
bool writeApproval(QSqlDatabase& database, const QUuid& uuid, const Approval& approval, QString& error);

}  // namespace qm::records
