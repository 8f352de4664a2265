/*
 * Turns assets and tests into one-line JSON objects and back. Export reads every asset, then each
 * asset's tests, and writes each through exportLine. Import reads the lines inside one write
 * transaction, parses each with FieldReader into an Asset or StoredTest, and compares it with what
 * the database holds under the same id or UUID. Absent ones are written, equal ones counted, and
 * differing ones listed as conflicts. The two member-pointer tables serve both directions, so each
 * key written is the key read.
 */
#include "records/records_exchange.h"

#include "records/test_bytes.h"
#include "records/test_rows.h"
#include "records/write_transaction.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>
#include <array>
#include <cctype>

namespace qm::records {
namespace {

// An absent number becomes JSON null, which FieldReader::number reads back as absent.
QJsonValue optionalJson(const std::optional<double>& value) { return value ? QJsonValue(*value) : QJsonValue(); }

QJsonObject assetJson(const Asset& asset) {
  return {{"id", asset.id},
          {"description", asset.description},
          {"site", asset.site},
          {"kind", assetKindName(asset.kind)},
          {"rated_volts", optionalJson(asset.ratedVolts)},
          {"insulation_class", asset.insulationClass},
          {"minimum_ohms", optionalJson(asset.minimumOhms)},
          {"notes", asset.notes}};
}

// The numbers of a test, in the order of its JSON keys.
const std::array<std::pair<const char*, std::optional<double> StoredTest::*>, 12> kTestNumbers{{
    {"r15", &StoredTest::r15},
    {"r30", &StoredTest::r30},
    {"r60", &StoredTest::r60},
    {"r600", &StoredTest::r600},
    {"dar", &StoredTest::dar},
    {"pi", &StoredTest::pi},
    {"meter_pi", &StoredTest::meterPi},
    {"ambient_c", &StoredTest::ambientCelsius},
    {"humidity_percent", &StoredTest::humidityPercent},
    {"winding_c", &StoredTest::windingCelsius},
    {"test_volts", &StoredTest::testVolts},
    {"r60_corrected", &StoredTest::r60Corrected},
}};

// Pairs each JSON key with the text member it holds; testJson and testFromJson both walk this
// table, so a new text field of a test needs one entry here and a larger count.
const std::array<std::pair<const char*, QString StoredTest::*>, 7> kTestTexts{{
    {"connection", &StoredTest::connection},
    {"correction_rule", &StoredTest::correctionRule},
    {"verdict", &StoredTest::verdict},
    {"verdict_settings", &StoredTest::verdictSettings},
    {"operator", &StoredTest::operatorName},
    {"instrument_serial", &StoredTest::instrumentSerial},
    {"notes", &StoredTest::notes},
}};

QJsonObject testJson(const StoredTest& test) {
  // Byte fields go out as hexadecimal and the readings as the base64 of canonicalReadings, the
  // forms FieldReader::hex and readingsFromCanonical take back in.
  QJsonObject object{{"uuid", test.uuid.toString(QUuid::WithoutBraces)},
                     {"asset", test.assetId},
                     {"tested_at_ms", static_cast<qint64>(test.testedAtMs)},
                     {"utc_offset_s", test.utcOffsetSeconds},
                     {"function", QString::fromLatin1(test.function.toHex())},
                     {"mode", QString::fromLatin1(test.mode.toHex())},
                     {"readings", QString::fromLatin1(canonicalReadings(test.readings).toBase64())},
                     {"reasons", QJsonArray::fromStringList(test.reasons)},
                     {"calibration_due", test.calibrationDue.toString(Qt::ISODate)}};
  for (const auto& [key, member] : kTestNumbers) {
    object.insert(QLatin1String(key), optionalJson(test.*member));
  }
  for (const auto& [key, member] : kTestTexts) {
    object.insert(QLatin1String(key), test.*member);
  }
  // A test without approval writes approval as null; testFromJson accepts only an object or null
  // there, so the key is always written.
  object.insert(QStringLiteral("approval"),
                test.approval ? QJsonValue(QJsonObject{{"by", test.approval->by},
                                                       {"at_ms", static_cast<qint64>(test.approval->atMs)},
                                                       {"sha256", QString::fromLatin1(test.approval->sha256.toHex())}})
                              : QJsonValue());
  return object;
}

// Reads the fields of one JSON object; the first field that is missing or of the wrong type is
// remembered, and every later read is skipped.
class FieldReader {
public:
  // Keeps a reference, so the object must outlive the reader, as the local approvalObject does in
  // testFromJson.
  explicit FieldReader(const QJsonObject& object) : object_(object) {}

