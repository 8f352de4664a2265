/*
 * Tests the decode, simulate, replay, list, log and record commands of qm-cli. Most tests call the
 * commands' run functions in process, with string streams in place of standard input, output and
 * error; a few start the built program as a child. Frames come from FrameBuilder or from the
 * simulated meter as hex frame text, and cable reports come from CableReportStream or from
 * ScriptedReports plugged into a VirtualHidBus, so no hardware is needed. Decode and replay both
 * turn their input into tab-separated reading lines, and several tests compare the two paths.
 * Status 0 means success, 1 that some input or output failed, and 2 a usage error.
 */
#include "cli/decode_command.h"
#include "cli/link_commands.h"
#include "cli/reading_file_writer.h"
#include "cli/record_command.h"
#include "cli/replay_command.h"
#include "cli/simulate_command.h"
#include "sim/cable_report_stream.h"
#include "sim/frame_encoder.h"
#include "sim/meter_model.h"
#include "sim/virtual_hid_bus.h"
#include "display/frame_builder.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <fstream>
#include <sstream>

namespace {

// The status of one in-process decode call and the text it wrote, read as UTF-8.
struct Run {
  int status;
  QString out;
  QString err;
};

// Feeds input to the decode command as its standard input. args are only those after the command
// name.
Run decode(const std::vector<std::string>& args, const std::string& input) {
  std::istringstream in(input);
  std::ostringstream out;
  std::ostringstream err;
  const int status = qm::cli::runDecode(args, in, out, err);
  return {status, QString::fromStdString(out.str()), QString::fromStdString(err.str())};
}

// 5.000 GΩ at 5000 V: value digits 5. 0 0 0, GΩ, test voltage 5 0 0 0 V.
std::string gigaOhmFrame() {
  // The builder chain yields the frame's hex text, which the tests below expect to decode to 5.000
  // GΩ under IR:5000V 1000GΩ.
  return FrameBuilder()
      .valueDigit(1, codeA::k5 | codeA::kFlag)
      .valueDigit(2, codeA::k0)
      .valueDigit(3, codeA::k0)
      .valueDigit(4, codeA::k0)
      .bits(29, 8)
      .testVoltageDigit(1, codeB::k5)
      .testVoltageDigit(2, codeB::k0)
      .testVoltageDigit(3, codeB::k0)
      .testVoltageDigit(4, codeB::k0 | codeB::kFlag);
}

// Each char is cast to unsigned char before std::tolower, which keeps negative char values away
// from a function that does not accept them.
std::string toLower(std::string text) {
  for (char& c : text) {
    c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  }
  return text;
}

}  // namespace

class TestCliCommands : public QObject {
  Q_OBJECT

private slots:
  void readingFields() {
    // Two lines: the 5.000 GΩ frame ending in CR LF and an empty builder's frame ending in a bare
    // LF, and both line ends are read. The "," separator prints the value as 5,000. The empty
    // frame has no value but keeps unit and function, and its last field is 0 where the full
    // frame's is 1.
    const Run run = decode({"--decimal-separator", ","}, gigaOhmFrame() + "\r\n" + FrameBuilder().text() + "\n");
    QCOMPARE(run.status, 0);
    QCOMPARE(run.err, QString());
    QCOMPARE(run.out, QString::fromUtf8("5,000\tGΩ\tIR:5000V 1000GΩ\tContinuous\t1\n"
                                        "\tGΩ\tIR:5000V 1000GΩ\tContinuous\t0\n"));
  }

  void stateFields() {
    const Run run = decode({"--state", "--decimal-separator", "."}, gigaOhmFrame());
    // chopped(1) drops the final newline before splitting. --state adds two fields to the five of
    // a plain reading line.
    const QStringList fields = run.out.chopped(1).split('\t');
    QCOMPARE(fields.size(), 7);
    // The sixth field names the lit labels in ASCII order; the seventh gives name=value pairs for
    // digit positions.
    QCOMPARE(fields[5], QString("CONok KD Label10 Label3 Label4 Label7 Label9 LabelA LabelB LabelC LabelD Labgo1 Point1 rsUSB"));
    QCOMPARE(fields[6], QString("LabelA=5 LabelB=0 LabelC=0 LabelD=0 Label3=5 Label7=0 Label10=0 Label9=0 "
                                "H_Time1=8 H_Time2=8 M_Time1=8 M_Time2=8 stor2=8"));
  }

