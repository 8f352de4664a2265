#pragma once

// Reading back the journals of programs that ended without saving (table_journal.h writes them):
// which ones there are, what they hold, and the table they rebuild.

#include "log/journal_records.h"
#include "log/reading_table.h"
#include "log/time_of_day_format.h"

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace qm::log {

struct JournalSummary {
  QString path;
  QString program;
  std::int64_t processId = 0;
  QDateTime started;
  std::uint64_t readings = 0;  // logged readings among its records
  std::optional<QDateTime> firstReading;
  std::optional<QDateTime> lastReading;
  // It holds changes to the table that no save put on disk.
  bool unsaved = false;
  // It ended in a record a crash or power cut tore, which is left out.
  bool torn = false;
};

// What the journal at `path` holds, read without changing it; nothing, and why in `error`, when
// it cannot be read or is no journal.
std::optional<JournalSummary> summarizeJournal(const QString& path, QString& error);

// The journals in `folder` whose program is gone (their lock is free), oldest first.
std::vector<JournalSummary> recoverableJournals(const QString& folder);

// "N readings logged on DATE from HH:MM:SS to HH:MM:SS were not saved when the program last
// ended. Recover them?", dates and times in the system's short formats.
QString recoveryQuestion(const JournalSummary& summary);

struct RecoveredTable {
  bool ok = false;
  QString error;  // why nothing could be recovered
  std::int32_t nextRecordNo = 1;
  // Rows that could not be rebuilt, each with the reason: a file opened into the table that is
  // gone or changed since.
  QStringList warnings;
  // The journal's bytes up to the end of its last whole record, for TableJournal::resume.
  std::uint64_t wholeBytes = 0;
};

// Rebuilds in `table`, emptied first, the table as it was at the journal's last whole record:
// rows, texts, record numbers, deleted rows and the next record number. Files that were opened
// into the table are read again if they are still as they were then.
RecoveredTable recoverJournal(const QString& path, ReadingTable& table, const TimeOfDayFormat& timeFormat);

// Removes a journal whose program is gone; false, with the reason, when it is in use or cannot be.
bool discardJournal(const QString& path, QString& error);

}  // namespace qm::log
