/*
 * Formats and parses the values a test record holds: an instrument's display name, whether its
 * calibration has lapsed, the run's date with its UTC offset, and measurements typed by a person.
 * setTestDate stamps the offset once, so runStart can later build a moment in a fixed offset
 * rather than the current time zone.
 */
#include "analysis/test_record.h"

#include "core/ansi_text.h"

#include <QTimeZone>

#include <cmath>

namespace qm::analysis {

QString Instrument::name() const {
  // With model "QM840" and no serial the name is "QM840"; with serial "42" and no model it is "S/N
  // 42".
  if (serialNumber.isEmpty()) {
    return model;
  }
  const QString serial = QStringLiteral("S/N ") + serialNumber;
  return model.isEmpty() ? serial : model + QStringLiteral(", ") + serial;
}

bool calibrationOverdue(const Instrument& instrument, QDate today) {
  // An unknown due date is never overdue, and a due date of today is not yet overdue.
  return instrument.calibrationDue.isValid() && instrument.calibrationDue < today;
}

bool TestRecord::isEmpty() const { return *this == TestRecord{}; }

void setTestDate(TestRecord& record, QDate date, log::TimeOfDay startTime) {
  if (!date.isValid()) {
    record.date = QDate();
    record.utcOffsetSeconds.reset();
    return;
  }
  // The same day with an offset already set keeps that offset, so an offset stamped when logging
  // live is not recomputed.
  if (date == record.date && record.utcOffsetSeconds) {
    return;
  }
  record.date = date;
  // The local zone's offset on that day, so a summer date takes the summer offset.
  record.utcOffsetSeconds = QDateTime(date, QTime::fromMSecsSinceStartOfDay(static_cast<int>(startTime))).offsetFromUtc();
}

std::optional<QDateTime> runStart(const TestRun& run, const TestRecord& record) {
  if (!record.date.isValid() || !record.utcOffsetSeconds) {
    return std::nullopt;
  }
  return QDateTime(record.date, QTime::fromMSecsSinceStartOfDay(static_cast<int>(run.startTime)),
                   QTimeZone(*record.utcOffsetSeconds));
}

QString runStartText(const TestRun& run, const TestRecord& record, const log::TimeOfDayFormat& timeFormat,
                     const QLocale& locale) {
  const QString time = fromAnsi(timeFormat.format(run.startTime));
  return record.date.isValid() ? locale.toString(record.date, QLocale::ShortFormat) + QLatin1Char(' ') + time : time;
}

QString measurementText(double value, QLocale locale) {
  // The locale is a copy, so the caller's is unchanged; 1234.5 reads "1234.5" rather than
  // "1,234.5".
  locale.setNumberOptions(locale.numberOptions() | QLocale::OmitGroupSeparator);
  return locale.toString(value);
}

bool parseMeasurement(const QString& text, double lowest, double highest, std::optional<double>& value) {
  const QString trimmed = text.trimmed();
  if (trimmed.isEmpty()) {
    value.reset();
    return true;
  }
  // A record holds one number a field: a group separator is more likely a mistyped decimal point.
  QLocale locale = QLocale::system();
  locale.setNumberOptions(QLocale::RejectGroupSeparator);
  bool ok = false;
  double number = locale.toDouble(trimmed, &ok);
  if (!ok) {
    // In a locale with a comma for the decimal point, "12.5" fails above because "." is its group
    // separator, and is read here as 12.5.
    number = QLocale::c().toDouble(trimmed, &ok);
  }
  // NaN and infinities are rejected, and a failure leaves `value` as it was.
  if (!ok || !std::isfinite(number) || number < lowest || number > highest) {
    return false;
  }
  value = number;
  return true;
}

}  // namespace qm::analysis
