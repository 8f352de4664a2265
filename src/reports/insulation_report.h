#pragma once

// The insulation test report: one A4 page per chosen test run, drawn by the report engine's page
// painter like the band reports and saved as PDF the same way. A page holds the company's name,
// address and logo, the run's date and time, its test record with the instrument (a calibration
// already due in red), the resistance-time curve, its indices with the one-minute resistance
// corrected to 40 °C, the verdict and its reasons, and lines to sign and date for the test (the
// operator's name on it) and for its check. Pages are placed when asked for.

#include "analysis/insulation_indices.h"
#include "analysis/lab_settings.h"
#include "analysis/test_record_file.h"
#include "analysis/test_runs.h"
#include "log/time_of_day_format.h"
#include "reports/page_source.h"
#include "reports/report_document.h"

#include <QDate>
#include <QImage>
#include <QString>

#include <optional>
#include <vector>

namespace qm::reports {

struct InsulationReportOptions {
  // As "Print Date:" shows it. Empty: today, in the system's short date format.
  QString printDate;
  // The user's long time format, for the time a run started.
  std::optional<log::TimeOfDayFormat> timeFormat;
  // The limits the verdict is given against; IEEE 43's unless changed.
  analysis::AnalysisSettings settings;
  // Whose report it is; a logo that is no picture is left out.
  analysis::Company company;
  // The day a calibration must not have run out by. Invalid: today.
  QDate today;
};

struct ReportedRun {
  std::size_t number = 1;  // in the table, from 1
  analysis::TestRun run;
  analysis::TestRecord record;
};

// Runs `chosen` (counted from 0) of `runs` with their records; every run when `chosen` is empty.
// A run not in `runs` is passed over.
std::vector<ReportedRun> reportedRuns(const std::vector<analysis::TestRun>& runs, const analysis::RunRecords& records,
                                      const std::vector<std::size_t>& chosen);

class InsulationReport : public PageSource {
public:
  // `runs` holds at least one run of the `tableRunCount` of the table; a run's indices follow
  // from its record's ambient temperature and insulation class.
  InsulationReport(std::vector<ReportedRun> runs, std::size_t tableRunCount, InsulationReportOptions options);

  static QString title();

  // The texts, lines and curve of the page of run `page`.
  PageContent pageContent(std::size_t page) const;

  std::size_t pageCount() const override { return runs_.size(); }
  QSizeF pageSize(std::size_t page) const override;
  void paintPage(QPainter& painter, std::size_t page, double pixelsPerMm) const override;

private:
  void placeHeading(PageContent& content) const;
  void placeRecord(PageContent& content, const analysis::TestRecord& record) const;

  std::vector<ReportedRun> runs_;
  std::size_t tableRunCount_;
  std::vector<analysis::InsulationIndices> indices_;
  QString printDate_;
  log::TimeOfDayFormat timeFormat_;
  analysis::AnalysisSettings settings_;
  analysis::Company company_;
  QImage logo_;
  QDate today_;
};

}  // namespace qm::reports
