// The test records' side file: a record per run, written aside and renamed into place, read back
// whole or not at all (a version-1 file's one record for every run), and kept in step with the
// table file by the record keeper; the day of a run and how it reads.

#include "analysis/lab_settings.h"
#include "analysis/test_record_file.h"
#include "analysis/test_record_keeper.h"
#include "core/durable_file.h"

#include <QDir>
#include <QFile>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTimeZone>
#include <QtTest>

#include <cerrno>
#include <cstring>

using qm::analysis::RunRecords;
using qm::analysis::TestRecord;

Q_DECLARE_METATYPE(std::optional<double>)

namespace {

TestRecord sampleRecord() {
  TestRecord record;
  record.assetId = QStringLiteral("M-104");
  record.assetDescription = QStringLiteral("Cooling water pump motor, 6.6 kV");
  record.site = QStringLiteral("Pumphouse 2");
  record.operatorName = QStringLiteral("J. Müller");
  record.ambientCelsius = 21.5;
  record.humidityPercent = 60;
  record.insulationClass = QStringLiteral("F");
  record.notes = QStringLiteral("Line 1\nline 2 \"quoted\" Ω");
  return record;
}

// A second run's record: the fields the first leaves out, with its day and offset.
TestRecord secondRunRecord() {
  TestRecord record;
  record.assetId = QStringLiteral("M-104");
  record.connection = QStringLiteral("V-PE");
  record.testVolts = 1000;
  record.windingCelsius = 35.5;
  record.instrument = {QStringLiteral("QM840"), QStringLiteral("2301-0042"), QDate(2026, 3, 1)};
  record.date = QDate(2026, 12, 13);
  record.utcOffsetSeconds = 3600;
  return record;
}

// Writes the records of `runs` beside `table`; an empty text when it could.
QString writeRecords(const QString& table, const std::vector<TestRecord>& runs) {
  return qm::analysis::writeTestRecords(table, runs);
}

void writeFile(const QString& name, const QByteArray& bytes) {
  QFile file(name);
  QVERIFY(file.open(QIODevice::WriteOnly));
  QCOMPARE(file.write(bytes), bytes.size());
}

QByteArray contents(const QString& name) {
  QFile file(name);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

}  // namespace

class TestTestRecord : public QObject {
  Q_OBJECT

private slots:
  void roundTrip() {
    QTemporaryDir dir;
    const QString table = dir.filePath("readings.xls");
    QCOMPARE(qm::analysis::testRecordFileName(table), dir.filePath("readings.xls.test.json"));
    QCOMPARE(writeRecords(table, {sampleRecord(), secondRunRecord()}), QString());
    const qm::analysis::TestRecordRead read = qm::analysis::readTestRecords(table);
    QCOMPARE(read.error, QString());
    QVERIFY(read.records);
    QCOMPARE(read.records->of(0), sampleRecord());
    QCOMPARE(read.records->of(1), secondRunRecord());
    QVERIFY(read.records->of(2).isEmpty());  // a run the file has no record for
    const QByteArray bytes = contents(dir.filePath("readings.xls.test.json"));
    for (const char* member : {"\"version\": 2", "\"ambient_temperature_c\": 21.5", "\"date\": \"2026-12-13\"",
                               "\"utc_offset_seconds\": 3600", "\"calibration_due\": \"2026-03-01\""}) {
      QVERIFY2(bytes.contains(member), member);
    }
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList{"readings.xls.test.json"});  // nothing left aside
  }

  // A version-1 file, as the program wrote it before runs had records of their own: its record
  // applies to every run, until a run is given one of its own.
  void versionOneAppliesToEveryRun() {
    QTemporaryDir dir;
    const QString table = dir.filePath("readings.xls");
    writeFile(qm::analysis::testRecordFileName(table),
              "{\n    \"ambient_temperature_c\": 21.5,\n    \"asset_description\": \"Cooling water pump motor, 6.6 kV\",\n"
              "    \"asset_id\": \"M-104\",\n    \"humidity_percent\": 60,\n    \"insulation_class\": \"F\",\n"
              "    \"notes\": \"Line 1\\nline 2 \\\"quoted\\\" \u03a9\",\n    \"operator\": \"J. M\u00fcller\",\n"
              "    \"site\": \"Pumphouse 2\"\n}\n");
    const qm::analysis::TestRecordRead read = qm::analysis::readTestRecords(table);
    QCOMPARE(read.error, QString());
    QVERIFY(read.records);
    RunRecords records = *read.records;
    QCOMPARE(records.of(0), sampleRecord());
    QCOMPARE(records.of(7), sampleRecord());

    records.set(1, secondRunRecord(), 3);
    QCOMPARE(records.of(0), sampleRecord());
    QCOMPARE(records.of(1), secondRunRecord());
    QCOMPARE(records.of(2), sampleRecord());
    QVERIFY(records.of(3).isEmpty());
    QCOMPARE(records.perRun(3), (std::vector<TestRecord>{sampleRecord(), secondRunRecord(), sampleRecord()}));
  }

