#pragma once

// The insulation test analysis window (Analysis > "Insulation Test..."): the resistance-time curve
// of the chosen run on a logarithmic axis with marks at 30 s, 60 s and 600 s, its indices and its
// verdict, and the run's own test record with the day and time it began. It follows the reading
// table as readings are logged, so a test in progress grows on screen (DAR once it has passed a
// minute, PI once ten); when a new run begins live it stays on the run shown and says so, with a
// button to follow the new one. It keeps the test records in step with the table file that "Open"
// and "Save As..." read and write, and the instruments and company in the user's settings. The
// analysis itself lives in src/analysis; this window only shows it. "Save Report..." saves the
// insulation test report of the runs the user ticks (src/reports) as a PDF, as
// `qm-cli report --layout insulation` does, under the window's limits.

#include "analysis/insulation_indices.h"
#include "analysis/lab_settings.h"
#include "analysis/run_tracker.h"
#include "analysis/test_record_keeper.h"

#include <QWidget>

#include <array>
#include <functional>
#include <optional>
#include <string>

QT_BEGIN_NAMESPACE
class QComboBox;
class QLabel;
QT_END_NAMESPACE

namespace qm::log {
class ReadingTable;
}

namespace qm::app {

class LabSettingsDialog;
class ReportRunsDialog;
class ResistanceCurveChart;
class TableFileCommands;
class TestRecordDialog;

class AnalysisWindow : public QWidget {
  Q_OBJECT
public:
  // Shows a prepared test record dialog; true when the user accepted it. Tests answer it without
  // a dialog on screen.
  using RecordDialogRunner = std::function<bool(TestRecordDialog& dialog)>;
  using LabSettingsDialogRunner = std::function<bool(LabSettingsDialog& dialog)>;
  using ReportRunsDialogRunner = std::function<bool(ReportRunsDialog& dialog)>;
  // Tells the user something went wrong with the test record's file or a saved report.
  using ProblemShower = std::function<void(const QString& text)>;
  // Asks where to save the report; empty when the user cancelled. Tests answer it without a dialog.
  using ReportFileAsker = std::function<QString()>;

  AnalysisWindow(const log::ReadingTable& table, TableFileCommands& tableFiles, const std::string& decimalSeparator,
                 QWidget* parent);

  void setRecordDialogRunner(RecordDialogRunner runner) { runRecordDialog_ = std::move(runner); }
  void setLabSettingsDialogRunner(LabSettingsDialogRunner runner) { runLabSettingsDialog_ = std::move(runner); }
  void setReportRunsDialogRunner(ReportRunsDialogRunner runner) { runReportRunsDialog_ = std::move(runner); }
  void setProblemShower(ProblemShower shower) { showProblem_ = std::move(shower); }
  void setReportFileAsker(ReportFileAsker asker) { askReportFile_ = std::move(asker); }

  const analysis::TestRecordKeeper& testRecords() const { return records_; }
  const analysis::LabSettings& labSettings() const { return lab_; }
  // The record dialog of the run shown (of the first run to come when there is none yet), and
  // the record written when the user accepts it.
  void editTestRecord();
  // The instruments and company dialog, and the settings kept when the user accepts it.
  void editLabSettings();
  // The insulation test report of the runs the user ticks, as a PDF where the user says; ".pdf"
  // is added to a name without it.
  void saveReport();
  // A reading was logged live as visible row `row`, now: a run it begins takes today's date.
  void readingLoggedLive(std::size_t row);
  // Shows the run being logged live.
  void showLiveRun();

protected:
  void showEvent(QShowEvent* event) override;

private:
  void followRuns();
  void showRun();
  void showIndices(const analysis::TestRun* run);
  void showRecordSummary();
  void showLiveNotice();
  void reportProblem(const QString& problem);
  std::size_t shownRun() const;

  const log::ReadingTable& table_;
  analysis::RunTracker tracker_;
  analysis::TestRecordKeeper records_;
  analysis::AnalysisSettings settings_;
  analysis::LabSettings lab_;
  // The run readings are being logged into, live.
  std::optional<std::size_t> liveRun_;

  QComboBox* runList_;
  QComboBox* windingChoice_;
  QComboBox* darChoice_;
  ResistanceCurveChart* chart_;
  QLabel* recordSummary_;
  QWidget* liveNotice_;
  QLabel* liveNoticeText_;
  std::array<QLabel*, 8> values_{};  // R15, R30, R60, R600, DAR, PI, meter's PI, R60 at 40 °C
  QLabel* verdict_;
  QLabel* reasons_;

  RecordDialogRunner runRecordDialog_;
  LabSettingsDialogRunner runLabSettingsDialog_;
  ReportRunsDialogRunner runReportRunsDialog_;
  ProblemShower showProblem_;
  ReportFileAsker askReportFile_;
};

}  // namespace qm::app
