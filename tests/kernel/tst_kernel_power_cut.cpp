// Checks what a power cut left of a logging qm-cli (see run-power-cut-test): the journal on the
// repaired disk gives back every reading up to the last mark the guest printed, and the marks show
// that no reading waited more than a second of guest time for its sync.

#include "log/journal_recovery.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QtTest>

#include <map>

namespace {

// The second the journal may take, and a little for a sync under emulation.
constexpr long long kLagAllowedMs = 1250;

struct Marks {
  std::map<long long, long long> loggedAt;           // record No -> ms
  std::vector<std::pair<long long, long long>> durable;  // (through No, at ms), in order
  bool cut = false;
};

Marks readMarks(const QString& path) {
  QFile file(path);
  Marks marks;
  if (!file.open(QIODevice::ReadOnly)) {
    return marks;
  }
  static const QRegularExpression logged("^journal: logged No (\\d+) at (\\d+) ms$");
  static const QRegularExpression durable("^journal: durable through No (\\d+) at (\\d+) ms$");
  // The serial console ends its lines with CR LF.
  for (const QString& line : QString::fromUtf8(file.readAll()).remove('\r').split('\n')) {
    if (const QRegularExpressionMatch m = logged.match(line); m.hasMatch()) {
      marks.loggedAt[m.captured(1).toLongLong()] = m.captured(2).toLongLong();
    } else if (const QRegularExpressionMatch d = durable.match(line); d.hasMatch()) {
      marks.durable.emplace_back(d.captured(1).toLongLong(), d.captured(2).toLongLong());
    } else if (line == "@@ power cut") {
      marks.cut = true;
    }
  }
  return marks;
}

}  // namespace

class TestKernelPowerCut : public QObject {
  Q_OBJECT

private slots:
  void initTestCase() {
    const QString transcript = qEnvironmentVariable("QM_GUEST_TRANSCRIPT");
    QVERIFY2(!transcript.isEmpty(), "QM_GUEST_TRANSCRIPT names the guest's transcript");
    marks_ = readMarks(transcript);
    QVERIFY2(marks_.cut, "the guest logged until its power was cut");
    QVERIFY2(marks_.durable.size() >= 3, "the journal synced several times before the cut");
  }

  void everyReadingUpToTheLastMarkIsRecovered() {
    const QDir folder(qEnvironmentVariable("QM_GUEST_STATE") + "/qm-interface");
    const QStringList journals = folder.entryList({"*.journal"}, QDir::Files);
    QVERIFY2(journals.size() == 1, qPrintable("one journal on the disk, found: " + journals.join(", ")));

    qm::log::ReadingTable table;
    const qm::log::RecoveredTable recovered = qm::log::recoverJournal(
        folder.filePath(journals[0]), table, qm::log::TimeOfDayFormat(QStringLiteral("HH:mm:ss"), QLocale::c()));
    QVERIFY2(recovered.ok, qPrintable(recovered.error));

    const long long lastMark = marks_.durable.back().first;
    const long long lastLogged = marks_.loggedAt.empty() ? 0 : marks_.loggedAt.rbegin()->first;
    const auto rows = static_cast<long long>(table.rowCount());
    QVERIFY2(rows >= lastMark && rows <= lastLogged + 1,
             qPrintable(QString("%1 rows recovered; the last mark is No %2, the last reading logged No %3")
                            .arg(rows).arg(lastMark).arg(lastLogged)));
    qInfo("%lld rows recovered; the last mark is No %lld, the last reading logged No %lld", rows, lastMark, lastLogged);
    for (std::size_t i = 0; i < table.rowCount(); ++i) {
      QCOMPARE(table.row(i).No, std::optional<std::int32_t>(static_cast<std::int32_t>(i + 1)));
    }
    QCOMPARE(recovered.nextRecordNo, static_cast<std::int32_t>(rows + 1));
  }

  void noReadingWaitsMoreThanASecondForItsSync() {
    auto mark = marks_.durable.begin();
    long long worst = 0;
    for (const auto& [no, at] : marks_.loggedAt) {
      while (mark != marks_.durable.end() && mark->first < no) {
        ++mark;
      }
      if (mark == marks_.durable.end()) {
        break;  // logged after the last sync that was printed before the cut
      }
      const long long waited = mark->second - at;
      QVERIFY2(waited <= kLagAllowedMs,
               qPrintable(QString("No %1 logged at %2 ms was made durable at %3 ms").arg(no).arg(at).arg(mark->second)));
      worst = std::max(worst, waited);
    }
    qInfo("longest wait for a sync: %lld ms over %zu readings", worst, marks_.loggedAt.size());
  }

private:
  Marks marks_;
};

QTEST_GUILESS_MAIN(TestKernelPowerCut)
#include "tst_kernel_power_cut.moc"
