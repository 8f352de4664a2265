/*
 * Carries out the commands that work on the equipment records: listing assets, an asset's history
 * with its trend and forecast, approving a test, and exporting, importing and backing up the
 * records. Every command first sorts its arguments through parse, which ends the command with
 * status 2 on an unknown option or a missing value. It then checks its positional arguments before
 * openRecords, which returns status 2 for a bad --database URL and 1 when the database cannot be
 * opened. Work goes through TestStore, the records exchange functions or SQL on the connection,
 * and failures are reported through failed with status 1. Results go to `out` and diagnostics to
 * `err`, so a script can read them apart.
 */
#include "cli/records_commands.h"

#include "analysis/insulation_indices.h"
#include "cli/command_usage.h"
#include "cli/output_file.h"
#include "core/ansi_text.h"
#include "core/durable_file.h"
#include "records/asset_trend.h"
#include "records/records_database.h"
#include "records/records_exchange.h"
#include "records/test_store.h"

#include <QDateTime>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QSqlError>
#include <QSqlQuery>

#include <map>
#include <optional>
#include <set>

namespace qm::cli {
namespace {

using records::DatabaseLocation;
using records::RecordsDatabase;
using records::TestStore;

// A records command's arguments: its options with a value, its flags, and the rest in order.
struct Arguments {
  // Keyed by the option with its dashes, as "--database". A repeated option keeps its last value,
  // because parse assigns over the earlier one.
  std::map<std::string, std::string> values;
  // Options that take no value; a flag given twice is stored once.
  std::set<std::string> flags;
  // Every argument that is neither a known option nor a value, in command-line order.
  std::vector<std::string> positional;
};

// None, with a usage error written, when the arguments hold an unknown option or lack a value.
std::optional<Arguments> parse(const std::vector<std::string>& args, const std::set<std::string>& valueOptions,
                               const std::set<std::string>& flagOptions, const std::string& command,
                               std::string_view usage, std::ostream& err) {
  Arguments parsed;
  // An index loop rather than a range loop, because a value option consumes the argument after it
  // as well.
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (valueOptions.count(arg) != 0) {
      // For example, `assets --search` with nothing after it ends the command here, with the usage
      // synopsis written.
      if (i + 1 == args.size()) {
        err << "qm-cli " << command << ": " << arg << " needs a value\n" << usage::synopsis(usage);
        return std::nullopt;
      }
      // The next argument is taken whatever it looks like, so `--search -x` searches for "-x".
      parsed.values[arg] = args[++i];
    } else if (flagOptions.count(arg) != 0) {
      parsed.flags.insert(arg);
    } else if (arg.size() > 1 && arg[0] == '-') {
      err << "qm-cli " << command << ": unknown option '" << arg << "'\n" << usage::synopsis(usage);
      return std::nullopt;
    } else {
      parsed.positional.push_back(arg);
    }
  }
  return parsed;
}

// The database --database names, else the default one; none, with the reason written, when the
// URL is bad (status 2) or the database cannot be opened (status 1).
std::unique_ptr<RecordsDatabase> openRecords(const Arguments& arguments, const std::string& command, std::ostream& err,
                                             int& status) {
  // The default location is used unless --database names another.
  DatabaseLocation location = records::defaultDatabaseLocation();
  if (const auto url = arguments.values.find("--database"); url != arguments.values.end()) {
    const records::DatabaseLocationParse parsed = records::parseDatabaseUrl(QString::fromStdString(url->second));
    // A URL that does not parse is a command-line mistake, so the status is 2 and the parser's own
    // message is shown.
    if (!parsed.location) {
      err << "qm-cli " << command << ": " << parsed.error.toStdString() << '\n';
      status = 2;
      return nullptr;
    }
    location = *parsed.location;
  }
  QString error;
  std::unique_ptr<RecordsDatabase> database = RecordsDatabase::open(location, error);
  // On success `status` is left as the caller set it, which in every command here is 0.
  if (!database) {
    err << "qm-cli " << command << ": " << error.toStdString() << '\n';
    status = 1;
  }
  return database;
}

// Writes "qm-cli COMMAND: why" and returns 1, so a caller can end with `return failed(...)`.
int failed(const std::string& command, const QString& why, std::ostream& err) {
  err << "qm-cli " << command << ": " << why.toStdString() << '\n';
  return 1;
}

// A missing value becomes JSON null, since a default-made QJsonValue is Null.
QJsonValue optionalJson(const std::optional<double>& value) { return value ? QJsonValue(*value) : QJsonValue(); }

// The day a test was made, where it was made.
QDate testDate(const records::StoredTest& test) {
  // Uses the offset stored with the test, so the date is the local day of the test. A test at
  // 00:30 with an offset of +2 h is 22:30 UTC the day before, yet this still gives the local day.
  return QDateTime::fromMSecsSinceEpoch(test.testedAtMs, Qt::OffsetFromUTC, test.utcOffsetSeconds).date();
}

// "halves every 10 K": the rule a stored test's R60 was corrected by, as `store` writes it.
std::optional<double> halvingDegreesOf(const QString& rule) {
  // Compiled once, as a static. It takes a whole or decimal number with digits on both sides of
  // the point: "halves every 10 K" gives 10 and "halves every 8.5 K" gives 8.5, while ".5" or an
  // extra space does not match.
  static const QRegularExpression pattern(QStringLiteral("^halves every ([0-9]+(?:\\.[0-9]+)?) K$"));
  const QRegularExpressionMatch match = pattern.match(rule);
  return match.hasMatch() ? std::optional(match.captured(1).toDouble()) : std::nullopt;
}

// R60 at 40 °C worked out again from R60, the temperature and the rule, so that a trend never
// mixes references when the rule changed between tests; the stored figure when the rule is unknown.
std::optional<double> correctedR60(const records::StoredTest& test) {
  const std::optional<double> halving = halvingDegreesOf(test.correctionRule);
  // All three are needed to work the figure out again; without any one of them the stored
  // corrected value is used, which may itself be empty.
  if (test.r60 && test.ambientCelsius && halving) {
    return analysis::correctedTo40C(*test.r60, *test.ambientCelsius, *halving);
  }
  return test.r60Corrected;
}

// Text output shows "-" where a resistance is missing.
QString ohms(const std::optional<double>& value) { return value ? analysis::ohmsText(*value) : QStringLiteral("-"); }

}  // namespace

