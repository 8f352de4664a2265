#pragma once

// Where `qm-cli log --out FILE` puts the logged readings, by the same extension rule as the
// window's Save As: a TAB-separated table file grows by one line as each reading is logged, while
// an XML data packet, which describes the whole table, is written once logging has ended. Nothing
// is written to the file before the first reading is logged: a logger that cannot start leaves an
// old file as it was.
//
// The text file's lines reach the disk within a second (fdatasync on a thread of its own, at most
// and at least once a second while lines come, and once at the end), so a power cut loses at most
// that second. A write that fails (a full disk, a file-size limit) cuts the file back to its last
// whole line: what was written always loads.

#include "log/reading_table.h"
#include "log/time_of_day_format.h"

#include <QString>

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace qm::cli {

class ReadingFileWriter {
public:
  // Null when the file cannot be written, and `whyNot` says why: checked before any reading is
  // logged, without touching the file.
  static std::unique_ptr<ReadingFileWriter> open(const QString& fileName, QString& whyNot);
  ~ReadingFileWriter();

  // A row was logged. False when its line could not be written; the file then ends with the line
  // before.
  bool add(const log::RowFields& row);
  // Logging has ended. Returns why the file could not be written, and what it holds, empty when
  // it is complete.
  QString finish(const log::ReadingTable& table);

private:
  class LineSync;

  ReadingFileWriter(const QString& fileName, bool isPacket);
  bool startLines();
  bool writeLine(std::string_view bytes);
  // Why the text file failed, and the rows it holds.
  QString failure() const;

  QString fileName_;
  bool isPacket_;
  log::TimeOfDayFormat timeFormat_ = log::TimeOfDayFormat::systemLongTime();
  std::string line_;
  // The text file.
  int handle_ = -1;
  std::uint64_t wholeBytes_ = 0;  // where its last whole line ends
  std::uint64_t rows_ = 0;        // whole lines after the header
  int error_ = 0;                 // the first error met, an errno value
  bool cutBack_ = true;           // the file was cut back to its last whole line after error_
  std::unique_ptr<LineSync> sync_;
};

}  // namespace qm::cli
