/*
 * Shows a report, or a PDF loaded in its place, page by page in a window whose toolbar offers
 * zoom, paging, printer setup, print, save and load. Everything that counts or paints pages goes
 * through pages(), which yields the loaded PDF once there is one and the report otherwise, and the
 * page view, page box and paging arrows all follow it. Printing and saving run inside
 * withProgress, which hands the work a callback that updates a delayed progress dialog, keeps
 * events flowing and reports a cancel. While a PDF is loaded it can only be saved as PDF, by
 * copying its file in blocks into a target that is committed only when every byte arrived.
 */
#include "reports/report_preview.h"

#include "reports/page_view.h"
#include "core/durable_file.h"

#include <QAction>
#include <QActionGroup>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QMessageBox>
#include <QPageSetupDialog>
#include <QPainter>
#include <QPrintDialog>
#include <QProgressDialog>
#include <QSignalBlocker>
#include <QScreen>
#include <QSpinBox>
#include <QStatusBar>
#include <QStyle>
#include <QToolBar>
#include <QToolButton>

#include <algorithm>
#include <climits>

namespace qm::reports {
namespace {

// A save or a print shows its progress once it has taken this long.
constexpr int kProgressDelayMs = 500;
// How often a running save or print lets the windows repaint and the cancel button answer.
constexpr qint64 kEventIntervalMs = 50;

// Pairs a dialog filter with the extension appended to a typed name that has none of the known
// ones; save() indexes this table by the chosen filter's position in the dialog list, so the two
// orders must match.
struct SaveFilter {
  const char* filter;
  const char* suffix;
};
// The first is the format a loaded PDF is saved in.
constexpr SaveFilter kSaveFilters[] = {{"PDF report (*.pdf)", "pdf"},
                                       {"HTML document (*.html *.htm)", "html"},
                                       {"Plain text (*.txt)", "txt"},
                                       {"Comma-separated text (*.csv)", "csv"}};

// Default for runFileDialog_: yields the first selected file once the dialog is accepted, and an
// empty string on cancel or an empty selection, which every caller takes as doing nothing.
QString runModally(QFileDialog& dialog) {
  return dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty() ? dialog.selectedFiles().constFirst()
                                                                               : QString();
}

// Names the action so it can be found by object name; the default empty key sequence leaves it
// without a shortcut.
QAction* addCommand(QToolBar* bar, const char* name, const QString& text, const QKeySequence& shortcut = {}) {
  QAction* action = bar->addAction(text);
  action->setObjectName(QLatin1String(name));
  action->setShortcut(shortcut);
  return action;
}

// A paging command: an arrow with its name as the tool tip, to leave the bar's width to the rest.
QAction* addPagingCommand(QToolBar* bar, const char* name, const QString& text, QStyle::StandardPixmap icon,
                          const QKeySequence& shortcut) {
  QAction* action = addCommand(bar, name, text, shortcut);
  action->setIcon(bar->style()->standardIcon(icon));
  // The bar made a tool button for the action just added; forcing icon-only on it hides the text,
  // which Qt still uses as the tool tip.
  if (auto* button = qobject_cast<QToolButton*>(bar->widgetForAction(action))) {
    button->setToolButtonStyle(Qt::ToolButtonIconOnly);
  }
  return action;
}

}  // namespace

// Takes ownership of the report. The printer is set up once here, and later choices made in the
// setup and print dialogs stay on it from one print to the next.
ReportPreview::ReportPreview(std::unique_ptr<ReportDocument> report, QWidget* parent)
    : QMainWindow(parent, Qt::Window),
      report_(std::move(report)),
      printer_(QPrinter::HighResolution),
      runFileDialog_(runModally) {
  setObjectName(QStringLiteral("ReportPreview"));
  // The window deletes itself once closed, freeing the report it owns; listeners learn of that
  // through closed().
  setAttribute(Qt::WA_DeleteOnClose);
  setWindowTitle(QStringLiteral("Print Preview"));
  printer_.setPageSize(QPageSize(QPageSize::A4));
  printer_.setPageOrientation(QPageLayout::Portrait);
  // Full page puts the painter's origin at the paper's corner instead of at the printable area's.
  printer_.setFullPage(true);
  printer_.setPaperSource(QPrinter::Upper);
  printer_.setCopyCount(1);
  printer_.setDuplex(QPrinter::DuplexNone);
  printer_.setPrintRange(QPrinter::AllPages);

  // The view must exist before buildToolBar, whose zoom actions read its zoom to pick the checked
  // one; updateCommands in turn needs the page box and total label the toolbar builds.
  view_ = new PageView(this);
  setCentralWidget(view_);
  buildToolBar();
  view_->setSource(report_.get());
  connect(view_, &PageView::currentPageChanged, this, &ReportPreview::showPageNumber);
  updateCommands();
  // Wide enough for the whole toolbar, Close included, without its overflow menu; as tall as a
  // page at that width where the screen allows. On a smaller screen it takes what there is: the
  // page scrolls, and the toolbar's overflow menu holds what does not fit.
  const QSize available = screen()->availableGeometry().size();
  // Example: with 1366×728 available the window is 840×668; with 800×1040 it is 800×900.
  resize(std::min(840, available.width()), std::min(900, available.height() - 60));
}

ReportPreview::~ReportPreview() = default;

// The base handler accepts the close; closed() then tells listeners the preview is going away.
void ReportPreview::closeEvent(QCloseEvent* event) {
  QMainWindow::closeEvent(event);
  emit closed();
}

// Once loadFrom succeeds, the paging commands, printing and painting all act on the loaded PDF;
// the report stays owned but is no longer shown.
const PageSource& ReportPreview::pages() const {
  return loaded_ ? static_cast<const PageSource&>(*loaded_) : static_cast<const PageSource&>(*report_);
}

void ReportPreview::buildToolBar() {
  QToolBar* bar = addToolBar(QStringLiteral("Preview"));
  bar->setObjectName(QStringLiteral("PreviewToolBar"));
  bar->setMovable(false);

  // The group makes the three zoom actions exclusive, and the one matching the view's current zoom
  // starts checked.
  auto* zooms = new QActionGroup(this);
  const auto addZoom = [&](const char* name, const QString& text, PageView::Zoom zoom) {
    QAction* action = bar->addAction(text);
    action->setObjectName(QLatin1String(name));
    action->setCheckable(true);
    action->setChecked(view_->zoom() == zoom);
    zooms->addAction(action);
    connect(action, &QAction::triggered, this, [this, zoom] { view_->setZoom(zoom); });
  };
  addZoom("FitPage", QStringLiteral("Fit Page"), PageView::Zoom::FitPage);
  addZoom("ActualSize", QStringLiteral("100 %"), PageView::Zoom::ActualSize);
  addZoom("FitWidth", QStringLiteral("Fit Width"), PageView::Zoom::FitWidth);
  bar->addSeparator();

  firstPage_ = addPagingCommand(bar, "FirstPage", QStringLiteral("First Page"), QStyle::SP_MediaSkipBackward, Qt::CTRL | Qt::Key_Home);
  previousPage_ =
      addPagingCommand(bar, "PreviousPage", QStringLiteral("Previous Page"), QStyle::SP_MediaSeekBackward, Qt::Key_PageUp);
  pageBox_ = new QSpinBox(bar);
  pageBox_->setObjectName(QStringLiteral("PageNumber"));
  // Without keyboard tracking the value is sent only when editing ends, so typing 12 jumps once to
  // page 12 rather than first to page 1.
  pageBox_->setKeyboardTracking(false);
  pageBox_->setAccelerated(true);
  bar->addWidget(pageBox_);
  pageTotal_ = new QLabel(bar);
  pageTotal_->setObjectName(QStringLiteral("PageTotal"));
  bar->addWidget(pageTotal_);
  nextPage_ = addPagingCommand(bar, "NextPage", QStringLiteral("Next Page"), QStyle::SP_MediaSeekForward, Qt::Key_PageDown);
  lastPage_ = addPagingCommand(bar, "LastPage", QStringLiteral("Last Page"), QStyle::SP_MediaSkipForward, Qt::CTRL | Qt::Key_End);
  bar->addSeparator();
  QAction* setup = addCommand(bar, "PrinterSetup", QStringLiteral("Printer Setup..."));
  QAction* printAction = addCommand(bar, "Print", QStringLiteral("Print..."), QKeySequence::Print);
  QAction* saveAction = addCommand(bar, "Save", QStringLiteral("Save..."), QKeySequence::Save);
  QAction* loadAction = addCommand(bar, "Load", QStringLiteral("Load..."), QKeySequence::Open);
  QAction* closeAction = addCommand(bar, "Close", QStringLiteral("Close"), QKeySequence::Close);
  // Escape closes the preview as well as the platform's close key.
  closeAction->setShortcuts({QKeySequence(QKeySequence::Close), QKeySequence(Qt::Key_Escape)});

  connect(firstPage_, &QAction::triggered, this, &ReportPreview::goToFirstPage);
  connect(previousPage_, &QAction::triggered, this, &ReportPreview::goToPreviousPage);
  connect(nextPage_, &QAction::triggered, this, &ReportPreview::goToNextPage);
  connect(lastPage_, &QAction::triggered, this, &ReportPreview::goToLastPage);
  // The box counts pages from 1 and the view from 0: a value of 3 goes to index 2.
  connect(pageBox_, &QSpinBox::valueChanged, this, [this](int number) { view_->goToPage(static_cast<std::size_t>(number - 1)); });
  connect(setup, &QAction::triggered, this, &ReportPreview::printerSetup);
  connect(printAction, &QAction::triggered, this, &ReportPreview::print);
  connect(saveAction, &QAction::triggered, this, &ReportPreview::save);
  connect(loadAction, &QAction::triggered, this, &ReportPreview::load);
  connect(closeAction, &QAction::triggered, this, &QWidget::close);
}

// Runs after the page source changes. The range is capped at INT_MAX because the box holds an int,
// and the signal blocker keeps a range change that clamps the value from sending the view to
// another page.
void ReportPreview::updateCommands() {
  const std::size_t count = pages().pageCount();
  {
    const QSignalBlocker quiet(pageBox_);
    pageBox_->setRange(1, static_cast<int>(std::min<std::size_t>(count, INT_MAX)));
  }
  pageTotal_->setText(QStringLiteral(" of %1 ").arg(count));
  showPageNumber(view_->currentPage());
}

// Connected to the view's currentPageChanged, so it runs after every page change whatever caused
// it; the blocker stops the box from calling goToPage back. For 5 pages, at index 0 First and
// Previous are off and Next and Last on; at index 4 it is the reverse.
void ReportPreview::showPageNumber(std::size_t page) {
  {
    const QSignalBlocker quiet(pageBox_);
    pageBox_->setValue(static_cast<int>(page + 1));
  }
  const std::size_t last = pages().pageCount() - 1;
  firstPage_->setEnabled(page > 0);
  previousPage_->setEnabled(page > 0);
  nextPage_->setEnabled(page < last);
  lastPage_->setEnabled(page < last);
}

void ReportPreview::goToFirstPage() { view_->goToPage(0); }

// Stays on the first page instead of letting the unsigned index wrap below zero.
void ReportPreview::goToPreviousPage() {
  const std::size_t page = view_->currentPage();
  view_->goToPage(page > 0 ? page - 1 : 0);
}

void ReportPreview::goToNextPage() { view_->goToPage(view_->currentPage() + 1); }

void ReportPreview::goToLastPage() { view_->goToPage(pages().pageCount() - 1); }

void ReportPreview::printerSetup() {
  QPageSetupDialog dialog(&printer_, this);
  dialog.exec();
}

void ReportPreview::print() {
  // Each print starts from one copy, one-sided, all pages; the printer and its tray stay chosen.
  printer_.setCopyCount(1);
  printer_.setDuplex(QPrinter::DuplexNone);
  printer_.setPrintRange(QPrinter::AllPages);
  // The count is capped to int for the dialog, and setFromTo with setMinMax keep the range the
  // user may type within 1 to count.
  const int count = static_cast<int>(std::min<std::size_t>(pages().pageCount(), INT_MAX));
  printer_.setFromTo(1, count);
  QPrintDialog dialog(&printer_, this);
  dialog.setOption(QAbstractPrintDialog::PrintPageRange);
  dialog.setOption(QAbstractPrintDialog::PrintCurrentPage);
  dialog.setMinMax(1, count);
  if (dialog.exec() != QDialog::Accepted) {
    return;
  }
  std::size_t first = 0;
  std::size_t last = pages().pageCount() - 1;
  // Dialog pages count from 1 and indices from 0; a from page of 0 counts as 1, a to page below
  // from is raised to from, and last never passes the final page. Example: from 3 to 2 in a
  // 10-page report prints index 2 only.
  if (printer_.printRange() == QPrinter::PageRange) {
    first = static_cast<std::size_t>(std::max(1, printer_.fromPage()) - 1);
    last = std::min(last, static_cast<std::size_t>(std::max(printer_.fromPage(), printer_.toPage()) - 1));
  } else if (printer_.printRange() == QPrinter::CurrentPage) {
    // Current page prints just the page in view; any other choice prints every page.
    first = last = view_->currentPage();
  }
  printPages(printer_, first, last);
}

// Returns whether the pages were written. A cancel aborts the printer job instead of ending the
// painter, and only a printer that fails to start shows an error.
bool ReportPreview::printPages(QPrinter& printer, std::size_t first, std::size_t last) {
  printer.setFullPage(true);
  const ExportOutcome outcome = withProgress(QStringLiteral("Printing..."), [&](const ExportProgress& progress) {
    QPainter painter;
    if (!painter.begin(&printer)) {
      return ExportOutcome{ExportOutcome::Status::Failed, QStringLiteral("The printer could not be started.")};
    }
    // paintPages returns false once the progress callback reports a cancel.
    if (!paintPages(pages(), printer, painter, first, last, progress)) {
      printer.abort();
      return ExportOutcome{ExportOutcome::Status::Cancelled, {}};
    }
    painter.end();
    return ExportOutcome{};
  });
  if (outcome.status == ExportOutcome::Status::Failed) {
    QMessageBox::critical(this, windowTitle(), outcome.message);
  }
  return outcome.written();
}

void ReportPreview::save() {
  QFileDialog dialog(this);
  dialog.setObjectName(QStringLiteral("SaveReportDialog"));
  dialog.setAcceptMode(QFileDialog::AcceptSave);
  dialog.setFileMode(QFileDialog::AnyFile);
  QStringList filters;
  for (const SaveFilter& filter : kSaveFilters) {
    filters << QLatin1String(filter.filter);
  }
  // While a PDF is loaded only the first filter, PDF, is offered, the one format saveTo then
  // accepts.
  dialog.setNameFilters(loaded_ ? filters.mid(0, 1) : filters);
  QString fileName = runFileDialog_(dialog);
  if (fileName.isEmpty()) {
    return;
  }
  // A name typed without one of the formats' extensions takes that of the chosen filter.
  if (!exportFormatForFileName(fileName)) {
    // indexOf gives -1 for a filter not in the list, and clamping to 0 then appends pdf. Example:
    // summary typed with the plain-text filter chosen becomes summary.txt.
    const qsizetype chosen = std::max<qsizetype>(0, filters.indexOf(dialog.selectedNameFilter()));
    fileName += QLatin1Char('.') + QLatin1String(kSaveFilters[chosen].suffix);
  }
  saveTo(fileName);
}

// Returns the outcome as well as showing it: an error box on failure, a five-second status message
// when written. A name whose extension maps to no format, or any non-PDF name while a PDF is
// loaded, fails before anything is written.
ExportOutcome ReportPreview::saveTo(const QString& fileName) {
  const std::optional<ExportFormat> format = exportFormatForFileName(fileName);
  ExportOutcome outcome;
  if (!format || (loaded_ && *format != ExportFormat::Pdf)) {
    outcome = {ExportOutcome::Status::Failed,
               QStringLiteral("Cannot save \"%1\": a report is saved as .pdf%2.")
                   .arg(fileName, loaded_ ? QString() : QStringLiteral(", .html, .txt or .csv"))};
  } else {
    outcome = withProgress(QStringLiteral("Saving ") + fileName, [&](const ExportProgress& progress) {
      // A loaded PDF is copied as it is rather than painted again; otherwise the report is written
      // in the chosen format.
      return loaded_ ? copyLoadedFile(fileName, progress) : saveReport(*report_, fileName, *format, progress);
    });
  }
  if (outcome.status == ExportOutcome::Status::Failed) {
    QMessageBox::critical(this, windowTitle(), outcome.message);
  } else if (outcome.written()) {
    statusBar()->showMessage(QStringLiteral("Saved ") + fileName, 5000);
  }
  return outcome;
}

// Copies in 4 MiB blocks and asks the progress callback before each one; a cancel calls discard on
// the target. Example: a 10 MiB source goes as 4, 4 and 2 MiB, the callback seeing 0, 4 and 8 MiB
// of 10.
ExportOutcome ReportPreview::copyLoadedFile(const QString& fileName, const ExportProgress& progress) {
  QFile source(loaded_->fileName());
  DurableFile target(fileName);
  if (!source.open(QIODevice::ReadOnly)) {
    return {ExportOutcome::Status::Failed, QStringLiteral("Cannot read \"%1\": %2").arg(source.fileName(), source.errorString())};
  }
  if (!target.open(QIODevice::WriteOnly)) {
    return {ExportOutcome::Status::Failed, QStringLiteral("Cannot write \"%1\": %2").arg(fileName, target.errorString())};
  }
  // A zero-byte source skips the loop; done then equals total and an empty target is committed.
  const auto total = static_cast<std::uint64_t>(source.size());
  std::uint64_t done = 0;
  while (!source.atEnd()) {
    if (progress && !progress(done, total)) {
      target.discard();
      return {ExportOutcome::Status::Cancelled, {}};
    }
    const QByteArray block = source.read(4 * 1024 * 1024);
    // An empty read or a short write leaves the loop with done below total, which is reported as a
    // failure after the loop and the target is never committed.
    if (block.isEmpty() || target.write(block) != block.size()) {
      break;
    }
    done += static_cast<std::uint64_t>(block.size());
  }
  if (done != total || !target.commit()) {
    return {ExportOutcome::Status::Failed, QStringLiteral("Cannot write \"%1\": %2").arg(fileName, target.errorString())};
  }
  return {};
}

void ReportPreview::load() {
  QFileDialog dialog(this);
  dialog.setObjectName(QStringLiteral("LoadReportDialog"));
  dialog.setAcceptMode(QFileDialog::AcceptOpen);
  dialog.setFileMode(QFileDialog::ExistingFile);
  // Only PDF files are offered, the first filter of the save table.
  dialog.setNameFilter(QLatin1String(kSaveFilters[0].filter));
  if (const QString fileName = runFileDialog_(dialog); !fileName.isEmpty()) {
    loadFrom(fileName);
  }
}

// On failure PdfPages::load's message is shown and the pages in view stay as they were.
bool ReportPreview::loadFrom(const QString& fileName) {
  QString error;
  std::unique_ptr<PdfPages> loaded = PdfPages::load(fileName, error);
  if (!loaded) {
    QMessageBox::critical(this, windowTitle(), error);
    return false;
  }
  // Replacing loaded_ frees any PDF loaded before; the view gets the new source at once, and
  // updateCommands follows so the page range and arrows match its count.
  loaded_ = std::move(loaded);
  setWindowTitle(QStringLiteral("Print Preview - ") + QFileInfo(fileName).fileName());
  view_->setSource(loaded_.get());
  updateCommands();
  return true;
}

// Runs the work on the calling thread with a window-modal dialog on a 0 to 1000 scale that shows
// only after 500 ms. The callback given to the work updates the bar and processes events at most
// once per 50 ms, keeping repaints and Cancel live without costing each step, and returns false
// once Cancel was pressed. Example: 3 of 8 done shows 375.
ExportOutcome ReportPreview::withProgress(const QString& label,
                                          const std::function<ExportOutcome(const ExportProgress&)>& work) {
  QProgressDialog progress(label, QStringLiteral("Cancel"), 0, 1000, this);
  progress.setObjectName(QStringLiteral("ReportProgress"));
  progress.setWindowModality(Qt::WindowModal);
  progress.setMinimumDuration(kProgressDelayMs);
  // With auto close and reset off, reaching the maximum neither hides nor resets the dialog during
  // the work; it is closed explicitly once the work returns.
  progress.setAutoClose(false);
  progress.setAutoReset(false);
  QElapsedTimer sinceEvents;
  sinceEvents.start();
  const ExportProgress report = [&](std::uint64_t done, std::uint64_t total) {
    if (sinceEvents.elapsed() >= kEventIntervalMs) {
      sinceEvents.restart();
      progress.setValue(total == 0 ? 0 : static_cast<int>(done * 1000 / total));
      QCoreApplication::processEvents();
    }
    return !progress.wasCanceled();
  };
  const ExportOutcome outcome = work(report);
  progress.close();
  return outcome;
}

}  // namespace qm::reports