// Takes no positional argument; with no --search, an empty search text is passed to the store.
int runAssets(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  const std::optional<Arguments> arguments = parse(args, {"--database", "--search"}, {"--json"}, "assets", usage::kAssets, err);
  if (!arguments) {
    return 2;
  }
  if (!arguments->positional.empty()) {
    err << "qm-cli assets: no file or asset is expected\n" << usage::synopsis(usage::kAssets);
    return 2;
  }
  int status = 0;
  const std::unique_ptr<RecordsDatabase> database = openRecords(*arguments, "assets", err, status);
  if (!database) {
    return status;
  }
  TestStore store(*database);
  QString error;
  const auto search = arguments->values.find("--search");
  const std::optional<std::vector<records::Asset>> assets =
      store.assets(search == arguments->values.end() ? QString() : QString::fromStdString(search->second), error);
  if (!assets) {
    return failed("assets", error, err);
  }
  if (arguments->flags.count("--json") != 0) {
    QJsonArray list;
    for (const records::Asset& asset : *assets) {
      // Each asset object is cut out of its export line, so the JSON listing carries the same
      // fields as an export file.
      list.append(QJsonDocument::fromJson(records::exportLine(asset)).object().value(QStringLiteral("asset")));
    }
    out << QJsonDocument(QJsonObject{{"assets", list}}).toJson(QJsonDocument::Indented).toStdString();
    return 0;
  }
  // One tab-separated line for each asset: id, kind name, site and description.
  for (const records::Asset& asset : *assets) {
    out << asset.id.toStdString() << '\t' << records::assetKindName(asset.kind).toStdString() << '\t'
        << asset.site.toStdString() << '\t' << asset.description.toStdString() << '\n';
  }
  return 0;
}

