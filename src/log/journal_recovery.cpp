#include "log/journal_recovery.h"

#include "log/table_files.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QTimeZone>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <optional>
#include <utility>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace qm::log {
namespace {

constexpr qint64 kBlockBytes = 4 * 1024 * 1024;

struct ReadOutcome {
  QString error;
  bool torn = false;
  std::uint64_t wholeBytes = 0;  // from the start of the file to the end of its last whole record
};

// Visits the journal's whole records in order until the end or a torn record. The first must be a
// start record, or the file is no journal.
template <typename Visit>
ReadOutcome readRecords(const QString& path, Visit&& visit) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) {
    return {QStringLiteral("cannot read the journal '%1': %2").arg(path, file.errorString())};
  }
  std::string buffer;
  std::uint64_t bufferStart = 0;  // the file offset of the buffer's first byte
  bool first = true;
  for (;;) {
    const std::size_t kept = buffer.size();
    buffer.resize(kept + static_cast<std::size_t>(kBlockBytes));
    const qint64 got = file.read(buffer.data() + kept, kBlockBytes);
    buffer.resize(kept + static_cast<std::size_t>(std::max<qint64>(got, 0)));
    if (got < 0) {
      return {QStringLiteral("cannot read the journal '%1': %2").arg(path, file.errorString())};
    }
    journal::RecordScanner scanner(buffer);
    while (const journal::Record* record = scanner.next()) {
      if (first && record->kind != journal::RecordKind::Start) {
        return {QStringLiteral("'%1' is no journal of this program").arg(path)};
      }
      first = false;
      visit(*record);
    }
    if (first && (scanner.torn() || got == 0)) {
      return {QStringLiteral("'%1' is no journal of this program").arg(path)};
    }
    const std::uint64_t wholeBytes = bufferStart + scanner.consumed();
    if (scanner.torn()) {
      return {{}, true, wholeBytes};
    }
    if (got == 0) {
      // Bytes left over at the end are a record the writer never finished.
      return {{}, scanner.consumed() < buffer.size(), wholeBytes};
    }
    buffer.erase(0, scanner.consumed());
    bufferStart = wholeBytes;
  }
}

// Whether the journal's program still runs: it holds the journal's lock.
bool inUse(const QString& path) {
  const int handle = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
  if (handle < 0) {
    return false;
  }
  const bool locked = ::flock(handle, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK;
  ::close(handle);
  return locked;
}

QDateTime momentOf(const journal::ReadingRecord& reading) {
  const QTime time = QTime::fromMSecsSinceStartOfDay(reading.fields.Time.value_or(0));
  return QDateTime(QDate::fromJulianDay(reading.julianDay), time, QTimeZone(reading.utcOffsetSeconds));
}

bool sameFileAsOpened(const journal::OpenedRecord& opened) {
  struct stat status {};
  if (::stat(opened.path.c_str(), &status) != 0) {
    return false;
  }
  const std::int64_t modified = std::int64_t{status.st_mtim.tv_sec} * 1'000'000'000 + status.st_mtim.tv_nsec;
  return static_cast<std::uint64_t>(status.st_size) == opened.size && modified == opened.modifiedNanoseconds;
}

// Rows of the table that was journaled which the rebuilt table lacks (a file that could not be
// read again), as stretches of the journaled table's visible indices, so that a later deletion is
// applied to the row it meant.
class MissingRows {
public:
  void clear() { stretches_.clear(); }
  void add(std::uint64_t first, std::uint64_t count) {
    if (count > 0) {
      stretches_.push_back({first, count});
    }
  }
  // The rebuilt table's index of the journaled table's row `index`, or nothing when that row is
  // missing; either way the row is gone from the journaled table afterwards.
  std::optional<std::uint64_t> deleteRow(std::uint64_t index) {
    std::uint64_t missingBefore = 0;
    bool isMissing = false;
    for (auto it = stretches_.begin(); it != stretches_.end();) {
      if (it->first + it->count <= index) {
        missingBefore += it->count;
      } else if (it->first <= index) {
        isMissing = true;
        if (--it->count == 0) {
          it = stretches_.erase(it);
          continue;
        }
      } else {
        --it->first;
      }
      ++it;
    }
    return isMissing ? std::nullopt : std::optional<std::uint64_t>(index - missingBefore);
  }

private:
  struct Stretch {
    std::uint64_t first;
    std::uint64_t count;
  };
  std::vector<Stretch> stretches_;  // in order, not overlapping
};

// Readings go into the table a stretch at a time, through the room for many rows that a load
// fills: appended one by one, they took over half of a long journal's recovery.
class ReadingRows {
public:
  explicit ReadingRows(ReadingTable& table) : table_(table) {}

  void add(const RowFields& fields) {
    if (!writer_) {
      writer_.emplace(table_);
    }
    if (written_ == room_) {
      table_.commitReservedAddedRows(std::exchange(written_, 0));
      room_ = kStretch;
      table_.reserveRows(room_);
    }
    writer_->write(written_++, fields, kRowAdded);
  }
  // Makes the readings added so far rows of the table, as appendAdded would have.
  void commit() {
    if (!writer_) {
      return;
    }
    table_.commitReservedAddedRows(std::exchange(written_, 0));
    room_ = 0;
    // The writer keeps the text ids of the pool as it is now; an emptied table has other ones.
    writer_.reset();
  }

private:
  static constexpr std::size_t kStretch = 1 << 16;
  ReadingTable& table_;
  std::optional<ReadingTable::RowWriter> writer_;
  std::size_t room_ = 0;
  std::size_t written_ = 0;
};

}  // namespace

