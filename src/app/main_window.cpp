#include "app/main_window.h"

#include "app/about_window.h"
#include "app/analysis_window.h"
#include "app/click_panel.h"
#include "app/help_file.h"
#include "app/help_viewer.h"
#include "app/journal_commands.h"
#include "app/link_presenter.h"
#include "app/reading_log_controls.h"
#include "app/report_commands.h"
#include "app/store_window.h"
#include "chart/trend_chart_view.h"
#include "core/locale_text.h"
#include "log/time_of_day_format.h"
#include "meter/live_meter.h"
#include "sim/virtual_hid_bus.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QScreen>
#include <QMenuBar>
#include <QScrollArea>
#include <QStatusBar>
#include <QToolButton>

#include <algorithm>

namespace qm::app {
namespace {

const QColor kWindowGrey(212, 208, 200);

}  // namespace

MainWindow::MainWindow(std::unique_ptr<link::HidPlatform> platform, QWidget* parent) : QMainWindow(parent) {
  setObjectName(QStringLiteral("FrmTest"));
  setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                 Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint);
  QPalette grey = palette();
  grey.setColor(QPalette::Window, kWindowGrey);
  setPalette(grey);
  QFont arial(QStringLiteral("Arial"));
  arial.setPixelSize(11);
  setFont(arial);

  controls_ = buildMainWindowLayout(*this);
  // A child of the window, so that its timers and its table are found among the window's objects.
  meter_ = std::make_unique<meter::LiveMeter>(platform ? std::move(platform) : std::make_unique<sim::VirtualHidBus>(), this);

  programFolder_ = QCoreApplication::applicationDirPath() + QLatin1Char('/');
  localeDecimalSeparator_ = systemDecimalSeparator();
  meter_->setDecimalSeparator(localeDecimalSeparator_);

  // The user's long time format: the grid's Time column and the text table files.
  const auto timeFormat = std::make_shared<const log::TimeOfDayFormat>(log::TimeOfDayFormat::systemLongTime());
  journal_ = new JournalCommands(*meter_, timeFormat, this);
  new LinkPresenter(*meter_, controls_, this);
  tableFiles_ = new TableFileCommands(*meter_, controls_, timeFormat, this);
  new ReadingLogControls(*meter_, controls_, *tableFiles_, timeFormat, this);
  analysisWindow_ = new AnalysisWindow(meter_->table(), *tableFiles_, localeDecimalSeparator_, this);
  connect(meter_.get(), &meter::LiveMeter::readingLogged, analysisWindow_, &AnalysisWindow::readingLoggedLive);
  setUpChart();
  connectWindowCommands();

  controls_.menu.recordLimits[2]->setChecked(true);  // 10000
  controls_.repeatBox->setChecked(true);
  setWindowTitle(QStringLiteral("QM830/QM840 Interface Program V2.00"));
  meter_->connection().setPortKind(link::kUsbPortKind);

  aboutWindow_ = new AboutWindow(this);
  // The print-style dialog with the report commands.
  new ReportCommands(*meter_, controls_, timeFormat, this);
  storeWindow_ = new StoreWindow(this);
  placeOnScreen();
}

MainWindow::~MainWindow() {
  // The grid, the chart and the analysis read the live meter's table: they go first.
  delete takeCentralWidget();
  delete analysisWindow_;
  meter_.reset();
}

