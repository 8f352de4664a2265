/*
 * Encodes journal records as little-endian framed bytes and decodes them back. Each append
 * function calls begin to reserve the frame and write the kind and next record number, writes its
 * own fields, then calls end to fill in the payload's size and CRC-32. RecordScanner::next checks
 * a frame's size and checksum, then hands the payload to parse, which reads it through
 * PayloadReader. A bad size, checksum or parse marks the scanner torn, and nothing after that
 * record is read. The scanner reuses one Record for every call.
 */
#include "log/journal_records.h"

#include "core/crc32.h"

#include <cstring>

namespace qm::log::journal {
namespace {

// Opens every journal's first record, so that a file of another kind is not read as one.
constexpr std::string_view kMagic = "QM-JOURNAL";
// Follows the magic in a start record; parse rejects any other value.
constexpr std::uint8_t kVersion = 1;
// A text field's length byte when the field has no value.
constexpr std::uint8_t kNullText = 0xFF;
// Bits in a reading's flag byte telling which of No and Time hold values; an absent value is still
// written, as 0, so the layout stays fixed.
constexpr std::uint8_t kHasNo = 1;
constexpr std::uint8_t kHasTime = 2;
constexpr std::uint8_t kOpenedDataPacket = 1;
constexpr std::uint8_t kOpenedSaved = 2;

// Writes the low sizeof(Number) bytes, least significant first: an int32 0x01020304 becomes 04 03
// 02 01, and a negative value gives its two's complement bytes.
template <typename Number>
void put(std::string& out, Number value) {
  for (std::size_t i = 0; i < sizeof(Number); ++i) {
    out.push_back(static_cast<char>(static_cast<std::uint64_t>(value) >> (8 * i) & 0xFF));
  }
}

// Starts a record in `out`: room for the frame, the kind and the next record number.
std::size_t begin(std::string& out, RecordKind kind, std::int32_t nextRecordNo) {
  const std::size_t start = out.size();
  // Zeros hold the frame's place until end knows the payload's size.
  out.append(kFrameBytes, '\0');
  put(out, static_cast<std::uint8_t>(kind));
  put(out, nextRecordNo);
  return start;
}

// Fills in the frame of the record that begins at `start`.
void end(std::string& out, std::size_t start) {
  // The payload runs to the end of `out`, so nothing else may be appended between begin and end.
  const std::string_view payload(out.data() + start + kFrameBytes, out.size() - start - kFrameBytes);
  std::string frame;
  put(frame, static_cast<std::uint32_t>(payload.size()));
  put(frame, crc32(payload));
  // The frame is exactly kFrameBytes long, so replacing it shifts nothing.
  out.replace(start, kFrameBytes, frame);
}

void putText(std::string& out, const std::optional<std::string_view>& text) {
  if (!text) {
    put(out, kNullText);
    return;
  }
  const std::string_view cut = cutToFieldWidth(*text);
  put(out, static_cast<std::uint8_t>(cut.size()));
  out.append(cut);
}

// Reads a payload; any read past its end makes it bad, and the record is then taken for torn.
class PayloadReader {
public:
  explicit PayloadReader(std::string_view payload) : rest_(payload) {}
  template <typename Number>
  Number take() {
    // A short read marks the reader bad and yields zero, so parse can go on and fail once, at
    // whole().
    if (rest_.size() < sizeof(Number)) {
      bad_ = true;
      return Number{};
    }
    std::uint64_t value = 0;
    for (std::size_t i = 0; i < sizeof(Number); ++i) {
      // Each char goes through uint8_t first, so a byte with its high bit set is not
      // sign-extended.
      value |= std::uint64_t{static_cast<std::uint8_t>(rest_[i])} << (8 * i);
    }
    rest_.remove_prefix(sizeof(Number));
    return static_cast<Number>(value);
  }
  std::string_view bytes(std::size_t count) {
    if (rest_.size() < count) {
      bad_ = true;
      return {};
    }
    const std::string_view taken = rest_.substr(0, count);
    rest_.remove_prefix(count);
    return taken;
  }
  std::optional<std::string_view> text() {
    const auto size = take<std::uint8_t>();
    if (size == kNullText) {
      return std::nullopt;
    }
    // An over-long text is still read, so the bytes stay in step, but the record is refused.
    if (size > kTextFieldBytes) {
      bad_ = true;
    }
    return bytes(size);
  }
  // Whether everything was there, and nothing more.
  bool whole() const { return !bad_ && rest_.empty(); }

private:
  std::string_view rest_;
  bool bad_ = false;
};

// Fills `record` (of the previous record, or new) from `payload`; false when it makes no sense.
bool parse(std::string_view payload, Record& record) {
  PayloadReader in(payload);
  const auto kind = in.take<std::uint8_t>();
  // This is set before the kind is checked, so a refused record can leave `record` partly changed.
  record.nextRecordNo = in.take<std::int32_t>();
  switch (static_cast<RecordKind>(kind)) {
  case RecordKind::Start:
    if (in.bytes(kMagic.size()) != kMagic || in.take<std::uint8_t>() != kVersion) {
      return false;
    }
    record.start.processId = in.take<std::int64_t>();
    record.start.startedMilliseconds = in.take<std::int64_t>();
    // A one-byte length, matching the 255-byte cut in appendStart.
    record.start.program = std::string(in.bytes(in.take<std::uint8_t>()));
    break;
  case RecordKind::Reading: {
    const auto has = in.take<std::uint8_t>();
    const auto no = in.take<std::int32_t>();
    const auto time = in.take<std::int32_t>();
    RowFields& fields = record.reading.fields;
    fields.No = (has & kHasNo) != 0 ? std::optional<std::int32_t>(no) : std::nullopt;
    // Reset because `record` still holds the previous record's values.
    fields.Time = std::nullopt;
    if ((has & kHasTime) != 0) {
      // A time outside [0, kMillisecondsPerDay) makes the record senseless.
      if (time < 0 || time >= kMillisecondsPerDay) {
        return false;
      }
      fields.Time = time;
    }
    record.reading.julianDay = in.take<std::int64_t>();
    record.reading.utcOffsetSeconds = in.take<std::int32_t>();
    // The texts are views into the payload and stay valid only while the scanned bytes do.
    for (std::optional<std::string_view>& text : fields.texts) {
      text = in.text();
    }
    break;
  }
  case RecordKind::Deleted:
    record.visibleIndex = in.take<std::uint64_t>();
    break;
  case RecordKind::Cleared:
    break;
  case RecordKind::Opened: {
    const auto flags = in.take<std::uint8_t>();
    record.opened.dataPacket = (flags & kOpenedDataPacket) != 0;
    record.opened.saved = (flags & kOpenedSaved) != 0;
    record.opened.size = in.take<std::uint64_t>();
    record.opened.modifiedNanoseconds = in.take<std::int64_t>();
    record.opened.rowsBefore = in.take<std::uint64_t>();
    record.opened.rowsAfter = in.take<std::uint64_t>();
    record.opened.path = std::string(in.bytes(in.take<std::uint16_t>()));
    break;
  }
  default:
    return false;
  }
  // The kind is set only once the payload's kind is known.
  record.kind = static_cast<RecordKind>(kind);
  // Fails on a short read and also on bytes left over after the last field.
  return in.whole();
}

}  // namespace

void appendStart(std::string& out, const StartRecord& start) {
  // A start record always carries next record number 1.
  const std::size_t at = begin(out, RecordKind::Start, 1);
  out.append(kMagic);
  put(out, kVersion);
  put(out, start.processId);
  put(out, start.startedMilliseconds);
  const std::string_view program = std::string_view(start.program).substr(0, 255);
  put(out, static_cast<std::uint8_t>(program.size()));
  out.append(program);
  end(out, at);
}

void appendReading(std::string& out, std::int32_t nextRecordNo, const ReadingRecord& reading) {
  const std::size_t at = begin(out, RecordKind::Reading, nextRecordNo);
  const RowFields& fields = reading.fields;
  put(out, static_cast<std::uint8_t>((fields.No ? kHasNo : 0) | (fields.Time ? kHasTime : 0)));
  put(out, fields.No.value_or(0));
  put(out, fields.Time.value_or(0));
  put(out, reading.julianDay);
  put(out, reading.utcOffsetSeconds);
  for (const std::optional<std::string_view>& text : fields.texts) {
    putText(out, text);
  }
  end(out, at);
}

void appendDeleted(std::string& out, std::int32_t nextRecordNo, std::uint64_t visibleIndex) {
  const std::size_t at = begin(out, RecordKind::Deleted, nextRecordNo);
  put(out, visibleIndex);
  end(out, at);
}

void appendCleared(std::string& out, std::int32_t nextRecordNo) { end(out, begin(out, RecordKind::Cleared, nextRecordNo)); }

void appendOpened(std::string& out, std::int32_t nextRecordNo, const OpenedRecord& opened) {
  const std::size_t at = begin(out, RecordKind::Opened, nextRecordNo);
  put(out, static_cast<std::uint8_t>((opened.dataPacket ? kOpenedDataPacket : 0) | (opened.saved ? kOpenedSaved : 0)));
  put(out, opened.size);
  put(out, opened.modifiedNanoseconds);
  put(out, opened.rowsBefore);
  put(out, opened.rowsAfter);
  // The cut keeps the length within the 16-bit field.
  const std::string_view path = std::string_view(opened.path).substr(0, 0xFFFF);
  put(out, static_cast<std::uint16_t>(path.size()));
  out.append(path);
  end(out, at);
}

const Record* RecordScanner::next() {
  if (torn_) {
    return nullptr;
  }
  const std::string_view rest = bytes_.substr(consumed_);
  // Too few bytes for a frame means more are needed, not that the record is torn.
  if (rest.size() < kFrameBytes) {
    return nullptr;
  }
  PayloadReader frame(rest.substr(0, kFrameBytes));
  const auto size = frame.take<std::uint32_t>();
  const auto checksum = frame.take<std::uint32_t>();
  // Every payload holds at least its kind and record number, so a size of 0 cannot come from a
  // whole record.
  if (size == 0 || size > kLargestPayload) {
    torn_ = true;
    return nullptr;
  }
  // A cut-off payload waits for more bytes; only a failed checksum or parse marks it torn.
  if (rest.size() < kFrameBytes + size) {
    return nullptr;
  }
  const std::string_view payload = rest.substr(kFrameBytes, size);
  if (crc32(payload) != checksum || !parse(payload, record_)) {
    torn_ = true;
    return nullptr;
  }
  // Advances only past whole records, so a caller can keep the rest and scan again with more
  // bytes.
  consumed_ += kFrameBytes + size;
  return &record_;
}

}  // namespace qm::log::journal