std::optional<JournalSummary> summarizeJournal(const QString& path, QString& error) {
  JournalSummary summary;
  summary.path = path;
  const ReadOutcome read = readRecords(path, [&summary](const journal::Record& record) {
    switch (record.kind) {
    case journal::RecordKind::Start:
      summary.program = QString::fromStdString(record.start.program);
      summary.processId = record.start.processId;
      summary.started = QDateTime::fromMSecsSinceEpoch(record.start.startedMilliseconds);
      return;
    case journal::RecordKind::Reading: {
      const QDateTime moment = momentOf(record.reading);
      ++summary.readings;
      if (!summary.firstReading) {
        summary.firstReading = moment;
      }
      summary.lastReading = moment;
      break;
    }
    case journal::RecordKind::Opened:
      if (record.opened.saved) {
        return;
      }
      break;
    default:
      break;
    }
    summary.unsaved = true;
  });
  if (!read.error.isEmpty()) {
    error = read.error;
    return std::nullopt;
  }
  summary.torn = read.torn;
  return summary;
}

std::vector<JournalSummary> recoverableJournals(const QString& folder) {
  std::vector<JournalSummary> journals;
  const QFileInfoList files =
      QDir(folder).entryInfoList({QStringLiteral("*.journal")}, QDir::Files, QDir::Time | QDir::Reversed);
  for (const QFileInfo& file : files) {
    QString error;
    if (inUse(file.filePath())) {
      continue;
    }
    if (std::optional<JournalSummary> summary = summarizeJournal(file.filePath(), error)) {
      journals.push_back(std::move(*summary));
    }
  }
  return journals;
}

QString recoveryQuestion(const JournalSummary& summary) {
  const QLocale locale = QLocale::system();
  const QString ending = QStringLiteral(" were not saved when the program last ended. Recover them?");
  if (summary.readings == 0 || !summary.firstReading || !summary.lastReading) {
    return QStringLiteral("Changes to the reading table (rows deleted or files opened)") + ending;
  }
  const QDateTime first = *summary.firstReading;
  const QDateTime last = *summary.lastReading;
  const QString readings = summary.readings == 1 ? QStringLiteral("1 reading") : QStringLiteral("%1 readings").arg(summary.readings);
  const auto time = [](const QDateTime& moment) { return moment.time().toString(QStringLiteral("HH:mm:ss")); };
  const auto date = [&locale](const QDateTime& moment) { return locale.toString(moment.date(), QLocale::ShortFormat); };
  if (first.date() == last.date()) {
    return QStringLiteral("%1 logged on %2 from %3 to %4").arg(readings, date(first), time(first), time(last)) + ending;
  }
  return QStringLiteral("%1 logged from %2 %3 to %4 %5")
             .arg(readings, date(first), time(first), date(last), time(last)) +
         ending;
}

RecoveredTable recoverJournal(const QString& path, ReadingTable& table, const TimeOfDayFormat& timeFormat) {
  RecoveredTable recovered;
  table.clear();
  MissingRows missing;
  ReadingRows readings(table);
  const ReadOutcome read = readRecords(path, [&](const journal::Record& record) {
    recovered.nextRecordNo = record.nextRecordNo;
    switch (record.kind) {
    case journal::RecordKind::Reading:
      readings.add(record.reading.fields);
      return;
    case journal::RecordKind::Start:
      return;  // a program that went on in the journal after recovering it
    default:
      break;
    }
    // Everything else changes rows the table must hold by now.
    readings.commit();
    switch (record.kind) {
    case journal::RecordKind::Deleted:
      if (const std::optional<std::uint64_t> row = missing.deleteRow(record.visibleIndex); row && *row < table.rowCount()) {
        table.deleteRow(static_cast<std::size_t>(*row));
      }
      break;
    case journal::RecordKind::Cleared:
      table.clear();
      missing.clear();
      break;
    case journal::RecordKind::Opened: {
      const journal::OpenedRecord& opened = record.opened;
      const QString file = QString::fromStdString(opened.path);
      if (opened.dataPacket) {
        missing.clear();
      }
      if (!sameFileAsOpened(opened)) {
        recovered.warnings << QStringLiteral("'%1' is gone or has changed since; its %2 rows are left out")
                                  .arg(file)
                                  .arg(opened.rowsAfter - (opened.dataPacket ? 0 : opened.rowsBefore));
        if (opened.dataPacket) {
          table.clear();
        }
        missing.add(opened.dataPacket ? 0 : opened.rowsBefore, opened.rowsAfter - (opened.dataPacket ? 0 : opened.rowsBefore));
      } else if (const TableFileOutcome loaded = loadTableFromFile(file, table, timeFormat); !loaded.ok) {
        recovered.warnings << QStringLiteral("'%1' cannot be read again: %2").arg(file, loaded.detail);
      }
      break;
    }
    default:
      break;
    }
  });
  readings.commit();
  if (!read.error.isEmpty()) {
    recovered.error = read.error;
    table.clear();
    return recovered;
  }
  recovered.ok = true;
  recovered.wholeBytes = read.wholeBytes;
  return recovered;
}

bool discardJournal(const QString& path, QString& error) {
  if (inUse(path)) {
    error = QStringLiteral("the journal '%1' belongs to a program that still runs").arg(path);
    return false;
  }
  if (::unlink(QFile::encodeName(path).constData()) != 0) {
    error = QStringLiteral("cannot remove the journal '%1': %2").arg(path, QString::fromLocal8Bit(std::strerror(errno)));
    return false;
  }
  return true;
}

}  // namespace qm::log
