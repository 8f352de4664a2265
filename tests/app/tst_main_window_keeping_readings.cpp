// What the window does so that readings are neither lost nor mixed: Clear All and File > New ask
// before unsaved rows go, a load that fails leaves the table and its journal as they were, a
// table just opened from a file counts as saved, and the record limit says when it stops logging.

#include "app/main_window.h"
#include "app/window_answers.h"
#include "log/journal_recovery.h"
#include "log/table_files.h"
#include "log/table_journal.h"
#include "meter/live_meter.h"
#include "sim/frame_encoder.h"
#include "sim/meter_model.h"

#include <QAction>
#include <QLabel>
#include <QStatusBar>
#include <QTableView>
#include <QTemporaryDir>
#include <QToolButton>
#include <QtTest>

#include <deque>
#include <memory>

using qm::app::MainWindow;
using qm::log::journal::RecordKind;

namespace {

// The kinds of the records in the journal at `path`, in order.
QList<RecordKind> journalKinds(const QString& path) {
  QFile file(path);
  QList<RecordKind> kinds;
  if (!file.open(QIODevice::ReadOnly)) {
    return kinds;
  }
  const QByteArray bytes = file.readAll();
  qm::log::journal::RecordScanner scanner(std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())));
  while (const qm::log::journal::Record* record = scanner.next()) {
    kinds.append(record->kind);
  }
  return kinds;
}

// A step that checks the question about unsaved readings asked before rows are deleted, and
// answers it: a button's name, or "Escape".
ModalAnswers::Step answerUnsavedQuestion(const QString& answer) {
  return [answer](QWidget* modal) {
    auto* box = qobject_cast<QMessageBox*>(modal);
    QVERIFY(box);
    QCOMPARE(box->objectName(), QString("UnsavedReadingsQuestion"));
    QCOMPARE(box->text(), QString("The table holds readings that were never saved. Save them before they are deleted?"));
    if (answer == QLatin1String("Escape")) {
      QTest::keyClick(box, Qt::Key_Escape);
      return;
    }
    const QMessageBox::StandardButton button = answer == QLatin1String("Save")      ? QMessageBox::Save
                                               : answer == QLatin1String("Discard") ? QMessageBox::Discard
                                                                                      : QMessageBox::Cancel;
    box->button(button)->click();
  };
}

}  // namespace

class TestMainWindowKeepingReadings : public QObject {
  Q_OBJECT
private slots:
  void init() {
    window_ = std::make_unique<MainWindow>();
    window_->show();
    QVERIFY(QTest::qWaitForWindowExposed(window_.get()));
    window_->liveMeter().journal()->setSyncInterval(std::chrono::milliseconds(10));
  }
  void cleanup() { window_.reset(); }

