// The insulation test analysis window as the user meets it: reached from the Analysis menu, it
// follows a PI test as it is logged (DAR after a minute, PI after ten), shows the curve on a log
// axis with its marks, takes each run's test record in a dialog (dated when the run began live),
// keeps the records beside the table file that Save As writes and Open reads, stays on the run
// shown when a new one begins, prints the runs ticked, and remembers the instruments and company.

#include "app/analysis_window.h"
#include "app/lab_settings_dialog.h"
#include "app/main_window.h"
#include "app/report_runs_dialog.h"
#include "app/test_record_dialog.h"
#include "app/window_answers.h"
#include "meter/live_meter.h"
#include "sim/frame_encoder.h"
#include "sim/meter_model.h"

#include <QAction>
#include <QChart>
#include <QChartView>
#include <QComboBox>
#include <QDateEdit>
#include <QLabel>
#include <QLineEdit>
#include <QLineSeries>
#include <QLogValueAxis>
#include <QListWidget>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSettings>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

using qm::app::AnalysisWindow;
using qm::app::MainWindow;

class TestAnalysisWindow : public QObject {
  Q_OBJECT

private:
  std::unique_ptr<MainWindow> window_;
  AnalysisWindow* analysis_ = nullptr;
  qm::sim::MeterModel meter_;
  qm::log::TimeOfDay now_ = 0;
  QStringList problems_;

  QString value(const char* name) const { return analysis_->findChild<QLabel*>(QLatin1String(name))->text(); }
  QLineSeries* series(const char* name) const {
    for (QAbstractSeries* series : analysis_->findChild<QChartView*>(QStringLiteral("ResistanceCurve"))->chart()->series()) {
      if (series->objectName() == QLatin1String(name)) {
        return qobject_cast<QLineSeries*>(series);
      }
    }
    return nullptr;
  }

  // The meter's display `seconds` into its PI test, logged at that time of day past 09:00.
  void logPiTestAt(double seconds) {
    now_ = 9 * 3'600'000 + static_cast<int>(seconds * 1000);
    const auto at = qm::sim::MeterModel::polarisationTestStart() + std::chrono::milliseconds(static_cast<int>(seconds * 1000));
    window_->liveMeter().decodeFrame(qm::sim::frameText(qm::sim::encodeFrame(meter_.displayAt(at))));
  }

  // The second test the simulated meter shows, a minute after the last reading, `seconds` in.
  void logSecondTest(int seconds) {
    now_ += 1000;
    window_->liveMeter().decodeFrame(qm::sim::frameText(qm::sim::encodeFrame(meter_.displayAt(std::chrono::seconds(seconds)))));
  }
  // A PI test's first 20 s, then a second test's first 6 s: two runs.
  void logTwoRuns() {
    for (int second = 0; second <= 20; ++second) {
      logPiTestAt(second);
    }
    now_ += 60'000;
    for (int second = 0; second <= 5; ++second) {
      logSecondTest(second);
    }
  }
  QComboBox* runList() const { return analysis_->findChild<QComboBox*>(QStringLiteral("RunList")); }
  QString today() const { return QLocale().toString(QDate::currentDate(), QLocale::ShortFormat); }

  // Answers the test record dialog by typing into its fields; false leaves it unanswered.
  AnalysisWindow::RecordDialogRunner typeRecord(QString temperature, QString insulationClass, bool* accepted = nullptr) {
    return [=](qm::app::TestRecordDialog& dialog) {
      dialog.findChild<QLineEdit*>(QStringLiteral("AssetId"))->setText(QStringLiteral("M-104"));
      dialog.findChild<QLineEdit*>(QStringLiteral("AmbientTemperature"))->setText(temperature);
      dialog.findChild<QComboBox*>(QStringLiteral("InsulationClass"))->setCurrentText(insulationClass);
      dialog.accept();
      if (accepted != nullptr) {
        *accepted = dialog.result() == QDialog::Accepted;
      }
      return dialog.result() == QDialog::Accepted;
    };
  }

private slots:
  void init() {
    window_ = std::make_unique<MainWindow>();
    window_->liveMeter().logger().setClock([this] { return now_; });
    window_->liveMeter().setDecimalSeparator(".");
    window_->findChild<QAction*>(QStringLiteral("InsulationTest"))->trigger();
    QSettings(QSettings::NativeFormat, QSettings::UserScope, "qm-interface", "qm-interface").clear();
    analysis_ = window_->findChild<AnalysisWindow*>(QStringLiteral("InsulationAnalysis"));
    QVERIFY(analysis_ && analysis_->isVisible());
    analysis_->setProblemShower([this](const QString& text) { problems_ << text; });
    problems_.clear();
  }
  void cleanup() { window_.reset(); }