  void lowerCaseAndLongLines() {
    // Lowercase hex is read like uppercase, and text after the frame's 44 characters is ignored
    // rather than reported.
    const Run run = decode({"--decimal-separator", "."}, toLower(gigaOhmFrame()) + "trailing junk\n");
    QCOMPARE(run.status, 0);
    QVERIFY(run.out.startsWith("5.000\t"));
  }

  // A line that is no frame text is named with what is wrong, the lines around it still decode,
  // and the status says something was skipped.
  void badLinesAreSkippedAndReported_data() {
    QTest::addColumn<QString>("bad");
    QTest::addColumn<QString>("why");
    const QString good = QString::fromStdString(gigaOhmFrame());
    QTest::newRow("not hex") << good.left(10) + "X" + good.mid(11) << "-:2: character 11 ('X') is not a hex digit";
    QTest::newRow("short") << "FFFF" << "-:2: the line has 4 characters, a frame text has 44";
    // One character short is enough to refuse a line; the message gives its length of 43.
    QTest::newRow("one short") << good.chopped(1) << "-:2: the line has 43 characters";
    QTest::newRow("empty") << "" << "-:2: the line has 0 characters";
  }
  void badLinesAreSkippedAndReported() {
    QFETCH(QString, bad);
    QFETCH(QString, why);
    const std::string good = gigaOhmFrame();
    const Run run = decode({"--decimal-separator", "."}, good + "\n" + bad.toStdString() + "\n" + good + "\n");
    // Status 1 reports the skipped line, while both good lines around it still print.
    QCOMPARE(run.status, 1);
    QCOMPARE(run.out, QString::fromUtf8("5.000\tGΩ\tIR:5000V 1000GΩ\tContinuous\t1\n").repeated(2));
    QVERIFY2(run.err.contains(why), qPrintable(run.err));
  }

  void usageErrors_data() {
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QString>("message");
    QTest::newRow("unknown option") << QStringList{"--fast"} << "unknown option '--fast'";
    QTest::newRow("separator without value") << QStringList{"--decimal-separator"} << "needs a value";
    // "0123456789" is ten bytes, one more than the nine allowed.
    QTest::newRow("separator too long") << QStringList{"--decimal-separator", "0123456789"} << "longer than 9 bytes";
    // The separator must be encodable in code page 936, and this four-byte UTF-8 sequence is
    // expected to fail that check.
    QTest::newRow("separator outside CP936") << QStringList{"--decimal-separator", "\xF0\x9F\x98\x80"} << "code page 936";
  }
  void usageErrors() {
    QFETCH(QStringList, args);
    QFETCH(QString, message);
    std::vector<std::string> argv;
    for (const QString& a : args) {
      argv.push_back(a.toStdString());
    }
    const Run run = decode(argv, gigaOhmFrame());
    // A usage error gives status 2 and decodes nothing, even with a valid frame on standard input.
    QCOMPARE(run.status, 2);
    QCOMPARE(run.out, QString());
    QVERIFY2(run.err.contains(message), qPrintable(run.err));
  }

  // The simulated meter's frames decode to the readings of its programme.
  void simulatedFramesDecode() {
    std::ostringstream frames;
    std::ostringstream err;
    // runSimulate writes frame text for four readings, and decode reads that text unchanged.
    QCOMPARE(qm::cli::runSimulate({"--from", "80", "--count", "4", "--interval", "250"}, frames, err), 0);
    const Run run = decode({"--decimal-separator", "."}, frames.str());
    QCOMPARE(run.status, 0);
    const QStringList lines = run.out.split('\n', Qt::SkipEmptyParts);
    QCOMPARE(lines.size(), 4);
    for (const QString& line : lines) {
      // Every line must be a DC voltage from 220.0 to 239.9 V, as the pattern's 2[23], one more
      // digit and one decimal allow.
      QVERIFY2(line.contains(QRegularExpression("^2[23]\\d\\.\\d\tV\tDCV  600V\tContinuous\t1$")), qPrintable(line));
    }
  }

