// The reading table's journal: what a program that ended badly left is rebuilt exactly, up to the
// last whole record; a record torn at any byte is dropped and never read as a reading; a journal
// whose program still runs is never offered.

#include "log/journal_recovery.h"
#include "log/reading_logger.h"
#include "log/table_files.h"
#include "log/table_journal.h"

#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <csignal>
#include <cstring>
#include <memory>

#include <sys/resource.h>

using qm::log::ReadingLogger;
using qm::log::ReadingTable;
using qm::log::RecoveredTable;
using qm::log::TableJournal;
using qm::log::TimeOfDayFormat;

namespace {

const TimeOfDayFormat kTimeFormat(QStringLiteral("HH:mm:ss"), QLocale::c());

// Every stored row as text, deleted ones marked, with the table's visible rows after.
QStringList describe(const ReadingTable& table) {
  QStringList rows;
  for (std::size_t i = 0; i < table.storedRowCount(); ++i) {
    const qm::log::StoredRow row = table.storedRow(i);
    QString line = QStringLiteral("%1 %2").arg(row.fields.No.value_or(-1)).arg(row.fields.Time.value_or(-1));
    for (const auto& text : row.fields.texts) {
      line += QLatin1Char(' ') + (text ? QString::fromLatin1(text->data(), static_cast<qsizetype>(text->size())) : QStringLiteral("<null>"));
    }
    rows << (row.isDeleted() ? QStringLiteral("deleted ") : QString()) + line;
  }
  rows << QStringLiteral("visible %1").arg(table.rowCount());
  return rows;
}

// A live table with its logging rules and journal, as a window keeps them; readings are stamped
// one second apart from 10:00:00.
struct LiveTable {
  explicit LiveTable(const QString& folder) {
    QString error;
    journal = TableJournal::start(folder, QStringLiteral("test"), error);
    QVERIFY2(journal, qPrintable(error));
    journal->setSyncInterval(std::chrono::milliseconds(1));
    journal->follow(table, logger);
  }
  void log(const char* value) {
    QCOMPARE(logger.offerReading({value, "V", "DCV  600V", "PI"}), ReadingLogger::Outcome::Logged);
    journal->noteLogged(table.rowCount() - 1);
  }
  ReadingTable table;
  qm::log::TimeOfDay clock = 10 * 3600 * 1000;
  ReadingLogger logger{table, [this] { return clock += 1000; }};
  std::unique_ptr<TableJournal> journal;
};

QByteArray contents(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void writeFile(const QString& path, const QByteArray& bytes) {
  QFile file(path);
  QVERIFY(file.open(QIODevice::WriteOnly));
  QCOMPARE(file.write(bytes), bytes.size());
}

}  // namespace

class TestTableJournal : public QObject {
  Q_OBJECT

private slots:
  // Readings, deletions, a save, a load and Clear All; the program then ends without a word.
  void recoveryRebuildsTheTableAsItWas() {
    QTemporaryDir folder;
    const QString saved = folder.filePath(QStringLiteral("saved.xml"));
    const QString appended = folder.filePath(QStringLiteral("more.txt"));
    writeFile(appended, "No\tTime\tValue\tUnit\tFunction\tRemark\r\n70\t09:00:00\t7.5\tV\tNULL\tNULL\r\n");
    QString path;
    QStringList expected;
    std::int32_t expectedNext = 0;
    {
      LiveTable live(folder.path());
      path = live.journal->path();
      live.log("1.0");
      live.log("2.0");
      live.table.clear();  // Clear All: the logger numbers on, as the window's File > New does
      live.log("3.0");
      live.log("4.0");
      live.table.deleteRow(0);
      QVERIFY(qm::log::saveTableToFile(live.table, saved, kTimeFormat).ok);
      live.journal->noteSaved(saved, true);
      live.log("5.0");
      live.table.deleteRow(1);  // a row logged after the save
      const std::size_t before = live.table.rowCount();
      QVERIFY(qm::log::loadTableFromFile(appended, live.table, kTimeFormat).ok);
      live.journal->noteOpened(appended, false, before);
      live.log("6.0");
      live.table.deleteRow(0);  // a row of the saved file
      expected = describe(live.table);
      expectedNext = live.logger.nextRecordNo();
    }
    ReadingTable rebuilt;
    const RecoveredTable recovered = qm::log::recoverJournal(path, rebuilt, kTimeFormat);
    QVERIFY2(recovered.ok, qPrintable(recovered.error));
    QCOMPARE(recovered.warnings, QStringList());
    QCOMPARE(recovered.nextRecordNo, expectedNext);
    // The saved packet kept the deleted row; the rows after it are rebuilt from the journal.
    QCOMPARE(describe(rebuilt), expected);
  }

