#pragma once

// The test records of a table's runs, and the side file that keeps them beside the table file
// ("readings.xls" -> "readings.xls.test.json"). Version 2 holds a record per run, in run order:
//   {"version": 2, "runs": [{record of run 1}, {record of run 2}, ...]}
// Version 1 was a single record object, without "version": it still reads, and its record then
// applies to every run. The file is written aside and renamed into place; a file that cannot be
// read is reported, never trusted in part. Unknown members are passed over, for later versions.

#include "analysis/test_record.h"

#include <QJsonObject>
#include <QString>

#include <cstddef>
#include <optional>
#include <vector>

namespace qm::analysis {

class RunRecords {
public:
  RunRecords() = default;
  // A version-1 file's record, which applies to every run.
  static RunRecords forEveryRun(TestRecord record);

  // The record of run `run` (counted from 0): an empty one when it has none.
  const TestRecord& of(std::size_t run) const;
  // Gives run `run` of the `runCount` runs of the table its own record.
  void set(std::size_t run, const TestRecord& record, std::size_t runCount);
  bool isEmpty() const;
  // The records to write for a table of `runCount` runs, one a run; more when the table has lost
  // runs that still have one.
  std::vector<TestRecord> perRun(std::size_t runCount) const;

  friend bool operator==(const RunRecords&, const RunRecords&) = default;

private:
  std::vector<TestRecord> records_;
  bool sharedByEveryRun_ = false;  // records_ holds the one record of a version-1 file
};

// The side file of a table file.
QString testRecordFileName(const QString& tableFileName);

struct TestRecordRead {
  std::optional<RunRecords> records;  // none when there is no side file, or it is bad
  QString error;                      // why the side file is bad, naming it; empty otherwise
};

TestRecordRead readTestRecords(const QString& tableFileName);

// Writes the side file of `tableFileName` (version 2). Returns why it could not, or an empty text.
QString writeTestRecords(const QString& tableFileName, const std::vector<TestRecord>& records);

// A record as the side file and `qm-cli analyse --json` write it.
QJsonObject recordToJson(const TestRecord& record);

}  // namespace qm::analysis