  QString text(const char* key) {
    const QJsonValue value = object_.value(QLatin1String(key));
    // A missing key is not a string and so is an error too; on failure an empty text comes back so
    // the reading can carry on.
    return expect(value.isString(), key, "a text") ? value.toString() : QString();
  }
  std::optional<double> number(const char* key) {
    const QJsonValue value = object_.value(QLatin1String(key));
    // Null means absent, but a missing key is neither null nor a number and is refused: every
    // number key must be written, as null if need be.
    if (value.isNull()) {
      return std::nullopt;
    }
    return expect(value.isDouble(), key, "a number or null") ? std::optional(value.toDouble()) : std::nullopt;
  }
  qint64 integer(const char* key) {
    const QJsonValue value = object_.value(QLatin1String(key));
    // A number with a fraction, such as 1.5, does not equal its integer conversion and is refused;
    // 3.0 passes as 3.
    const bool whole = value.isDouble() && value.toDouble() == static_cast<double>(value.toInteger());
    return expect(whole, key, "a whole number") ? value.toInteger() : 0;
  }
  QByteArray hex(const char* key) {
    const QString digits = text(key);
    // An odd count of digits or any character outside 0-9, a-f and A-F is refused; an empty text
    // passes and gives no bytes.
    const bool valid = digits.size() % 2 == 0 && std::all_of(digits.begin(), digits.end(), [](QChar c) { return isxdigit(c.toLatin1()) != 0; });
    return expect(valid, key, "hexadecimal bytes") ? QByteArray::fromHex(digits.toLatin1()) : QByteArray();
  }
  QDate date(const char* key) {
    const QString value = text(key);
    const QDate date = QDate::fromString(value, Qt::ISODate);
    // An empty text is allowed and gives an invalid QDate, the form of a test without a
    // calibration date.
    expect(value.isEmpty() || date.isValid(), key, "a date YYYY-MM-DD or empty");
    return date;
  }
  QStringList texts(const char* key) {
    const QJsonValue value = object_.value(QLatin1String(key));
    QStringList list;
    // A value that is not an array yields no items here; the check after the loop then records it.
    for (const QJsonValue& item : value.toArray()) {
      expect(item.isString(), key, "a list of texts");
      list << item.toString();
    }
    expect(value.isArray(), key, "a list of texts");
    return list;
  }
  bool expect(bool holds, const char* key, const char* what) {
    // Only the first failure is kept, so the message names the earliest bad field in reading
    // order; later reads still run but return defaults.
    if (!holds && error_.isEmpty()) {
      error_ = QStringLiteral("\"%1\" must be %2").arg(QLatin1String(key), QLatin1String(what));
    }
    return holds;
  }
  const QString& error() const { return error_; }

private:
  const QJsonObject& object_;
  QString error_;
};

std::optional<Asset> assetFromJson(const QJsonObject& object, QString& error) {
  FieldReader fields(object);
  Asset asset;
  asset.id = fields.text("id");
  // An empty id is refused; when text() already failed, the condition holds so that first message
  // is the one kept.
  fields.expect(!asset.id.isEmpty() || !fields.error().isEmpty(), "id", "a text that is not empty");
  asset.description = fields.text("description");
  asset.site = fields.text("site");
  const std::optional<AssetKind> kind = assetKindNamed(fields.text("kind"));
  fields.expect(kind.has_value(), "kind", "a kind of asset such as \"cable\"");
  // Other only fills the refused case, since any error makes the whole asset nothing.
  asset.kind = kind.value_or(AssetKind::Other);
  asset.ratedVolts = fields.number("rated_volts");
  asset.insulationClass = fields.text("insulation_class");
  asset.minimumOhms = fields.number("minimum_ohms");
  asset.notes = fields.text("notes");
  error = fields.error();
  return error.isEmpty() ? std::optional(asset) : std::nullopt;
}

std::optional<StoredTest> testFromJson(const QJsonObject& object, QString& error) {
  FieldReader fields(object);
  StoredTest test;
  test.uuid = QUuid::fromString(fields.text("uuid"));
  // QUuid::fromString gives the null UUID for text it cannot read, so a null UUID is refused.
  fields.expect(!test.uuid.isNull(), "uuid", "a UUID");
  test.assetId = fields.text("asset");
  test.testedAtMs = fields.integer("tested_at_ms");
  test.utcOffsetSeconds = static_cast<std::int32_t>(fields.integer("utc_offset_s"));
  test.function = fields.hex("function");
  test.mode = fields.hex("mode");
  // fromBase64 does not fail on bad input, so bad text surfaces only when readingsFromCanonical
  // rejects the bytes.
  const std::optional<std::vector<StoredReading>> readings =
      readingsFromCanonical(QByteArray::fromBase64(fields.text("readings").toLatin1()));
  fields.expect(readings.has_value(), "readings", "the base64 of readings in their canonical form");
  test.readings = readings.value_or(std::vector<StoredReading>{});
  for (const auto& [key, member] : kTestNumbers) {
    test.*member = fields.number(key);
  }
  for (const auto& [key, member] : kTestTexts) {
    test.*member = fields.text(key);
  }
  test.reasons = fields.texts("reasons");
  test.calibrationDue = fields.date("calibration_due");
  const QJsonValue approval = object.value(QStringLiteral("approval"));
  // The approval's own reader keeps its fields' errors apart, and any of them becomes one error on
  // approval; a missing approval key is neither an object nor null and is refused.
  if (approval.isObject()) {
    const QJsonObject approvalObject = approval.toObject();
    FieldReader approvalFields(approvalObject);
    test.approval = Approval{approvalFields.text("by"), approvalFields.integer("at_ms"), approvalFields.hex("sha256")};
    if (!approvalFields.error().isEmpty()) {
      fields.expect(false, "approval", "an object of by, at_ms and sha256");
    }
  } else {
    fields.expect(approval.isNull(), "approval", "an object or null");
  }
  error = fields.error();
  return error.isEmpty() ? std::optional(std::move(test)) : std::nullopt;
}

// Compact JSON holds no line breaks, since strings escape them, so each record is exactly one
// line.
QByteArray lineOf(const QJsonObject& object) { return QJsonDocument(object).toJson(QJsonDocument::Compact) + '\n'; }

bool writeLine(QIODevice& out, const QByteArray& line, QString& error) {
  // A short write counts as a failure just as -1 does.
  if (out.write(line) != line.size()) {
    error = out.errorString();
    return false;
  }
  return true;
}

// What differs between a stored asset and the file's, for a conflict's message.
QStringList differences(const Asset& stored, const Asset& incoming) {
  // Compares through the JSON form, so the names reported are JSON keys such as site or notes;
  // both objects have the same keys.
  QStringList names;
  const QJsonObject a = assetJson(stored);
  const QJsonObject b = assetJson(incoming);
  for (auto it = a.begin(); it != a.end(); ++it) {
    if (b.value(it.key()) != it.value()) {
      names << it.key();
    }
  }
  return names;
}

QStringList differences(const StoredTest& stored, const StoredTest& incoming) {
  QStringList names;
  // Only three groups are named for a test: the readings, the other fields as canonicalRecord
  // forms them, and the approval.
  if (stored.readings != incoming.readings) {
    names << QStringLiteral("readings");
  }
  if (canonicalRecord(stored) != canonicalRecord(incoming)) {
    names << QStringLiteral("record");
  }
  if (stored.approval != incoming.approval) {
    names << QStringLiteral("approval");
  }
  return names;
}

}  // namespace

QByteArray exportLine(const Asset& asset) { return lineOf(QJsonObject{{"asset", assetJson(asset)}}); }

QByteArray exportLine(const StoredTest& test) { return lineOf(QJsonObject{{"test", testJson(test)}}); }

bool exportRecords(RecordsDatabase& records, QIODevice& out, QString& error) {
  QSqlDatabase database = records.connection();
  const std::optional<std::vector<Asset>> assets = selectAssets(database, error);
  if (!assets) {
    return false;
  }
  // Every asset is written before any test, so an import meets each asset before the tests that
  // need it.
  for (const Asset& asset : *assets) {
    if (!writeLine(out, exportLine(asset), error)) {
      return false;
    }
  }
  for (const Asset& asset : *assets) {
    // error is left as selectTestsOf set it, and the lines already written stay in out.
    const std::optional<std::vector<StoredTest>> tests = selectTestsOf(database, asset.id, error);
    if (!tests) {
      return false;
    }
    for (const StoredTest& test : *tests) {
      if (!writeLine(out, exportLine(test), error)) {
        return false;
      }
    }
  }
  return true;
}

std::optional<ImportSummary> importRecords(RecordsDatabase& records, QIODevice& in, QString& error) {
  QSqlDatabase database = records.connection();
  WriteTransaction transaction(database, records.location().kind);
  if (!transaction.begin(error)) {
    return std::nullopt;
  }
  ImportSummary summary;
  int lineNumber = 0;
  // Returns before the commit, so a refused file is never committed; lineNumber is read when
  // refuse is called, naming the current line.
  const auto refuse = [&](const QString& why) {
    error = QStringLiteral("line %1: %2; nothing was imported").arg(lineNumber).arg(why);
    return std::nullopt;
  };
  while (!in.atEnd()) {
    // lineNumber counts blank lines too, so it matches the file's line; trimming drops the line
    // break and any spaces around the JSON.
    const QByteArray line = in.readLine().trimmed();
    ++lineNumber;
    if (line.isEmpty()) {
      continue;
    }
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(line, &parseError);
    // A line that fails to parse or holds an array gives an empty object, which matches neither
    // branch and lands in the refusal at the end.
    const QJsonObject object = document.object();
    QString why;
    // Exactly one key is taken: an object with another key beside asset or test is refused, not
    // partly read.
    if (object.contains(QStringLiteral("asset")) && object.size() == 1) {
      const std::optional<Asset> asset = assetFromJson(object.value(QStringLiteral("asset")).toObject(), why);
      if (!asset) {
        return refuse(why);
      }
      const std::optional<Asset> stored = selectAsset(database, asset->id, why);
      // selectAsset reports failure through why and absence as nothing with why empty, so why is
      // checked before the result.
      if (!why.isEmpty()) {
        return refuse(why);
      }
      if (!stored) {
        if (!writeAsset(database, *asset, why)) {
          return refuse(why);
        }
        ++summary.assetsAdded;
      } else if (*stored == *asset) {
        ++summary.assetsSame;
      } else {
        // A conflict is reported but does not stop the import: the stored asset is kept and the
        // rest of the file still commits.
        summary.conflicts << QStringLiteral("asset %1: the file's differs in %2; the stored one is kept")
                                 .arg(asset->id, differences(*stored, *asset).join(QStringLiteral(", ")));
      }
    } else if (object.contains(QStringLiteral("test")) && object.size() == 1) {
      const std::optional<StoredTest> test = testFromJson(object.value(QStringLiteral("test")).toObject(), why);
      if (!test) {
        return refuse(why);
      }
      const QString uuid = test->uuid.toString(QUuid::WithoutBraces);
      const std::optional<StoredTest> stored = selectTest(database, test->uuid, why);
      if (!why.isEmpty()) {
        return refuse(why);
      }
      // An equal test counts as the same; a differing one under the same UUID is only reported,
      // naming its approver if it has one, and is never written over.
      if (stored && *stored == *test) {
        ++summary.testsSame;
      } else if (stored) {
        summary.conflicts << QStringLiteral("test %1 of %2: the file's differs in %3; the stored one%4 is kept")
                                 .arg(uuid, stored->assetId, differences(*stored, *test).join(QStringLiteral(", ")),
                                      stored->approval ? QStringLiteral(", approved by %1,").arg(stored->approval->by) : QString());
      } else if (!selectAsset(database, test->assetId, why)) {
        // The asset is looked up in the database inside this transaction, so it must be stored
        // already or come on an earlier line of the file; a failed lookup's own why wins over the
        // missing-asset message.
        return refuse(why.isEmpty() ? QStringLiteral("test %1 is of asset '%2', which neither the database nor the file holds")
                                          .arg(uuid, test->assetId)
                                    : why);
      } else if (!insertTest(database, *test, why)) {
        return refuse(why);
      } else {
        ++summary.testsAdded;
      }
    } else {
      return refuse(parseError.error != QJsonParseError::NoError ? QStringLiteral("not JSON: ") + parseError.errorString()
                                                                 : QStringLiteral("not an object holding one \"asset\" or \"test\""));
    }
  }
  // Nothing is kept until here; a failed commit returns nothing, with error set by the
  // transaction.
  if (!transaction.commit(error)) {
    return std::nullopt;
  }
  return summary;
}

}  // namespace qm::records