  void simulateUsageErrors_data() {
    QTest::addColumn<QStringList>("args");
    // --seconds is a log option that simulate does not take, so it counts as unknown here.
    QTest::newRow("unknown") << QStringList{"--seconds", "3"};
    QTest::newRow("no number") << QStringList{"--count", "x"};
    QTest::newRow("missing value") << QStringList{"--from"};
    QTest::newRow("zero interval") << QStringList{"--interval", "0"};
    QTest::newRow("negative") << QStringList{"--count", "-1"};
  }
  void simulateUsageErrors() {
    QFETCH(QStringList, args);
    std::vector<std::string> argv;
    for (const QString& a : args) {
      argv.push_back(a.toStdString());
    }
    std::ostringstream out;
    std::ostringstream err;
    // Each bad argument list gives status 2, nothing on standard output and some message on
    // standard error.
    QCOMPARE(qm::cli::runSimulate(argv, out, err), 2);
    QCOMPARE(out.str(), std::string());
    QVERIFY(!err.str().empty());
  }

  // Replaying what the cable sent gives the same lines as decoding the frames the meter sent.
  void replayMatchesDecode() {
    // Cable reports for the first 2000 ms of the stream's time, each written as one line of
    // space-separated hex bytes, the form replay reads.
    qm::sim::CableReportStream stream;
    std::string reports;
    while (stream.now() < std::chrono::milliseconds(2000)) {
      const qm::sim::CableReport report = stream.nextReport();
      reports += QByteArray(reinterpret_cast<const char*>(report.data()), static_cast<qsizetype>(report.size())).toHex(' ').toStdString() + "\n";
    }
    std::string frames;
    const qm::sim::MeterModel meter;
    // Frames the meter shows at 0, 400, 800, 1200 and 1600 ms. The loop stops before 1900, so
    // there are five frames, matching the five lines checked below.
    for (int start = 0; start < 2000 - 100; start += 400) {
      frames += qm::sim::frameText(qm::sim::encodeFrame(meter.displayAt(std::chrono::milliseconds(start)))) + "\n";
    }
    std::istringstream in(reports);
    std::ostringstream out;
    std::ostringstream err;
    QCOMPARE(qm::cli::runReplay({"--state", "--decimal-separator", "."}, in, out, err), 0);
    const Run decoded = decode({"--state", "--decimal-separator", "."}, frames);
    // Replay builds frames out of the reports, and its --state output must equal decoding those
    // five frames directly.
    QCOMPARE(QString::fromStdString(out.str()), decoded.out);
    QCOMPARE(decoded.out.count('\n'), 5);
  }

  void replayRefusesBadLines() {
    const std::string frame = gigaOhmFrame();
    const QByteArray bytes = QByteArray::fromHex(QByteArray::fromStdString(frame));
    std::string input;
    // The frame's 22 bytes go out as report lines of at most 7 bytes, F7, F7, F7 then F1, each
    // line starting with F and its byte count.
    for (qsizetype at = 0; at < bytes.size(); at += 7) {
      const QByteArray chunk = bytes.mid(at, 7);
      input += QString("F%1 ").arg(chunk.size()).toStdString() + chunk.toHex(' ').toStdString() + "\n";
      if (at == 0) {
        input += "F1 0\nxyz\n";  // half a byte, then no hex at all
      }
    }
    input += "\n";  // a report without data bytes ends the frame
    std::istringstream in(input);
    std::ostringstream out;
    std::ostringstream err;
    // Status 1 for the refused lines, yet the frame still assembles from the good lines and
    // decodes in full.
    QCOMPARE(qm::cli::runReplay({"--decimal-separator", "."}, in, out, err), 1);
    QCOMPARE(QString::fromStdString(out.str()), QString::fromUtf8("5.000\tGΩ\tIR:5000V 1000GΩ\tContinuous\t1\n"));
    const QString errors = QString::fromStdString(err.str());
    QVERIFY2(errors.contains("-:2: a byte needs two hex digits") && errors.contains("-:3: character 1 ('x')"), qPrintable(errors));
  }

