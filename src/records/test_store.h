#pragma once

// The assets and their stored tests in a records database: each write in one transaction, so a
// failure (server gone, disk full, a constraint) leaves nothing of it behind; an approved test is
// never changed.

#include "records/records_database.h"
#include "records/stored_test.h"

#include <QString>
#include <QUuid>

#include <optional>
#include <vector>

namespace qm::records {

class TestStore {
public:
  explicit TestStore(RecordsDatabase& database) : database_(database) {}

  // Adds the asset, or changes the one of its id. False with `error` on failure.
  bool saveAsset(const Asset& asset, QString& error);
  // None when there is no such asset (`error` stays empty) or reading failed (`error` says why).
  std::optional<Asset> asset(const QString& id, QString& error);
  // The assets whose id or site contains `search` (all when empty), by id.
  std::optional<std::vector<Asset>> assets(const QString& search, QString& error);

  // Stores a new test of an existing asset. False with `error` (an unknown asset or uuid taken
  // included), and nothing stored, on failure.
  bool storeTest(const StoredTest& test, QString& error);
  std::optional<StoredTest> test(const QUuid& uuid, QString& error);
  // The asset's tests, oldest first.
  std::optional<std::vector<StoredTest>> testsOf(const QString& assetId, QString& error);
  // The same without their readings, each with whether it changed after its approval.
  std::optional<std::vector<TestSummary>> historyOf(const QString& assetId, QString& error);

  // Approves a stored test by `by` at `atMs`, with the digest of what is stored now. False with
  // `error` when there is no such test or it is approved already.
  bool approve(const QUuid& uuid, const QString& by, std::int64_t atMs, QString& error);

private:
  RecordsDatabase& database_;
};

// Whether the test's readings or record no longer match its approval.
bool changedAfterApproval(const StoredTest& test);

}  // namespace qm::records
