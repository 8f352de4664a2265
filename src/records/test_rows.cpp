/*
 * Maps assets and tests to rows of the assets and tests tables with prepared statements and
 * positional binding. A test's readings go into one column as their canonical bytes and its
 * reasons as a compact JSON array, and empty texts are bound as empty strings rather than NULL.
 * Rows are read back through recordFrom, which walks kTestColumns in order and steps over the
 * readings column, and through testFrom, which also parses the readings. selectHistoryOf swaps the
 * readings column for something smaller and compares approval digests. The order of bindings and
 * reads must match kTestColumns and kAssetColumns exactly.
 */
#include "records/test_rows.h"

#include "records/sha256.h"
#include "records/test_bytes.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>

namespace qm::records {
namespace {

// Texts are never NULL in the database: a null QString would bind as one.
QVariant text(const QString& value) { return value.isNull() ? QVariant(QStringLiteral("")) : QVariant(value); }

// An absent number binds as a null QVariant of type double rather than as an invalid QVariant.
QVariant optionalValue(const std::optional<double>& value) { return value ? QVariant(*value) : QVariant(QMetaType::fromType<double>()); }

std::optional<double> optionalDouble(const QVariant& value) {
  return value.isNull() ? std::nullopt : std::optional<double>(value.toDouble());
}

// 31 columns: insertTest binds 31 placeholders in this order, and recordFrom reads them in this
// order, with the readings at index 6.
const QString kTestColumns = QStringLiteral(
    "test_uuid, asset_id, tested_at_ms, utc_offset_s, function_text, mode_text, readings, r15, r30, r60, r600, dar, pi, "
    "meter_pi, ambient_c, humidity_percent, winding_c, connection_tested, test_volts, r60_corrected, correction_rule, "
    "verdict, reasons, verdict_settings, operator_name, instrument_serial, calibration_due, notes, approved_by, "
    "approved_at_ms, approval_sha256");

const QString kAssetColumns =
    QStringLiteral("asset_id, description, site, kind, rated_volts, insulation_class, minimum_ohms, notes");

Asset assetFrom(const QSqlQuery& query) {
  Asset asset;
  asset.id = query.value(0).toString();
  asset.description = query.value(1).toString();
  asset.site = query.value(2).toString();
  // An unknown kind name reads as Other rather than failing the row.
  asset.kind = assetKindNamed(query.value(3).toString()).value_or(AssetKind::Other);
  asset.ratedVolts = optionalDouble(query.value(4));
  asset.insulationClass = query.value(5).toString();
  asset.minimumOhms = optionalDouble(query.value(6));
  asset.notes = query.value(7).toString();
  return asset;
}

// The column of the readings in kTestColumns.
constexpr int kReadingsColumn = 6;

// A stored row as a test, its readings left out.
StoredTest recordFrom(const QSqlQuery& query) {
  StoredTest test;
  int column = 0;
  // next steps over kReadingsColumn: mode is read from column 5; when column reaches 6 it moves to
  // 7 first, so r15 comes from column 7 and every later field is one column on.
  const auto next = [&query, &column] {
    column += column == kReadingsColumn ? 1 : 0;
    return query.value(column++);
  };
  test.uuid = QUuid::fromString(next().toString());
  test.assetId = next().toString();
  test.testedAtMs = next().toLongLong();
  test.utcOffsetSeconds = next().toInt();
  test.function = next().toByteArray();
  test.mode = next().toByteArray();
  for (std::optional<double>* value : {&test.r15, &test.r30, &test.r60, &test.r600, &test.dar, &test.pi, &test.meterPi,
                                       &test.ambientCelsius, &test.humidityPercent, &test.windingCelsius}) {
    *value = optionalDouble(next());
  }
  test.connection = next().toString();
  test.testVolts = optionalDouble(next());
  test.r60Corrected = optionalDouble(next());
  test.correctionRule = next().toString();
  test.verdict = next().toString();
  // An empty or malformed reasons column parses to an empty array, giving no reasons.
  for (const QJsonValue& reason : QJsonDocument::fromJson(next().toByteArray()).array()) {
    test.reasons << reason.toString();
  }
  test.verdictSettings = next().toString();
  test.operatorName = next().toString();
  test.instrumentSerial = next().toString();
  // An empty string gives an invalid date, the same value insertTest wrote as empty for an unknown
  // date.
  test.calibrationDue = QDate::fromString(next().toString(), Qt::ISODate);
  test.notes = next().toString();
  const QVariant approvedBy = next();
  const QVariant approvedAt = next();
  const QVariant digest = next();
  // Whether a test is approved depends only on approved_by; the other two approval columns are
  // taken as they are.
  if (!approvedBy.isNull()) {
    test.approval = Approval{approvedBy.toString(), approvedAt.toLongLong(), digest.toByteArray()};
  }
  return test;
}

// A stored row as a test; none when its readings are not in their canonical form.
std::optional<StoredTest> testFrom(const QSqlQuery& query) {
  // The readings are parsed first, so a damaged row is refused before the rest of it is decoded.
  std::optional<std::vector<StoredReading>> readings = readingsFromCanonical(query.value(kReadingsColumn).toByteArray());
  if (!readings) {
    return std::nullopt;
  }
  StoredTest test = recordFrom(query);
  test.readings = std::move(*readings);
  return test;
}

QString damaged(const QString& uuid) {
  return QStringLiteral("the stored readings of test %1 are damaged: they are not in their canonical form").arg(uuid);
}

// Always returns false, so callers can write either return failed(...) or exec() || failed(...).
bool failed(const QSqlQuery& query, QString& error) {
  error = query.lastError().text().trimmed();
  return false;
}

}  // namespace

bool writeAsset(QSqlDatabase& database, const Asset& asset, QString& error) {
  QSqlQuery query(database);
  // numRowsAffected picks the path: a matched row ends here with the update, and 0 matched rows
  // falls through to the INSERT.
  query.prepare(QStringLiteral("UPDATE assets SET description = ?, site = ?, kind = ?, rated_volts = ?, insulation_class = ?, "
                               "minimum_ohms = ?, notes = ? WHERE asset_id = ?"));
  // Bound in the UPDATE's order, with the id last for the WHERE; the INSERT binds the id first and
  // then these same fields, matching kAssetColumns.
  const QVariantList fields{text(asset.description), text(asset.site),         assetKindName(asset.kind),
                            optionalValue(asset.ratedVolts), text(asset.insulationClass), optionalValue(asset.minimumOhms),
                            text(asset.notes)};
  for (const QVariant& field : fields) {
    query.addBindValue(field);
  }
  query.addBindValue(asset.id);
  if (!query.exec()) {
    return failed(query, error);
  }
  if (query.numRowsAffected() > 0) {
    return true;
  }
  query.prepare(QStringLiteral("INSERT INTO assets (%1) VALUES (?, ?, ?, ?, ?, ?, ?, ?)").arg(kAssetColumns));
  query.addBindValue(asset.id);
  for (const QVariant& field : fields) {
    query.addBindValue(field);
  }
  // True on success; otherwise failed sets the error and yields false.
  return query.exec() || failed(query, error);
}

std::optional<Asset> selectAsset(QSqlDatabase& database, const QString& id, QString& error) {
  QSqlQuery query(database);
  query.prepare(QStringLiteral("SELECT %1 FROM assets WHERE asset_id = ?").arg(kAssetColumns));
  query.addBindValue(id);
  if (!query.exec()) {
    failed(query, error);
    return std::nullopt;
  }
  // With no row, the result is none and error stays empty; storeTest and approve rely on that
  // empty error to tell a missing row from a failed read.
  return query.next() ? std::optional(assetFrom(query)) : std::nullopt;
}

std::optional<std::vector<Asset>> selectAssets(QSqlDatabase& database, QString& error) {
  QSqlQuery query(database);
  // Forward-only, since the rows are read once, in order.
  query.setForwardOnly(true);
  if (!query.exec(QStringLiteral("SELECT %1 FROM assets ORDER BY asset_id").arg(kAssetColumns))) {
    failed(query, error);
    return std::nullopt;
  }
  std::vector<Asset> assets;
  while (query.next()) {
    assets.push_back(assetFrom(query));
  }
  return assets;
}

bool insertTest(QSqlDatabase& database, const StoredTest& test, QString& error) {
  QSqlQuery query(database);
  // One placeholder per column of kTestColumns; the bindings below follow the same order.
  query.prepare(QStringLiteral("INSERT INTO tests (%1) VALUES (%2)").arg(kTestColumns, QStringList(31, QStringLiteral("?")).join(", ")));
  query.addBindValue(test.uuid.toString(QUuid::WithoutBraces));
  query.addBindValue(test.assetId);
  query.addBindValue(QVariant::fromValue<qint64>(test.testedAtMs));
  query.addBindValue(test.utcOffsetSeconds);
  query.addBindValue(test.function);
  query.addBindValue(test.mode);
  // The readings column holds the canonical form, the very bytes approvalDigest hashes, which lets
  // selectHistoryOf check approvals against the stored column.
  query.addBindValue(canonicalReadings(test.readings));
  for (const std::optional<double>& value : {test.r15, test.r30, test.r60, test.r600, test.dar, test.pi, test.meterPi,
                                             test.ambientCelsius, test.humidityPercent, test.windingCelsius}) {
    query.addBindValue(optionalValue(value));
  }
  query.addBindValue(text(test.connection));
  query.addBindValue(optionalValue(test.testVolts));
  query.addBindValue(optionalValue(test.r60Corrected));
  query.addBindValue(text(test.correctionRule));
  query.addBindValue(text(test.verdict));
  // The reasons are stored as compact JSON text, which keeps them in order, and recordFrom reads
  // them back with fromJson.
  query.addBindValue(QString::fromUtf8(QJsonDocument(QJsonArray::fromStringList(test.reasons)).toJson(QJsonDocument::Compact)));
  query.addBindValue(text(test.verdictSettings));
  query.addBindValue(text(test.operatorName));
  query.addBindValue(text(test.instrumentSerial));
  query.addBindValue(text(test.calibrationDue.toString(Qt::ISODate)));
  query.addBindValue(text(test.notes));
  // Without an approval, all three approval columns are typed NULLs; recordFrom decides whether
  // there is an approval by whether approved_by is NULL.
  query.addBindValue(test.approval ? QVariant(test.approval->by) : QVariant(QMetaType::fromType<QString>()));
  query.addBindValue(test.approval ? QVariant::fromValue<qint64>(test.approval->atMs) : QVariant(QMetaType::fromType<qint64>()));
  query.addBindValue(test.approval ? QVariant(test.approval->sha256) : QVariant(QMetaType::fromType<QByteArray>()));
  return query.exec() || failed(query, error);
}

std::optional<StoredTest> selectTest(QSqlDatabase& database, const QUuid& uuid, QString& error) {
  QSqlQuery query(database);
  const QString key = uuid.toString(QUuid::WithoutBraces);
  // The key is the uuid without braces, the same text insertTest stored.
  query.prepare(QStringLiteral("SELECT %1 FROM tests WHERE test_uuid = ?").arg(kTestColumns));
  query.addBindValue(key);
  if (!query.exec()) {
    failed(query, error);
    return std::nullopt;
  }
  if (!query.next()) {
    return std::nullopt;
  }
  // A row that is found but cannot be parsed gives none with error set, unlike a missing row,
  // which leaves error empty.
  std::optional<StoredTest> test = testFrom(query);
  if (!test) {
    error = damaged(key);
  }
  return test;
}

std::optional<std::vector<StoredTest>> selectTestsOf(QSqlDatabase& database, const QString& assetId, QString& error) {
  QSqlQuery query(database);
  query.setForwardOnly(true);
  // test_uuid breaks ties between tests made at the same moment, so the order is the same on every
  // read.
  query.prepare(QStringLiteral("SELECT %1 FROM tests WHERE asset_id = ? ORDER BY tested_at_ms, test_uuid").arg(kTestColumns));
  query.addBindValue(assetId);
  if (!query.exec()) {
    failed(query, error);
    return std::nullopt;
  }
  std::vector<StoredTest> tests;
  while (query.next()) {
    std::optional<StoredTest> test = testFrom(query);
    if (!test) {
      // One damaged test fails the whole list; its uuid comes from column 0.
      error = damaged(query.value(0).toString());
      return std::nullopt;
    }
    tests.push_back(std::move(*test));
  }
  return tests;
}

std::optional<std::vector<TestSummary>> selectHistoryOf(QSqlDatabase& database, DatabaseLocation::Kind kind,
                                                        const QString& assetId, QString& error) {
  QSqlQuery query(database);
  query.setForwardOnly(true);
  // Only approved tests' readings are needed, to check them against their approval, and only
  // their digest: a server works it out where they lie; SQLite's lie beside the program anyway.
  const bool postgres = kind == DatabaseLocation::Kind::PostgreSQL;
  QString columns = kTestColumns;
  // The column stays at index 6, so recordFrom's skip and kReadingsColumn still line up.
  // PostgreSQL's sha256() hashes the bytea on the server; SQLite returns the stored bytes.
  // Unapproved tests get NULL either way.
  columns.replace(QStringLiteral(" readings,"),
                  postgres ? QStringLiteral(" CASE WHEN approved_by IS NULL THEN NULL ELSE sha256(readings) END,")
                           : QStringLiteral(" CASE WHEN approved_by IS NULL THEN NULL ELSE readings END,"));
  query.prepare(QStringLiteral("SELECT %1 FROM tests WHERE asset_id = ? ORDER BY tested_at_ms, test_uuid").arg(columns));
  query.addBindValue(assetId);
  if (!query.exec()) {
    failed(query, error);
    return std::nullopt;
  }
  std::vector<TestSummary> history;
  while (query.next()) {
    // A test without an approval keeps changedAfterApproval false and its readings column is not
    // looked at.
    TestSummary summary{recordFrom(query), false};
    if (summary.test.approval) {
      // Both paths reach approvalDigest with the SHA-256 of the stored canonical bytes: the
      // server's digest as it came back, or SQLite's bytes hashed here.
      const QByteArray stored = query.value(kReadingsColumn).toByteArray();
      summary.changedAfterApproval =
          summary.test.approval->sha256 != approvalDigest(postgres ? stored : sha256({stored}), summary.test);
    }
    history.push_back(std::move(summary));
  }
  return history;
}

bool writeApproval(QSqlDatabase& database, const QUuid& uuid, const Approval& approval, QString& error) {
  QSqlQuery query(database);
  query.prepare(QStringLiteral("UPDATE tests SET approved_by = ?, approved_at_ms = ?, approval_sha256 = ? "
                               "WHERE test_uuid = ? AND approved_by IS NULL"));
  query.addBindValue(approval.by);
  query.addBindValue(QVariant::fromValue<qint64>(approval.atMs));
  query.addBindValue(approval.sha256);
  query.addBindValue(uuid.toString(QUuid::WithoutBraces));
  if (!query.exec()) {
    return failed(query, error);
  }
  // One affected row means the approval was written; 0 means the test is missing or already
  // approved, which returns false with error left empty.
  return query.numRowsAffected() == 1;
}

}  // namespace qm::records