void MainWindow::setUpChart() {
  chart::TrendChartView* chart = controls_.chart;
  const MainMenuItems& menu = controls_.menu;
  chart->fillWithSamples();
  chart->showChosenSeries();
  chart->followTable(meter_->table(), localeDecimalSeparator_);
  chart->setNextRecordNoSource([this] { return meter_->logger().nextRecordNo(); });
  chart->setClientArea(controls_.clientArea->viewport());
  chart->setPageSize(100);

  connect(menu.saveWholeChart, &QAction::triggered, chart, &chart::TrendChartView::saveWholeSnapshot);
  connect(menu.firstChartPage, &QAction::triggered, chart, &chart::TrendChartView::goToFirstPage);
  connect(menu.nextChartPage, &QAction::triggered, chart, &chart::TrendChartView::goToNextPage);
  connect(menu.lastChartPage, &QAction::triggered, chart, &chart::TrendChartView::goToLastPage);
  connect(menu.previousChartPage, &QAction::triggered, chart, &chart::TrendChartView::goToPreviousPage);
  // The item's mark is already inverted when it reports the click; the box takes the new mark, and
  // the box's own click switches the series and sets the mark back.
  connect(menu.chartFill, &QAction::triggered, chart, &chart::TrendChartView::setFillChecked);
  connect(chart, &chart::TrendChartView::fillSwitched, menu.chartFill, &QAction::setChecked);
  connect(menu.clearChart, &QAction::triggered, chart, &chart::TrendChartView::clearChart);
}

void MainWindow::connectWindowCommands() {
  const auto endProgram = [this] {
    if (tableFiles_->mayEnd()) {
      // Quitting closes the windows; the answer given stands for this window's close.
      endConfirmed_ = true;
      QCoreApplication::quit();
    }
  };
  connect(controls_.exitPanel, &ClickPanel::clicked, this, endProgram);
  connect(controls_.menu.exit, &QAction::triggered, this, endProgram);
  connect(controls_.menu.help, &QAction::triggered, this, &MainWindow::showHelp);
  connect(controls_.menu.helpContents, &QAction::triggered, this, &MainWindow::showHelp);
  connect(controls_.menu.about, &QAction::triggered, this, &MainWindow::showAbout);
  // The record limit's status line comes and goes under the client area.
  connect(&meter_->logger(), &log::ReadingLogger::limitKeptReadingOutChanged, this, &MainWindow::fitToScreen);
  connect(controls_.storeButton, &QToolButton::clicked, this, [this] { storeWindow_->exec(); });
  connect(controls_.menu.insulationAnalysis, &QAction::triggered, this, [this] {
    analysisWindow_->show();
    analysisWindow_->raise();
    analysisWindow_->activateWindow();
  });
}

void MainWindow::offerRecovery() { journal_->offerRecovery(); }

void MainWindow::closeEvent(QCloseEvent* event) {
  if (endConfirmed_ || tableFiles_->mayEnd()) {
    event->accept();
  } else {
    event->ignore();
  }
}

void MainWindow::showEvent(QShowEvent* event) {
  QMainWindow::showEvent(event);
  fitToScreen();
}

void MainWindow::placeOnScreen() {
  fitToScreen();
  move(screen()->availableGeometry().center() - rect().center());
}

void MainWindow::fitToScreen() {
  const QRect available = screen()->availableGeometry();
  // The platform's decorations are known once the window is shown; before, none are counted.
  const QSize decorations = frameGeometry().size() - size();
  int besideClient = menuBar()->sizeHint().height();
  if (statusBar()->isVisibleTo(this)) {
    besideClient += statusBar()->sizeHint().height();
  }
  const QSize room = available.size() - decorations - QSize(0, besideClient);
  controls_.clientArea->setFixedSize(kClientAreaSize.boundedTo(room));
  adjustSize();
  // A window that grew (the status line) stays inside the screen.
  const QRect frame = frameGeometry();
  const QPoint inside(std::clamp(frame.left(), available.left(), std::max(available.left(), available.right() - frame.width() + 1)),
                      std::clamp(frame.top(), available.top(), std::max(available.top(), available.bottom() - frame.height() + 1)));
  if (isVisible() && inside != frame.topLeft()) {
    move(inside);
  }
}

void MainWindow::showAbout() { aboutWindow_->exec(); }

void MainWindow::showHelp() {
  if (helpViewer_ == nullptr) {
    helpViewer_ = new HelpViewer(this);
  }
  helpViewer_->showContents(helpFileFor(programFolder_));
}

}  // namespace qm::app
