/*
 * Builds the insulation-analysis window: a run picker, analysis choices, a test-record summary, a
 * resistance chart, a grid of indices and a verdict, all on a scrolling page. RunTracker finds
 * test runs in the reading table, and followRuns keeps the run list in step with it. showRun
 * redraws the chart, indices, summary and live-run notice for the selected run. Records come from
 * a TestRecordKeeper that follows the table file's open, save and clear signals. Every dialog,
 * warning and file prompt is shown through a stored callable set up in the constructor.
 */
#include "app/analysis_window.h"

#include "app/lab_settings_dialog.h"
#include "app/record_summary.h"
#include "app/report_runs_dialog.h"
#include "app/resistance_curve_chart.h"
#include "app/table_file_commands.h"
#include "app/test_record_dialog.h"
#include "core/ansi_text.h"
#include "reports/insulation_report.h"
#include "reports/report_export.h"

#include <QChartView>
#include <QComboBox>
#include <QDateTime>
#include <QFileDialog>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QVBoxLayout>

#include <algorithm>

namespace qm::app {
namespace {

const QString kNone = QStringLiteral("-");

// Sets the Qt object name and hands the widget back, so a widget can be named inside an
// initialiser list or an expression.
template <typename Widget>
Widget* named(Widget* widget, const char* name) {
  widget->setObjectName(QLatin1String(name));
  return widget;
}

QString runCaption(std::size_t index, const analysis::TestRun& run) {
  // For example, index 0, numbers 12 to 20 and an elapsed time of 60500 ms give "Run 1: No 12-20,
  // <function>, 60.5 s". An unknown first or last number shows as "?".
  const auto no = [](const std::optional<std::int32_t>& value) { return value ? QString::number(*value) : QStringLiteral("?"); };
  return QStringLiteral("Run %1: No %2-%3, %4, %5 s")
      .arg(index + 1)
      .arg(no(run.firstNo), no(run.lastNo), fromAnsi(run.function),
           QString::number(static_cast<double>(run.elapsed) / 1000.0, 'f', 1));
}

// The window's controls go on the page this returns, which scrolls inside the window wherever
// the window is smaller than they need: on a small screen at a large scale nothing is out of reach.
QWidget* scrollingContent(QWidget& window) {
  auto* scroller = named(new QScrollArea(&window), "AnalysisScroller");
  // A resizable widget lets the page stretch to fill the scroller when the window is larger than
  // the page needs.
  scroller->setWidgetResizable(true);
  scroller->setFrameShape(QFrame::NoFrame);
  auto* page = new QWidget(scroller);
  scroller->setWidget(page);
  auto* whole = new QVBoxLayout(&window);
  whole->setContentsMargins(0, 0, 0, 0);
  whole->addWidget(scroller);
  return page;
}

// A missing value shows as "-", the same text the index labels start with.
QString ohmsOrNone(const std::optional<double>& ohms) { return ohms ? analysis::ohmsText(*ohms) : kNone; }
QString ratioOrNone(const std::optional<double>& ratio) { return ratio ? QString::number(*ratio, 'f', 2) : kNone; }

}  // namespace

AnalysisWindow::AnalysisWindow(const log::ReadingTable& table, TableFileCommands& tableFiles,
                               const std::string& decimalSeparator, QWidget* parent)
    : QWidget(parent, Qt::Window),
      table_(table),
      tracker_(table, decimalSeparator),
      lab_(analysis::loadLabSettings()),
      runList_(named(new QComboBox(this), "RunList")),
      windingChoice_(named(new QComboBox(this), "WindingChoice")),
      darChoice_(named(new QComboBox(this), "DarChoice")),
      chart_(new ResistanceCurveChart),
      recordSummary_(named(new QLabel(this), "RecordSummary")),
      liveNotice_(named(new QWidget(this), "LiveRunNotice")),
      liveNoticeText_(named(new QLabel(liveNotice_), "LiveRunText")),
      verdict_(named(new QLabel(this), "Verdict")),
      reasons_(named(new QLabel(this), "Reasons")),
      runRecordDialog_([](TestRecordDialog& dialog) { return dialog.exec() == QDialog::Accepted; }),
      runLabSettingsDialog_([](LabSettingsDialog& dialog) { return dialog.exec() == QDialog::Accepted; }),
      runReportRunsDialog_([](ReportRunsDialog& dialog) { return dialog.exec() == QDialog::Accepted; }),
      showProblem_([this](const QString& text) { QMessageBox::warning(this, windowTitle(), text); }),
      askReportFile_([this] {
        return QFileDialog::getSaveFileName(this, QStringLiteral("Save Insulation Test Report"), QString(),
                                            QStringLiteral("PDF files (*.pdf)"));
      }) {
  setObjectName(QStringLiteral("InsulationAnalysis"));
  setWindowTitle(QStringLiteral("Insulation Test Analysis"));

  // The order of the items matters: the handler below maps index 0 to form-wound and any other
  // index to random-wound.
  windingChoice_->addItems({QStringLiteral("Form-wound (R60 at 40 °C at least 100 MΩ)"),
                            QStringLiteral("Random-wound or under 1 kV (at least 5 MΩ)")});
  darChoice_->addItems({QStringLiteral("DAR = R60/R30"), QStringLiteral("DAR = R60/R15")});
  // Long choices are cut in the box, not the window widened for them; the list shows them whole.
  for (QComboBox* box : {runList_, windingChoice_}) {
    // The box is sized for about 16 characters, so a long caption is cut short in the box instead
    // of widening the window.
    box->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    box->setMinimumContentsLength(16);
  }
  auto* recordButton = named(new QPushButton(QStringLiteral("Test Record..."), this), "TestRecordButton");
  auto* labButton = named(new QPushButton(QStringLiteral("Instruments and Company..."), this), "LabSettingsButton");
  auto* reportButton = named(new QPushButton(QStringLiteral("Save Report..."), this), "SaveReportButton");
  auto* choices = new QHBoxLayout;
  choices->addWidget(new QLabel(QStringLiteral("Run:"), this));
  choices->addWidget(runList_, 1);
  choices->addWidget(windingChoice_);
  choices->addWidget(darChoice_);
  choices->addWidget(reportButton);
  auto* record = new QHBoxLayout;
  record->addWidget(recordSummary_, 1);
  record->addWidget(recordButton, 0, Qt::AlignTop);
  record->addWidget(labButton, 0, Qt::AlignTop);

  auto* followLive = named(new QPushButton(QStringLiteral("Show Live Run"), liveNotice_), "ShowLiveRun");
  auto* notice = new QHBoxLayout(liveNotice_);
  notice->setContentsMargins(0, 0, 0, 0);
  notice->addWidget(liveNoticeText_, 1);
  notice->addWidget(followLive);
  liveNoticeText_->setStyleSheet(QStringLiteral("color: #005aaa; font-weight: bold"));
  liveNotice_->hide();

  auto* view = named(new QChartView(chart_, this), "ResistanceCurve");
  view->setRenderHint(QPainter::Antialiasing);
  // Small enough for a small screen at a large scale; the window gives it all the room there is.
  view->setMinimumSize(320, 200);

  auto* indices = new QGridLayout;
  // The eight values fill four rows in two column pairs: i % 4 is the row and i / 4 picks the
  // pair. For example, i = 5 (PI) goes to row 1, columns 2 and 3. showIndices fills values_ in
  // this same order.
  const std::array<const char*, 8> names = {"R15", "R30", "R60", "R600", "DAR", "PI", "MeterPI", "R60At40C"};
  const std::array<QString, 8> captions = {QStringLiteral("R15:"), QStringLiteral("R30:"), QStringLiteral("R60:"),
                                           QStringLiteral("R600:"), QStringLiteral("DAR:"), QStringLiteral("PI:"),
                                           QStringLiteral("Meter's PI:"), QStringLiteral("R60 at 40 °C:")};
  for (std::size_t i = 0; i < values_.size(); ++i) {
    values_[i] = named(new QLabel(kNone, this), names[i]);
    values_[i]->setTextInteractionFlags(Qt::TextSelectableByMouse);
    const int row = static_cast<int>(i % 4);
    const int column = static_cast<int>(i / 4) * 2;
    indices->addWidget(new QLabel(captions[i], this), row, column);
    indices->addWidget(values_[i], row, column + 1);
  }
  // Only the value columns, 1 and 3, take extra width, so the captions stay tight against their
  // values.
  indices->setColumnStretch(1, 1);
  indices->setColumnStretch(3, 1);
  QFont large = verdict_->font();
  large.setPointSizeF(large.pointSizeF() * 1.6);
  large.setBold(true);
  verdict_->setFont(large);
  reasons_->setWordWrap(true);
  reasons_->setTextInteractionFlags(Qt::TextSelectableByMouse);
  recordSummary_->setWordWrap(true);
  recordSummary_->setTextFormat(Qt::RichText);

  auto* layout = new QVBoxLayout(scrollingContent(*this));
  layout->addLayout(choices);
  layout->addWidget(liveNotice_);
  layout->addLayout(record);
  layout->addWidget(view, 1);
  layout->addLayout(indices);
  layout->addWidget(verdict_);
  layout->addWidget(reasons_);
  // Room left for the platform's title bar and frame, which are not known before it shows.
  resize(QSize(760, 640).boundedTo(screen()->availableGeometry().size() - QSize(20, 60)));

  connect(&tracker_, &analysis::RunTracker::runsChanged, this, &AnalysisWindow::followRuns);
  connect(runList_, &QComboBox::activated, this, &AnalysisWindow::showRun);
  connect(windingChoice_, &QComboBox::currentIndexChanged, this, [this](int index) {
    settings_.winding = index == 0 ? analysis::AnalysisSettings::Winding::FormWound
                                   : analysis::AnalysisSettings::Winding::RandomWoundOrBelow1kV;
    showRun();
  });
  connect(darChoice_, &QComboBox::currentIndexChanged, this, [this](int index) {
    settings_.absorptionRatio = index == 0 ? analysis::AnalysisSettings::AbsorptionRatio::Sixty30
                                           : analysis::AnalysisSettings::AbsorptionRatio::Sixty15;
    showRun();
  });
  connect(recordButton, &QPushButton::clicked, this, &AnalysisWindow::editTestRecord);
  connect(labButton, &QPushButton::clicked, this, &AnalysisWindow::editLabSettings);
  connect(followLive, &QPushButton::clicked, this, &AnalysisWindow::showLiveRun);
  // Emptied, not replaced by a file's rows: the records went with the rows.
  connect(&table_, &log::ReadingTable::reset, this, [this] {
    if (table_.isEmpty()) {
      records_.tableCleared();
      liveRun_.reset();
      showRun();
    }
  });
  connect(reportButton, &QPushButton::clicked, this, &AnalysisWindow::saveReport);
  // The records are replaced before showRun, so the shown run already uses the opened file's
  // records.
  connect(&tableFiles, &TableFileCommands::tableOpened, this, [this](const QString& fileName) {
    reportProblem(records_.tableOpened(fileName));
    showRun();
  });
  connect(&tableFiles, &TableFileCommands::tableSaved, this,
          [this](const QString& fileName) { reportProblem(records_.tableSaved(fileName, tracker_.runs().size())); });
  // Fills the run list from runs already in the table, since runsChanged fires only on later
  // changes.
  followRuns();
  showRecordSummary();
}

void AnalysisWindow::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  showRun();
}

