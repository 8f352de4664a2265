#pragma once

// A run's test record in a line of rich text, as the analysis window shows it above the curve.

#include "analysis/test_record.h"

#include <QDate>
#include <QLocale>
#include <QString>

namespace qm::app {

// The record's filled-in fields, numbers in `locale`'s form; a calibration due before `today` in
// red. A record with nothing in it says how to enter one.
QString recordSummaryHtml(const analysis::TestRecord& record, const QLocale& locale, QDate today);

}  // namespace qm::app
