/*
 * Builds the canonical byte forms of a test's readings and of its record, parses the readings form
 * back, and hashes both into an approval digest. The writers append length-prefixed fields and
 * big-endian integers, and Reader walks the same layout with a cursor, so canonicalReadings and
 * readingsFromCanonical must stay in step field for field. approvalDigest first hashes the
 * readings, then hashes that digest together with the record.
 */
#include "records/test_bytes.h"

#include "records/sha256.h"

#include <QtEndian>

#include <array>

namespace qm::records {
namespace {

// Each form starts with these bytes without their terminating zero: QByteArray copies up to the
// zero, and Reader::skip compares qstrlen bytes.
constexpr char kReadingsMagic[] = "QMR1";
constexpr char kRecordMagic[] = "QMT1";

template <typename Integer>
void appendBigEndian(QByteArray& bytes, Integer value) {
  std::array<char, sizeof(Integer)> raw;
  qToBigEndian(value, raw.data());
  bytes.append(raw.data(), static_cast<qsizetype>(raw.size()));
}

void appendField(QByteArray& bytes, const QByteArray& field) {
  // The uint32 length prefix keeps neighbouring fields from running together and lets an empty
  // field differ from the next field's bytes.
  appendBigEndian(bytes, static_cast<std::uint32_t>(field.size()));
  bytes.append(field);
}

QByteArray numberText(const std::optional<double>& number) {
  // 17 significant digits are enough for any double to read back exactly; an absent number is an
  // empty field, which no number's text can be.
  return number ? QByteArray::number(*number, 'g', 17) : QByteArray();
}

// Reads the canonical readings front to back; every read fails once the bytes run out.
class Reader {
public:
  explicit Reader(const QByteArray& bytes) : bytes_(bytes) {}
  template <typename Integer>
  std::optional<Integer> integer() {
    // Compares the bytes left rather than at_ plus the size; at_ never passes the end, so the
    // difference is never negative.
    if (bytes_.size() - at_ < static_cast<qsizetype>(sizeof(Integer))) {
      return std::nullopt;
    }
    const Integer value = qFromBigEndian<Integer>(bytes_.constData() + at_);
    at_ += static_cast<qsizetype>(sizeof(Integer));
    return value;
  }
  std::optional<QByteArray> field() {
    const std::optional<std::uint32_t> length = integer<std::uint32_t>();
    if (!length || bytes_.size() - at_ < static_cast<qsizetype>(*length)) {
      return std::nullopt;
    }
    QByteArray field = bytes_.mid(at_, static_cast<qsizetype>(*length));
    at_ += static_cast<qsizetype>(*length);
    return field;
  }
  bool skip(const char* magic) {
    const qsizetype length = static_cast<qsizetype>(qstrlen(magic));
    // mid stops at the end of the bytes, so a cut-short magic compares unequal instead of reading
    // past them.
    if (bytes_.mid(at_, length) != magic) {
      return false;
    }
    at_ += length;
    return true;
  }
  bool atEnd() const { return at_ == bytes_.size(); }

private:
  // Holds a reference, so the bytes must outlive the Reader, as they do inside
  // readingsFromCanonical.
  const QByteArray& bytes_;
  qsizetype at_ = 0;
};

}  // namespace

QByteArray canonicalReadings(const std::vector<StoredReading>& readings) {
  QByteArray bytes(kReadingsMagic);
  // Each reading takes 21 fixed bytes (1 + 4 + 8 + 4 + 4) plus its value and unit texts, hence
  // about 40.
  bytes.reserve(static_cast<qsizetype>(readings.size()) * 40);
  appendBigEndian(bytes, static_cast<std::uint32_t>(readings.size()));
  for (const StoredReading& reading : readings) {
    // Both a missing record number and a real 0 write 0 as the number, so the flag is what keeps
    // them apart.
    bytes.append(static_cast<char>(reading.number ? 1 : 0));
    appendBigEndian(bytes, reading.number.value_or(0));
    appendBigEndian(bytes, reading.elapsedMs);
    appendField(bytes, reading.value);
    appendField(bytes, reading.unit);
  }
  return bytes;
}

std::optional<std::vector<StoredReading>> readingsFromCanonical(const QByteArray& bytes) {
  Reader reader(bytes);
  // A wrong magic skips reading the count, so a wrong magic and a missing count both end in none.
  const std::optional<std::uint32_t> count = reader.skip(kReadingsMagic) ? reader.integer<std::uint32_t>() : std::nullopt;
  if (!count) {
    return std::nullopt;
  }
  std::vector<StoredReading> readings;
  // A damaged count cannot make a huge allocation: each reading takes at least 21 bytes.
  readings.reserve(std::min<std::size_t>(*count, static_cast<std::size_t>(bytes.size()) / 21));
  for (std::uint32_t i = 0; i < *count; ++i) {
    const std::optional<std::uint8_t> flags = reader.integer<std::uint8_t>();
    const std::optional<std::int32_t> number = reader.integer<std::int32_t>();
    const std::optional<std::int64_t> elapsed = reader.integer<std::int64_t>();
    std::optional<QByteArray> value = reader.field();
    std::optional<QByteArray> unit = reader.field();
    // Any missing piece, or a flag other than 0 or 1, makes the whole form none; part of the
    // readings is never returned.
    if (!flags || *flags > 1 || !number || !elapsed || !value || !unit) {
      return std::nullopt;
    }
    // With flag 0 the stored number is dropped, whatever it held.
    readings.push_back({*flags == 1 ? number : std::nullopt, *elapsed, std::move(*value), std::move(*unit)});
  }
  // Bytes left over after the counted readings also make the form none.
  return reader.atEnd() ? std::optional(std::move(readings)) : std::nullopt;
}

QByteArray canonicalRecord(const StoredTest& test) {
  QByteArray bytes(kRecordMagic);
  const auto text = [&bytes](const QString& value) { appendField(bytes, value.toUtf8()); };
  const auto number = [&bytes](const std::optional<double>& value) { appendField(bytes, numberText(value)); };
  text(test.uuid.toString(QUuid::WithoutBraces));
  text(test.assetId);
  // Integers go as decimal text in length-prefixed fields, like every record field, unlike the raw
  // big-endian integers of the readings form.
  appendField(bytes, QByteArray::number(test.testedAtMs));
  appendField(bytes, QByteArray::number(test.utcOffsetSeconds));
  appendField(bytes, test.function);
  appendField(bytes, test.mode);
  // The ten measurements in the header's order; changing this list or its order changes every
  // approval digest.
  for (const std::optional<double>& value : {test.r15, test.r30, test.r60, test.r600, test.dar, test.pi, test.meterPi,
                                             test.ambientCelsius, test.humidityPercent, test.windingCelsius}) {
    number(value);
  }
  text(test.connection);
  number(test.testVolts);
  number(test.r60Corrected);
  text(test.correctionRule);
  text(test.verdict);
  // Only this count is a raw uint32 rather than a field; the reasons then follow, each as a field.
  appendBigEndian(bytes, static_cast<std::uint32_t>(test.reasons.size()));
  for (const QString& reason : test.reasons) {
    text(reason);
  }
  text(test.verdictSettings);
  text(test.operatorName);
  text(test.instrumentSerial);
  // An unknown date gives an empty string, so it is written as an empty field.
  text(test.calibrationDue.toString(Qt::ISODate));
  text(test.notes);
  return bytes;
}

// Goes through the two-argument form, so a digest of local readings equals one built from a
// server's SHA-256 of the same stored canonical bytes.
QByteArray approvalDigest(const StoredTest& test) { return approvalDigest(sha256({canonicalReadings(test.readings)}), test); }

QByteArray approvalDigest(QByteArrayView readingsDigest, const StoredTest& record) {
  return sha256({readingsDigest, canonicalRecord(record)});
}

}  // namespace qm::records
