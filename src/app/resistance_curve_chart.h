#pragma once

// The analysis window's chart: a run's resistance against time on a logarithmic axis in whole
// decades of the meter's unit, with dashed marks at 30, 60 and 600 s. Its series are named
// "Curve", "Mark30s", "Mark60s" and "Mark600s".

#include "analysis/test_runs.h"

#include <QChart>

#include <array>

QT_BEGIN_NAMESPACE
class QLineSeries;
class QLogValueAxis;
class QValueAxis;
QT_END_NAMESPACE

namespace qm::app {

class ResistanceCurveChart : public QChart {
  Q_OBJECT
public:
  ResistanceCurveChart();

  // Draws `run`; an empty chart for none.
  void showRun(const analysis::TestRun* run);

private:
  QLineSeries* curve_;
  QValueAxis* timeAxis_;
  QLogValueAxis* resistanceAxis_;
  std::array<QLineSeries*, 3> marks_{};
};

}  // namespace qm::app
