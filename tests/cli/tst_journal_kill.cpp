// A logger killed at random moments: its journal gives back exactly the readings it printed, in
// order and unchanged, up to at most a second before the kill, and never half a reading.

#include "cli/reading_output.h"
#include "log/journal_recovery.h"

#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QtTest>

#include <sstream>

namespace {

// A reading the logger printed this long before the kill must be in the journal: the second the
// journal may lag, and a little for two processes on two cores.
constexpr qint64 kLagAllowedMs = 1250;

struct Printed {
  QByteArray line;
  qint64 at;  // ms since the logger started
};

}  // namespace

class TestJournalKill : public QObject {
  Q_OBJECT

private slots:
  void killedLoggerLosesAtMostASecond() {
    // Seeded, so that a failure can be run again as it was.
    QRandomGenerator random(20261213);
    for (int round = 0; round < 50; ++round) {
      QTemporaryDir state;
      QProcess logger;
      QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
      environment.insert("XDG_STATE_HOME", state.path());
      logger.setProcessEnvironment(environment);
      logger.start(QM_CLI_PATH, {"log", "--simulate", "--speed", "100", "--limit", "10000000", "--journal-marks",
                                 "--decimal-separator", "."});
      QVERIFY(logger.waitForStarted());
      QElapsedTimer clock;
      clock.start();
      std::vector<Printed> printed;
      QByteArray pending;
      qint64 lastMark = 0;
      const qint64 killAt = 300 + random.bounded(1500);
      while (clock.elapsed() < killAt) {
        logger.waitForReadyRead(10);
        pending += logger.readAllStandardOutput();
        for (qsizetype end = pending.indexOf('\n'); end >= 0; end = pending.indexOf('\n')) {
          printed.push_back({pending.left(end + 1), clock.elapsed()});
          pending.remove(0, end + 1);
        }
        const QByteArray marks = logger.readAllStandardError();
        if (const qsizetype at = marks.lastIndexOf("durable through No "); at >= 0) {
          lastMark = marks.mid(at + 19, marks.indexOf(' ', at + 19) - at - 19).toLongLong();
        }
      }
      logger.kill();
      const qint64 killedAt = clock.elapsed();
      QVERIFY(logger.waitForFinished());

      const QStringList journals = QDir(state.filePath("qm-interface")).entryList({"*.journal"}, QDir::Files);
      QCOMPARE(journals.size(), 1);
      qm::log::ReadingTable table;
      const qm::log::RecoveredTable recovered = qm::log::recoverJournal(
          state.filePath("qm-interface/" + journals[0]), table,
          qm::log::TimeOfDayFormat(QStringLiteral("HH:mm:ss"), QLocale::c()));
      QVERIFY2(recovered.ok, qPrintable(recovered.error));

      const std::size_t mustHave = static_cast<std::size_t>(
          std::count_if(printed.begin(), printed.end(), [killedAt](const Printed& p) { return p.at <= killedAt - kLagAllowedMs; }));
      const QString where = QStringLiteral("round %1, killed at %2 ms: %3 printed, %4 recovered, %5 needed, last mark %6")
                                .arg(round).arg(killedAt).arg(printed.size()).arg(table.rowCount()).arg(mustHave).arg(lastMark);
      QVERIFY2(table.rowCount() >= mustHave && table.rowCount() >= static_cast<std::size_t>(lastMark), qPrintable(where));
      // Recovered rows are printed rows, in order and unchanged; a reading logged but not yet
      // printed when the kill came may be one more.
      QVERIFY2(table.rowCount() <= printed.size() + 1, qPrintable(where));
      for (std::size_t i = 0; i < std::min(table.rowCount(), printed.size()); ++i) {
        std::ostringstream line;
        qm::cli::writeLoggedRow(line, table.row(i));
        QCOMPARE(QByteArray::fromStdString(line.str()), printed[i].line);
      }
      QCOMPARE(recovered.nextRecordNo, static_cast<std::int32_t>(table.rowCount() + 1));
    }
  }
};

QTEST_GUILESS_MAIN(TestJournalKill)
#include "tst_journal_kill.moc"
