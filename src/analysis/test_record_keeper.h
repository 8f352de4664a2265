#pragma once

// The test records of the table being worked on, a record per run, and their side file. Opening a
// table file brings that file's records (none when it has no side file); saving the table writes
// them beside the new file; a record entered while the table has a file is written at once. Until
// the table has a file the records are only kept here, and are written with the first save.

#include "analysis/test_record_file.h"

#include <QDateTime>
#include <QString>

namespace qm::analysis {

class TestRecordKeeper {
public:
  const RunRecords& records() const { return records_; }
  const TestRecord& record(std::size_t run) const { return records_.of(run); }
  const QString& tableFileName() const { return tableFile_; }

  // Each returns what went wrong, naming the side file, or an empty text. `runCount`: how many
  // runs the table has now.
  // A record the user entered for run `run`.
  QString setRecord(std::size_t run, const TestRecord& record, std::size_t runCount);
  // The table was read from `fileName`: a bad side file leaves no records.
  QString tableOpened(const QString& fileName);
  // The table was written to `fileName`. A side file left there by an earlier table is removed
  // when there is no record to write, so it cannot be read back with the new table.
  QString tableSaved(const QString& fileName, std::size_t runCount);

  // A reading logged live at `now` began run `run`: its record takes that day and UTC offset,
  // unless it has a day already. Kept here until the table is saved, like the run itself.
  void runStartedLive(std::size_t run, const QDateTime& now, std::size_t runCount);
  // The table was emptied: its records and its file are gone with its rows.
  void tableCleared();

private:
  QString writeBeside(std::size_t runCount);

  RunRecords records_;
  QString tableFile_;
};

}  // namespace qm::analysis
