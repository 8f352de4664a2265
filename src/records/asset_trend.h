#pragma once

// What an asset's tests say over the years: warnings when its corrected one-minute resistance
// fell sharply or a test was made far from the baseline's temperature, and a forecast of the day
// it crosses its minimum. Plain arithmetic over the points the caller worked out (the correction
// to 40 °C is the analysis's, recomputed by the caller from R60, the temperature and the rule).

#include <QDate>
#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

namespace qm::records {

struct TrendPoint {
  QDate date;
  std::optional<double> r60Corrected;  // Ω at 40 °C
  std::optional<double> temperatureCelsius;
};

struct TrendSettings {
  double fallShare = 0.5;             // a fall of more than this share warns
  double temperatureSpreadK = 10.0;   // a test further than this from the baseline's temperature warns
  int forecastTests = 0;              // the last N tests the forecast fits; 0: all
};

// The forecast: the least-squares line of log10(R60 corrected) against the date, over the tests
// that have it, and where it crosses the minimum. Its uncertainty is half the span between the
// crossing dates of the lines through the same centre whose slopes are one standard error of the
// slope steeper and shallower; none when the shallower one does not fall.
struct Forecast {
  QDate crossesMinimumOn;
  std::optional<double> uncertaintyDays;
};

struct Trend {
  QStringList warnings;
  // None with fewer than three tests with a corrected R60, or when the line does not fall.
  std::optional<Forecast> forecast;
};

// `points` in date order; `baseline`: the index of the baseline test among them.
Trend analyseTrend(const std::vector<TrendPoint>& points, std::size_t baseline, double minimumOhms,
                   const TrendSettings& settings = {});

}  // namespace qm::records
