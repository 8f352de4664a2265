/*
 * Draws a table's trend chart to a picture file, as the main window's chart would show it. parse
 * lets the shared parseArguments handle the common output options, while its callback takes
 * --whole, --page and --page-size. runSnapshot then loads the table and sets up a TrendChartView
 * at the window's chart size. It applies the separator, paging or whole-run choice, writes the
 * picture and prints what the chart held. It warns when no row gave a point. snapshotMain makes an
 * offscreen QApplication before running it.
 */
#include "cli/snapshot_command.h"

#include "chart/snapshot_file.h"
#include "chart/trend_chart_view.h"
#include "cli/command_usage.h"
#include "cli/output_file.h"
#include "cli/reading_output.h"
#include "core/locale_text.h"
#include "log/table_files.h"

#include <QApplication>
#include <QFile>
#include <QImage>

#include <iostream>
#include <limits>
#include <optional>
#include <ostream>

namespace qm::cli {
namespace {

// The chart's size in the main window.
constexpr QSize kChartSize(361, 209);

// page and pageSize stay empty when not given, and the chart then keeps its own paging.
struct SnapshotArguments {
  std::vector<std::string> files;
  std::optional<long long> page;
  std::optional<long long> pageSize;
  bool whole = false;
  // Filled by the shared parser; here only its decimal separator is used, and --state is refused.
  OutputOptions output;
};

// The arguments, or a refusal written to `err`.
std::optional<SnapshotArguments> parse(const std::vector<std::string>& args, std::ostream& err) {
  SnapshotArguments parsed;
  const auto refuse = [&err](const std::string& why) {
    err << "qm-cli snapshot: " << why << '\n' << usage::synopsis(usage::kSnapshot);
    return std::nullopt;
  };
  // The callback sees each argument the shared parser leaves to it and moves i past any value it
  // takes. A returned text is the reason for refusing.
  const bool accepted = parseArguments(
      args, "snapshot", usage::synopsis(usage::kSnapshot), parsed.output, err,
      [&parsed](const std::vector<std::string>& all, std::size_t& i) -> std::optional<std::string> {
        const std::string& arg = all[i];
        if (arg == "--whole") {
          parsed.whole = true;
        } else if (arg == "--page" || arg == "--page-size") {
          // --page starts at 1 and --page-size at 0, and both end at the int32 maximum so the
          // later int casts hold. For example, "--page 0" is refused with the range 1 to
          // 2147483647.
          const long long lowest = arg == "--page" ? 1 : 0;
          const std::optional<long long> value =
              i + 1 < all.size() ? wholeNumber(all[i + 1], lowest, std::numeric_limits<std::int32_t>::max())
                                 : std::nullopt;
          if (!value) {
            return arg + " needs a whole number from " + std::to_string(lowest) + " to 2147483647";
          }
          (arg == "--page" ? parsed.page : parsed.pageSize) = value;
          ++i;
        } else if (arg.size() > 1 && arg[0] == '-') {
          // A mistyped option must not become a file name.
          return "unknown option '" + arg + "'";
        } else {
          parsed.files.push_back(arg);
        }
        return std::nullopt;
      });
  if (!accepted) {
    return std::nullopt;
  }
  if (parsed.output.printState) {
    return refuse("--state is not an option of snapshot");
  }
  if (parsed.files.size() != 2) {
    return refuse("expected a table file and a picture file");
  }
  // --whole fixes the paging itself, so neither paging option may come with it.
  if (parsed.whole && (parsed.page || parsed.pageSize)) {
    return refuse("--whole puts every point on one page: it takes neither --page nor --page-size");
  }
  return parsed;
}

}  // namespace

int runSnapshot(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  const std::optional<SnapshotArguments> parsed = parse(args, err);
  if (!parsed) {
    return 2;
  }
  const QString tableFile = fileNameArgument(parsed->files[0]);
  const QString pictureFile = fileNameArgument(parsed->files[1]);

  // Refused before loading, because writing the picture would replace the table.
  if (isSameFile(tableFile, pictureFile)) {
    err << "qm-cli snapshot: '" << parsed->files[1] << "' is the table file it draws; the picture would replace it\n";
    return 2;
  }
  log::ReadingTable table;
  const log::TableFileOutcome loaded =
      log::loadTableFromFile(tableFile, table, log::TimeOfDayFormat::systemLongTime());
  if (!loaded.ok) {
    err << "qm-cli snapshot: " << parsed->files[0] << ": " << loaded.detail.toStdString() << '\n';
    return 1;
  }

  // Built with no parent and sized to the window's chart, so it is drawn without being shown.
  chart::TrendChartView chart(nullptr);
  chart.resize(kChartSize);
  // As the window shows it: one series, the one its "Fill" box chooses.
  chart.showChosenSeries();
  // The --decimal-separator value, or else the system's, decides which values read as numbers and
  // so become points.
  chart.followTable(table, parsed->output.decimalSeparator.value_or(systemDecimalSeparator()));
  if (parsed->whole) {
    chart.showWholeRun();
  } else if (parsed->pageSize) {
    // The page size is set before the pages are counted, because the count depends on it.
    chart.setPageSize(static_cast<int>(*parsed->pageSize));
  }
  const std::size_t pageCount = chart.pager().pageCount(chart.pagedPointCount());
  if (parsed->page) {
    // Pages count from 1. With 3 pages, --page 4 is refused with exit 2; without --page the chart
    // keeps the page it starts on, and that page is reported.
    if (static_cast<std::size_t>(*parsed->page) > pageCount) {
      err << "qm-cli snapshot: --page " << *parsed->page << " is past the last page, " << pageCount << '\n';
      return 2;
    }
    chart.showPage(static_cast<std::size_t>(*parsed->page));
  }

  const QImage picture = chart.picture();
  if (const std::optional<QString> error = chart::writeBitmap(picture, pictureFile)) {
    err << "qm-cli snapshot: " << error->toStdString() << '\n';
    return 1;
  }
  // Rows that gave no point are the table's rows minus the chart's points.
  const std::size_t withoutPoint = table.rowCount() - chart.points().size();
  out << parsed->files[1] << ": page " << chart.pager().page() << " of " << pageCount << ", "
      << chart.points().size() << " points in the chart, " << withoutPoint << " of " << table.rowCount()
      << " rows gave no point, " << picture.width() << " x " << picture.height() << " pixels\n";
  // Only a non-empty table with no point at all gets this warning, and the picture still counts as
  // written, with exit 0.
  if (table.rowCount() > 0 && withoutPoint == table.rowCount()) {
    err << "qm-cli snapshot: warning: no row of " << parsed->files[0]
        << " has a value that is a number; if its values use another decimal separator than the system's, give"
           " it with --decimal-separator\n";
  }
  return 0;
}

int snapshotMain(int argc, char* argv[]) {
  // The same offscreen default as the report command.
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
  }
  QApplication app(argc, argv);
  return runSnapshot(std::vector<std::string>(argv + 2, argv + argc), std::cout, std::cerr);
}

}  // namespace qm::cli