void AnalysisWindow::followRuns() {
  const std::vector<analysis::TestRun>& runs = tracker_.runs();
  const auto count = static_cast<int>(runs.size());
  const int selected = runList_->currentIndex();
  // A shorter list means the tracker found its runs afresh, so the list is rebuilt. Otherwise only
  // new runs are added and the last caption is refreshed.
  if (count < runList_->count()) {
    runList_->clear();  // runs found afresh
  }
  for (int i = runList_->count(); i < count; ++i) {
    runList_->addItem(runCaption(static_cast<std::size_t>(i), runs[static_cast<std::size_t>(i)]));
  }
  // Only the last run can have grown.
  if (count > 0) {
    runList_->setItemText(count - 1, runCaption(runs.size() - 1, runs.back()));
  }
  // A new run does not take the place of the one the user is looking at.
  runList_->setCurrentIndex(selected < 0 || selected >= count ? count - 1 : selected);
  // A live run index that no longer exists is dropped, so the notice cannot point at it.
  if (liveRun_ && *liveRun_ >= runs.size()) {
    liveRun_.reset();
  }
  // While the window is hidden, showEvent does the redraw once it is shown.
  if (isVisible()) {
    showRun();
  }
}

void AnalysisWindow::readingLoggedLive(std::size_t row) {
  const std::vector<analysis::TestRun>& runs = tracker_.runs();
  // A reading belongs to the live run only when it is the last row of the last run. When it is
  // also that run's first row, the run has just begun, so its record is stamped with today's date
  // and offset.
  if (runs.empty() || runs.back().lastRow != row) {
    liveRun_.reset();  // the reading is no insulation test's
  } else {
    liveRun_ = runs.size() - 1;
    if (runs.back().firstRow == row) {
      records_.runStartedLive(runs.size() - 1, QDateTime::currentDateTime(), runs.size());
      showRecordSummary();
    }
  }
  showLiveNotice();
}

