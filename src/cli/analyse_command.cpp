/*
 * Runs the analyse command. It parses the arguments, loads a reading table file and its test
 * record if there is one, splits the table into insulation test runs and analyses each run, then
 * prints one line per run or one JSON document. runAnalyse does these steps in order. RunReport
 * ties each run to its record and its computed indices, so writeLines and writeJson format the
 * same data. A usage error returns 2 and a table that cannot be loaded returns 1. A test record
 * that is missing or cannot be read only gives a warning on the error stream, and the runs are
 * still analysed with an empty RunRecords.
 */
#include "cli/analyse_command.h"

#include "analysis/insulation_indices.h"
#include "analysis/test_record_file.h"
#include "analysis/test_runs.h"
#include "cli/command_usage.h"
#include "cli/reading_output.h"
#include "core/ansi_text.h"
#include "core/locale_text.h"
#include "log/table_files.h"

#include <QDateTime>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <charconv>
#include <cmath>
#include <ostream>

namespace qm::cli {
namespace {

// Holds references into the RunFinder's runs and the RunRecords, so a report is valid only while
// both outlive it, as they do inside runAnalyse; the indices are held by value.
struct RunReport {
  const analysis::TestRun& run;
  const analysis::TestRecord& record;
  analysis::InsulationIndices indices;
};

// Why a table file could not be loaded, as precisely as its rows show.
std::string whyNotLoaded(const QString& name, const log::TableFileOutcome& loaded) {
  // The checks go from the file system inward: a missing file, then one that is not a readable
  // regular file, then a name that selects the DataPacket format, then an empty file. Only when
  // none of these fits does the loader's own detail explain the failure.
  const QFileInfo file(name);
  if (!file.exists()) {
    return "no such file";
  }
  if (!file.isFile() || !file.isReadable()) {
    return "cannot be read";
  }
  // The name chose the XML data packet format and loading still failed, so the content did not
  // parse as that format.
  if (log::formatForFileName(name) == log::TableFileFormat::DataPacket) {
    return "not an XML data packet of a reading table";
  }
  if (file.size() == 0) {
    return "empty, not even a header line";
  }
  // The loader names the line and what is wrong with it.
  return loaded.detail.toStdString();
}

// Parses the whole text as a fixed-notation decimal and returns nullopt for trailing characters, a
// non-finite value or one outside the ambient range. For example "21.5" gives 21.5, but "21.5C"
// stops at 'C', so end differs from the text's end and the argument is refused; "1e2" stops at 'e'
// in the same way.
std::optional<double> temperatureArgument(const std::string& text) {
  double value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value, std::chars_format::fixed);
  if (error != std::errc() || end != text.data() + text.size() || !std::isfinite(value) || value < analysis::kLowestAmbientCelsius ||
      value > analysis::kHighestAmbientCelsius) {
    return std::nullopt;
  }
  return value;
}

// An absent value becomes JSON null rather than a missing key, so every run object carries the
// same keys.
QJsonValue jsonNumber(const std::optional<double>& value) { return value ? QJsonValue(*value) : QJsonValue(); }
QJsonValue jsonNumber(const std::optional<std::int32_t>& value) { return value ? QJsonValue(*value) : QJsonValue(); }

// Builds one object per report and wraps the array as {"runs": [...]}; an empty report list still
// gives a well-formed document with an empty array.
void writeJson(std::ostream& out, const std::vector<RunReport>& reports) {
  QJsonArray runs;
  for (const auto& [run, record, indices] : reports) {
    QJsonObject object;
    object.insert(QStringLiteral("first_no"), jsonNumber(run.firstNo));
    object.insert(QStringLiteral("last_no"), jsonNumber(run.lastNo));
    object.insert(QStringLiteral("function"), fromAnsi(run.function));
    // ISO 8601 with the UTC offset when the record knows the day; else the time of day alone.
    const std::optional<QDateTime> started = analysis::runStart(run, record);
    object.insert(QStringLiteral("started"), started ? QJsonValue(started->toString(Qt::ISODate)) : QJsonValue());
    // start_time is always present, formatted from run.startTime taken as milliseconds since
    // midnight; for example 45296000 gives 12:34:56.
    object.insert(QStringLiteral("start_time"),
                  QTime::fromMSecsSinceStartOfDay(static_cast<int>(run.startTime)).toString(QStringLiteral("HH:mm:ss")));
    // elapsed is in milliseconds, so 60123 becomes 60.123 seconds.
    object.insert(QStringLiteral("seconds"), static_cast<double>(run.elapsed) / 1000.0);
    object.insert(QStringLiteral("r15"), jsonNumber(indices.r15));
    object.insert(QStringLiteral("r30"), jsonNumber(indices.r30));
    object.insert(QStringLiteral("r60"), jsonNumber(indices.r60));
    object.insert(QStringLiteral("r600"), jsonNumber(indices.r600));
    object.insert(QStringLiteral("dar"), jsonNumber(indices.dar));
    object.insert(QStringLiteral("pi"), jsonNumber(indices.pi));
    object.insert(QStringLiteral("r60_40c"), jsonNumber(indices.r60At40C));
    object.insert(QStringLiteral("verdict"), indices.verdict ? QJsonValue(analysis::verdictText(*indices.verdict)) : QJsonValue());
    // reasons is an array even when it is empty, unlike the nullable fields above.
    object.insert(QStringLiteral("reasons"), QJsonArray::fromStringList(indices.reasons));
    object.insert(QStringLiteral("record"), analysis::recordToJson(record));
    runs.append(object);
  }
  out << QJsonDocument(QJsonObject{{QStringLiteral("runs"), runs}}).toJson(QJsonDocument::Indented).toStdString();
}

// The label, a blank, then the value as analysis::ohmsText formats it, or '-' when the index was
// not reached, so each field keeps its place in the TAB-separated line.
std::string resistanceField(const char* label, const std::optional<double>& ohms) {
  return std::string(label) + ' ' + (ohms ? analysis::ohmsText(*ohms).toStdString() : std::string("-"));
}

// Two decimals; for example a DAR of 1.4567 prints as "DAR 1.46".
std::string ratioField(const char* label, const std::optional<double>& ratio) {
  return std::string(label) + ' ' + (ratio ? QString::number(*ratio, 'f', 2).toStdString() : std::string("-"));
}

// One TAB-separated line per run, with fields in the order the analyse usage text lists. A missing
// first or last No leaves its side of the dash empty, as in "-17". The note " (not meaningful)"
// follows PI only when a PI exists but piMeaningful is false.
void writeLines(std::ostream& out, const std::vector<RunReport>& reports) {
  for (const auto& [run, record, indices] : reports) {
    out << (run.firstNo ? std::to_string(*run.firstNo) : std::string()) << '-'
        << (run.lastNo ? std::to_string(*run.lastNo) : std::string()) << '\t';
    writeUtf8(out, run.function);
    // The length gets one decimal: 60123 ms prints as "60.1 s".
    out << '\t' << QString::number(static_cast<double>(run.elapsed) / 1000.0, 'f', 1).toStdString() << " s\t"
        << resistanceField("R15", indices.r15) << '\t' << resistanceField("R30", indices.r30) << '\t'
        << resistanceField("R60", indices.r60) << '\t' << resistanceField("R600", indices.r600) << '\t'
        << ratioField("DAR", indices.dar) << '\t' << ratioField("PI", indices.pi)
        << (indices.pi && !indices.piMeaningful ? " (not meaningful)" : "") << '\t'
        << resistanceField("R60 at 40 °C", indices.r60At40C) << '\t'
        << (indices.verdict ? analysis::verdictText(*indices.verdict).toStdString() : std::string("-")) << '\t'
        << indices.reasons.join(QStringLiteral("; ")).toStdString() << '\n';
  }
}

}  // namespace