  // A file opened into the table that changed since: its rows are left out, said so, and later
  // deletions still hit the rows they meant.
  void changedFileIsLeftOutAndDeletionsStillMatch() {
    QTemporaryDir folder;
    const QString file = folder.filePath(QStringLiteral("two.txt"));
    writeFile(file, "No\tTime\tValue\tUnit\tFunction\tRemark\r\n70\t09:00:00\t7.5\tV\tNULL\tNULL\r\n71\t09:00:01\t7.6\tV\tNULL\tNULL\r\n");
    QString path;
    {
      LiveTable live(folder.path());
      path = live.journal->path();
      live.log("1.0");
      QVERIFY(qm::log::loadTableFromFile(file, live.table, kTimeFormat).ok);
      live.journal->noteOpened(file, false, 1);
      live.log("2.0");
      live.table.deleteRow(1);  // the file's first row
      live.table.deleteRow(2);  // "2.0"
    }
    writeFile(file, "changed");
    ReadingTable rebuilt;
    const RecoveredTable recovered = qm::log::recoverJournal(path, rebuilt, kTimeFormat);
    QVERIFY(recovered.ok);
    QCOMPARE(recovered.warnings.size(), 1);
    QVERIFY2(recovered.warnings[0].contains(QStringLiteral("gone or has changed")), qPrintable(recovered.warnings[0]));
    QCOMPARE(describe(rebuilt), (QStringList{"1 36001000 1.0 V DCV  600V PI", "deleted 2 36002000 2.0 V DCV  600V PI",
                                             "visible 1"}));
  }

  // A journal cut at every byte of its last record, or with a byte of it changed, gives every
  // whole record before it and nothing of the last.
  void tornLastRecordIsDropped() {
    QTemporaryDir folder;
    QString path;
    {
      LiveTable live(folder.path());
      path = live.journal->path();
      live.log("1.0");
      live.log("2.0");
      live.log("3.0");
    }
    const QByteArray whole = contents(path);
    // Where the last record starts.
    qm::log::journal::RecordScanner scanner(std::string_view(whole.constData(), static_cast<std::size_t>(whole.size())));
    std::size_t lastStart = 0;
    while (scanner.next()) {
      if (scanner.consumed() < static_cast<std::size_t>(whole.size())) {
        lastStart = scanner.consumed();
      }
    }
    QCOMPARE(scanner.consumed(), static_cast<std::size_t>(whole.size()));
    const QString cutPath = folder.filePath(QStringLiteral("cut.journal"));
    for (qsizetype cut = static_cast<qsizetype>(lastStart); cut <= whole.size(); ++cut) {
      writeFile(cutPath, whole.left(cut));
      ReadingTable rebuilt;
      const RecoveredTable recovered = qm::log::recoverJournal(cutPath, rebuilt, kTimeFormat);
      QVERIFY(recovered.ok);
      QCOMPARE(rebuilt.rowCount(), cut == whole.size() ? 3U : 2U);
    }
    for (qsizetype at = static_cast<qsizetype>(lastStart); at < whole.size(); ++at) {
      QByteArray changed = whole;
      changed[at] = static_cast<char>(changed[at] ^ 0x10);
      writeFile(cutPath, changed);
      ReadingTable rebuilt;
      QVERIFY(qm::log::recoverJournal(cutPath, rebuilt, kTimeFormat).ok);
      QVERIFY2(rebuilt.rowCount() == 2U, qPrintable(QStringLiteral("byte %1 changed").arg(at)));
    }
    writeFile(cutPath, "not a journal at all");
    ReadingTable rebuilt;
    QVERIFY(!qm::log::recoverJournal(cutPath, rebuilt, kTimeFormat).ok);
  }

