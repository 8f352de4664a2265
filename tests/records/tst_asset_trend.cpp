// An asset's trend worked out by hand.

#include "records/asset_trend.h"

#include <QtTest>

#include <cmath>

using namespace qm::records;

namespace {

// log10 of R60 at 40 °C in MΩ: 3.7, 3.5, 3.4, 3.1 at 0, 1, 2 and 3 years of 365 days. By hand:
// centre (1.5 y, 3.425), Sxx 5, Sxy -0.95, slope -0.19 per year; residuals -0.01, -0.02, +0.07,
// -0.04, 0.007 squared; standard error of the slope sqrt(0.007 / 2 / 5) = 0.026458 per year.
// The minimum, 100 MΩ (2.0), is crossed 1.5 + 1.425 / 0.19 = 9 years after the first test:
// 3285 days after 2020-01-01, 2028-12-29. The lines of slope -0.19 -/+ 0.026458 cross it at
// 8.0833 and 10.2134 years: half the span is 1.06505 years, 388.74 days.
std::vector<TrendPoint> fallingMotor() {
  const auto at = [](const char* date, double log10MegaOhm, double celsius) {
    return TrendPoint{QDate::fromString(date, Qt::ISODate), std::pow(10.0, log10MegaOhm) * 1e6, celsius};
  };
  return {at("2020-01-01", 3.7, 20), at("2020-12-31", 3.5, 24), at("2021-12-31", 3.4, 32), at("2022-12-31", 3.1, 18)};
}

}  // namespace

Q_DECLARE_METATYPE(std::vector<TrendPoint>)

class TestAssetTrend : public QObject {
  Q_OBJECT

private slots:
  void forecastOfAFallingAsset() {
    const Trend trend = analyseTrend(fallingMotor(), 0, 100e6);
    QVERIFY(trend.forecast);
    QCOMPARE(trend.forecast->crossesMinimumOn, QDate(2028, 12, 29));
    QVERIFY(trend.forecast->uncertaintyDays);
    QVERIFY2(std::abs(*trend.forecast->uncertaintyDays - 388.74) < 0.01, qPrintable(QString::number(*trend.forecast->uncertaintyDays)));
  }

  // The baseline's fall of 75 % (3.7 to 3.1) warns; 49.9 % (3.7 to 3.4, 3.4 to 3.1) does not; the
  // test at 32 °C is 12 K from the baseline's 20 °C.
  void warnings() {
    const Trend trend = analyseTrend(fallingMotor(), 0, 100e6);
    QCOMPARE(trend.warnings,
             (QStringList{"2021-12-31: tested at 32.0 °C, 12.0 K from the baseline's 20.0 °C: the correction to 40 °C is least certain there",
                          "2022-12-31: R60 at 40 °C fell by 75 % from the baseline of 2020-01-01"}));

    const std::vector<TrendPoint> suddenFall{{QDate(2024, 1, 10), 4000e6, {}}, {QDate(2024, 7, 10), 3900e6, {}},
                                             {QDate(2025, 1, 10), 1500e6, {}}};
    QCOMPARE(analyseTrend(suddenFall, 0, 100e6).warnings,
             (QStringList{"2025-01-10: R60 at 40 °C fell by 63 % from the baseline of 2024-01-10",
                          "2025-01-10: R60 at 40 °C fell by 62 % from the previous test of 2024-07-10"}));
    // A later baseline: the earlier tests are not compared with it.
    QCOMPARE(analyseTrend(suddenFall, 1, 100e6).warnings,
             QStringList{"2025-01-10: R60 at 40 °C fell by 62 % from the baseline of 2024-07-10"});
  }

  void noForecast_data() {
    QTest::addColumn<std::vector<TrendPoint>>("points");
    QTest::addColumn<int>("lastTests");
    std::vector<TrendPoint> two = fallingMotor();
    two.resize(2);
    std::vector<TrendPoint> rising = fallingMotor();
    std::reverse(rising.begin(), rising.end());
    for (std::size_t i = 0; i < rising.size(); ++i) {
      rising[i].date = fallingMotor()[i].date;
    }
    std::vector<TrendPoint> oneDay = fallingMotor();
    for (TrendPoint& point : oneDay) {
      point.date = QDate(2020, 1, 1);
    }
    std::vector<TrendPoint> unknown = fallingMotor();
    unknown.erase(unknown.begin());
    unknown[1].r60Corrected.reset();
    QTest::newRow("two tests") << two << 0;
    QTest::newRow("rising") << rising << 0;
    QTest::newRow("all on one day") << oneDay << 0;
    QTest::newRow("three tests, one without R60") << unknown << 0;
    QTest::newRow("the last two only") << fallingMotor() << 2;
  }
  void noForecast() {
    QFETCH(std::vector<TrendPoint>, points);
    QFETCH(int, lastTests);
    TrendSettings settings;
    settings.forecastTests = lastTests;
    QVERIFY(!analyseTrend(points, 0, 100e6, settings).forecast);
  }

  // The last three of the four: 3.5, 3.4, 3.1 at 365, 730, 1095 days; slope -0.2 per year through
  // (730 days, 3.3333), crossing 2.0 at 730 + 1.3333 / 0.2 years = 730 + 2433.3 days.
  void forecastOverTheLastTests() {
    TrendSettings settings;
    settings.forecastTests = 3;
    const Trend trend = analyseTrend(fallingMotor(), 0, 100e6, settings);
    QVERIFY(trend.forecast);
    QCOMPARE(trend.forecast->crossesMinimumOn, QDate(2020, 12, 31).addDays(365 + 2433));
  }
};

QTEST_APPLESS_MAIN(TestAssetTrend)
#include "tst_asset_trend.moc"