  void reachedFromAVisibleMenu() {
    auto* menu = window_->findChild<QMenu*>(QStringLiteral("AnalysisMenu"));
    QVERIFY(menu->menuAction()->isVisible());
    QCOMPARE(menu->title(), QString("Analysis"));
    QCOMPARE(menu->actions().first()->text(), QString("Insulation Test..."));
    QCOMPARE(value("Reasons"), QString("The table holds no insulation test run: readings in Ω, MΩ or GΩ under an IR function."));
  }

  // The simulated meter's PI test logged once a second: R30 after half a minute, DAR after a
  // minute, PI (and the meter's own) after ten; the curve grows on a log axis in GΩ.
  void followsAPiTestAsItIsLogged() {
    for (int second = 0; second <= 59; ++second) {
      logPiTestAt(second);
    }
    QCOMPARE(value("R30"), qm::analysis::ohmsText(qm::sim::MeterModel::polarisationTestOhms(30)));
    QCOMPARE(value("R60"), QString("-"));
    QCOMPARE(value("DAR"), QString("-"));
    QCOMPARE(series("Curve")->count(), 60);
    for (int second = 60; second <= 601; ++second) {
      logPiTestAt(second);
      if (second == 61) {
        QCOMPARE(value("DAR"), QString("1.47"));
        QCOMPARE(value("PI"), QString("-"));
      }
    }
    logPiTestAt(601.6);  // the meter shows its ratio
    QCOMPARE(value("PI"), QString("3.20"));
    QCOMPARE(value("MeterPI"), QString("3.20"));
    QCOMPARE(value("R600"), QString("6.400 GΩ"));
    QCOMPARE(value("Verdict"), QString("No verdict"));
    QVERIFY(value("Reasons").contains("Enter the ambient temperature in the test record for a verdict."));

    auto* runs = analysis_->findChild<QComboBox*>(QStringLiteral("RunList"));
    QCOMPARE(runs->count(), 1);
    QCOMPARE(runs->currentText(), QString("Run 1: No 1-603, IR:1000V 40GΩ, 601.6 s"));
    QCOMPARE(series("Curve")->count(), 601);  // 0 to 600 s: the rows from 601 s on are the ratio
    auto* axis = qobject_cast<QLogValueAxis*>(series("Curve")->attachedAxes().at(1));
    QVERIFY(axis);
    QVERIFY(std::abs(axis->min() / 0.1 - 1) < 1e-6);  // 122.6 MΩ at the start ...
    QCOMPARE(axis->max(), 10.0);  // ... to 6.4 GΩ, in whole decades of GΩ
    QCOMPARE(axis->titleText(), QString("Resistance (GΩ)"));
    for (const char* mark : {"Mark30s", "Mark60s", "Mark600s"}) {
      QLineSeries* line = series(mark);
      QVERIFY2(line && line->count() == 2 && line->at(0).x() == line->at(1).x(), mark);
    }
    QCOMPARE(series("Mark600s")->at(0).x(), 600.0);
  }