// Exit status is 2 for a usage error, printed with the synopsis, and 1 when the table file cannot
// be loaded. Otherwise it is 0, even when no run is found.
int runAnalyse(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  const auto usageError = [&err](const std::string& why) {
    err << "qm-cli analyse: " << why << '\n' << usage::synopsis(usage::kAnalyse);
    return 2;
  };
  std::optional<std::string> tableFile;
  std::optional<double> temperature;
  bool json = false;
  // Options may come before or after the file name. A lone '-' counts as a file name, because only
  // arguments longer than one character that start with '-' are treated as options.
  for (std::size_t i = 0; i < args.size(); ++i) {
    if (args[i] == "--json") {
      json = true;
    } else if (args[i] == "--temperature") {
      // A --temperature with no value after it, or with one that temperatureArgument refuses, is a
      // usage error. The ++i below skips the value so it is not taken as the file name.
      temperature = i + 1 < args.size() ? temperatureArgument(args[i + 1]) : std::nullopt;
      if (!temperature) {
        return usageError("--temperature needs degrees Celsius from -50 to 150, such as 20 or 21.5");
      }
      ++i;
    } else if (args[i].size() > 1 && args[i][0] == '-') {
      return usageError("unknown option '" + args[i] + "'");
    } else if (tableFile) {
      return usageError("expected one table file");
    } else {
      tableFile = args[i];
    }
  }
  if (!tableFile) {
    return usageError("expected a table file");
  }

  // Turns the argument's bytes into a QString by the local 8-bit file name encoding, so the name
  // reaches the loader as the shell passed it.
  const QString name = QFile::decodeName(QByteArray::fromStdString(*tableFile));
  log::ReadingTable table;
  if (const log::TableFileOutcome loaded = log::loadTableFromFile(name, table, log::TimeOfDayFormat::systemLongTime());
      !loaded.ok) {
    err << "qm-cli analyse: '" << *tableFile << "': " << whyNotLoaded(name, loaded) << '\n';
    return 1;
  }
  // The record is looked up from the table file's name. Its error only warns, and value_or falls
  // back to an empty RunRecords so the runs are still analysed.
  const analysis::TestRecordRead read = analysis::readTestRecords(name);
  if (!read.error.isEmpty()) {
    err << "qm-cli analyse: the test record is left out: " << read.error.toStdString() << '\n';
  }
  const analysis::RunRecords records = read.records.value_or(analysis::RunRecords{});

  // The finder reads the table's values with the system locale's decimal separator.
  analysis::RunFinder finder(systemDecimalSeparator());
  finder.addRows(table);
  // Default settings; the command has no option to change them.
  const analysis::AnalysisSettings settings;
  std::vector<RunReport> reports;
  reports.reserve(finder.runs().size());
  for (std::size_t i = 0; i < finder.runs().size(); ++i) {
    const analysis::TestRun& run = finder.runs()[i];
    // Records are matched to runs by position, so the run found first takes the record's entry 0.
    const analysis::TestRecord& record = records.of(i);
    // --temperature stands for every run's ambient temperature.
    reports.push_back({run, record, analysis::analyseRun(run, temperature ? temperature : record.ambientCelsius,
                                                         record.insulationClass, settings)});
  }
  if (reports.empty()) {
    // Said apart from the output, which stays well-formed (an empty list), so a script can tell a
    // table of other readings from a table whose analysis went wrong.
    err << "qm-cli analyse: '" << *tableFile << "': no insulation test run among its " << table.rowCount()
        << " rows (a run is a stretch of resistance readings under an insulation-test function)\n";
  }
  if (json) {
    writeJson(out, reports);
  } else {
    writeLines(out, reports);
  }
  // Flushed before returning, so all output is written out before the exit status is handed back.
  out.flush();
  return 0;
}

}  // namespace qm::cli
