/*
 * Reads and writes the JSON side file that holds a table's test records, and keeps those records
 * per run in RunRecords. readTestRecords caps the size, parses the JSON and then picks the format.
 * An object with a "version" member goes through readVersion2, which reads each array element with
 * a RecordReader and stores it with RunRecords::set. An object without one is read as a single
 * record that RunRecords::forEveryRun shares across all runs. writeTestRecords always writes
 * version 2: each record becomes an object through recordToJson, and the bytes go to a DurableFile
 * whose commit must succeed.
 */
#include "analysis/test_record_file.h"

#include "core/durable_file.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>

#include <algorithm>

namespace qm::analysis {
namespace {

// A run's record is a few hundred bytes; anything this large is some other file.
constexpr qint64 kLargestFile = 1 << 20;
// readVersion2 accepts only this version, and writeTestRecords stamps it on every file. A file
// read as version 1 is one with no "version" member at all.
constexpr int kVersion = 2;
// UTC offsets run from -12:00 to +14:00; a little room either side.
constexpr double kLargestOffsetSeconds = 18 * 3600;

// RecordReader and recordToJson use the same keys, so a record that is written reads back under
// the same names.
const QString kVersionKey = QStringLiteral("version");
const QString kRuns = QStringLiteral("runs");
const QString kAssetId = QStringLiteral("asset_id");
const QString kAssetDescription = QStringLiteral("asset_description");
const QString kSite = QStringLiteral("site");
const QString kConnection = QStringLiteral("connection");
const QString kOperator = QStringLiteral("operator");
const QString kTestVolts = QStringLiteral("test_voltage_v");
const QString kAmbient = QStringLiteral("ambient_temperature_c");
const QString kWinding = QStringLiteral("winding_temperature_c");
const QString kHumidity = QStringLiteral("humidity_percent");
const QString kInsulationClass = QStringLiteral("insulation_class");
const QString kInstrument = QStringLiteral("instrument");
const QString kModel = QStringLiteral("model");
const QString kSerialNumber = QStringLiteral("serial_number");
const QString kCalibrationDue = QStringLiteral("calibration_due");
const QString kNotes = QStringLiteral("notes");
const QString kDate = QStringLiteral("date");
const QString kUtcOffset = QStringLiteral("utc_offset_seconds");

// RunRecords::of returns this default record by reference for a run past the stored ones. Because
// it is static, the reference stays valid for every caller.
const TestRecord kNoRecord;

// Reads the members of a record object; the first one of the wrong kind ends it with `error()`,
// which names where it is.
class RecordReader {
public:
  // `where` goes in front of the error text, e.g. "run 3: ". An empty one leaves the error bare,
  // as for a version-1 object or the nested instrument reader.
  RecordReader(QJsonObject object, QString where) : object_(std::move(object)), where_(std::move(where)) {}

  // A member that is absent or null leaves `target` untouched. Only a member that is present and
  // is not a string is an error.
  void text(const QString& key, QString& target) {
    const QJsonValue value = object_.value(key);
    if (value.isUndefined() || value.isNull()) {
      return;
    }
    if (!value.isString()) {
      fail(QStringLiteral("\"%1\" must be a text").arg(key));
      return;
    }
    target = value.toString();
  }

  // Only a JSON number inside [lowest, highest], both ends included, is accepted. For the UTC
  // offset, whose range is ±64800, 3600 passes and 90000 fails. A number written as a string, such
  // as "12", fails because isDouble is false.
  void number(const QString& key, double lowest, double highest, std::optional<double>& target) {
    const QJsonValue value = object_.value(key);
    if (value.isUndefined() || value.isNull()) {
      return;
    }
    if (!value.isDouble() || value.toDouble() < lowest || value.toDouble() > highest) {
      fail(QStringLiteral("\"%1\" must be a number from %2 to %3, or null").arg(key).arg(lowest).arg(highest));
      return;
    }
    target = value.toDouble();
  }