void AnalysisWindow::showLiveRun() {
  if (liveRun_) {
    runList_->setCurrentIndex(static_cast<int>(*liveRun_));
    showRun();
  }
}

void AnalysisWindow::showLiveNotice() {
  // The notice shows only when a live run exists and a different run is selected. Selecting the
  // live run hides it.
  const bool elsewhere = liveRun_ && static_cast<int>(*liveRun_) != runList_->currentIndex();
  if (elsewhere) {
    liveNoticeText_->setText(QStringLiteral("A new run is live: Run %1.").arg(*liveRun_ + 1));
  }
  liveNotice_->setVisible(elsewhere);
}

// An empty list (index -1) maps to run 0, so records and dialogs still have a run to work with
// before any run exists.
std::size_t AnalysisWindow::shownRun() const { return static_cast<std::size_t>(std::max(runList_->currentIndex(), 0)); }

void AnalysisWindow::showRun() {
  const int index = runList_->currentIndex();
  // With an empty list, run is null, and the chart and indices show their empty state.
  const analysis::TestRun* run = index >= 0 ? &tracker_.runs()[static_cast<std::size_t>(index)] : nullptr;
  chart_->showRun(run);
  showIndices(run);
  showRecordSummary();
  showLiveNotice();
}

void AnalysisWindow::showIndices(const analysis::TestRun* run) {
  if (run == nullptr) {
    for (QLabel* value : values_) {
      value->setText(kNone);
    }
    verdict_->clear();
    reasons_->setText(QStringLiteral("The table holds no insulation test run: readings in Ω, MΩ or GΩ under an IR "
                                     "function."));
    return;
  }
  const analysis::TestRecord& record = records_.record(shownRun());
  // The analysis uses the shown run's recorded ambient temperature and insulation class. When it
  // returns no verdict, the reasons below ask for the ambient temperature.
  const analysis::InsulationIndices indices = analysis::analyseRun(*run, record.ambientCelsius, record.insulationClass, settings_);
  values_[0]->setText(ohmsOrNone(indices.r15));
  values_[1]->setText(ohmsOrNone(indices.r30));
  values_[2]->setText(ohmsOrNone(indices.r60));
  values_[3]->setText(ohmsOrNone(indices.r600));
  values_[4]->setText(ratioOrNone(indices.dar));
  // "(not meaningful)" is added only when a PI was computed but flagged as not meaningful.
  values_[5]->setText(ratioOrNone(indices.pi) + (indices.pi && !indices.piMeaningful ? QStringLiteral(" (not meaningful)") : QString()));
  values_[6]->setText(ratioOrNone(run->meterPolarisationIndex));
  values_[7]->setText(ohmsOrNone(indices.r60At40C));
  if (indices.verdict) {
    const analysis::Verdict verdict = *indices.verdict;
    verdict_->setText(analysis::verdictText(verdict));
    // A pass shows in green and a fail in red; any other verdict shows in amber.
    const QColor colour = verdict == analysis::Verdict::Pass   ? QColor(0, 128, 0)
                          : verdict == analysis::Verdict::Fail ? QColor(176, 0, 0)
                                                               : QColor(176, 112, 0);
    verdict_->setStyleSheet(QStringLiteral("color: %1").arg(colour.name()));
  } else {
    verdict_->setText(QStringLiteral("No verdict"));
    verdict_->setStyleSheet(QString());
  }
  QStringList reasons = indices.reasons;
  if (!indices.verdict) {
    reasons << QStringLiteral("Enter the ambient temperature in the test record for a verdict.");
  }
  reasons_->setText(reasons.join(QLatin1Char('\n')));
}

