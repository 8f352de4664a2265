// How qm-interface and qm-cli answer their command lines, seen from outside the way a user's shell
// sees them: --help and --version as GNU programs give them, and usage errors.

#include "core/version.h"

#include <QDir>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

// Runs the built programs as child processes and judges them only by exit code and output; each
// _data function fills a table, and the test of the same name runs once per row.
class TstCommandLine : public QObject {
  Q_OBJECT

private slots:
  void answers_data();
  void answers();
  void opensTheFileGiven_data();
  void opensTheFileGiven();
};

// Each row gives the program path, its arguments, whether a display may be reached, the expected
// exit code, the text stdout must begin with, pieces stdout must all contain, and one piece stderr
// must contain. The start is checked only when the code is 0, and an empty stderrHas matches any
// stderr.
void TstCommandLine::answers_data() {
  QTest::addColumn<QString>("program");
  QTest::addColumn<QStringList>("arguments");
  QTest::addColumn<bool>("withDisplay");  // false: no display can be opened
  QTest::addColumn<int>("status");
  QTest::addColumn<QString>("stdoutStart");
  QTest::addColumn<QStringList>("stdoutHas");
  QTest::addColumn<QString>("stderrHas");

  // QStringLiteral takes only a string literal, so the build must define both path macros as
  // quoted strings.
  const QString window = QStringLiteral(QM_INTERFACE_PATH);
  const QString cli = QStringLiteral(QM_CLI_PATH);
  const QString version = QLatin1String(qm::kProgramVersion);
  const QStringList licence{"\nCopyright (C) ", "\nLicense "};
  const QStringList helpOptions{"  -h, --help ", "  --version "};

  QTest::newRow("version") << window << QStringList{"--version"} << false << 0 << "qm-interface " + version + "\n"
                           << licence << "";
  QTest::newRow("help") << window << QStringList{"--help"} << false << 0 << "Usage: qm-interface [OPTION]... [FILE]\n"
                        << QStringList{"--simulate", "  -h, --help ", "      --version ", "Exit status:"} << "";
  // "-h" after "--simulate" still answers help with code 0 and no display, so help is settled
  // before any window is tried.
  QTest::newRow("help after an option") << window << QStringList{"--simulate", "-h"} << false << 0 << "Usage: "
                                        << QStringList{} << "";
  // After "--" even "--help" is a file name; a second one is one too many.
  QTest::newRow("no option after --") << window << QStringList{"--", "--help", "more.xls"} << true << 2 << ""
                                      << QStringList{} << "unexpected argument 'more.xls'";
  // A misspelt option ends with code 2; stderr only has to name it, with or without its dashes.
  QTest::newRow("unknown option") << window << QStringList{"--simulat"} << true << 2 << "" << QStringList{} << "simulat";
  // With no display to reach, "--simulate" alone fails with code 1 and a message that starts with
  // the program name.
  QTest::newRow("no display") << window << QStringList{"--simulate"} << false << 1 << "" << QStringList{}
                              << "qm-interface: the window cannot be shown: ";
  // One file name is accepted; the third argument is the extra one the error must name.
  QTest::newRow("a second file") << window << QStringList{"--simulate", "a.xls", "COM1"} << true << 2 << ""
                                 << QStringList{} << "unexpected argument 'COM1'";
  QTest::newRow("cli version") << cli << QStringList{"--version"} << false << 0 << "qm-cli " + version + "\n" << licence
                               << "";
  QTest::newRow("cli help") << cli << QStringList{"--help"} << false << 0 << "usage: qm-cli COMMAND"
                            << QStringList{"\n  decode ", "\n  log ", "  -h, --help ", "  --version ", "Exit status: "}
                            << "";
}

