/*
 * Turns a caller's dated test points into warnings and a resistance forecast. warningsOf walks the
 * points once and compares each corrected R60 with the baseline's and with the last earlier test
 * that had one, and each temperature with the baseline's. forecastOf fits a least-squares line of
 * log10(R60) against days since the first usable test and reports where it reaches log10 of the
 * minimum, with a spread taken from the slope's standard error. analyseTrend only clamps the
 * baseline index and joins the two.
 */
#include "records/asset_trend.h"

#include <cmath>

namespace qm::records {
namespace {

QString dateText(QDate date) { return date.toString(Qt::ISODate); }

// The share is rounded to whole percent, so 0.6 gives "60 %".
QString percent(double share) { return QString::number(std::lround(share * 100)) + QStringLiteral(" %"); }

// A fall from `from` to `to` of more than the set share.
std::optional<double> sharpFall(double from, double to, const TrendSettings& settings) {
  // A zero or negative `from` counts as no fall, so it never warns. From 100 to 40 the fall is
  // 0.6, which is above the default 0.5, so it warns.
  const double fall = from > 0 ? (from - to) / from : 0;
  return fall > settings.fallShare ? std::optional(fall) : std::nullopt;
}

QStringList warningsOf(const std::vector<TrendPoint>& points, std::size_t baseline, const TrendSettings& settings) {
  QStringList warnings;
  const TrendPoint& base = points[baseline];
  std::optional<std::size_t> previous;
  for (std::size_t i = 0; i < points.size(); ++i) {
    const TrendPoint& point = points[i];
    // Only tests after the baseline are compared with it, and only when both have a corrected R60.
    if (i > baseline && point.r60Corrected && base.r60Corrected) {
      if (const auto fall = sharpFall(*base.r60Corrected, *point.r60Corrected, settings)) {
        warnings << QStringLiteral("%1: R60 at 40 °C fell by %2 from the baseline of %3")
                        .arg(dateText(point.date), percent(*fall), dateText(base.date));
      }
    }
    // From the previous test too, unless that was the baseline, already compared above.
    if (previous && *previous != baseline && i > baseline && point.r60Corrected) {
      // `previous` is only ever set to an index whose r60Corrected is present, so dereferencing it
      // is sound.
      if (const auto fall = sharpFall(*points[*previous].r60Corrected, *point.r60Corrected, settings)) {
        warnings << QStringLiteral("%1: R60 at 40 °C fell by %2 from the previous test of %3")
                        .arg(dateText(point.date), percent(*fall), dateText(points[*previous].date));
      }
    }
    // The temperature check applies to every test but the baseline, before it as well as after.
    if (i != baseline && point.temperatureCelsius && base.temperatureCelsius &&
        std::abs(*point.temperatureCelsius - *base.temperatureCelsius) > settings.temperatureSpreadK) {
      warnings << QStringLiteral("%1: tested at %2 °C, %3 K from the baseline's %4 °C: the correction to 40 °C is least certain there")
                      .arg(dateText(point.date), QString::number(*point.temperatureCelsius, 'f', 1),
                           QString::number(std::abs(*point.temperatureCelsius - *base.temperatureCelsius), 'f', 1),
                           QString::number(*base.temperatureCelsius, 'f', 1));
    }
    // Tests without a corrected R60 are passed over, so the next test is compared with the last
    // one that had a value.
    if (point.r60Corrected) {
      previous = i;
    }
  }
  return warnings;
}

std::optional<Forecast> forecastOf(const std::vector<TrendPoint>& points, double minimumOhms, const TrendSettings& settings) {
  std::vector<const TrendPoint*> used;
  for (const TrendPoint& point : points) {
    // Only positive values can be used, because the fit takes their log10.
    if (point.r60Corrected && *point.r60Corrected > 0) {
      used.push_back(&point);
    }
  }
  // The oldest are dropped, so with forecastTests 3 and five usable tests only the last three are
  // fitted.
  if (settings.forecastTests > 0 && used.size() > static_cast<std::size_t>(settings.forecastTests)) {
    used.erase(used.begin(), used.end() - settings.forecastTests);
  }
  const auto n = static_cast<double>(used.size());
  // At least three points are needed because the slope error divides by n - 2. A minimum of zero
  // or below has no log10.
  if (used.size() < 3 || minimumOhms <= 0) {
    return std::nullopt;
  }
  const QDate origin = used.front()->date;
  double meanX = 0;
  double meanY = 0;
  for (const TrendPoint* point : used) {
    // x is the number of days since the first fitted test, and y is log10 of the corrected R60.
    meanX += static_cast<double>(origin.daysTo(point->date)) / n;
    meanY += std::log10(*point->r60Corrected) / n;
  }
  double sxx = 0;
  double sxy = 0;
  for (const TrendPoint* point : used) {
    const double dx = static_cast<double>(origin.daysTo(point->date)) - meanX;
    sxx += dx * dx;
    sxy += dx * (std::log10(*point->r60Corrected) - meanY);
  }
  if (sxx <= 0) {
    return std::nullopt;  // all on one day: no slope
  }
  const double slope = sxy / sxx;
  // A flat or rising line never reaches a lower minimum.
  if (slope >= 0) {
    return std::nullopt;
  }
  double squaredResiduals = 0;
  for (const TrendPoint* point : used) {
    const double fitted = meanY + slope * (static_cast<double>(origin.daysTo(point->date)) - meanX);
    squaredResiduals += std::pow(std::log10(*point->r60Corrected) - fitted, 2);
  }
  // This is the standard error of a least-squares slope, using the n - 2 residual degrees of
  // freedom.
  const double slopeError = std::sqrt(squaredResiduals / (n - 2) / sxx);
  const double target = std::log10(minimumOhms);
  // This gives the day, counted from origin, where a line through (meanX, meanY) with the given
  // slope meets the target. With meanX 365, meanY 9, a target of 8 and a slope of -0.001 per day,
  // the crossing is 365 + (8 - 9) / -0.001 = 1365.
  const auto crossing = [&](double lineSlope) { return meanX + (target - meanY) / lineSlope; };

  Forecast forecast;
  forecast.crossesMinimumOn = origin.addDays(std::llround(crossing(slope)));
  // When the shallower line still falls, its crossing lies later than the steeper line's, so the
  // difference is positive. Half of it is the spread either way.
  if (slope + slopeError < 0) {
    forecast.uncertaintyDays = (crossing(slope + slopeError) - crossing(slope - slopeError)) / 2;
  }
  return forecast;
}

}  // namespace

Trend analyseTrend(const std::vector<TrendPoint>& points, std::size_t baseline, double minimumOhms, const TrendSettings& settings) {
  Trend trend;
  if (points.empty()) {
    return trend;
  }
  // An out-of-range baseline is clamped to the last point rather than refused.
  trend.warnings = warningsOf(points, std::min(baseline, points.size() - 1), settings);
  trend.forecast = forecastOf(points, minimumOhms, settings);
  return trend;
}

}  // namespace qm::records
