#pragma once

// The record of one insulation test run: what was tested, where, when, by whom, with which
// instrument and in what conditions. Each run of a table has its own; test_record_file.h keeps
// them in a small JSON file beside the table file, so the table files stay exactly as they are.

#include "analysis/test_runs.h"
#include "log/time_of_day_format.h"

#include <QDate>
#include <QDateTime>
#include <QLocale>
#include <QString>

#include <cstdint>
#include <optional>

namespace qm::analysis {

// A meter a test can be made with, as the settings list it and a record copies it.
struct Instrument {
  QString model;
  QString serialNumber;
  QDate calibrationDue;  // invalid when not known

  bool isEmpty() const { return model.isEmpty() && serialNumber.isEmpty() && !calibrationDue.isValid(); }
  // "QM840, S/N 2301-0042"
  QString name() const;
  friend bool operator==(const Instrument&, const Instrument&) = default;
};

// A calibration that ran out before `today`.
bool calibrationOverdue(const Instrument& instrument, QDate today);

struct TestRecord {
  QString assetId;
  QString assetDescription;
  QString site;
  QString connection;  // the connection tested, such as "U-PE"
  QString operatorName;
  std::optional<double> testVolts;
  std::optional<double> ambientCelsius;
  std::optional<double> windingCelsius;
  std::optional<double> humidityPercent;
  QString insulationClass;  // thermal class: "A", "B", "F", "H"
  Instrument instrument;
  QString notes;
  // The day of the run's first reading and the UTC offset then: stamped when the reading was logged
  // live, or entered for a table read from a file. The table keeps only the time of day.
  QDate date;
  std::optional<std::int32_t> utcOffsetSeconds;

  bool isEmpty() const;
  friend bool operator==(const TestRecord&, const TestRecord&) = default;
};

// The limits a record's measurements accept.
inline constexpr double kLowestAmbientCelsius = -50.0;
inline constexpr double kHighestAmbientCelsius = 150.0;
inline constexpr double kHighestWindingCelsius = 250.0;
inline constexpr double kHighestHumidityPercent = 100.0;
inline constexpr double kHighestTestVolts = 15000.0;

// Sets the day of the run's first reading as a person entered it (invalid: not known). A day other
// than the one the record holds takes the offset this computer's time zone had at `startTime`
// that day.
void setTestDate(TestRecord& record, QDate date, log::TimeOfDay startTime);

// The moment `run` began, when its record knows the day.
std::optional<QDateTime> runStart(const TestRun& run, const TestRecord& record);

// When `run` began, as a person reads it: the date in `locale`'s short format and the time in
// `timeFormat` ("13 Dec 2026 00:02:11"); the time alone when the day is not known.
QString runStartText(const TestRun& run, const TestRecord& record, const log::TimeOfDayFormat& timeFormat,
                     const QLocale& locale);

// A measurement as a person reads and types it: `locale`'s decimal point, no group separators.
QString measurementText(double value, QLocale locale);

// What a person typed as a measurement: blank is none, else a number from `lowest` to `highest` in
// the system locale's form or with a "." for the decimal point. False, leaving `value` alone, when
// the text is neither.
bool parseMeasurement(const QString& text, double lowest, double highest, std::optional<double>& value);

}  // namespace qm::analysis
