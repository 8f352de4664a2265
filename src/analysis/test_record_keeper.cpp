/*
 * Keeps the current table's run records in step with its side file. tableOpened replaces the
 * records with whatever readTestRecords found. tableSaved and setRecord write them out through
 * writeBeside, while runStartedLive and tableCleared change them in memory only. writeBeside
 * writes when any record has content, and otherwise deletes a side file left at that name.
 */
#include "analysis/test_record_keeper.h"

#include <QFile>

namespace qm::analysis {

QString TestRecordKeeper::setRecord(std::size_t run, const TestRecord& record, std::size_t runCount) {
  records_.set(run, record, runCount);
  return tableFile_.isEmpty() ? QString() : writeBeside(runCount);
}

QString TestRecordKeeper::tableOpened(const QString& fileName) {
  tableFile_ = fileName;
  TestRecordRead read = readTestRecords(fileName);
  // A bad or missing side file gives no records, so the previous table's records are dropped in
  // every case.
  records_ = read.records.value_or(RunRecords{});
  return read.error;
}

QString TestRecordKeeper::tableSaved(const QString& fileName, std::size_t runCount) {
  tableFile_ = fileName;
  return writeBeside(runCount);
}

void TestRecordKeeper::runStartedLive(std::size_t run, const QDateTime& now, std::size_t runCount) {
  TestRecord record = records_.of(run);
  if (record.date.isValid()) {
    return;
  }
  record.date = now.date();
  // The day and the zone offset of the same moment are set together, e.g. 3600 for UTC+1, as the
  // reader requires.
  record.utcOffsetSeconds = now.offsetFromUtc();
  records_.set(run, record, runCount);
}

void TestRecordKeeper::tableCleared() {
  records_ = RunRecords{};
  tableFile_.clear();
}

QString TestRecordKeeper::writeBeside(std::size_t runCount) {
  if (!records_.isEmpty()) {
    return writeTestRecords(tableFile_, records_.perRun(runCount));
  }
  const QString sideFile = testRecordFileName(tableFile_);
  if (QFile::exists(sideFile) && !QFile::remove(sideFile)) {
    return QStringLiteral("cannot remove %1, which belongs to the table the save replaced").arg(sideFile);
  }
  return {};
}

}  // namespace qm::analysis
