/*
 * TestStore runs the row functions on a connection from database_, and wraps each write in a
 * WriteTransaction of the database's kind: begin, then the writes, then commit. Reads run without
 * one. storeTest and approve read before they write inside the same transaction, and they tell a
 * missing row from a failed read by whether the read left an error.
 */
#include "records/test_store.h"

#include "records/test_bytes.h"
#include "records/test_rows.h"
#include "records/write_transaction.h"

namespace qm::records {

// Recomputes the digest from the test's own readings and record; a test without an approval is
// never reported as changed.
bool changedAfterApproval(const StoredTest& test) { return test.approval && test.approval->sha256 != approvalDigest(test); }

bool TestStore::saveAsset(const Asset& asset, QString& error) {
  QSqlDatabase database = database_.connection();
  WriteTransaction transaction(database, database_.location().kind);
  // Short-circuit order: a failed begin skips the write, and a failed write skips the commit.
  return transaction.begin(error) && writeAsset(database, asset, error) && transaction.commit(error);
}

std::optional<Asset> TestStore::asset(const QString& id, QString& error) {
  QSqlDatabase database = database_.connection();
  return selectAsset(database, id, error);
}

std::optional<std::vector<Asset>> TestStore::assets(const QString& search, QString& error) {
  QSqlDatabase database = database_.connection();
  std::optional<std::vector<Asset>> all = selectAssets(database, error);
  if (!all || search.isEmpty()) {
    return all;
  }
  // Searched here, not by LIKE: the two databases differ on case and on escaping.
  std::erase_if(*all, [&search](const Asset& asset) {
    return !asset.id.contains(search, Qt::CaseInsensitive) && !asset.site.contains(search, Qt::CaseInsensitive);
  });
  return all;
}

bool TestStore::storeTest(const StoredTest& test, QString& error) {
  QSqlDatabase database = database_.connection();
  WriteTransaction transaction(database, database_.location().kind);
  if (!transaction.begin(error)) {
    return false;
  }
  QString readError;
  // A separate readError tells a missing asset, which leaves it empty, from a failed read, whose
  // message is passed on.
  if (!selectAsset(database, test.assetId, readError)) {
    error = readError.isEmpty() ? QStringLiteral("there is no asset '%1': add it first").arg(test.assetId) : readError;
    return false;
  }
  return insertTest(database, test, error) && transaction.commit(error);
}

std::optional<StoredTest> TestStore::test(const QUuid& uuid, QString& error) {
  QSqlDatabase database = database_.connection();
  return selectTest(database, uuid, error);
}

std::optional<std::vector<StoredTest>> TestStore::testsOf(const QString& assetId, QString& error) {
  QSqlDatabase database = database_.connection();
  return selectTestsOf(database, assetId, error);
}

std::optional<std::vector<TestSummary>> TestStore::historyOf(const QString& assetId, QString& error) {
  QSqlDatabase database = database_.connection();
  return selectHistoryOf(database, database_.location().kind, assetId, error);
}

bool TestStore::approve(const QUuid& uuid, const QString& by, std::int64_t atMs, QString& error) {
  QSqlDatabase database = database_.connection();
  WriteTransaction transaction(database, database_.location().kind);
  if (!transaction.begin(error)) {
    return false;
  }
  const QString key = uuid.toString(QUuid::WithoutBraces);
  QString readError;
  const std::optional<StoredTest> stored = selectTest(database, uuid, readError);
  if (!stored) {
    // A missing test leaves readError empty and gets its own message; a damaged or failed read
    // passes its error on.
    error = readError.isEmpty() ? QStringLiteral("there is no test %1").arg(key) : readError;
    return false;
  }
  if (stored->approval) {
    error = QStringLiteral("test %1 was approved by %2 already").arg(key, stored->approval->by);
    return false;
  }
  QString writeError;
  // The digest is taken from the row as it was read inside this transaction.
  if (!writeApproval(database, uuid, Approval{by, atMs, approvalDigest(*stored)}, writeError)) {
    // false without an error means writeApproval matched no row: the test was approved elsewhere
    // between the read and the update.
    error = writeError.isEmpty() ? QStringLiteral("test %1 was approved by another station meanwhile").arg(key) : writeError;
    return false;
  }
  return transaction.commit(error);
}

}  // namespace qm::records