  void listTheSimulatedDesk() {
    std::ostringstream out;
    std::ostringstream err;
    // The simulated bus holds three devices, and the asterisk marks the one named USB to Serial.
    QCOMPARE(qm::cli::runList({"--simulate"}, out, err), 0);
    QCOMPARE(QString::fromStdString(out.str()), QString("  0\tUSB Keyboard\n  1\tDevice VID=1BCF PID=0005\n* 2\tUSB to Serial\n"));
    QCOMPARE(QString::fromStdString(err.str()), QString());
  }

  void linkUsageErrors_data() {
    QTest::addColumn<QString>("command");
    QTest::addColumn<QStringList>("args");
    QTest::newRow("list extra") << "list" << QStringList{"--all"};
    // The log rows refuse a count of 0, a limit of 0 or above 10,000,000, a negative interval, a
    // speed of 0 or above 100, and --from without --simulate.
    QTest::newRow("log count") << "log" << QStringList{"--count", "0"};
    QTest::newRow("log seconds") << "log" << QStringList{"--seconds"};
    QTest::newRow("log state") << "log" << QStringList{"--state"};
    QTest::newRow("log out without file") << "log" << QStringList{"--out"};
    QTest::newRow("log limit 0") << "log" << QStringList{"--limit", "0"};
    QTest::newRow("log limit beyond ten million") << "log" << QStringList{"--limit", "10000001"};
    QTest::newRow("log negative interval") << "log" << QStringList{"--interval", "-1"};
    QTest::newRow("log from without simulate") << "log" << QStringList{"--from", "166"};
    QTest::newRow("log speed 0") << "log" << QStringList{"--simulate", "--speed", "0"};
    QTest::newRow("log speed beyond 100") << "log" << QStringList{"--simulate", "--speed", "101"};
    QTest::newRow("replay two files") << "replay" << QStringList{"a", "b"};
  }
  void linkUsageErrors() {
    QFETCH(QString, command);
    QFETCH(QStringList, args);
    std::vector<std::string> argv;
    for (const QString& a : args) {
      argv.push_back(a.toStdString());
    }
    // Replay needs an input stream; an empty one is enough, since each call fails on its
    // arguments.
    std::istringstream in;
    std::ostringstream out;
    std::ostringstream err;
    const int status = command == "list" ? qm::cli::runList(argv, out, err)
                     : command == "log"  ? qm::cli::runLog(argv, out, err)
                                         : qm::cli::runReplay(argv, in, out, err);
    QCOMPARE(status, 2);
    // The message carries the synopsis of the command that was called.
    QVERIFY(err.str().find("usage: qm-cli " + command.toStdString()) != std::string::npos);
  }

  // An output file that cannot be written is refused before the cable is opened, and the message
  // says why.
  void unwritableOutputSaysWhy_data() {
    QTest::addColumn<QString>("command");
    QTest::addColumn<QString>("name");  // below a fresh folder
    QTest::addColumn<QString>("why");   // %1: the fresh folder
    QTest::newRow("log text into a missing folder") << "log" << "none/a.txt" << "the folder %1/none does not exist";
    QTest::newRow("log packet into a missing folder") << "log" << "none/a.xml" << "the folder %1/none does not exist";
    // "." cleans to the fresh folder itself, so the target is a folder.
    QTest::newRow("log onto a folder") << "log" << "." << "it is a folder";
    QTest::newRow("log below a file") << "log" << "file/a.txt" << "%1/file is not a folder";
    QTest::newRow("record into a missing folder") << "record" << "none/a.hex" << "the folder %1/none does not exist";
  }
  void unwritableOutputSaysWhy() {
    QFETCH(QString, command);
    QFETCH(QString, name);
    QFETCH(QString, why);
    QTemporaryDir dir;
    // A plain file named file, so that file/a.txt has a file where its folder should be.
    QFile plain(dir.filePath("file"));
    QVERIFY(plain.open(QIODevice::WriteOnly));
    plain.close();
    // cleanPath turns dir/. into dir, keeping the path in the expected message identical to the
    // one the command received.
    const std::string file = QDir::cleanPath(dir.filePath(name)).toStdString();
    std::ostringstream out;
    std::ostringstream err;
    // log takes its table through --out and record takes its file as a plain argument; both run on
    // the simulated cable.
    const int status = command == "log" ? qm::cli::runLog({"--simulate", "--out", file}, out, err)
                                        : qm::cli::runRecord({"--simulate", file}, out, err);
    QCOMPARE(status, 1);
    QCOMPARE(QString::fromStdString(err.str()),
             "qm-cli " + command + ": cannot write '" + QString::fromStdString(file) + "': " +
                 (why.contains("%1") ? why.arg(dir.path()) : why) + "\n");
    // After the refusal there is no file at the target path.
    QVERIFY(!QFileInfo(QString::fromStdString(file)).isFile());
  }

