/*
 * Builds the summary by collecting each filled-in field of the record as a part, in a fixed order:
 * the free texts, then the measured values with their units, then the insulation class and the
 * instrument. The parts are joined with ", " after "Test record: ". Texts the user typed are
 * HTML-escaped, because the result is shown as rich text. Numbers go through
 * analysis::measurementText in `locale`.
 */
#include "app/record_summary.h"

#include <QStringList>

namespace qm::app {

QString recordSummaryHtml(const analysis::TestRecord& record, const QLocale& locale, QDate today) {
  QStringList parts;
  // Empty texts are skipped, so a missing field leaves no stray comma between parts.
  for (const QString& text : {record.assetId, record.assetDescription, record.site, record.connection, record.operatorName}) {
    if (!text.isEmpty()) {
      parts << text.toHtmlEscaped();
    }
  }
  if (record.testVolts) {
    parts << analysis::measurementText(*record.testVolts, locale) + QStringLiteral(" V");
  }
  if (record.ambientCelsius) {
    parts << analysis::measurementText(*record.ambientCelsius, locale) + QStringLiteral(" °C");
  }
  if (record.windingCelsius) {
    parts << QStringLiteral("winding ") + analysis::measurementText(*record.windingCelsius, locale) + QStringLiteral(" °C");
  }
  if (record.humidityPercent) {
    parts << analysis::measurementText(*record.humidityPercent, locale) + QStringLiteral(" % RH");
  }
  if (!record.insulationClass.isEmpty()) {
    parts << QStringLiteral("class ") + record.insulationClass.toHtmlEscaped();
  }
  if (!record.instrument.isEmpty()) {
    QString instrument = record.instrument.name().toHtmlEscaped();
    // With no valid due date, only the instrument's name is shown. Otherwise the date follows in
    // brackets in `locale`'s short form, wrapped in red when calibrationOverdue says so for
    // `today`.
    if (record.instrument.calibrationDue.isValid()) {
      const QString due = QStringLiteral("calibration due ") + locale.toString(record.instrument.calibrationDue, QLocale::ShortFormat);
      instrument += QStringLiteral(" (%1)").arg(analysis::calibrationOverdue(record.instrument, today)
                                                    ? QStringLiteral("<span style=\"color: #b00000\">%1: overdue</span>").arg(due)
                                                    : due);
    }
    parts << instrument;
  }
  // The hint shows only when no branch above added a part. For example, asset "M-1" and site "Bay
  // 3" alone give "Test record: M-1, Bay 3".
  return parts.isEmpty() ? QStringLiteral("No test record: use \"Test Record...\" for the asset, the ambient temperature "
                                         "and the insulation class.")
                        : QStringLiteral("Test record: ") + parts.join(QStringLiteral(", "));
}

}  // namespace qm::app