int runHistory(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  // The asset id is the one positional argument; only --database and --json are accepted.
  const std::optional<Arguments> arguments = parse(args, {"--database"}, {"--json"}, "history", usage::kHistory, err);
  if (!arguments) {
    return 2;
  }
  if (arguments->positional.size() != 1) {
    err << "qm-cli history: expected one asset\n" << usage::synopsis(usage::kHistory);
    return 2;
  }
  int status = 0;
  const std::unique_ptr<RecordsDatabase> database = openRecords(*arguments, "history", err, status);
  if (!database) {
    return status;
  }
  TestStore store(*database);
  QString error;
  const QString assetId = QString::fromStdString(arguments->positional.front());
  const std::optional<records::Asset> asset = store.asset(assetId, error);
  if (!asset) {
    // An empty error from store.asset means the asset was not found, which gets its own message;
    // any other error is reported as it is.
    return failed("history", error.isEmpty() ? QStringLiteral("there is no asset '%1'").arg(assetId) : error, err);
  }
  const std::optional<std::vector<records::TestSummary>> history = store.historyOf(assetId, error);
  if (!history) {
    return failed("history", error, err);
  }
  // `points` runs parallel to `history`: index i in both refers to the same test, and both outputs
  // below rely on that.
  std::vector<records::TrendPoint> points;
  for (const records::TestSummary& entry : *history) {
    // Each point holds the test's local date, R60 corrected again by the test's own rule, and the
    // ambient temperature.
    points.push_back({testDate(entry.test), correctedR60(entry.test), entry.test.ambientCelsius});
  }
  // The trend is judged against the asset's minimum resistance, which also sets the line the
  // forecast crosses.
  const records::Trend trend = records::analyseTrend(points, 0, records::minimumOhmsOf(*asset));

  if (arguments->flags.count("--json") != 0) {
    QJsonArray tests;
    for (std::size_t i = 0; i < history->size(); ++i) {
      const records::StoredTest& test = (*history)[i].test;
      tests.append(QJsonObject{{"uuid", test.uuid.toString(QUuid::WithoutBraces)},
                               {"date", points[i].date.toString(Qt::ISODate)},
                               {"function", fromAnsi(std::string_view(test.function.constData(), static_cast<std::size_t>(test.function.size())))},
                               {"r60", optionalJson(test.r60)},
                               {"r60_corrected", optionalJson(points[i].r60Corrected)},
                               {"pi", optionalJson(test.pi)},
                               {"dar", optionalJson(test.dar)},
                               {"verdict", test.verdict.isEmpty() ? QJsonValue() : QJsonValue(test.verdict)},
                               {"approved", test.approval.has_value()},
                               {"changed_after_approval", (*history)[i].changedAfterApproval}});
    }
    // The forecast stays JSON null when the trend gives none.
    QJsonValue forecast;
    if (trend.forecast) {
      forecast = QJsonObject{{"crosses_minimum_on", trend.forecast->crossesMinimumOn.toString(Qt::ISODate)},
                             {"uncertainty_days", optionalJson(trend.forecast->uncertaintyDays)}};
    }
    // The asset is exported and parsed back, so its fields match those of export-records.
    const QJsonObject assetObject = QJsonDocument::fromJson(records::exportLine(*asset)).object().value(QStringLiteral("asset")).toObject();
    out << QJsonDocument(QJsonObject{{"asset", assetObject},
                                     {"tests", tests},
                                     {"warnings", QJsonArray::fromStringList(trend.warnings)},
                                     {"forecast", forecast}})
               .toJson(QJsonDocument::Indented)
               .toStdString();
    return 0;
  }
  // Text output is a header line for the asset with its minimum, then one tab-separated line for
  // each test in the store's order.
  out << asset->id.toStdString() << '\t' << records::assetKindName(asset->kind).toStdString() << '\t'
      << asset->site.toStdString() << "\tminimum " << analysis::ohmsText(records::minimumOhmsOf(*asset)).toStdString() << '\n';
  for (std::size_t i = 0; i < history->size(); ++i) {
    const records::StoredTest& test = (*history)[i].test;
    out << points[i].date.toString(Qt::ISODate).toStdString() << '\t' << test.uuid.toString(QUuid::WithoutBraces).toStdString()
        << '\t' << fromAnsi(std::string_view(test.function.constData(), static_cast<std::size_t>(test.function.size()))).toStdString() << "\tR60 " << ohms(test.r60).toStdString() << "\tR60 at 40 °C "
        << ohms(points[i].r60Corrected).toStdString() << "\tPI "
        << (test.pi ? QString::number(*test.pi, 'f', 2).toStdString() : std::string("-")) << '\t'
        << (test.verdict.isEmpty() ? std::string("-") : test.verdict.toStdString()) << '\t'
        << ((*history)[i].changedAfterApproval ? "changed after approval"
            : test.approval                    ? "approved by " + test.approval->by.toStdString()
                                               : std::string("not approved"))
        << '\n';
  }
  for (const QString& warning : trend.warnings) {
    out << "warning: " << warning.toStdString() << '\n';
  }
  if (trend.forecast) {
    out << "forecast: crosses the minimum on " << trend.forecast->crossesMinimumOn.toString(Qt::ISODate).toStdString();
    if (trend.forecast->uncertaintyDays) {
      // The uncertainty is rounded to whole days: 12.6 prints as 13.
      out << ", give or take " << std::lround(*trend.forecast->uncertaintyDays) << " days";
    }
    out << '\n';
  } else {
    // With no forecast, fewer than three points is told apart from a trend that does not fall;
    // three or more points with no forecast print "no fall".
    out << (points.size() < 3 ? "forecast: fewer than three tests\n" : "forecast: no fall\n");
  }
  return 0;
}

