/*
 * Writes a report on a table file, either a band report (data, store, graph or data+graph) or an
 * insulation test report. parse gathers and checks the arguments: it reads the format from OUT's
 * extension and checks that the options fit together. runReport then refuses outputs that would
 * overwrite the table or the picture and loads the table. It hands off either to
 * writeInsulationReport, which writes PDF pages per test run together with the side file's test
 * records, or to a ReportDocument saved in the chosen format. reportMain sets up an offscreen Qt
 * GUI application, then runs runReport on the arguments after the command word. Exit codes are 2
 * for usage problems, 1 for load or write failures and 0 on success, with a summary line.
 */
#include "cli/report_command.h"

#include "analysis/lab_settings.h"
#include "analysis/test_record_file.h"
#include "analysis/test_runs.h"
#include "cli/output_file.h"
#include "core/locale_text.h"
#include "log/table_files.h"
#include "reports/insulation_report.h"
#include "reports/report_document.h"
#include "reports/report_export.h"
#include "reports/report_picture.h"

#include <QFile>
#include <QGuiApplication>

#include <algorithm>
#include <array>
#include <charconv>
#include <iostream>
#include <optional>
#include <ostream>

namespace qm::cli {
namespace {

// Printed to out for --help and to err after every refusal.
constexpr std::string_view kUsage =
    "usage: qm-cli report TABLEFILE OUT [--layout data|store|graph|data+graph|insulation] [--picture FILE] [--run N]\n"
    "  OUT ends in .pdf, .html, .htm, .txt or .csv; the graph layouts need --picture (BMP, PNG or JPEG)\n"
    "  --layout insulation writes OUT.pdf: a page per insulation test run (--run N: run N alone), with\n"
    "  the test records kept beside TABLEFILE and the company and instruments of qm-interface's settings\n";

// Kept outside kLayouts because it names no ReportKind; parse checks it separately.
constexpr std::string_view kInsulationLayout = "insulation";

struct LayoutName {
  std::string_view name;
  reports::ReportKind kind;
};
// Matched exactly, case included, against the value of --layout.
constexpr std::array<LayoutName, 4> kLayouts{{{"data", reports::ReportKind::Data},
                                              {"store", reports::ReportKind::Store},
                                              {"graph", reports::ReportKind::Graph},
                                              {"data+graph", reports::ReportKind::DataGraph}}};

// Built by parse. files holds the plain arguments in order, the table file first and OUT second.
struct ReportArguments {
  std::vector<std::string> files;
  reports::ReportKind kind = reports::ReportKind::Data;
  bool insulation = false;  // the insulation test report, which is no band report
  std::optional<std::string> picture;
  std::optional<std::size_t> run;  // the insulation layout's one run, counted from 1
  // Replaced by parse with the format that OUT's extension names.
  reports::ExportFormat format = reports::ExportFormat::Pdf;
  bool help = false;
};

// parse enforces this both ways: these kinds need --picture, and every other kind refuses it.
bool needsPicture(reports::ReportKind kind) {
  return kind == reports::ReportKind::Graph || kind == reports::ReportKind::DataGraph;
}

// The arguments, or a refusal written to `err`.
std::optional<ReportArguments> parse(const std::vector<std::string>& args, std::ostream& err) {
  // Options are read left to right, so a repeated option keeps its last value.
  ReportArguments parsed;
  const auto refuse = [&err](const std::string& why) {
    err << "qm-cli report: " << why << '\n' << kUsage;
    return std::nullopt;
  };
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (arg == "--help" || arg == "-h") {
      parsed.help = true;
    } else if (arg == "--layout") {
      // A missing value becomes an empty string, which matches no layout and is refused.
      const std::string value = i + 1 < args.size() ? args[++i] : std::string();
      const auto found = std::find_if(kLayouts.begin(), kLayouts.end(), [&](const LayoutName& layout) { return layout.name == value; });
      // Reset on each --layout, so "--layout insulation --layout data" ends as the data layout.
      parsed.insulation = value == kInsulationLayout;
      if (found == kLayouts.end() && !parsed.insulation) {
        return refuse("--layout takes data, store, graph, data+graph or insulation");
      }
      // The insulation layout gets Data as its kind, so needsPicture is false for it and --picture
      // is refused.
      parsed.kind = parsed.insulation ? reports::ReportKind::Data : found->kind;
    } else if (arg == "--picture") {
      if (i + 1 >= args.size() || args[i + 1].empty()) {
        return refuse("--picture needs a picture file");
      }
      parsed.picture = args[++i];
    } else if (arg == "--run") {
      const std::string value = i + 1 < args.size() ? args[++i] : std::string();
      std::size_t number = 0;
      // The whole text must parse as an unsigned number: "2x" stops early, while "", "-1" and "0"
      // are all refused.
      const auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), number);
      if (error != std::errc() || end != value.data() + value.size() || number == 0) {
        return refuse("--run needs a run number: 1 for the first run");
      }
      parsed.run = number;
    } else if (arg.size() > 1 && arg[0] == '-') {
      // A mistyped option must not become a file name.
      return refuse("unknown option '" + arg + "'");
    } else {
      parsed.files.push_back(arg);
    }
  }
  // Help returns before the file checks, so --help works with any other arguments.
  if (parsed.help) {
    return parsed;
  }
  if (parsed.files.size() != 2) {
    return refuse("expected a table file and an output file");
  }
  const std::optional<reports::ExportFormat> format = reports::exportFormatForFileName(fileNameArgument(parsed.files[1]));
  if (!format) {
    return refuse("cannot tell the format of '" + parsed.files[1] + "' by its extension");
  }
  parsed.format = *format;
  // These checks run only once the format is known, and the first one that fails gives the
  // refusal.
  if (parsed.insulation && parsed.format != reports::ExportFormat::Pdf) {
    return refuse("the insulation layout is written as PDF only: OUT must end in .pdf");
  }
  if (parsed.run && !parsed.insulation) {
    return refuse("--run is only for the insulation layout");
  }
  if (needsPicture(parsed.kind) && !parsed.picture) {
    return refuse("the graph layouts need --picture FILE");
  }
  if (!needsPicture(parsed.kind) && parsed.picture) {
    return refuse("--picture is only for the graph and data+graph layouts");
  }
  return parsed;
}