  // A headless logger on the simulated cable: numbered, time-stamped readings of the 500 V test on
  // standard output, and a table file that Open reads, one line written as each is logged.
  void logFromTheSimulatedCable() {
    QProcess cli;
    QTemporaryDir dir;
    const QString out = dir.filePath("readings.txt");
    cli.start(QM_CLI_PATH, {"log", "--simulate", "--count", "3", "--out", out, "--decimal-separator", "."});
    QVERIFY(cli.waitForFinished(30000));
    QCOMPARE(cli.exitCode(), 0);
    const QStringList lines = QString::fromUtf8(cli.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts);
    QCOMPARE(lines.size(), 3);
    for (int i = 0; i < 3; ++i) {
      // Six fields per line: the number counting from 1, the time of day with milliseconds, value,
      // unit, function and mode.
      const QStringList fields = lines[i].split('\t');
      QCOMPARE(fields.size(), 6);
      QCOMPARE(fields[0], QString::number(i + 1));
      QVERIFY(QTime::fromString(fields[1], "HH:mm:ss.zzz").isValid());
      QVERIFY(fields[3] == QString::fromUtf8("MΩ") || fields[3] == QString::fromUtf8("GΩ"));
      QCOMPARE(fields[4], QString::fromUtf8("IR:500V 20GΩ"));
    }

    QFile file(out);
    QVERIFY(file.open(QIODevice::ReadOnly));
    // Splitting on LF leaves each CR at the end of its line, and the final CR LF leaves an empty
    // last piece.
    const QList<QByteArray> fileLines = file.readAll().split('\n');
    QCOMPARE(fileLines.size(), 5);  // header, three rows, nothing after the last CR LF
    QCOMPARE(fileLines[0], QByteArray("No\tTime\tValue\tUnit\tFunction\tRemark\r"));
    // Index 3 is the third data row, after the header at index 0.
    QVERIFY(fileLines[3].startsWith("3\t"));
    QVERIFY(fileLines[3].endsWith("\tIR:500V 20G\xA6\xB8\tContinuous\r"));
    QVERIFY(fileLines[4].isEmpty());
  }

  // The rules of the window's toolbar and Record menu, as options: the limit ends the log; an XML
  // packet is written whole once logging has ended.
  void logUntilTheRecordLimitIntoAPacket() {
    QProcess cli;
    QTemporaryDir dir;
    const QString out = dir.filePath("readings.xml");
    // --limit 2 stops logging after two readings, and the .xml name makes the output a data
    // packet.
    cli.start(QM_CLI_PATH, {"log", "--simulate", "--limit", "2", "--no-repeat", "--out", out});
    QVERIFY(cli.waitForFinished(30000));
    QCOMPARE(cli.exitCode(), 0);
    // Reaching the limit ends the command with status 0 and a note on standard error.
    QVERIFY(QString::fromUtf8(cli.readAllStandardError()).contains("record limit of 2 readings is reached"));
    QFile file(out);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray packet = file.readAll();
    QVERIFY(packet.startsWith("<?xml version=\"1.0\" standalone=\"yes\"?>  <DATAPACKET Version=\"2.0\">"));
    // Exactly two ROW elements, one per logged reading.
    QCOMPARE(packet.count("<ROW RowState=\"4\" No="), 2);
    QVERIFY(packet.contains("<PARAMS CHANGE_LOG=\"1 0 4 2 0 4\"/>"));
  }