// Needs exactly one positional argument that parses as a UUID, and a non-empty --by.
int runApprove(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  const std::optional<Arguments> arguments = parse(args, {"--database", "--by"}, {}, "approve", usage::kApprove, err);
  if (!arguments) {
    return 2;
  }
  const auto by = arguments->values.find("--by");
  // A wrong count gives a null QUuid, and text that does not parse does too, so both cases end at
  // the one message below.
  const QUuid uuid = arguments->positional.size() == 1 ? QUuid::fromString(QString::fromStdString(arguments->positional[0])) : QUuid();
  if (uuid.isNull() || by == arguments->values.end() || by->second.empty()) {
    err << "qm-cli approve: expected a test's UUID and --by NAME\n" << usage::synopsis(usage::kApprove);
    return 2;
  }
  int status = 0;
  const std::unique_ptr<RecordsDatabase> database = openRecords(*arguments, "approve", err, status);
  if (!database) {
    return status;
  }
  TestStore store(*database);
  QString error;
  // The approval is stamped with the current time in milliseconds since the epoch.
  if (!store.approve(uuid, QString::fromStdString(by->second), QDateTime::currentMSecsSinceEpoch(), error)) {
    return failed("approve", error, err);
  }
  out << uuid.toString(QUuid::WithoutBraces).toStdString() << ": approved by " << by->second << '\n';
  return 0;
}

int runExportRecords(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  // Writes through a DurableFile, so the named file only gets its content once commit succeeds.
  const std::optional<Arguments> arguments = parse(args, {"--database"}, {}, "export-records", usage::kExportRecords, err);
  if (!arguments) {
    return 2;
  }
  if (arguments->positional.size() != 1) {
    err << "qm-cli export-records: expected the file to write\n" << usage::synopsis(usage::kExportRecords);
    return 2;
  }
  int status = 0;
  const std::unique_ptr<RecordsDatabase> database = openRecords(*arguments, "export-records", err, status);
  if (!database) {
    return status;
  }
  DurableFile file(fileNameArgument(arguments->positional[0]));
  QString error;
  // Each step runs only if the one before succeeded. The message prefers the export's own error
  // and falls back to the file's errorString when open or commit failed.
  if (!file.open(QIODevice::WriteOnly) || !records::exportRecords(*database, file, error) || !file.commit()) {
    return failed("export-records",
                  QStringLiteral("cannot write '%1': %2")
                      .arg(QString::fromStdString(arguments->positional[0]), error.isEmpty() ? file.errorString() : error),
                  err);
  }
  // The file name is echoed as it was given, not in its decoded form.
  out << arguments->positional[0] << ": written\n";
  return 0;
}