// One page per insulation test run of the table, or for the one asked for, with the test records
// of its side file.
int writeInsulationReport(const ReportArguments& arguments, const log::ReadingTable& table,
                          const log::TimeOfDayFormat& timeFormat, std::ostream& out, std::ostream& err) {
  // The test records are read from the table file's name. If reading fails, the error is reported
  // and the report goes on with empty records.
  const QString tableFile = fileNameArgument(arguments.files[0]);
  const analysis::TestRecordRead read = analysis::readTestRecords(tableFile);
  if (!read.error.isEmpty()) {
    err << "qm-cli report: the test record is left out: " << read.error.toStdString() << '\n';
  }
  // Values in the table are read with the system's decimal separator.
  analysis::RunFinder finder(systemDecimalSeparator());
  finder.addRows(table);
  if (finder.runs().empty()) {
    err << "qm-cli report: " << arguments.files[0]
        << ": no insulation test run in the table (readings in Ω, MΩ or GΩ under an IR: function); no report written\n";
    return 1;
  }
  const std::size_t runCount = finder.runs().size();
  // Run numbers count from 1. For a table with 3 runs, --run 4 is refused with "the table has 3
  // runs", and --run 2 puts index 1 in chosen.
  if (arguments.run && *arguments.run > runCount) {
    err << "qm-cli report: " << arguments.files[0] << ": there is no run " << *arguments.run << ": the table has "
        << runCount << (runCount == 1 ? " run" : " runs") << "; no report written\n";
    return 1;
  }
  // chosen stays empty when --run is not given.
  std::vector<std::size_t> chosen;
  if (arguments.run) {
    chosen.push_back(*arguments.run - 1);
  }
  reports::InsulationReportOptions options;
  options.timeFormat = timeFormat;
  options.company = analysis::loadLabSettings().company;
  const reports::InsulationReport report(
      reports::reportedRuns(finder.runs(), read.records.value_or(analysis::RunRecords{}), chosen), runCount, std::move(options));
  const reports::ExportOutcome outcome =
      reports::savePdf(report, reports::InsulationReport::title(), fileNameArgument(arguments.files[1]));
  if (!outcome.written()) {
    err << "qm-cli report: " << outcome.message.toStdString() << '\n';
    return 1;
  }
  // One page per reported run, so the same count is printed as pages and as runs.
  const std::size_t runs = report.pageCount();
  out << arguments.files[1] << ": " << runs << (runs == 1 ? " page, " : " pages, ") << runs
      << (runs == 1 ? " run\n" : " runs\n");
  return 0;
}

}  // namespace