  // A program that recovered a journal goes on in it: the torn end is cut off first, so that its
  // own readings follow the last whole record and are read back after another crash; a journal
  // whose program still runs cannot be taken over.
  void recoveredJournalGoesOnAfterItsLastWholeRecord() {
    QTemporaryDir folder;
    QString path;
    {
      LiveTable live(folder.path());
      path = live.journal->path();
      live.log("1.0");
      live.log("2.0");
      QString error;
      QVERIFY(!TableJournal::resume(path, 0, QStringLiteral("test"), error));
      QVERIFY2(error.contains(QStringLiteral("cannot lock")), qPrintable(error));
      live.log("3.0");
    }
    const QByteArray whole = contents(path);
    writeFile(path, whole.left(whole.size() - 5));  // the third reading torn

    LiveTable again(folder.path());
    const RecoveredTable recovered = qm::log::recoverJournal(path, again.table, kTimeFormat);
    QVERIFY(recovered.ok);
    again.logger.continueNumberingAt(recovered.nextRecordNo);
    QString error;
    again.journal->endCleanly();
    again.journal = TableJournal::resume(path, recovered.wholeBytes, QStringLiteral("test"), error);
    QVERIFY2(again.journal, qPrintable(error));
    again.journal->follow(again.table, again.logger);
    again.log("4.0");
    const QStringList expected = describe(again.table);
    again.journal.reset();  // ends badly too

    ReadingTable rebuilt;
    QVERIFY(qm::log::recoverJournal(path, rebuilt, kTimeFormat).ok);
    QCOMPARE(describe(rebuilt), expected);
    QCOMPARE(rebuilt.rowCount(), 3U);
    QCOMPARE(rebuilt.row(2).No, std::optional<std::int32_t>(3));
  }

  // Only journals whose program is gone are offered, with what they hold; a clean end leaves none.
  void journalsOfRunningProgramsAreNotOffered() {
    QTemporaryDir folder;
    {
      LiveTable running(folder.path());
      running.log("1.0");
      running.log("2.0");
      QVERIFY(qm::log::recoverableJournals(folder.path()).empty());
    }
    const std::vector<qm::log::JournalSummary> left = qm::log::recoverableJournals(folder.path());
    QCOMPARE(left.size(), 1U);
    QCOMPARE(left[0].readings, 2U);
    QVERIFY(left[0].unsaved);
    const QString day = QLocale::system().toString(QDate::currentDate(), QLocale::ShortFormat);
    QCOMPARE(qm::log::recoveryQuestion(left[0]),
             QStringLiteral("2 readings logged on %1 from 10:00:01 to 10:00:02 were not saved when the program last "
                            "ended. Recover them?").arg(day));
    QString error;
    QVERIFY(qm::log::discardJournal(left[0].path, error));

    LiveTable ended(folder.path());
    ended.log("1.0");
    ended.journal->endCleanly();
    QVERIFY(!QFile::exists(ended.journal->path()));
  }

  // A journal that cannot be written (here: a file-size limit) says so, with the system's reason.
  void writeFailureIsReported() {
    QTemporaryDir folder;
    LiveTable live(folder.path());
    QSignalSpy failed(live.journal.get(), &TableJournal::writeFailed);
    rlimit previous{};
    ::getrlimit(RLIMIT_FSIZE, &previous);
    const auto previousHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = previous;
    small.rlim_cur = 200;
    ::setrlimit(RLIMIT_FSIZE, &small);
    for (int i = 0; i < 8; ++i) {
      live.log(QByteArray::number(i).constData());
    }
    const bool told = failed.wait(5000);
    ::setrlimit(RLIMIT_FSIZE, &previous);
    std::signal(SIGXFSZ, previousHandler);
    QVERIFY(told);
    QVERIFY2(failed[0][0].toString().endsWith(QString::fromLocal8Bit(std::strerror(EFBIG))), qPrintable(failed[0][0].toString()));
    QCOMPARE(live.journal->writeError(), failed[0][0].toString());
  }
};

QTEST_GUILESS_MAIN(TestTableJournal)
#include "tst_table_journal.moc"