  // The interval lets the first reading through at once, as the window does, and the next ones
  // only after it: within a few seconds one reading of a 30-second interval is logged.
  void logIntervalLogsTheFirstReadingAtOnce() {
    QProcess cli;
    // Four seconds of logging with a 30 s interval: the first reading passes at once, and the next
    // would be due only at 30 s.
    cli.start(QM_CLI_PATH, {"log", "--simulate", "--interval", "30", "--seconds", "4"});
    QVERIFY(cli.waitForFinished(30000));
    QCOMPARE(cli.exitCode(), 0);
    QCOMPARE(QString::fromUtf8(cli.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts).size(), 1);
  }

  // A logger that cannot start, or stops before its first reading, leaves an old table file as it
  // was; the first reading replaces it with the header and that reading.
  void tableFileIsUntouchedUntilTheFirstReading() {
    QTemporaryDir dir;
    const QString name = dir.filePath("old.txt");
    const QByteArray old = "No\tTime\tValue\tUnit\tFunction\tRemark\r\n1\t08:00:00\t1.0\tV\tNULL\tNULL\r\n";
    QFile file(name);
    // The old file holds a header and one row, and must survive byte for byte.
    QVERIFY(file.open(QIODevice::WriteOnly) && file.write(old) == old.size());
    file.close();
    // Reads the file afresh on each call; a file that cannot be opened gives an empty array.
    const auto contents = [&name] {
      QFile read(name);
      return read.open(QIODevice::ReadOnly) ? read.readAll() : QByteArray();
    };

    qm::log::ReadingTable table;
    QString whyNot;
    {
      // Opening the writer leaves the file alone, and finishing with no rows added reports no
      // error and still leaves the old contents.
      const auto writer = qm::cli::ReadingFileWriter::open(name, whyNot);
      QVERIFY(writer != nullptr);
      QCOMPARE(contents(), old);
      QCOMPARE(writer->finish(table), QString());
      QCOMPARE(contents(), old);
    }
    // The first writer was destroyed at the end of the block, before this second one opens the
    // same file.
    const auto writer = qm::cli::ReadingFileWriter::open(name, whyNot);
    qm::log::RowFields row;
    row.No = 1;
    // 9 * 3,600,000 ms is 09:00:00, the time written in the row.
    row.Time = 9 * 3'600'000;
    row.text(qm::log::TextField::Value) = "2.5";
    // The first add replaces the old file with the header and this row; text fields never set are
    // written as NULL.
    QVERIFY(writer->add(row));
    QCOMPARE(writer->finish(table), QString());
    QCOMPARE(contents(), QByteArray("No\tTime\tValue\tUnit\tFunction\tRemark\r\n1\t09:00:00\t2.5\tNULL\tNULL\tNULL\r\n"));

    // With no cable at all the logger ends at once and the file stays as it was.
    QVERIFY(file.open(QIODevice::WriteOnly) && file.write(old) == old.size());
    // The old contents are back, so the cable-less run starts from the same file.
    file.close();
    std::ostringstream out;
    std::ostringstream err;
    // A bus with nothing plugged in is passed in place of the real one, so log finds no cable.
    auto bus = std::make_unique<qm::sim::VirtualHidBus>();
    // Status 1, and the file is never opened for writing.
    QCOMPARE(qm::cli::runLog({"--out", name.toStdString()}, out, err, std::move(bus)), 1);
    QVERIFY(QString::fromStdString(err.str()).contains("no \"USB to Serial\" cable"));
    QCOMPARE(contents(), old);
  }

