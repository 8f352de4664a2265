#pragma once

// The records of the reading table's journal, as bytes: what the journal writer appends and what
// recovery reads back. docs/JOURNAL.md describes the format for a reader outside this program.
//
// A record is framed as [payload size, 4 bytes][CRC-32 of the payload, 4 bytes][payload], all
// numbers little-endian. A power cut can leave the last record torn (cut short, or with bytes the
// disk never wrote); its size or its checksum then disagrees, and the record and anything after it
// are not read. Every payload starts with its kind and the logging rules' next record number after
// the change, so that recovery continues the numbering where it stopped.

#include "log/reading_table.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace qm::log::journal {

enum class RecordKind : std::uint8_t {
  Start = 1,    // the journal's first record: which program wrote it, and when it started
  Reading = 2,  // a logged reading
  Deleted = 3,  // a row deleted through the grid, by its visible index
  Cleared = 4,  // the table emptied (Clear All, File > New, or before a packet load)
  Opened = 5,   // the table now holds a file's rows: after a load, or as the base after a save
};

// A logged reading with the date and UTC offset of its moment, which the table does not keep.
struct ReadingRecord {
  RowFields fields;
  std::int64_t julianDay = 0;
  std::int32_t utcOffsetSeconds = 0;
};

// A table file the table's rows came from, and how to tell it is still the same file.
struct OpenedRecord {
  std::string path;  // UTF-8
  bool dataPacket = false;  // a packet replaces the table; a text file is appended to it
  bool saved = false;       // the table was saved to it: what came before is on disk
  std::uint64_t size = 0;
  std::int64_t modifiedNanoseconds = 0;
  std::uint64_t rowsBefore = 0;  // visible rows before the file's were added
  std::uint64_t rowsAfter = 0;
};

struct StartRecord {
  std::string program;
  std::int64_t processId = 0;
  std::int64_t startedMilliseconds = 0;  // since the epoch, UTC
};

// One record read back. Texts are views into the bytes it was read from.
struct Record {
  RecordKind kind = RecordKind::Start;
  std::int32_t nextRecordNo = 1;
  ReadingRecord reading;        // Reading
  std::uint64_t visibleIndex = 0;  // Deleted
  OpenedRecord opened;          // Opened
  StartRecord start;            // Start
};

// Each appends one framed record to `out`.
void appendStart(std::string& out, const StartRecord& start);
void appendReading(std::string& out, std::int32_t nextRecordNo, const ReadingRecord& reading);
void appendDeleted(std::string& out, std::int32_t nextRecordNo, std::uint64_t visibleIndex);
void appendCleared(std::string& out, std::int32_t nextRecordNo);
void appendOpened(std::string& out, std::int32_t nextRecordNo, const OpenedRecord& opened);

// Reads framed records from the front of `bytes`. next() gives the next whole record and moves
// past it; nothing at the end of the bytes (need more) or at a record that is torn or makes no
// sense (then torn() is true, and nothing after it is read).
class RecordScanner {
public:
  explicit RecordScanner(std::string_view bytes) : bytes_(bytes) {}
  // The record lives in the scanner, until the next call.
  const Record* next();
  // Bytes of whole records read so far.
  std::size_t consumed() const { return consumed_; }
  bool torn() const { return torn_; }

private:
  std::string_view bytes_;
  std::size_t consumed_ = 0;
  bool torn_ = false;
  Record record_;
};

// The framing's size: a record's payload is at most this long, so a size beyond it is a torn one.
inline constexpr std::uint32_t kLargestPayload = 64 * 1024;
inline constexpr std::size_t kFrameBytes = 8;
// The most a logged reading adds to a journal: its frame, kind, next record number, flags,
// number, time, day, UTC offset, and four texts of a length byte and at most a field's width.
inline constexpr std::size_t kLargestReadingRecord = kFrameBytes + 1 + 4 + 1 + 4 + 4 + 8 + 4 + 4 * (1 + kTextFieldBytes);

}  // namespace qm::log::journal