void TstCommandLine::answers() {
  QFETCH(QString, program);
  QFETCH(QStringList, arguments);
  QFETCH(bool, withDisplay);
  QFETCH(int, status);
  QFETCH(QString, stdoutStart);
  QFETCH(QStringList, stdoutHas);
  QFETCH(QString, stderrHas);

  QProcess process;
  // Rows without a display drop both display variables and force the xcb plugin, which then has
  // nothing to connect to. The other rows inherit the test's environment unchanged.
  if (!withDisplay) {
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.remove(QStringLiteral("DISPLAY"));
    environment.remove(QStringLiteral("WAYLAND_DISPLAY"));
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    process.setProcessEnvironment(environment);
  }
  process.start(program, arguments);
  // Sixty seconds bound the run, so a program that never finishes fails here instead of hanging
  // the test.
  QVERIFY(process.waitForFinished(60000));
  const QString out = QString::fromLocal8Bit(process.readAllStandardOutput());
  const QString err = QString::fromLocal8Bit(process.readAllStandardError());
  // A crash fails here, before the exit code is looked at.
  QCOMPARE(process.exitStatus(), QProcess::NormalExit);
  QVERIFY2(process.exitCode() == status, qPrintable(err));
  for (const QString& part : stdoutHas) {
    QVERIFY2(out.contains(part), qPrintable(part + " is not in:\n" + out));
  }
  // Checked for every row; with an empty stderrHas it cannot fail.
  QVERIFY2(err.contains(stderrHas), qPrintable(err));
  // On success stdout starts as expected and stderr is empty; on failure stdout is empty. Example:
  // "unknown option" needs code 2, empty stdout, and both "simulat" and "--help" in stderr.
  if (status == 0) {
    QVERIFY2(out.startsWith(stdoutStart), qPrintable(out));
    QVERIFY2(err.isEmpty(), qPrintable(err));
  } else {
    QVERIFY2(out.isEmpty(), qPrintable(out));
    // The error says what to do next, not only what went wrong.
    QVERIFY2(err.contains(QStringLiteral("--help")), qPrintable(err));
  }
}

// `qm-interface FILE` starts with FILE opened as File > Open opens it: its journal names the
// file. A file that cannot be read gets the load's message, and the window stays.
void TstCommandLine::opensTheFileGiven_data() {
  QTest::addColumn<QByteArray>("content");
  QTest::addColumn<bool>("opened");
  // Rows need the time format of the locale the program runs in; a header is a table file of no rows.
  QTest::newRow("table file") << QByteArray("No\tTime\tValue\tUnit\tFunction\tRemark\r\n") << true;
  // The second line holds no number under "No", so the load fails and the file is never
  // journalled.
  QTest::newRow("bad file") << QByteArray("No\tTime\r\nnot a number\r\n") << false;
}

// Writes the row's bytes to start.txt in a fresh temporary folder, starts qm-interface offscreen
// with that file, and then looks for the file's path in the journals the program writes.
void TstCommandLine::opensTheFileGiven() {
  QFETCH(QByteArray, content);
  QFETCH(bool, opened);
  QTemporaryDir folder;
  const QString table = folder.filePath(QStringLiteral("start.txt"));
  QFile file(table);
  QVERIFY(file.open(QIODevice::WriteOnly) && file.write(content) == content.size());
  file.close();

  QProcess process;
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
  // The program's state folder moves into the temporary folder, so only this run's journals are
  // searched, and they vanish with the folder.
  environment.insert(QStringLiteral("XDG_STATE_HOME"), folder.path());
  process.setProcessEnvironment(environment);
  process.start(QStringLiteral(QM_INTERFACE_PATH), {QStringLiteral("--simulate"), table});
  // Only the start is awaited; the program keeps running until terminate below.
  QVERIFY(process.waitForStarted());
  // True when any *.journal file in the folder's qm-interface subfolder holds the table's path as
  // UTF-8 bytes. A missing subfolder gives an empty list and false.
  const auto journalNamesTheFile = [&folder, &table] {
    const QString journals = folder.filePath(QStringLiteral("qm-interface"));
    for (const QString& name : QDir(journals).entryList({QStringLiteral("*.journal")}, QDir::Files)) {
      QFile journal(journals + QLatin1Char('/') + name);
      if (journal.open(QIODevice::ReadOnly) && journal.readAll().contains(table.toUtf8())) {
        return true;
      }
    }
    return false;
  };
  // Presence is polled for up to 20 s. Absence cannot be polled for, so a fixed 3 s wait comes
  // before the single check.
  if (opened) {
    QTRY_VERIFY_WITH_TIMEOUT(journalNamesTheFile(), 20000);
  } else {
    QTest::qWait(3000);
    QVERIFY(!journalNamesTheFile());
  }
  // Both rows need the program still running, so a file that fails to load must not end it.
  QCOMPARE(process.state(), QProcess::Running);
  process.terminate();
  QVERIFY(process.waitForFinished(20000));
}

// The test process needs no GUI of its own; the programs under test run in their own processes.
QTEST_GUILESS_MAIN(TstCommandLine)
#include "tst_command_line.moc"