int runImportRecords(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  // Only --database is accepted; the one positional argument is the JSON Lines file to read.
  const std::optional<Arguments> arguments = parse(args, {"--database"}, {}, "import-records", usage::kImportRecords, err);
  if (!arguments) {
    return 2;
  }
  if (arguments->positional.size() != 1) {
    err << "qm-cli import-records: expected the file to read\n" << usage::synopsis(usage::kImportRecords);
    return 2;
  }
  QFile file(fileNameArgument(arguments->positional[0]));
  // The input file is opened before the database, so a file that cannot be read is reported
  // without opening the records.
  if (!file.open(QIODevice::ReadOnly)) {
    return failed("import-records", QStringLiteral("cannot read '%1': %2").arg(file.fileName(), file.errorString()), err);
  }
  int status = 0;
  const std::unique_ptr<RecordsDatabase> database = openRecords(*arguments, "import-records", err, status);
  if (!database) {
    return status;
  }
  QString error;
  const std::optional<records::ImportSummary> summary = records::importRecords(*database, file, error);
  if (!summary) {
    return failed("import-records", QStringLiteral("%1: %2").arg(file.fileName(), error), err);
  }
  // Counts what was added and what matched records already present; conflicts follow on standard
  // error, one line each.
  out << summary->assetsAdded << " assets and " << summary->testsAdded << " tests added, " << summary->assetsSame
      << " assets and " << summary->testsSame << " tests already there\n";
  for (const QString& conflict : summary->conflicts) {
    err << "qm-cli import-records: conflict: " << conflict.toStdString() << '\n';
  }
  // What was not taken in must not pass for a clean merge in a script.
  return summary->conflicts.isEmpty() ? 0 : 1;
}

// Works only for SQLite databases and never writes over an existing file.
int runBackup(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  const std::optional<Arguments> arguments = parse(args, {"--database"}, {}, "backup", usage::kBackup, err);
  if (!arguments) {
    return 2;
  }
  if (arguments->positional.size() != 1) {
    err << "qm-cli backup: expected the file to write\n" << usage::synopsis(usage::kBackup);
    return 2;
  }
  int status = 0;
  const std::unique_ptr<RecordsDatabase> database = openRecords(*arguments, "backup", err, status);
  if (!database) {
    return status;
  }
  // A PostgreSQL database is refused with status 1, and the message names the server's own tool.
  if (database->location().kind == DatabaseLocation::Kind::PostgreSQL) {
    return failed("backup",
                  QStringLiteral("%1 is a server's database: back it up with the server's own tools (pg_dump)")
                      .arg(records::describe(database->location())),
                  err);
  }
  const QString target = fileNameArgument(arguments->positional[0]);
  // An existing target is refused up front, so no file is replaced by the copy.
  if (QFile::exists(target)) {
    return failed("backup", QStringLiteral("'%1' exists already: give a new file").arg(target), err);
  }
  // A copy made by SQLite itself is consistent even while the window writes.
  QSqlQuery query(database->connection());
  // VACUUM INTO takes the target name as a bound value, so quotes in the file name need no
  // escaping.
  query.prepare(QStringLiteral("VACUUM INTO ?"));
  query.addBindValue(target);
  if (!query.exec()) {
    // SQLite's error text is trimmed of the whitespace around it before it goes into the message.
    return failed("backup", QStringLiteral("cannot write '%1': %2").arg(target, query.lastError().text().trimmed()), err);
  }
  // As with export-records, the name is echoed as given.
  out << arguments->positional[0] << ": written\n";
  return 0;
}

}  // namespace qm::cli