  // The test record gives the temperature and the class: at 20 °C R60 (2 GΩ) is 500 MΩ at
  // 40 °C, and with PI 3.2 against class F's 2.0 the winding passes.
  void testRecordGivesTheVerdict() {
    for (int second = 0; second <= 601; ++second) {
      logPiTestAt(second);
    }
    bool accepted = true;
    analysis_->setRecordDialogRunner(typeRecord("warm", "F", &accepted));
    analysis_->findChild<QPushButton*>(QStringLiteral("TestRecordButton"))->click();
    QVERIFY(!accepted);  // the dialog keeps a temperature that is no number
    QVERIFY(analysis_->testRecords().record(0).ambientCelsius == std::nullopt);

    analysis_->setRecordDialogRunner(typeRecord("20", "F"));
    analysis_->editTestRecord();
    QCOMPARE(analysis_->testRecords().record(0).ambientCelsius, std::optional(20.0));
    QCOMPARE(value("R60At40C"), QString("500.0 MΩ"));
    QCOMPARE(value("Verdict"), QString("PASS"));
    QVERIFY(value("Reasons").contains("PI is 3.20, at least the minimum of 2.0 for class F"));
    // The run began live today at 09:00:00 by the logger's clock.
    QVERIFY2(value("RecordSummary").startsWith("Run 1 started " + today() + " 09:00:00. Test record: M-104, 20 °C, class F"),
             qPrintable(value("RecordSummary")));

    // As a random-wound winding the limit is 5 MΩ, and the DAR may be R60/R15.
    analysis_->findChild<QComboBox*>(QStringLiteral("WindingChoice"))->setCurrentIndex(1);
    QVERIFY(value("Reasons").contains("the minimum of 5.000 MΩ for random-wound windings"));
    analysis_->findChild<QComboBox*>(QStringLiteral("DarChoice"))->setCurrentIndex(1);
    QVERIFY(value("Reasons").contains("DAR (R60/R15)"));
  }

  // Save As writes the record beside the table file; Open brings back that file's record; a bad
  // side file is reported and gives no record.
  void recordTravelsWithTheTableFile() {
    QTemporaryDir dir;
    const QString table = dir.filePath("pump.xml");
    logPiTestAt(0);
    analysis_->setRecordDialogRunner(typeRecord("20", "F"));
    analysis_->editTestRecord();
    QVERIFY(!QFile::exists(table + ".test.json"));  // no table file yet

    FileChoice saveAs(table);
    window_->tableFileCommands().setFileDialogRunner(answerWith(saveAs));
    SeenBox saved;
    ModalAnswers answers({pressInBox(saved)});
    window_->findChild<QAction*>(QStringLiteral("Save_as"))->trigger();
    QVERIFY(answers.allAnswered());
    QVERIFY(saved.text.endsWith(" Scuss!"));
    QCOMPARE(qm::analysis::readTestRecords(table).records, analysis_->testRecords().records());

    window_.reset();
    init();
    QVERIFY(analysis_->testRecords().records().isEmpty());
    FileChoice open(table);
    window_->tableFileCommands().setFileDialogRunner(answerWith(open));
    window_->findChild<QAction*>(QStringLiteral("Open"))->trigger();
    QCOMPARE(analysis_->testRecords().record(0).assetId, QString("M-104"));
    QCOMPARE(analysis_->testRecords().record(0).date, QDate::currentDate());  // kept from when it was logged
    QCOMPARE(analysis_->testRecords().tableFileName(), table);
    QVERIFY2(value("RecordSummary").startsWith("Run 1 started " + today() + " 09:00:00. Test record: M-104"),
             qPrintable(value("RecordSummary")));
    QCOMPARE(problems_, QStringList());

    QFile side(table + ".test.json");
    QVERIFY(side.open(QIODevice::WriteOnly | QIODevice::Truncate));
    side.write("{\"site\": ");
    side.close();
    window_->findChild<QAction*>(QStringLiteral("Open"))->trigger();
    QCOMPARE(problems_.size(), 1);
    QVERIFY2(problems_[0].startsWith(table + ".test.json: not JSON"), qPrintable(problems_[0]));
    QVERIFY(analysis_->testRecords().records().isEmpty());
  }