  // Rows no save put on disk go only when the user says so: the exit's question comes first, and
  // only Discard, or a save that worked, lets the warning and the clear follow. A table with
  // nothing unsaved (saved, or empty) gets the warning alone.
  void clearAllAndNewAskAboutUnsavedRows_data() {
    QTest::addColumn<QString>("command");
    QTest::addColumn<QString>("answer");  // to the question; empty when none may come
    QTest::addColumn<QString>("saveTo");  // the save dialog's answer, in the test's folder; empty: cancelled
    QTest::addColumn<bool>("cleared");
    for (const char* command : {"ClearR", "SpeedButton2", "New"}) {
      QTest::addRow("%s: Discard", command) << command << "Discard" << "" << true;
      QTest::addRow("%s: Cancel", command) << command << "Cancel" << "" << false;
      QTest::addRow("%s: Escape", command) << command << "Escape" << "" << false;
      QTest::addRow("%s: Save, dialog cancelled", command) << command << "Save" << "" << false;
      QTest::addRow("%s: Save that fails", command) << command << "Save" << "missing/readings.xml" << false;
      QTest::addRow("%s: Save", command) << command << "Save" << "readings.xml" << true;
      QTest::addRow("%s: saved before", command) << command << "" << "readings.xml" << true;
    }
  }
  void clearAllAndNewAskAboutUnsavedRows() {
    QFETCH(QString, command);
    QFETCH(QString, answer);
    QFETCH(QString, saveTo);
    QFETCH(bool, cleared);
    QTemporaryDir folder;
    FileChoice choice(saveTo.isEmpty() ? QString() : folder.filePath(saveTo));
    window_->tableFileCommands().setFileDialogRunner(answerWith(choice));
    showReadingAt(10'000);
    showReadingAt(40'000);
    qm::log::ReadingTable& table = window_->liveMeter().table();
    table.setCurrentRow(0);
    if (answer.isEmpty()) {
      SeenBox saved;
      ModalAnswers answers({pressInBox(saved)});
      QVERIFY(window_->tableFileCommands().saveAs());
    }

    SeenBox saveOutcome;
    SeenBox warning;
    std::deque<ModalAnswers::Step> steps;
    if (!answer.isEmpty()) {
      steps.push_back(answerUnsavedQuestion(answer));
    }
    if (answer == QLatin1String("Save") && !saveTo.isEmpty()) {
      steps.push_back(pressInBox(saveOutcome));  // the save's own message, failed or done
    }
    if (cleared) {
      steps.push_back(pressInBox(warning));
    }
    ModalAnswers answers(std::move(steps));
    if (auto* action = window_->findChild<QAction*>(command)) {
      action->trigger();
    } else {
      window_->findChild<QToolButton*>(command)->click();
    }
    QVERIFY(answers.allAnswered());
    QTest::qWait(50);
    QVERIFY2(QApplication::activeModalWidget() == nullptr, "a window was asked that was not expected");
    if (!cleared) {
      QCOMPARE(grid()->model()->rowCount(), 2);
      QCOMPARE(table.currentRow(), std::optional<std::size_t>(0));
      QCOMPARE(window_->liveMeter().logger().nextRecordNo(), 3);
      return;
    }
    QCOMPARE(warning.text, QString(" Warning:all Records will be deleted! "));
    QCOMPARE(warning.icon, QMessageBox::Information);
    QCOMPARE(grid()->model()->rowCount(), 0);
    showReadingAt(70'000);
    QCOMPARE(table.row(0).No, std::optional<std::int32_t>(1));
  }

  // A load that fails, of either format, leaves the rows, their numbers, the current row and the
  // journal as they were; logging goes on where it was.
  void failedLoadChangesNothing_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QString>("where");
    QTest::newRow("packet cut short") << "broken.xml" << QByteArray("<DATAPACKET") << "line 1, column ";
    // After two good rows of the window's own making.
    QTest::newRow("text bad at line 4") << "broken.txt" << QByteArray("9\tnoon\t3\r\n") << "line 4: ";
  }
  void failedLoadChangesNothing() {
    QFETCH(QString, name);
    QFETCH(QByteArray, content);
    QFETCH(QString, where);
    QTemporaryDir folder;
    FileChoice choice(folder.filePath(name));
    if (name.endsWith(QLatin1String(".txt"))) {
      QVERIFY(qm::log::saveTableToFile(twoRows(), choice.path, qm::log::TimeOfDayFormat::systemLongTime()).ok);
    }
    QFile broken(choice.path);
    QVERIFY(broken.open(QIODevice::Append));
    broken.write(content);
    broken.close();
    window_->tableFileCommands().setFileDialogRunner(answerWith(choice));
    showReadingAt(10'000);
    showReadingAt(40'000);
    qm::log::ReadingTable& table = window_->liveMeter().table();
    table.setCurrentRow(0);

    SeenBox seen;
    {
      ModalAnswers answers({pressInBox(seen)});
      window_->findChild<QToolButton*>(QStringLiteral("SpeedButton3"))->click();
      QVERIFY(answers.allAnswered());
    }
    QCOMPARE(seen.title, QString("Error"));
    QCOMPARE(seen.text, QString("Failed to Load File!"));
    QCOMPARE(seen.icon, QMessageBox::Critical);
    QVERIFY2(seen.informativeText.startsWith(where), qPrintable(seen.informativeText));
    QCOMPARE(grid()->model()->rowCount(), 2);
    QCOMPARE(table.storedRowCount(), std::size_t{2});
    QCOMPARE(table.row(1).No, std::optional<std::int32_t>(2));
    QCOMPARE(table.currentRow(), std::optional<std::size_t>(0));
    QCOMPARE(table.changeLog().size(), std::size_t{2});
    showReadingAt(70'000);
    QCOMPARE(table.row(2).No, std::optional<std::int32_t>(3));
    // The reading after the load reaches the journal after anything the load wrote: nothing.
    const QString journal = window_->liveMeter().journal()->path();
    const QList<RecordKind> expected{RecordKind::Start, RecordKind::Reading, RecordKind::Reading, RecordKind::Reading};
    QTRY_COMPARE(journalKinds(journal), expected);
  }

  // A table just opened from a file, and not changed since, is the file's: the program ends
  // without a question, and its journal holds nothing unsaved. Changed, it asks again.
  void openedTableIsSaved_data() {
    QTest::addColumn<QString>("name");
    QTest::newRow("packet") << "opened.xml";
    QTest::newRow("text") << "opened.txt";
  }
  void openedTableIsSaved() {
    QFETCH(QString, name);
    QTemporaryDir folder;
    const QString file = folder.filePath(name);
    QVERIFY(qm::log::saveTableToFile(twoRows(), file, qm::log::TimeOfDayFormat::systemLongTime()).ok);
    QVERIFY(window_->tableFileCommands().openFile(file));
    QCOMPARE(grid()->model()->rowCount(), 2);
    const QString journal = window_->liveMeter().journal()->path();
    const auto unsavedInJournal = [&journal] {
      QString error;
      const std::optional<qm::log::JournalSummary> summary = qm::log::summarizeJournal(journal, error);
      return summary && summary->unsaved;
    };
    QTRY_VERIFY(journalKinds(journal).contains(RecordKind::Opened));
    QVERIFY(!unsavedInJournal());
    {
      SeenBox asked;
      ModalAnswers answers({pressInBox(asked, QMessageBox::Cancel)});
      QVERIFY2(window_->tableFileCommands().mayEnd(), qPrintable(asked.text));
    }

    window_.reset();  // one window at a time holds the HID controller
    init();
    QVERIFY(window_->tableFileCommands().openFile(file));
    showReadingAt(10'000);
    const QString changedJournal = window_->liveMeter().journal()->path();
    QTRY_VERIFY(journalKinds(changedJournal).contains(RecordKind::Reading));
    QString error;
    QVERIFY(qm::log::summarizeJournal(changedJournal, error)->unsaved);
    SeenBox asked;
    ModalAnswers answers({pressInBox(asked, QMessageBox::Cancel)});
    QVERIFY(!window_->tableFileCommands().mayEnd());
    QVERIFY(answers.allAnswered());
    QCOMPARE(asked.text, QString("The table holds readings that were never saved. Save them before the program ends?"));
  }

  // The limit says once, under the grid, that it keeps readings out, until the limit or the table
  // changes.
  void recordLimitSaysSoUnderTheGrid() {
    auto* status = window_->findChild<QLabel*>(QStringLiteral("RecordLimitStatus"));
    QVERIFY(status);
    const auto shown = [status] { return status->isVisible() ? status->text() : QString(); };
    window_->findChild<QAction*>(QStringLiteral("set1k"))->trigger();
    window_->liveMeter().logger().continueNumberingAt(1000);
    showReadingAt(10'000);  // number 1000: still logged
    QCOMPARE(shown(), QString());
    QSignalSpy said(&window_->liveMeter().logger(), &qm::log::ReadingLogger::limitKeptReadingOutChanged);
    showReadingAt(40'000);
    showReadingAt(70'000);
    QCOMPARE(grid()->model()->rowCount(), 1);
    QCOMPARE(shown(), QString("Record limit 1000 reached: readings are not logged"));
    QCOMPARE(said.size(), 1);  // once
    const QRect gridOnWindow(grid()->mapTo(window_.get(), QPoint(0, 0)), grid()->size());
    QVERIFY(status->mapTo(window_.get(), QPoint(0, 0)).y() >= gridOnWindow.bottom());
    QVERIFY2(window_->frameGeometry().bottom() <= window_->screen()->availableGeometry().bottom(),
             "the status line pushed the window off the screen");

    window_->findChild<QAction*>(QStringLiteral("set5k"))->trigger();  // the limit changes
    QCOMPARE(shown(), QString());
    showReadingAt(100'000);
    QCOMPARE(grid()->model()->rowCount(), 2);

    window_->findChild<QAction*>(QStringLiteral("set1k"))->trigger();
    showReadingAt(130'000);
    QCOMPARE(shown(), QString("Record limit 1000 reached: readings are not logged"));
    window_->liveMeter().table().deleteRow(0);  // the table changes
    QCOMPARE(shown(), QString());
    QVERIFY(!window_->statusBar()->isVisible());
  }

private:
  static const qm::log::ReadingTable& twoRows() {
    static qm::log::ReadingTable rows;
    if (rows.isEmpty()) {
      rows.appendAdded({1, 1000, {"1.5", "M\xA6\xB8", "IR:500V 20G\xA6\xB8", "PI"}});
      rows.appendAdded({2, 2000, {"2.5", "M\xA6\xB8", "IR:500V 20G\xA6\xB8", "PI"}});
    }
    return rows;
  }

  QTableView* grid() const { return window_->findChild<QTableView*>(QStringLiteral("DBGrid1")); }

  // Shows what the simulated meter displays `ms` into its programme.
  void showReadingAt(int ms) {
    window_->liveMeter().decodeFrame(qm::sim::frameText(qm::sim::encodeFrame(meter_.displayAt(std::chrono::milliseconds(ms)))));
  }

  qm::sim::MeterModel meter_;
  std::unique_ptr<MainWindow> window_;
};

QTEST_MAIN(TestMainWindowKeepingReadings)
#include "tst_main_window_keeping_readings.moc"
