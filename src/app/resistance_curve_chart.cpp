/*
 * Sets up the axes and series once: a linear time axis in seconds with dynamic ticks anchored at
 * 0, a base-10 log resistance axis, a dashed grey series per curve mark, and the curve. Each
 * showRun call replaces the data. It thins the run's points and drops those that are not positive.
 * It scales the values to one unit chosen from the largest value. It then fits the log axis to
 * whole decades around the values, sets the time range and ticks from the run's length, and
 * redraws each mark across the new resistance range.
 */
#include "app/resistance_curve_chart.h"

#include "analysis/curve_axes.h"
#include "core/decades.h"

#include <QLineSeries>
#include <QLogValueAxis>
#include <QValueAxis>

#include <algorithm>

namespace qm::app {
namespace {

// A curve of more readings than this is thinned out for drawing: the chart is a few hundred
// pixels wide.
constexpr std::size_t kMostPointsDrawn = 2000;

}  // namespace

ResistanceCurveChart::ResistanceCurveChart() {
  legend()->hide();
  setTitle(QStringLiteral("Resistance against time"));
  timeAxis_ = new QValueAxis(this);
  timeAxis_->setTitleText(QStringLiteral("Time (s)"));
  timeAxis_->setLabelFormat(QStringLiteral("%g"));
  timeAxis_->setTickType(QValueAxis::TicksDynamic);
  timeAxis_->setTickAnchor(0);
  resistanceAxis_ = new QLogValueAxis(this);
  resistanceAxis_->setBase(10);
  resistanceAxis_->setLabelFormat(QStringLiteral("%g"));
  resistanceAxis_->setMinorTickCount(8);
  addAxis(timeAxis_, Qt::AlignBottom);
  addAxis(resistanceAxis_, Qt::AlignLeft);

  for (std::size_t i = 0; i < analysis::kCurveMarks.size(); ++i) {
    auto* mark = new QLineSeries(this);
    // kCurveMarks holds milliseconds, and integer division gives whole seconds, so 30000 becomes
    // "Mark30s".
    mark->setObjectName(QStringLiteral("Mark%1s").arg(analysis::kCurveMarks[i] / 1000));
    mark->setPen(QPen(QColor(128, 128, 128), 1, Qt::DashLine));
    // Only the bottom end carries the label, inside the plot above the time axis.
    mark->setPointLabelsVisible(true);
    // @xPoint puts the point's x value, the mark's time in seconds, into its label.
    mark->setPointLabelsFormat(QStringLiteral("@xPoint s"));
    mark->setPointLabelsClipping(false);
    addSeries(mark);
    mark->attachAxis(timeAxis_);
    mark->attachAxis(resistanceAxis_);
    marks_[i] = mark;
  }
  curve_ = new QLineSeries(this);
  curve_->setObjectName(QStringLiteral("Curve"));
  curve_->setPen(QPen(QColor(0, 90, 170), 2));
  addSeries(curve_);
  curve_->attachAxis(timeAxis_);
  curve_->attachAxis(resistanceAxis_);
}

void ResistanceCurveChart::showRun(const analysis::TestRun* run) {
  QList<QPointF> points;
  double smallest = 0;
  double largest = 0;
  if (run != nullptr) {
    // The step keeps at most 2000 points. Up to 1999 points the step is 1 and all are drawn; 5000
    // points give a step of 3, so 1667 are drawn.
    const std::size_t step = run->points.size() / kMostPointsDrawn + 1;
    for (std::size_t i = 0; i < run->points.size(); i += step) {
      const analysis::RunPoint& point = run->points[i];
      // A log axis holds no 0 Ω.
      if (point.ohms > 0) {
        points.append({static_cast<double>(point.elapsed) / 1000.0, point.ohms});
        // A smallest of 0 means nothing has been seen yet, so the first positive reading sets it.
        smallest = smallest == 0 ? point.ohms : std::min(smallest, point.ohms);
        largest = std::max(largest, point.ohms);
      }
    }
  }
  // The unit follows the largest reading. Dividing every y by unit.ohms puts the whole curve and
  // the axis title in that unit.
  const OhmsUnit unit = ohmsUnitFor(largest);
  for (QPointF& point : points) {
    point.setY(point.y() / unit.ohms);
  }
  curve_->replace(points);
  // With no points, a fixed range of 0.1 to 10 still gives the log axis a positive span.
  const Decades decades = points.isEmpty() ? Decades{0.1, 10.0} : decadesAround(smallest / unit.ohms, largest / unit.ohms);
  const double low = decades.low;
  const double high = decades.high;
  // A hair below the lowest decade, so that rounding in the axis does not drop that decade's label.
  resistanceAxis_->setRange(low * (1 - 1e-9), high);
  resistanceAxis_->setTitleText(QStringLiteral("Resistance (%1)").arg(unit.name));
  // A null run counts as 0 elapsed, so the time axis still gets an end and a tick interval.
  const double end = analysis::curveEndSeconds(run != nullptr ? run->elapsed : 0);
  timeAxis_->setRange(0, end);
  timeAxis_->setTickInterval(analysis::curveTickSeconds(end));
  for (std::size_t i = 0; i < analysis::kCurveMarks.size(); ++i) {
    const double seconds = static_cast<double>(analysis::kCurveMarks[i]) / 1000.0;
    // Each mark is a vertical line from the lowest to the highest decade, redrawn every run
    // because that span changes. Point 1, the top end, has its label turned off.
    marks_[i]->replace({{seconds, low}, {seconds, high}});
    marks_[i]->setPointConfiguration(1, QXYSeries::PointConfiguration::LabelVisibility, false);
  }
}

}  // namespace qm::app