  // "Save Report..." asks which runs to print, the one shown ticked at first, and writes them as a
  // PDF, adding ".pdf" to the name; with no run, none ticked, or nowhere to write, it says so and
  // writes nothing.
  void savesTheReport() {
    QTemporaryDir dir;
    QString answer = dir.filePath("pump");
    int asked = 0;
    analysis_->setReportFileAsker([&] {
      ++asked;
      return answer;
    });
    bool everyRun = false;
    std::vector<std::size_t> ticked;
    analysis_->setReportRunsDialogRunner([&](qm::app::ReportRunsDialog& dialog) {
      ticked = dialog.chosenRuns();
      dialog.setAllChosen(everyRun);
      dialog.accept();
      return dialog.result() == QDialog::Accepted;
    });
    auto* button = analysis_->findChild<QPushButton*>(QStringLiteral("SaveReportButton"));
    QCOMPARE(button->text(), QString("Save Report..."));
    button->click();
    QCOMPARE(problems_, QStringList{"The table holds no insulation test run to report."});
    QCOMPARE(asked, 0);

    logTwoRuns();
    runList()->setCurrentIndex(1);
    emit runList()->activated(1);
    button->click();
    QCOMPARE(ticked, std::vector<std::size_t>{1});  // at first the run shown
    QCOMPARE(asked, 0);  // none left ticked: the dialog stays

    everyRun = true;
    problems_.clear();
    button->click();
    QCOMPARE(problems_, QStringList());
    QFile saved(dir.filePath("pump.pdf"));
    QVERIFY(saved.open(QIODevice::ReadOnly));
    const QByteArray pdf = saved.readAll();
    QVERIFY(pdf.startsWith("%PDF-"));
    QVERIFY(pdf.contains("/Count 2"));  // both runs, a page each

    answer = dir.filePath("missing/pump.pdf");
    button->click();
    QCOMPARE(problems_.size(), 1);
    QVERIFY2(problems_[0].startsWith("Cannot write \"" + answer + "\""), qPrintable(problems_[0]));
    QVERIFY(!QFile::exists(answer));
  }

  // A new run begun live leaves the run shown in place and says it is live; the button follows it.
  // The new run is dated, and its record is its own until the user copies the one before.
  void newRunLeavesTheShownRunAndHasItsOwnRecord() {
    for (int second = 0; second <= 20; ++second) {
      logPiTestAt(second);
    }
    analysis_->setRecordDialogRunner(typeRecord("20", "F"));
    analysis_->editTestRecord();
    auto* notice = analysis_->findChild<QWidget*>(QStringLiteral("LiveRunNotice"));
    QVERIFY(!notice->isVisible());

    now_ += 60'000;
    for (int second = 0; second <= 5; ++second) {
      logSecondTest(second);
    }
    QCOMPARE(runList()->count(), 2);
    QCOMPARE(runList()->currentIndex(), 0);
    QCOMPARE(series("Curve")->count(), 21);
    QVERIFY(notice->isVisible());
    QCOMPARE(value("LiveRunText"), QString("A new run is live: Run 2."));
    logSecondTest(6);
    QCOMPARE(runList()->currentIndex(), 0);

    analysis_->findChild<QPushButton*>(QStringLiteral("ShowLiveRun"))->click();
    QCOMPARE(runList()->currentIndex(), 1);
    QVERIFY(!notice->isVisible());
    logSecondTest(7);
    QCOMPARE(series("Curve")->count(), 8);
    QVERIFY(runList()->currentText().startsWith("Run 2: No 22-29, IR:500V 20GΩ"));

    const qm::analysis::TestRecord& second = analysis_->testRecords().record(1);
    QCOMPARE(second.date, QDate::currentDate());
    QCOMPARE(second.utcOffsetSeconds, std::optional(QDateTime::currentDateTime().offsetFromUtc()));
    QVERIFY(second.assetId.isEmpty());  // run 1's record stays run 1's
    QVERIFY(value("RecordSummary").contains("No test record"));

    // "Copy from Previous Run" fills in run 1's record, all but the day.
    analysis_->setRecordDialogRunner([](qm::app::TestRecordDialog& dialog) {
      auto* copy = dialog.findChild<QPushButton*>(QStringLiteral("CopyPreviousRun"));
      if (!copy->isEnabled()) {
        return false;
      }
      dialog.findChild<QDateEdit*>(QStringLiteral("TestDate"))->setDate(QDate(2026, 12, 1));
      copy->click();
      dialog.accept();
      return true;
    });
    analysis_->editTestRecord();
    QCOMPARE(analysis_->testRecords().record(1).assetId, QString("M-104"));
    QCOMPARE(analysis_->testRecords().record(1).ambientCelsius, std::optional(20.0));
    QCOMPARE(analysis_->testRecords().record(1).date, QDate(2026, 12, 1));
    runList()->setCurrentIndex(0);
    emit runList()->activated(0);
    analysis_->editTestRecord();  // the first run has none before it
    QCOMPARE(analysis_->testRecords().record(0).date, QDate::currentDate());

    // Emptied, the table takes its runs' records with it: the next test starts without one.
    window_->liveMeter().table().clear();
    QVERIFY(analysis_->testRecords().records().isEmpty());
  }