void AnalysisWindow::editTestRecord() {
  const std::vector<analysis::TestRun>& runs = tracker_.runs();
  const std::size_t run = shownRun();
  std::optional<analysis::TestRecord> previous;
  // The previous run's record goes to the dialog only when the shown run is not the first. A start
  // time of 0 is passed when the shown run is past the tracker's runs.
  if (run > 0) {
    previous = records_.record(run - 1);
  }
  TestRecordDialog dialog(records_.record(run), previous, lab_.instruments, run < runs.size() ? runs[run].startTime : 0, this);
  if (!runRecordDialog_(dialog)) {
    return;
  }
  // At least one run is counted, so a table with no runs yet still gets its run-0 record written.
  reportProblem(records_.setRecord(run, dialog.record(), std::max<std::size_t>(runs.size(), 1)));
  showRun();
}

void AnalysisWindow::editLabSettings() {
  LabSettingsDialog dialog(lab_, this);
  if (!runLabSettingsDialog_(dialog)) {
    return;
  }
  // The new settings are kept even when saving them fails; the failure is only reported.
  lab_ = dialog.settings();
  reportProblem(analysis::saveLabSettings(lab_));
  showRecordSummary();
}

void AnalysisWindow::saveReport() {
  const std::vector<analysis::TestRun>& runs = tracker_.runs();
  // The user chooses the runs, then a file name, and cancelling either step ends with nothing
  // written.
  if (runs.empty()) {
    showProblem_(QStringLiteral("The table holds no insulation test run to report."));
    return;
  }
  QStringList captions;
  for (std::size_t i = 0; i < runs.size(); ++i) {
    captions << runCaption(i, runs[i]);
  }
  ReportRunsDialog chooser(captions, shownRun(), this);
  if (!runReportRunsDialog_(chooser)) {
    return;
  }
  QString fileName = askReportFile_();
  if (fileName.isEmpty()) {
    return;
  }
  // A name without ".pdf" in any letter case gets it added, e.g. "report" becomes "report.pdf",
  // while "Report.PDF" is kept as it is.
  if (!fileName.endsWith(QLatin1String(".pdf"), Qt::CaseInsensitive)) {
    fileName += QStringLiteral(".pdf");
  }
  reports::InsulationReportOptions options;
  options.settings = settings_;
  options.company = lab_.company;
  // The report gets every run and every record with the user's choice, plus the total run count.
  const reports::InsulationReport report(reports::reportedRuns(runs, records_.records(), chooser.chosenRuns()), runs.size(),
                                         std::move(options));
  reportProblem(reports::savePdf(report, reports::InsulationReport::title(), fileName).message);
}

void AnalysisWindow::showRecordSummary() {
  const std::size_t run = shownRun();
  const analysis::TestRecord& record = records_.record(run);
  const QLocale locale;
  QString started;
  // The start text is added only when a run is really selected. With an empty list, currentIndex
  // -1 converts to the largest size_t, which differs from shownRun's 0.
  if (static_cast<std::size_t>(runList_->currentIndex()) == run && run < tracker_.runs().size()) {
    started = QStringLiteral("Run %1 started %2. ")
                  .arg(run + 1)
                  .arg(analysis::runStartText(tracker_.runs()[run], record, log::TimeOfDayFormat::systemLongTime(), locale)
                           .toHtmlEscaped());
  }
  // The start text was escaped above because the summary label shows rich text.
  recordSummary_->setText(started + recordSummaryHtml(record, locale, QDate::currentDate()));
}

void AnalysisWindow::reportProblem(const QString& problem) {
  // Empty text means success, so nothing is shown.
  if (!problem.isEmpty()) {
    showProblem_(problem);
  }
}

}  // namespace qm::app