  // A non-string fails inside text(), which leaves `text` empty, and an empty string counts as
  // absent. Only ISO dates parse, and only a valid date replaces `target`.
  void date(const QString& key, QDate& target) {
    QString text;
    this->text(key, text);
    if (text.isEmpty()) {
      return;
    }
    const QDate date = QDate::fromString(text, Qt::ISODate);
    if (!date.isValid()) {
      fail(QStringLiteral("\"%1\" must be a date such as \"2026-12-13\"").arg(key));
      return;
    }
    target = date;
  }

  // Reads every field in a fixed order and carries on after a failure. Because fail() keeps only
  // the first message, the error names the earliest bad member in this order, not in the file's
  // order.
  void record(TestRecord& record) {
    text(kAssetId, record.assetId);
    text(kAssetDescription, record.assetDescription);
    text(kSite, record.site);
    text(kConnection, record.connection);
    text(kOperator, record.operatorName);
    number(kTestVolts, 0.0, kHighestTestVolts, record.testVolts);
    number(kAmbient, kLowestAmbientCelsius, kHighestAmbientCelsius, record.ambientCelsius);
    number(kWinding, kLowestAmbientCelsius, kHighestWindingCelsius, record.windingCelsius);
    number(kHumidity, 0.0, kHighestHumidityPercent, record.humidityPercent);
    text(kInsulationClass, record.insulationClass);
    text(kNotes, record.notes);
    date(kDate, record.date);
    // The offset is read as a double and cut to whole seconds, e.g. 3600.7 becomes 3600. The range
    // check keeps it well inside int32.
    std::optional<double> offset;
    number(kUtcOffset, -kLargestOffsetSeconds, kLargestOffsetSeconds, offset);
    if (offset) {
      record.utcOffsetSeconds = static_cast<std::int32_t>(*offset);
    }
    // A date and an offset must be both present or both absent. An earlier failure on either
    // member still takes precedence, since fail() keeps the first message.
    if (record.date.isValid() != record.utcOffsetSeconds.has_value()) {
      fail(QStringLiteral("\"%1\" and \"%2\" go together").arg(kDate, kUtcOffset));
    }
    // A nested reader with no prefix reads the instrument object. Its first error is wrapped as in
    // "instrument": ..., and this reader's where_ is added in front through error(). An absent or
    // null instrument leaves record.instrument as it was.
    const QJsonValue instrument = object_.value(kInstrument);
    if (instrument.isObject()) {
      RecordReader inner(instrument.toObject(), QString());
      inner.text(kModel, record.instrument.model);
      inner.text(kSerialNumber, record.instrument.serialNumber);
      inner.date(kCalibrationDue, record.instrument.calibrationDue);
      if (!inner.error_.isEmpty()) {
        fail(QStringLiteral("in \"%1\": ").arg(kInstrument) + inner.error_);
      }
    } else if (!instrument.isUndefined() && !instrument.isNull()) {
      fail(QStringLiteral("\"%1\" must be an object").arg(kInstrument));
    }
  }

  // The prefix is added only when there is an error, so a reader without one returns empty text
  // whatever its where_.
  QString error() const { return error_.isEmpty() || where_.isEmpty() ? error_ : where_ + error_; }

private:
  // The first failure wins and later ones are dropped.
  void fail(const QString& why) {
    if (error_.isEmpty()) {
      error_ = why;
    }
  }