  // What the cable delivered, report by report, in the form replay reads: replaying a recording
  // decodes what the simulated meter showed.
  void recordWritesWhatReplayReads() {
    qm::sim::CableReportStream stream;
    auto reports = std::make_shared<qm::sim::ScriptedReports>();
    QStringList expected;
    std::string delivered;
    // 80 reports. Each goes to the scripted cable with a 0 byte in front as its report ID, while
    // the expected line holds the bytes without it.
    for (int i = 0; i < 80; ++i) {
      const qm::sim::CableReport report = stream.nextReport();
      std::vector<std::uint8_t> withId{0};
      withId.insert(withId.end(), report.begin(), report.end());
      reports->push(withId);
      QString line;
      for (const std::uint8_t byte : report) {
        // Two uppercase hex digits per byte, separated by spaces, with the trailing space trimmed:
        // the line form record must write.
        line += QStringLiteral("%1 ").arg(byte, 2, 16, QLatin1Char('0')).toUpper();
      }
      expected << line.trimmed();
    }
    auto bus = std::make_unique<qm::sim::VirtualHidBus>();
    // The scripted cable is the only device on the bus, so record finds it.
    bus->plug(qm::sim::usbToSerialCable("sim://cable", reports));
    QTemporaryDir dir;
    const QString recording = dir.filePath("recording.txt");
    std::ostringstream out;
    std::ostringstream err;
    // --count 80 records exactly the 80 scripted reports.
    QCOMPARE(qm::cli::runRecord({"--count", "80", recording.toStdString()}, out, err, std::move(bus)), 0);
    QFile file(recording);
    QVERIFY(file.open(QIODevice::ReadOnly));
    // The recording equals the expected lines, so record drops the ID byte from each report.
    QCOMPARE(QString::fromLatin1(file.readAll()).split('\n', Qt::SkipEmptyParts), expected);

    // The recording goes straight to replay as its input and must decode to at least one reading
    // of the 500 V insulation function.
    std::ifstream replayed(recording.toStdString());
    std::ostringstream decoded;
    QCOMPARE(qm::cli::runReplay({"--decimal-separator", "."}, replayed, decoded, err), 0);
    QVERIFY2(QString::fromStdString(decoded.str()).contains("\tIR:500V 20G\u03A9\t"), decoded.str().c_str());
  }

  // Every command explains itself: how it is called, then its options; usage errors show the
  // synopsis only.
  void everyCommandTakesHelp_data() {
    QTest::addColumn<QString>("command");
    QTest::addColumn<QString>("option");
    // Each command is paired with text its help must contain: mostly an option, but for convert
    // and import-records a word of the synopsis or description.
    const std::pair<const char*, const char*> commands[] = {
        {"analyse", "--temperature"}, {"convert", "IN OUT"},     {"decode", "--decimal-separator"}, {"list", "--simulate"},
        {"log", "--interval"},       {"record", "--count"},             {"replay", "--state"},
        {"simulate", "--interval"},  {"snapshot", "--page-size"},     {"assets", "--search"},
        {"history", "--json"},       {"approve", "--by"},              {"export-records", "--database"},
        {"import-records", "conflict"}, {"backup", "--database"}};
    for (const auto& [command, option] : commands) {
      // The command name doubles as the row name.
      QTest::newRow(command) << command << option;
    }
  }
  void everyCommandTakesHelp() {
    QFETCH(QString, command);
    QFETCH(QString, option);
    QProcess cli;
    cli.start(QM_CLI_PATH, {command, "--help"});
    QVERIFY(cli.waitForFinished(30000));
    QCOMPARE(cli.exitCode(), 0);
    const QString help = QString::fromUtf8(cli.readAllStandardOutput());
    // Help goes to standard output with status 0 and starts with the command's synopsis.
    QVERIFY2(help.startsWith("usage: qm-cli " + command + " "), qPrintable(help));
    QVERIFY2(help.contains(option), qPrintable(help));
    // At least two lines: the synopsis, then the options.
    QVERIFY(help.count('\n') >= 2);
  }

  // The installed tool: files in order with one decoder, missing files reported, status 1.
  void wholeProgram() {
    QTemporaryDir dir;
    QFile first(dir.filePath("first.txt"));
    QVERIFY(first.open(QIODevice::WriteOnly));
    first.write(QByteArray::fromStdString(gigaOhmFrame() + "\r\n"));
    first.close();
    QProcess cli;
    // The missing file sits between two copies of the same file, so decode carries on after it and
    // prints both copies' readings.
    cli.start(QM_CLI_PATH, {"decode", "--decimal-separator", ".", first.fileName(), dir.filePath("missing.txt"), first.fileName()});
    QVERIFY(cli.waitForFinished(30000));
    // Status 1 for the missing file, even though the other two decoded.
    QCOMPARE(cli.exitCode(), 1);
    QCOMPARE(QString::fromUtf8(cli.readAllStandardOutput()).count("5.000\tGΩ"), 2);
    QVERIFY(QString::fromUtf8(cli.readAllStandardError()).contains("missing.txt"));
  }
};

QTEST_GUILESS_MAIN(TestCliCommands)
#include "tst_cli_commands.moc"
