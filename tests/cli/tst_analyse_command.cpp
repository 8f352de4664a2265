// qm-cli analyse as other tools run it: the runs of a table file with their indices and verdict,
// as lines or as JSON, the test record beside the table, and the errors of bad files and usage.

#include "analysis/test_record_file.h"
#include "cli/analyse_command.h"
#include "core/current_reading.h"
#include "log/table_files.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <sstream>

namespace {

// Captures one in-process call of the analyse command: the status it returned and everything it
// wrote to standard output and standard error, read as UTF-8.
struct Run {
  int status;
  QString out;
  QString err;
};

// Runs the analyse command in this process rather than as a child. The arguments are only those
// after the command name, with no program name first, and the two string streams take the place of
// standard output and error.
Run analyse(const QStringList& args) {
  std::vector<std::string> argv;
  for (const QString& arg : args) {
    argv.push_back(arg.toStdString());
  }
  std::ostringstream out;
  std::ostringstream err;
  const int status = qm::cli::runAnalyse(argv, out, err);
  return {status, QString::fromStdString(out.str()), QString::fromStdString(err.str())};
}

// Appends one added row at ms milliseconds after 10:00:00, so ms 5000 gives 10:00:05. The function
// text goes into the V_Range text field and the mode into I_Range; jsonRuns shows the analysis
// reporting that V_Range text as a run's function.
void addRow(qm::log::ReadingTable& table, int no, int ms, const char* value, std::string_view unit,
            std::string_view function, std::string_view mode) {
  qm::log::RowFields row;
  row.No = no;
  // 10 * 3,600,000 ms is ten hours, so a row at ms 0 gets the start_time 10:00:00 that jsonRuns
  // expects.
  row.Time = 10 * 3'600'000 + ms;
  row.text(qm::log::TextField::Value) = value;
  row.text(qm::log::TextField::Unit) = unit;
  row.text(qm::log::TextField::V_Range) = function;
  row.text(qm::log::TextField::I_Range) = mode;
  table.appendAdded(row);
}

// Two runs worked out on paper, with a voltage reading between them.
// Run 1, 500 V, rows 1-16 every 5 s up to 75 s: R15 800 M, R30 1 G, R60 1.2 G exactly; no PI;
//   DAR 1.2/1 = 1.20; at 30 °C R60 at 40 °C = 1.2 G / 2 = 600 M.
// Run 2, PI test at 1000 V, rows 18-138 every 5 s up to 600 s, then the meter's ratio 3.00 as
//   row 139 at 600.4 s: R15 1 G, R30 1.5 G, R60 2 G, R600 6 G; DAR 2/1.5 = 1.33, PI 6/2 = 3.00;
//   at 30 °C R60 at 40 °C = 1 G.
void fillTwoRuns(qm::log::ReadingTable& table) {
  // Run 1 has 16 readings at 0, 5, ..., 75 s. Index 3 (15 s) is 800 MΩ, index 6 (30 s) is 1.000 GΩ
  // and index 12 (60 s) is 1.200 GΩ, and these become the run's R15, R30 and R60.
  const char* spot[] = {"400.0", "600.0", "700.0", "800.0", "900.0", "950.0", "1.000", "1.050",
                        "1.080", "1.100", "1.150", "1.180", "1.200", "1.220", "1.240", "1.250"};
  for (int i = 0; i < 16; ++i) {
    // The first six values, up to 950.0, are in MΩ and the rest in GΩ. R15 therefore comes out as
    // 800e6 ohms while R30 is 1e9 ohms, which only works if units are scaled before values are
    // compared.
    addRow(table, i + 1, i * 5000, spot[i], i < 6 ? qm::unit::kMegaOhm : qm::unit::kGigaOhm, qm::function::kInsulation500V,
           qm::mode::kContinuous);
  }
  // A DC voltage reading at 100 s, with another unit and function, sits between the runs. jsonRuns
  // expects run 1 to end at row 16 and run 2 to start at row 18, so this row belongs to neither
  // run.
  addRow(table, 17, 100'000, "230.1", qm::unit::kVolt, qm::function::kDcVolts, qm::mode::kContinuous);
  const int start = 200'000;
  // Rows 18 to 138 come one every 5 s from 200 s on: i from 0 to 120 gives 121 rows covering
  // seconds 0 to 600.
  for (int i = 0; i <= 120; ++i) {
    const int second = i * 5;
    // Each sample time falls on a known value: 15 s gives 1.000, 30 s gives 1.500, 60 s gives
    // 2.000, every later time below 600 s gives 4.000, and 600 s alone gives 6.000. That makes
    // R600 6 GΩ and PI 6/2 = 3.00.
    const char* value = second <= 15 ? "1.000" : second <= 30 ? "1.500" : second <= 60 ? "2.000" : second < 600 ? "4.000" : "6.000";
    addRow(table, 18 + i, start + second * 1000, value, qm::unit::kGigaOhm, qm::function::kInsulation1000V,
           qm::mode::kPolarisationIndex);
  }
  // Row 139 comes 400 ms after the 600 s reading and carries the ratio 3.00 in the same unit and
  // function. The run still ends at row 139 and 600.4 s, yet R600 stays 6 GΩ rather than 3 GΩ.
  addRow(table, 139, start + 600'400, "3.00", qm::unit::kGigaOhm, qm::function::kInsulation1000V, qm::mode::kPolarisationIndex);
}

// Saves the table with the system long-time format and returns its path. qFatal stops the whole
// test program if saving fails, because a helper that returns a value cannot use QVERIFY, which
// returns void.
QString saveTable(const QTemporaryDir& dir, const QString& name, const qm::log::ReadingTable& table) {
  const QString path = dir.filePath(name);
  const qm::log::TimeOfDayFormat format = qm::log::TimeOfDayFormat::systemLongTime();
  if (!qm::log::saveTableToFile(table, path, format).ok) {
    qFatal("cannot write the fixture");
  }
  return path;
}

QString twoRunsFile(const QTemporaryDir& dir) {
  qm::log::ReadingTable table;
  fillTwoRuns(table);
  return saveTable(dir, "two.xml", table);
}

// Creates or truncates the file and checks that every byte was written.
void writeFile(const QString& name, const QByteArray& bytes) {
  QFile file(name);
  QVERIFY(file.open(QIODevice::WriteOnly));
  QCOMPARE(file.write(bytes), bytes.size());
}

// Parses standard output as JSON and returns its runs array. Output that is not valid JSON gives
// an empty array, so a size check then sees 0 runs.
QJsonArray runsOf(const Run& run) {
  QJsonParseError error;
  const QJsonDocument document = QJsonDocument::fromJson(run.out.toUtf8(), &error);
  return error.error == QJsonParseError::NoError ? document.object().value("runs").toArray() : QJsonArray();
}

}  // namespace

class TestAnalyseCommand : public QObject {
  Q_OBJECT

private slots:
  // Options may follow the table file. With --json the runs come as objects under a runs key, one
  // per run, in table order.
  void jsonRuns() {
    QTemporaryDir dir;
    const QString table = twoRunsFile(dir);
    const Run run = analyse({table, "--json", "--temperature", "30"});
    QCOMPARE(run.status, 0);
    QCOMPARE(run.err, QString());
    const QJsonArray runs = runsOf(run);
    QCOMPARE(runs.size(), 2);

    const QJsonObject spot = runs[0].toObject();
    // QJsonObject::keys returns the keys sorted, so this list is in sorted order rather than
    // output order, and any added or missing key fails the comparison.
    QCOMPARE(spot.keys(), (QStringList{"dar", "first_no", "function", "last_no", "pi", "r15", "r30", "r60", "r600",
                                       "r60_40c", "reasons", "record", "seconds", "start_time", "started", "verdict"}));
    QVERIFY(spot["started"].isNull());  // no record, so no day
    QCOMPARE(spot["start_time"].toString(), QString("10:00:00"));
    QCOMPARE(spot["first_no"].toInt(), 1);
    QCOMPARE(spot["last_no"].toInt(), 16);
    QCOMPARE(spot["function"].toString(), QString::fromUtf8("IR:500V 20GΩ"));
    QCOMPARE(spot["seconds"].toDouble(), 75.0);
    QCOMPARE(spot["r15"].toDouble(), 800e6);
    QCOMPARE(spot["r30"].toDouble(), 1e9);
    QCOMPARE(spot["r60"].toDouble(), 1.2e9);
    QVERIFY(spot["r600"].isNull());
    QCOMPARE(spot["dar"].toDouble(), 1.2);
    QVERIFY(spot["pi"].isNull());
    QCOMPARE(spot["r60_40c"].toDouble(), 600e6);
    // Run 1 is QUESTIONABLE rather than PASS. Its R60 reaches the minimum, but it has no PI and
    // its DAR of 1.20 is below 1.25; these are its three reasons, spelled out in the lines test.
    QCOMPARE(spot["verdict"].toString(), QString("QUESTIONABLE"));
    QCOMPARE(spot["reasons"].toArray().size(), 3);
    QCOMPARE(spot["reasons"].toArray()[1].toString(), QString("no PI: the run ends at 75.0 s, before 600 s"));

    const QJsonObject pi = runs[1].toObject();
    QCOMPARE(pi["first_no"].toInt(), 18);
    QCOMPARE(pi["last_no"].toInt(), 139);
    // Row 139 is at 200,000 + 600,400 ms. Counted from the run's first row at 200,000 ms, that is
    // 600.4 s.
    QCOMPARE(pi["seconds"].toDouble(), 600.4);
    QCOMPARE(pi["r15"].toDouble(), 1e9);
    QCOMPARE(pi["r30"].toDouble(), 1.5e9);
    QCOMPARE(pi["r60"].toDouble(), 2e9);
    QCOMPARE(pi["r600"].toDouble(), 6e9);  // the meter's ratio after it is no reading
    // DAR is compared with the exact quotient 2.0/1.5, so the JSON value is not rounded to the
    // 1.33 that line output prints.
    QCOMPARE(pi["dar"].toDouble(), 2.0 / 1.5);
    QCOMPARE(pi["pi"].toDouble(), 3.0);
    QCOMPARE(pi["r60_40c"].toDouble(), 1e9);
    QCOMPARE(pi["verdict"].toString(), QString("PASS"));
  }

  // Without --json each run is one tab-separated line: rows, function, duration, R15, R30, R60,
  // R600, DAR, PI, corrected R60, verdict, then the reasons joined by "; ". A missing value prints
  // as "-", and --temperature placed before the file shows that options can come first.
  void lines() {
    QTemporaryDir dir;
    const QString table = twoRunsFile(dir);
    const Run run = analyse({"--temperature", "30", table});
    QCOMPARE(run.status, 0);
    const QStringList lines = run.out.split('\n', Qt::SkipEmptyParts);
    QCOMPARE(lines.size(), 2);
    QCOMPARE(lines[0], QString::fromUtf8("1-16\tIR:500V 20GΩ\t75.0 s\tR15 800.0 MΩ\tR30 1.000 GΩ\tR60 1.200 GΩ\tR600 -\t"
                                         "DAR 1.20\tPI -\tR60 at 40 °C 600.0 MΩ\tQUESTIONABLE\t"
                                         "R60 at 40 °C is 600.0 MΩ, at least the minimum of 100.0 MΩ for form-wound windings; "
                                         "no PI: the run ends at 75.0 s, before 600 s; "
                                         "DAR (R60/R30) is 1.20, below the guide value 1.25"));
    QCOMPARE(lines[1], QString::fromUtf8("18-139\tIR:1000V 40GΩ\t600.4 s\tR15 1.000 GΩ\tR30 1.500 GΩ\tR60 2.000 GΩ\tR600 6.000 GΩ\t"
                                         "DAR 1.33\tPI 3.00\tR60 at 40 °C 1.000 GΩ\tPASS\t"
                                         "R60 at 40 °C is 1.000 GΩ, at least the minimum of 100.0 MΩ for form-wound windings; "
                                         "PI is 3.00, at least the minimum of 2.0 for classes B, F, H (no class given); "
                                         "DAR (R60/R30) is 1.33, at least the guide value 1.25"));
  }

  // A table of other readings analyses to nothing, and says so apart from the (still well-formed) output.
  void tableWithoutRuns() {
    // A table with no runs is not an error, so status stays 0. The note goes to standard error,
    // while standard output still holds an empty runs array.
    QTemporaryDir dir;
    qm::log::ReadingTable volts;
    addRow(volts, 1, 0, "230.1", qm::unit::kVolt, qm::function::kDcVolts, qm::mode::kContinuous);
    addRow(volts, 2, 500, "230.2", qm::unit::kVolt, qm::function::kDcVolts, qm::mode::kContinuous);
    const QString table = saveTable(dir, "volts.xml", volts);
    const Run run = analyse({table, "--json"});
    QCOMPARE(run.status, 0);
    QCOMPARE(runsOf(run).size(), 0);
    // Matching a space after the colon ties this check to the indented layout of the JSON output.
    QVERIFY2(run.out.contains("\"runs\": [") , qPrintable(run.out));
    // The 2 in the message is the table's row count, both voltage rows included.
    QCOMPARE(run.err, "qm-cli analyse: '" + table + "': no insulation test run among its 2 rows "
                      "(a run is a stretch of resistance readings under an insulation-test function)\n");
  }

  // The test record beside the table gives the temperature and the class; --temperature wins
  // over the record's; without either there is no verdict.
  void temperatureAndClass_data() {
    // Each row gives the record file's contents (empty means no record), the extra arguments, run
    // 2's expected corrected R60 and verdict, its first two reasons, and the start of the expected
    // standard error with %1 standing for the table path.
    QTest::addColumn<QByteArray>("record");
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QJsonValue>("r60At40C");
    QTest::addColumn<QJsonValue>("verdict");
    QTest::addColumn<QString>("r60Reason");
    QTest::addColumn<QString>("piReason");
    QTest::addColumn<QString>("err");
    const QString minimum = " the minimum of 100.0 MΩ for form-wound windings";
    const QString classB = "PI is 3.00, at least the minimum of 2.0 for classes B, F, H (no class given)";
    // With neither a record nor the option, r60_40c and verdict are JSON null, which is what a
    // default QJsonValue compares equal to.
    QTest::newRow("none") << QByteArray() << QStringList() << QJsonValue() << QJsonValue()
                          << "no verdict: the ambient temperature is not known" << classB << QString();
    // 20 °C is 20 °C below 40 °C, so the R60 of 2 GΩ is halved twice: 2 GΩ / 4 = 500 MΩ. Class A
    // lowers the PI minimum from 2.0 to 1.5.
    QTest::newRow("from the record") << QByteArray("{\"ambient_temperature_c\": 20, \"insulation_class\": \"A\"}")
                                     << QStringList() << QJsonValue(500e6) << QJsonValue("PASS")
                                     << "R60 at 40 °C is 500.0 MΩ, at least" + minimum << "PI is 3.00, at least the minimum of 1.5 for class A" << QString();
    // At 40 °C no correction applies and 2 GΩ stays 2 GΩ; the record's 20 °C is overridden by the
    // argument.
    QTest::newRow("argument over the record") << QByteArray("{\"ambient_temperature_c\": 20}") << QStringList{"--temperature", "40"}
                                              << QJsonValue(2e9) << QJsonValue("PASS")
                                              << "R60 at 40 °C is 2.000 GΩ, at least" + minimum << classB << QString();
    // A record whose temperature is not a number is dropped whole with a warning, and the run is
    // still analysed with status 0. At -10 °C, 50 °C below 40 °C, 2 GΩ / 2^5 = 62.5 MΩ, which is
    // below the 100 MΩ minimum, so run 2 fails.
    QTest::newRow("bad record is left out") << QByteArray("{\"ambient_temperature_c\": \"warm\"}") << QStringList{"--temperature", "-10"}
                                            << QJsonValue(62.5e6) << QJsonValue("FAIL")
                                            << "R60 at 40 °C is 62.50 MΩ, below" + minimum << classB
                                            << "qm-cli analyse: the test record is left out: %1.test.json: \"ambient_temperature_c\" must be a number";
  }
  void temperatureAndClass() {
    QFETCH(QByteArray, record);
    QFETCH(QStringList, args);
    QFETCH(QString, err);
    QTemporaryDir dir;
    const QString table = twoRunsFile(dir);
    // An empty record means no file is written at all, rather than an empty file.
    if (!record.isEmpty()) {
      // testRecordFileName gives the record's path beside the table; the expected warning shows it
      // as the table path followed by .test.json.
      writeFile(qm::analysis::testRecordFileName(table), record);
    }
    const Run run = analyse(QStringList{table, "--json"} + args);
    QCOMPARE(run.status, 0);
    // arg replaces %1 with the table path, and only the start of standard error is compared.
    QVERIFY2(err.isEmpty() ? run.err.isEmpty() : run.err.startsWith(err.arg(table)), qPrintable(run.err));
    // Only run 2, the PI run, is checked. Its reasons 0 and 1 are the R60 and PI reasons.
    const QJsonObject pi = runsOf(run)[1].toObject();
    QTEST(pi["r60_40c"], "r60At40C");
    QTEST(pi["verdict"], "verdict");
    QTEST(pi["reasons"].toArray()[0].toString(), "r60Reason");
    QTEST(pi["reasons"].toArray()[1].toString(), "piReason");
  }

  // Each run has its own record: its day with the UTC offset in ISO 8601, and its own temperature.
  void recordPerRun() {
    QTemporaryDir dir;
    const QString table = twoRunsFile(dir);
    // Records are written as a list in run order: the first applies to run 1, the second to run 2.
    qm::analysis::TestRecord first;
    first.connection = QStringLiteral("U-PE");
    first.date = QDate(2026, 12, 13);
    first.utcOffsetSeconds = 3600;
    // The second record copies the first one's connection, day and offset, then adds 30 °C and its
    // own offset.
    qm::analysis::TestRecord second = first;
    second.ambientCelsius = 30;
    // -9000 s is -2.5 hours, which the started field shows as -02:30, just as 3600 s shows as
    // +01:00.
    second.utcOffsetSeconds = -9000;
    // An empty returned string means the records were written.
    QCOMPARE(qm::analysis::writeTestRecords(table, {first, second}), QString());
    const Run run = analyse({table, "--json"});
    QCOMPARE(run.err, QString());
    const QJsonArray runs = runsOf(run);
    // started joins the record's day with the run's start time. Run 2 begins 200 s after 10:00:00,
    // so at 10:03:20.
    QCOMPARE(runs[0]["started"].toString(), QString("2026-12-13T10:00:00+01:00"));
    QCOMPARE(runs[1]["started"].toString(), QString("2026-12-13T10:03:20-02:30"));
    QCOMPARE(runs[0]["record"]["connection"].toString(), QString("U-PE"));
    // The first record has no ambient temperature and no --temperature is given, so run 1 has no
    // verdict, while run 2 gets one from its own 30 °C.
    QVERIFY(runs[0]["verdict"].isNull());
    QCOMPARE(runs[1]["verdict"].toString(), QString("PASS"));
  }

  // Bad files end with status 1 and say what was wrong with which file; nothing is printed.
  void badTableFiles_data() {
    // Each row gives a file name under a fresh folder, the bytes to write, and the reason expected
    // after the quoted path in the message.
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("why");
    const QByteArray header = "No\tTime\tValue\tUnit\tFunction\tRemark\r\n";
    // 36,000,000 ms is 10:00:00, formatted the way saved tables format times, so in the bad-line
    // row only the No field is wrong.
    const QByteArray time = QByteArray::fromStdString(qm::log::TimeOfDayFormat::systemLongTime().format(36'000'000));
    // Each record line starts with a tab, so a number, or the word three, placed in front of it
    // fills the No field.
    const QByteArray row = "\t" + time + "\t1.000\tG\xA6\xB8\tIR:500V 20G\xA6\xB8\tContinuous\r\n";
    QTest::newRow("missing") << "missing.txt" << QByteArray() << "no such file";
    QTest::newRow("a folder") << "folder.txt" << QByteArray() << "cannot be read";
    QTest::newRow("empty text file") << "empty.txt" << QByteArray("") << "empty, not even a header line";
    QTest::newRow("bad fourth line") << "bad.xls" << header + "1" + row + "2" + row + "three" + row << "line 4: \"three\" is not a record number (No), a whole number from -2147483648 to 2147483647";
    // Only the opening tag of a data packet, with nothing inside it.
    QTest::newRow("not a packet") << "bad.xml" << QByteArray("<DATAPACKET Version=\"2.0\">") << "not an XML data packet of a reading table";
  }
  void badTableFiles() {
    QFETCH(QString, name);
    QFETCH(QByteArray, bytes);
    QFETCH(QString, why);
    QTemporaryDir dir;
    const QString path = dir.filePath(name);
    // The name decides how the path is prepared: a folder of that name, nothing at all, or a file
    // holding the row's bytes.
    if (name.startsWith("folder")) {
      QVERIFY(QDir(dir.path()).mkdir(name));
    } else if (!name.startsWith("missing")) {
      writeFile(path, bytes);
    }
    const Run run = analyse({path});
    // Status 1 is for a table that cannot be read, as against 2 for a usage error. Nothing at all
    // reaches standard output.
    QCOMPARE(run.status, 1);
    QCOMPARE(run.out, QString());
    QCOMPARE(run.err, "qm-cli analyse: '" + path + "': " + why + "\n");
  }

  // a.xml is never created: each row fails on its arguments alone. --temperature takes a bare
  // number no higher than 150, so a unit, 151 and nan are all refused.
  void usageErrors_data() {
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QString>("why");
    QTest::newRow("no file") << QStringList() << "expected a table file";
    QTest::newRow("two files") << QStringList{"a.xml", "b.xml"} << "expected one table file";
    QTest::newRow("unknown option") << QStringList{"a.xml", "--csv"} << "unknown option '--csv'";
    QTest::newRow("temperature without value") << QStringList{"a.xml", "--temperature"} << "--temperature needs degrees";
    QTest::newRow("temperature no number") << QStringList{"a.xml", "--temperature", "warm"} << "--temperature needs degrees";
    QTest::newRow("temperature with unit") << QStringList{"a.xml", "--temperature", "20C"} << "--temperature needs degrees";
    QTest::newRow("temperature too high") << QStringList{"a.xml", "--temperature", "151"} << "--temperature needs degrees";
    QTest::newRow("temperature nan") << QStringList{"a.xml", "--temperature", "nan"} << "--temperature needs degrees";
  }
  void usageErrors() {
    QFETCH(QStringList, args);
    QFETCH(QString, why);
    const Run run = analyse(args);
    QCOMPARE(run.status, 2);
    QCOMPARE(run.out, QString());
    // Each usage error is followed by the synopsis on standard error.
    QVERIFY2(run.err.startsWith("qm-cli analyse: " + why) && run.err.contains("usage: qm-cli analyse TABLEFILE"), qPrintable(run.err));
  }

  // The whole path: the simulated meter's ten-minute PI test logged through the cable in
  // accelerated time, its rows stamped with the meter's time, then analysed: the model's PI of
  // 3.20 and DAR of 1.4735 (worked out in tst_simulated_meter) within 2 %.
  void simulatedPolarisationTest() {
    // Runs the program at QM_CLI_PATH as a child twice, once to log and once to analyse, so the
    // table passes through a real file.
    QTemporaryDir dir;
    const QString table = dir.filePath("pi.xml");
    QProcess log;
    log.start(QM_CLI_PATH, {"log", "--simulate", "--from", "166", "--speed", "50", "--seconds", "612", "--out", table});
    // The three-minute timeout is the only limit on how long the simulated logging may take.
    QVERIFY(log.waitForFinished(180000));
    QCOMPARE(log.exitCode(), 0);
    // More than 600 lines on standard output, one per logged reading.
    QVERIFY(log.readAllStandardOutput().count('\n') > 600);

    QProcess cli;
    cli.start(QM_CLI_PATH, {"analyse", table, "--json", "--temperature", "20"});
    QVERIFY(cli.waitForFinished(30000));
    QCOMPARE(cli.exitCode(), 0);
    const QJsonArray runs = QJsonDocument::fromJson(cli.readAllStandardOutput()).object().value("runs").toArray();
    QCOMPARE(runs.size(), 1);
    const QJsonObject run = runs[0].toObject();
    QCOMPARE(run["function"].toString(), QString::fromUtf8("IR:1000V 40GΩ"));
    // A run longer than 601 s reaches the 600 s point that PI needs.
    QVERIFY2(run["seconds"].toDouble() > 601, qPrintable(QString::number(run["seconds"].toDouble())));
    // The ratio must lie within 2 % of the model: |pi / 3.2 - 1| < 0.02 admits 3.136 to 3.264.
    QVERIFY2(std::abs(run["pi"].toDouble() / 3.2 - 1) < 0.02, qPrintable(QString::number(run["pi"].toDouble())));
    QVERIFY2(std::abs(run["dar"].toDouble() / 1.4735 - 1) < 0.02, qPrintable(QString::number(run["dar"].toDouble())));
    QCOMPARE(run["verdict"].toString(), QString("PASS"));
  }

  // The installed tool: the same output, its help, and a table without runs.
  void wholeProgram() {
    QTemporaryDir dir;
    qm::log::ReadingTable voltsOnly;
    addRow(voltsOnly, 1, 0, "230.1", qm::unit::kVolt, qm::function::kDcVolts, qm::mode::kContinuous);
    // This table is saved under a .txt name while the fillTwoRuns tests use .xml.
    const QString table = saveTable(dir, "volts.txt", voltsOnly);
    QProcess cli;
    cli.start(QM_CLI_PATH, {"analyse", table, "--json"});
    QVERIFY(cli.waitForFinished(30000));
    QCOMPARE(cli.exitCode(), 0);
    // The child's JSON must be exactly an object with an empty runs array and nothing else.
    QCOMPARE(QJsonDocument::fromJson(cli.readAllStandardOutput()).object(), QJsonObject({{"runs", QJsonArray()}}));
    // The same QProcess is started again once the first child has finished.
    cli.start(QM_CLI_PATH, {"analyse", "--help"});
    QVERIFY(cli.waitForFinished(30000));
    QCOMPARE(cli.exitCode(), 0);
    QVERIFY(cli.readAllStandardOutput().startsWith("usage: qm-cli analyse TABLEFILE [--temperature C] [--json]\n"));
  }
};

QTEST_GUILESS_MAIN(TestAnalyseCommand)
#include "tst_analyse_command.moc"