  void noSideFile() {
    QTemporaryDir dir;
    const qm::analysis::TestRecordRead read = qm::analysis::readTestRecords(dir.filePath("readings.xml"));
    QVERIFY(!read.records);
    QCOMPARE(read.error, QString());
  }

  void badSideFile_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("why");
    QTest::newRow("not JSON") << QByteArray("asset M-104") << "not JSON";
    QTest::newRow("cut short") << QByteArray("{\"site\": \"Pump") << "not JSON";
    QTest::newRow("an array") << QByteArray("[1, 2]") << "not a JSON object";
    QTest::newRow("a number for a text") << QByteArray("{\"site\": 12}") << "\"site\" must be a text";
    QTest::newRow("a text for a number") << QByteArray("{\"ambient_temperature_c\": \"20\"}")
                                         << "\"ambient_temperature_c\" must be a number from -50 to 150, or null";
    QTest::newRow("too hot") << QByteArray("{\"ambient_temperature_c\": 151}") << "from -50 to 150";
    QTest::newRow("humidity over 100 %") << QByteArray("{\"humidity_percent\": 100.5}") << "from 0 to 100";
    QTest::newRow("a later version") << QByteArray("{\"version\": 3, \"runs\": []}") << "version 3 is not one this program reads";
    QTest::newRow("runs not a list") << QByteArray("{\"version\": 2, \"runs\": {}}") << "\"runs\" must be a list of records";
    QTest::newRow("a run not an object") << QByteArray("{\"version\": 2, \"runs\": [{}, 5]}") << "run 2: not a JSON object";
    QTest::newRow("a bad field in run 2") << QByteArray("{\"version\": 2, \"runs\": [{}, {\"winding_temperature_c\": 300}]}")
                                          << "run 2: \"winding_temperature_c\" must be a number from -50 to 250";
    QTest::newRow("a date that is none") << QByteArray("{\"date\": \"2026-02-30\", \"utc_offset_seconds\": 0}")
                                         << "\"date\" must be a date such as \"2026-12-13\"";
    QTest::newRow("a date without its offset") << QByteArray("{\"date\": \"2026-12-13\"}")
                                               << "\"date\" and \"utc_offset_seconds\" go together";
    QTest::newRow("an instrument's bad date")
        << QByteArray("{\"instrument\": {\"model\": \"QM840\", \"calibration_due\": \"next May\"}}")
        << "in \"instrument\": \"calibration_due\" must be a date";
    QTest::newRow("larger than 1 MB") << QByteArray("{\"notes\": \"") + QByteArray(1 << 20, 'x') + "\"}" << "larger than 1 MB";
  }
  void badSideFile() {
    QFETCH(QByteArray, bytes);
    QFETCH(QString, why);
    QTemporaryDir dir;
    const QString table = dir.filePath("readings.txt");
    writeFile(qm::analysis::testRecordFileName(table), bytes);
    const qm::analysis::TestRecordRead read = qm::analysis::readTestRecords(table);
    QVERIFY(!read.records);
    QVERIFY2(read.error.startsWith(dir.filePath("readings.txt.test.json") + ": ") && read.error.contains(why), qPrintable(read.error));
  }

  // Unknown members and nulls are no error: a later version may add fields.
  void lenientWhereItIsSafe() {
    QTemporaryDir dir;
    const QString table = dir.filePath("readings.txt");
    writeFile(qm::analysis::testRecordFileName(table), "{\"site\": \"Yard\", \"humidity_percent\": null, \"voltage\": 1000}");
    const qm::analysis::TestRecordRead read = qm::analysis::readTestRecords(table);
    QVERIFY(read.records);
    QCOMPARE(read.records->of(0).site, QString("Yard"));
    QVERIFY(!read.records->of(0).humidityPercent);
  }

  // A side file that cannot be written leaves the one before as it was.
  void failedWriteKeepsTheOldFile() {
    QTemporaryDir dir;
    const QString table = dir.filePath("readings.txt");
    QCOMPARE(writeRecords(table, {sampleRecord()}), QString());
    const QByteArray before = contents(qm::analysis::testRecordFileName(table));
    QVERIFY(QFile::setPermissions(dir.path(), QFileDevice::ReadOwner | QFileDevice::ExeOwner));
    TestRecord changed = sampleRecord();
    changed.site = QStringLiteral("elsewhere");
    const QString error = writeRecords(table, {changed});
    QVERIFY(QFile::setPermissions(dir.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner));
    if (QFileInfo(dir.path()).isWritable() && error.isEmpty()) {
      QSKIP("the folder stays writable (running as root)");
    }
    QVERIFY2(error.startsWith("cannot write " + qm::analysis::testRecordFileName(table)), qPrintable(error));
    QCOMPARE(contents(qm::analysis::testRecordFileName(table)), before);
  }

  // A full disk or a failing one, as the durable write meets them: the side file stays as it was
  // and the message says why.
  void failingDiskKeepsTheOldFile() {
    QTemporaryDir dir;
    const QString table = dir.filePath("readings.txt");
    QCOMPARE(writeRecords(table, {sampleRecord()}), QString());
    const QByteArray before = contents(qm::analysis::testRecordFileName(table));
    TestRecord changed = sampleRecord();
    changed.site = QStringLiteral("elsewhere");
    qm::injectDurableFailure(qm::DurableFailure{qm::DurableStep::Write, ENOSPC});
    const QString error = writeRecords(table, {changed});
    qm::injectDurableFailure(std::nullopt);
    QCOMPARE(error, "cannot write " + qm::analysis::testRecordFileName(table) + ": " + QString::fromLocal8Bit(std::strerror(ENOSPC)));
    QCOMPARE(contents(qm::analysis::testRecordFileName(table)), before);
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList{"readings.txt.test.json"});
  }

  void measurementText_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("accepted");
    QTest::addColumn<std::optional<double>>("value");
    QTest::newRow("blank") << "  " << true << std::optional<double>();
    QTest::newRow("whole") << "20" << true << std::optional(20.0);
    QTest::newRow("point") << "21.5" << true << std::optional(21.5);
    QTest::newRow("negative") << "-5" << true << std::optional(-5.0);
    QTest::newRow("lowest") << "-50" << true << std::optional(-50.0);
    QTest::newRow("below the lowest") << "-50.1" << false << std::optional(7.0);
    QTest::newRow("above the highest") << "150.5" << false << std::optional(7.0);
    QTest::newRow("letters") << "warm" << false << std::optional(7.0);
    QTest::newRow("unit typed") << "20 °C" << false << std::optional(7.0);
    QTest::newRow("infinity") << "inf" << false << std::optional(7.0);
  }
  void measurementText() {
    QFETCH(QString, text);
    QFETCH(bool, accepted);
    std::optional<double> value = 7.0;
    QCOMPARE(qm::analysis::parseMeasurement(text, -50, 150, value), accepted);
    QTEST(value, "value");
  }

  // The keeper writes the records beside the table's file once there is one, brings a file's own
  // records when it is opened, and never lets an old side file speak for a new table.
  void keeperFollowsTheTableFile() {
    QTemporaryDir dir;
    const QString first = dir.filePath("first.xml");
    const QString second = dir.filePath("second.xls");
    qm::analysis::TestRecordKeeper keeper;
    const auto recordsOf = [](const QString& table) { return qm::analysis::readTestRecords(table).records.value_or(RunRecords{}); };

    QCOMPARE(keeper.setRecord(1, sampleRecord(), 2), QString());
    QVERIFY(QDir(dir.path()).isEmpty());  // no table file yet: kept only
    QCOMPARE(keeper.tableSaved(first, 2), QString());
    QVERIFY(recordsOf(first).of(0).isEmpty());
    QCOMPARE(recordsOf(first).of(1), sampleRecord());

    TestRecord changed = sampleRecord();
    changed.ambientCelsius.reset();
    QCOMPARE(keeper.setRecord(0, changed, 2), QString());
    QCOMPARE(recordsOf(first).of(0), changed);  // written at once
    QCOMPARE(recordsOf(first).of(1), sampleRecord());

    QCOMPARE(keeper.tableOpened(second), QString());  // no side file: no records
    QVERIFY(keeper.records().isEmpty());
    QCOMPARE(keeper.tableOpened(first), QString());
    QCOMPARE(keeper.record(0), changed);
    QCOMPARE(keeper.record(1), sampleRecord());

    // Saving no records over a table that had some removes the stale side file.
    QCOMPARE(keeper.tableOpened(second), QString());
    QCOMPARE(keeper.tableSaved(first, 2), QString());
    QVERIFY(!QFile::exists(qm::analysis::testRecordFileName(first)));

    writeFile(qm::analysis::testRecordFileName(second), "{");
    QVERIFY(keeper.tableOpened(second).contains("not JSON"));
    QVERIFY(keeper.records().isEmpty());
    QCOMPARE(keeper.tableFileName(), second);

    keeper.tableCleared();
    QVERIFY(keeper.tableFileName().isEmpty());
  }

  // A run begun live takes the day and offset of its first reading, once; a day the user entered
  // stays.
  void liveRunTakesItsDay() {
    qm::analysis::TestRecordKeeper keeper;
    const QDateTime firstReading(QDate(2026, 12, 13), QTime(0, 2, 11), QTimeZone(3600));
    keeper.runStartedLive(0, firstReading, 1);
    QCOMPARE(keeper.record(0).date, QDate(2026, 12, 13));
    QCOMPARE(keeper.record(0).utcOffsetSeconds, std::optional<std::int32_t>(3600));
    keeper.runStartedLive(0, firstReading.addDays(1), 1);
    QCOMPARE(keeper.record(0).date, QDate(2026, 12, 13));
    QVERIFY(keeper.record(1).isEmpty());
  }

  // The instruments and company come back as they were kept; settings that cannot be written say
  // so, naming their file.
  void labSettingsAreKept() {
    qm::analysis::LabSettings lab;
    lab.company = {QStringLiteral("Rivera Rewinds Ltd"), QStringLiteral("1 Mill Lane\nLeeds"), QByteArray("\x89PNG\r\n", 6)};
    lab.instruments = {{QStringLiteral("QM840"), QStringLiteral("2301-0042"), QDate(2026, 3, 1)},
                       {QStringLiteral("QM830"), QString(), QDate()}};
    QCOMPARE(qm::analysis::saveLabSettings(lab), QString());
    QCOMPARE(qm::analysis::loadLabSettings(), lab);
    lab.instruments.pop_back();  // a shorter list leaves no instrument behind
    QCOMPARE(qm::analysis::saveLabSettings(lab), QString());
    QCOMPARE(qm::analysis::loadLabSettings(), lab);

    // A file where the settings' folder should be: no folder, even for root.
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + "/qm-interface";
    QVERIFY(QDir(folder).removeRecursively());
    writeFile(folder, "not a folder");
    lab.company.name = QStringLiteral("Elsewhere");
    const QString error = qm::analysis::saveLabSettings(lab);
    QVERIFY(QFile::remove(folder));
    QCOMPARE(error, "The instruments and the company cannot be kept in " + folder + "/qm-interface.conf: it cannot be written.");
  }

  // A day as the analysis window and the report show it, and the moment as JSON gives it.
  void runStartReads() {
    qm::analysis::TestRun run;
    run.startTime = (2 * 60 + 11) * 1000;
    TestRecord record;
    const qm::log::TimeOfDayFormat timeFormat(QStringLiteral("HH:mm:ss"), QLocale::c());
    QCOMPARE(qm::analysis::runStartText(run, record, timeFormat, QLocale::c()), QString("00:02:11"));
    QVERIFY(!qm::analysis::runStart(run, record));
    record.date = QDate(2026, 12, 13);
    record.utcOffsetSeconds = -5 * 3600;
    QCOMPARE(qm::analysis::runStartText(run, record, timeFormat, QLocale::c()), QString("13 Dec 2026 00:02:11"));
    QCOMPARE(qm::analysis::runStart(run, record)->toString(Qt::ISODate), QString("2026-12-13T00:02:11-05:00"));

    // A day entered by hand takes this computer's offset on that day; the same day keeps its own.
    qm::analysis::setTestDate(record, QDate(2026, 12, 13), run.startTime);
    QCOMPARE(record.utcOffsetSeconds, std::optional<std::int32_t>(-5 * 3600));
    qm::analysis::setTestDate(record, QDate(2026, 7, 1), run.startTime);
    QCOMPARE(record.utcOffsetSeconds, std::optional(QDateTime(QDate(2026, 7, 1), QTime(0, 2, 11)).offsetFromUtc()));
    qm::analysis::setTestDate(record, QDate(), run.startTime);
    QVERIFY(!record.date.isValid() && !record.utcOffsetSeconds);
  }
};

QTEST_GUILESS_MAIN(TestTestRecord)
#include "tst_test_record.moc"