int runReport(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  const std::optional<ReportArguments> parsed = parse(args, err);
  if (!parsed) {
    return 2;
  }
  if (parsed->help) {
    out << kUsage;
    return 0;
  }
  const QString tableFile = fileNameArgument(parsed->files[0]);
  const QString outFile = fileNameArgument(parsed->files[1]);
  // Both overwrite checks come before the table is loaded, and they exit with 2 like a usage
  // error.
  if (isSameFile(tableFile, outFile)) {
    err << "qm-cli report: '" << parsed->files[1] << "' is the table file it reports; the report would replace it\n";
    return 2;
  }
  if (parsed->picture && isSameFile(fileNameArgument(*parsed->picture), outFile)) {
    err << "qm-cli report: '" << parsed->files[1] << "' is the report's picture; the report would replace it\n";
    return 2;
  }
  const log::TimeOfDayFormat timeFormat = log::TimeOfDayFormat::systemLongTime();

  log::ReadingTable table;
  // Loaded with the system's long time format, which the insulation path also receives.
  if (const log::TableFileOutcome loaded = log::loadTableFromFile(tableFile, table, timeFormat); !loaded.ok) {
    err << "qm-cli report: " << parsed->files[0] << ": " << loaded.detail.toStdString() << '\n';
    return 1;
  }
  if (parsed->insulation) {
    return writeInsulationReport(*parsed, table, timeFormat, out, err);
  }
  reports::ReportOptions options;
  options.timeFormat = timeFormat;
  if (parsed->picture) {
    const reports::LoadedPicture picture = reports::loadReportPicture(fileNameArgument(*parsed->picture));
    // A null image means the picture did not load; the loader's error says why.
    if (picture.image.isNull()) {
      err << "qm-cli report: " << picture.error.toStdString() << '\n';
      return 1;
    }
    options.picture = picture.image;
  }
  // The report keeps a pointer to table, which lives in this function until the report has been
  // saved.
  const reports::ReportDocument report(parsed->kind, &table, std::move(options));
  const reports::ExportOutcome outcome = reports::saveReport(report, outFile, parsed->format);
  if (!outcome.written()) {
    err << "qm-cli report: " << outcome.message.toStdString() << '\n';
    return 1;
  }
  out << parsed->files[1] << ": " << report.pageCount() << (report.pageCount() == 1 ? " page, " : " pages, ")
      << report.rowCount() << (report.rowCount() == 1 ? " row\n" : " rows\n");
  return 0;
}

int reportMain(int argc, char* argv[]) {
  // Defaults to the offscreen platform unless the user set one, so reports can be made without a
  // display.
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
  }
  // The GUI application exists before any report is drawn.
  QGuiApplication app(argc, argv);
  std::ios::sync_with_stdio(false);
  // Skips argv[0] and argv[1]; the rest are the report's own arguments.
  return runReport(std::vector<std::string>(argv + 2, argv + argc), std::cout, std::cerr);
}

}  // namespace qm::cli