  const QJsonObject object_;
  QString where_;
  QString error_;
};

// Unset values are written as JSON null, which the readers treat like an absent member, so a round
// trip keeps them unset.
QJsonValue numberOrNull(const std::optional<double>& value) { return value ? QJsonValue(*value) : QJsonValue(); }
QJsonValue dateOrNull(const QDate& date) { return date.isValid() ? QJsonValue(date.toString(Qt::ISODate)) : QJsonValue(); }

// The records of a version-2 file's object, or why it is bad.
std::optional<RunRecords> readVersion2(const QJsonObject& object, QString& error) {
  // The whole JSON value is compared, so the string "2" or the number 3 fails. toVariant shows in
  // the message what was found, e.g. "3".
  if (object.value(kVersionKey) != QJsonValue(kVersion)) {
    error = QStringLiteral("version %1 is not one this program reads (it reads 1 and 2)")
                .arg(object.value(kVersionKey).toVariant().toString());
    return std::nullopt;
  }
  const QJsonValue runs = object.value(kRuns);
  if (!runs.isArray()) {
    error = QStringLiteral("\"runs\" must be a list of records");
    return std::nullopt;
  }
  RunRecords records;
  const QJsonArray array = runs.toArray();
  // Messages number runs from 1 while i counts from 0. The first bad run ends the read, so a
  // partly read list is never returned.
  for (qsizetype i = 0; i < array.size(); ++i) {
    if (!array[i].isObject()) {
      error = QStringLiteral("run %1: not a JSON object").arg(i + 1);
      return std::nullopt;
    }
    TestRecord record;
    RecordReader reader(array[i].toObject(), QStringLiteral("run %1: ").arg(i + 1));
    reader.record(record);
    if (!reader.error().isEmpty()) {
      error = reader.error();
      return std::nullopt;
    }
    // A fresh RunRecords is not shared, so set() only grows the vector to i + 1 and stores the
    // record there.
    records.set(static_cast<std::size_t>(i), record, static_cast<std::size_t>(array.size()));
  }
  return records;
}

}  // namespace

// The one record sits in records_[0], and the shared flag makes of() return it for any run index.
RunRecords RunRecords::forEveryRun(TestRecord record) {
  RunRecords records;
  records.records_.push_back(std::move(record));
  records.sharedByEveryRun_ = true;
  return records;
}

// A shared record is returned for every run. Otherwise the stored record is returned, or kNoRecord
// past the end, e.g. run 5 of a three-entry vector.
const TestRecord& RunRecords::of(std::size_t run) const {
  if (sharedByEveryRun_) {
    return records_.front();
  }
  return run < records_.size() ? records_[run] : kNoRecord;
}

// Setting one run of a shared record first copies that record into runCount entries (at least
// one), so the other runs keep it. For example, a shared record s with runCount 3, then set(1, r),
// gives [s, r, s]. A run beyond the vector grows it with empty records.
void RunRecords::set(std::size_t run, const TestRecord& record, std::size_t runCount) {
  if (sharedByEveryRun_) {
    records_ = perRun(runCount);
    sharedByEveryRun_ = false;
  }
  if (run >= records_.size()) {
    records_.resize(run + 1);
  }
  records_[run] = record;
}

// Also true when records_ holds nothing, as for a default RunRecords. In that case
// TestRecordKeeper::writeBeside removes the side file instead of writing one.
bool RunRecords::isEmpty() const {
  return std::all_of(records_.begin(), records_.end(), [](const TestRecord& record) { return record.isEmpty(); });
}

// A shared record gives runCount copies, and at least one, so a version-1 record survives a table
// with no runs. Otherwise the stored list is padded with empty records up to runCount and never
// cut, so records of runs past runCount are kept.
std::vector<TestRecord> RunRecords::perRun(std::size_t runCount) const {
  if (sharedByEveryRun_) {
    return std::vector<TestRecord>(std::max<std::size_t>(runCount, 1), records_.front());
  }
  std::vector<TestRecord> records = records_;
  if (records.size() < runCount) {
    records.resize(runCount);
  }
  return records;
}

QString testRecordFileName(const QString& tableFileName) { return tableFileName + QStringLiteral(".test.json"); }

TestRecordRead readTestRecords(const QString& tableFileName) {
  const QString name = testRecordFileName(tableFileName);
  QFile file(name);
  // A missing side file yields no records and no error, which tells it apart from a bad file.
  if (!file.exists()) {
    return {};
  }
  const auto bad = [&name](const QString& why) { return TestRecordRead{std::nullopt, name + QStringLiteral(": ") + why}; };
  if (!file.open(QIODevice::ReadOnly)) {
    return bad(file.errorString());
  }
  // The size is checked before reading, and the read below is also capped, at one byte past the
  // limit.
  if (file.size() > kLargestFile) {
    return bad(QStringLiteral("larger than 1 MB, so not a test record"));
  }
  const QByteArray bytes = file.read(kLargestFile + 1);
  if (file.error() != QFileDevice::NoError) {
    return bad(file.errorString());
  }
  QJsonParseError parseError;
  const QJsonDocument document = QJsonDocument::fromJson(bytes, &parseError);
  if (parseError.error != QJsonParseError::NoError) {
    return bad(QStringLiteral("not JSON (%1 at byte %2)").arg(parseError.errorString()).arg(parseError.offset));
  }
  if (!document.isObject()) {
    return bad(QStringLiteral("not a JSON object"));
  }
  const QJsonObject object = document.object();
  // The presence of "version" alone chooses version-2 handling, so any other value there is
  // rejected instead of being read as version 1.
  if (object.contains(kVersionKey)) {
    QString error;
    std::optional<RunRecords> records = readVersion2(object, error);
    return records ? TestRecordRead{std::move(records), {}} : bad(error);
  }
  // With no "version" member this is a version-1 object. Its members are read without a run
  // prefix, and its record then serves every run.
  TestRecord record;
  RecordReader reader(object, QString());
  reader.record(record);
  if (!reader.error().isEmpty()) {
    return bad(reader.error());
  }
  return {RunRecords::forEveryRun(record), {}};
}

// Every member is written every time: null stands for unset numbers and dates and for an empty
// instrument, and text fields are written even when empty. The object's shape therefore does not
// depend on which fields were entered.
QJsonObject recordToJson(const TestRecord& record) {
  QJsonObject object;
  object.insert(kAssetId, record.assetId);
  object.insert(kAssetDescription, record.assetDescription);
  object.insert(kSite, record.site);
  object.insert(kConnection, record.connection);
  object.insert(kOperator, record.operatorName);
  object.insert(kTestVolts, numberOrNull(record.testVolts));
  object.insert(kAmbient, numberOrNull(record.ambientCelsius));
  object.insert(kWinding, numberOrNull(record.windingCelsius));
  object.insert(kHumidity, numberOrNull(record.humidityPercent));
  object.insert(kInsulationClass, record.insulationClass);
  object.insert(kInstrument, record.instrument.isEmpty()
                                 ? QJsonValue()
                                 : QJsonObject{{kModel, record.instrument.model},
                                               {kSerialNumber, record.instrument.serialNumber},
                                               {kCalibrationDue, dateOrNull(record.instrument.calibrationDue)}});
  object.insert(kNotes, record.notes);
  object.insert(kDate, dateOrNull(record.date));
  // The offset is written as a whole number of seconds, matching the truncation when it is read.
  object.insert(kUtcOffset, record.utcOffsetSeconds ? QJsonValue(*record.utcOffsetSeconds) : QJsonValue());
  return object;
}

// Writes one entry per element of `records`, in order, so the caller sets the run count, normally
// through RunRecords::perRun.
QString writeTestRecords(const QString& tableFileName, const std::vector<TestRecord>& records) {
  QJsonArray runs;
  for (const TestRecord& record : records) {
    runs.append(recordToJson(record));
  }
  const QByteArray bytes = QJsonDocument(QJsonObject{{kVersionKey, kVersion}, {kRuns, runs}}).toJson(QJsonDocument::Indented);
  const QString name = testRecordFileName(tableFileName);
  DurableFile file(name);
  // Every step must succeed. Thanks to short-circuiting, commit() is reached only after a full
  // write, and any failure reports the file's error text.
  if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit()) {
    return QStringLiteral("cannot write %1: %2").arg(name, file.errorString());
  }
  return {};
}

}  // namespace qm::analysis
