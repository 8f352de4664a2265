// Every window fits the screen it is shown on: run once on a 1366x768 screen at 100 % and once on
// a 1920x1080 screen at 200 % (QT_SCALE_FACTOR=2), both with window decorations. The main window
// keeps its layout and scrolls inside the screen; the analysis window and the print preview lay out
// to the size they get, with nothing out of reach.

#include "app/analysis_window.h"
#include "app/main_window.h"
#include "meter/live_meter.h"
#include "reports/report_preview.h"
#include "sim/frame_encoder.h"
#include "sim/meter_model.h"

#include <QAction>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QStatusBar>
#include <QToolButton>
#include <QtTest>

#include <memory>

using qm::app::MainWindow;

class TestWindowSizes : public QObject {
  Q_OBJECT
private slots:
  void init() {
    window_ = std::make_unique<MainWindow>();
    window_->show();
    QVERIFY(QTest::qWaitForWindowExposed(window_.get()));
    for (int i = 0; i < 5; ++i) {
      window_->liveMeter().decodeFrame(
          qm::sim::frameText(qm::sim::encodeFrame(meter_.displayAt(std::chrono::milliseconds(10'000 * i)))));
    }
  }
  void cleanup() { window_.reset(); }

  void mainWindowScrollsInsideTheScreen() {
    expectInsideTheScreen(*window_);
    const QSize layoutSize(619, 526);
    auto* client = window_->findChild<QScrollArea*>(QStringLiteral("ClientArea"));
    const QSize room = available().size() - (window_->frameGeometry().size() - window_->centralWidget()->size());
    QCOMPARE(client->size(), layoutSize.boundedTo(room));
    // Its controls stay where the layout puts them; what the screen cuts off is scrolled to.
    QCOMPARE(window_->findChild<QWidget*>(QStringLiteral("DBGrid1"))->geometry(), QRect(0, 348, 617, 177));
    for (const char* name : {"Chtshow", "DBGrid1", "MajPrint"}) {
      QWidget* control = window_->findChild<QWidget*>(QLatin1String(name));
      client->ensureWidgetVisible(control, 0, 0);
      const QRect shown(control->mapTo(client->viewport(), QPoint(0, 0)), control->size());
      QVERIFY2(client->viewport()->rect().intersects(shown), name);
    }
    // The record limit's status line does not push it off the screen either.
    window_->statusBar()->show();
    window_->fitToScreen();
    QTest::qWait(50);
    expectInsideTheScreen(*window_);
  }

  void analysisWindowLaysOutToItsSize() {
    window_->findChild<QAction*>(QStringLiteral("InsulationTest"))->trigger();
    auto* analysis = window_->findChild<QWidget*>(QStringLiteral("InsulationAnalysis"));
    QVERIFY(QTest::qWaitForWindowExposed(analysis));
    expectInsideTheScreen(*analysis);
    auto* scroller = analysis->findChild<QScrollArea*>(QStringLiteral("AnalysisScroller"));
    QVERIFY(scroller);
    for (const char* name : {"SaveReportButton", "TestRecordButton", "PI", "Verdict"}) {
      QWidget* control = analysis->findChild<QWidget*>(QLatin1String(name));
      scroller->ensureWidgetVisible(control, 0, 0);
      const QRect shown(control->mapTo(scroller->viewport(), QPoint(0, 0)), control->size());
      QVERIFY2(scroller->viewport()->rect().contains(shown), name);
    }
  }

  void printPreviewLaysOutToItsSize() {
    window_->findChild<QToolButton*>(QStringLiteral("MajPrint"))->click();
    auto* preview = window_->findChild<qm::reports::ReportPreview*>();
    QVERIFY(preview);
    QVERIFY(QTest::qWaitForWindowExposed(preview));
    expectInsideTheScreen(*preview);
  }

private:
  QRect available() const { return window_->screen()->availableGeometry(); }

  void expectInsideTheScreen(QWidget& shown) {
    QTest::qWait(50);
    const QSize least = shown.minimumSizeHint().expandedTo(shown.minimumSize());
    QVERIFY2(least.width() <= available().width() && least.height() <= available().height(),
             qPrintable(QStringLiteral("%1 needs at least %2x%3 on a screen of %4x%5")
                            .arg(shown.objectName())
                            .arg(least.width())
                            .arg(least.height())
                            .arg(available().width())
                            .arg(available().height())));
    QVERIFY2(available().contains(shown.frameGeometry()),
             qPrintable(QStringLiteral("%1 at %2,%3 %4x%5 is not inside the screen's %6x%7")
                            .arg(shown.objectName())
                            .arg(shown.frameGeometry().x())
                            .arg(shown.frameGeometry().y())
                            .arg(shown.frameGeometry().width())
                            .arg(shown.frameGeometry().height())
                            .arg(available().width())
                            .arg(available().height())));
  }

  qm::sim::MeterModel meter_;
  std::unique_ptr<MainWindow> window_;
};

QTEST_MAIN(TestWindowSizes)
#include "tst_window_sizes.moc"