  // The instruments and company are set in their dialog and remembered for the next window; a
  // record chooses an instrument, whose calibration, already due, shows in red.
  void instrumentsAndCompanyAreRemembered() {
    analysis_->setLabSettingsDialogRunner([](qm::app::LabSettingsDialog& dialog) {
      dialog.findChild<QLineEdit*>(QStringLiteral("CompanyName"))->setText(QStringLiteral("Rivera Rewinds Ltd"));
      dialog.findChild<QPlainTextEdit*>(QStringLiteral("CompanyAddress"))->setPlainText(QStringLiteral("1 Mill Lane\nLeeds"));
      dialog.addInstrument();
      auto* table = dialog.findChild<QTableWidget*>(QStringLiteral("Instruments"));
      table->item(0, 0)->setText(QStringLiteral("QM840"));
      table->item(0, 1)->setText(QStringLiteral("2301-0042"));
      table->item(0, 2)->setData(Qt::EditRole, QDate(2020, 3, 1));
      if (table->item(0, 2)->foreground().color() != QColor(176, 0, 0)) {
        return false;  // a past calibration date shows in red
      }
      dialog.addInstrument();  // an empty row is refused
      dialog.accept();
      if (dialog.result() == QDialog::Accepted) {
        return false;
      }
      table->removeRow(1);
      dialog.accept();
      return dialog.result() == QDialog::Accepted;
    });
    analysis_->findChild<QPushButton*>(QStringLiteral("LabSettingsButton"))->click();
    const qm::analysis::Instrument instrument{QStringLiteral("QM840"), QStringLiteral("2301-0042"), QDate(2020, 3, 1)};
    QCOMPARE(analysis_->labSettings().instruments, std::vector{instrument});
    QCOMPARE(problems_, QStringList());

    window_.reset();
    init();
    QCOMPARE(analysis_->labSettings().company.name, QString("Rivera Rewinds Ltd"));
    QCOMPARE(analysis_->labSettings().company.address, QString("1 Mill Lane\nLeeds"));
    QCOMPARE(analysis_->labSettings().instruments, std::vector{instrument});

    logPiTestAt(0);
    analysis_->setRecordDialogRunner([](qm::app::TestRecordDialog& dialog) {
      dialog.findChild<QComboBox*>(QStringLiteral("Instrument"))->setCurrentIndex(1);
      const bool red = dialog.findChild<QLabel*>(QStringLiteral("CalibrationDue"))->styleSheet().contains("#b00000");
      dialog.accept();
      return red;
    });
    analysis_->editTestRecord();
    QCOMPARE(analysis_->testRecords().record(0).instrument, instrument);
    QVERIFY2(value("RecordSummary").contains("QM840, S/N 2301-0042 (<span style=\"color: #b00000\">calibration due"),
             qPrintable(value("RecordSummary")));
  }
};

QTEST_MAIN(TestAnalysisWindow)
#include "tst_analysis_window.moc"
