// Every file qm-cli writes, when the write fails (a file-size limit, a full disk): the old file
// stays byte for byte, no temporary file is left, the message names the system's reason, and the
// status is 1. Beside them, outputs that would replace the command's own input, and pictures cut
// short, which are refused before anything is written.

#include <QDir>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

#include <cerrno>
#include <csignal>
#include <cstring>

#include <sys/resource.h>
#include <unistd.h>

namespace {

const QByteArray kPrevious = "previous contents\n";

void writeFile(const QString& path, const QByteArray& bytes) {
  QFile file(path);
  QVERIFY(file.open(QIODevice::WriteOnly));
  QCOMPARE(file.write(bytes), bytes.size());
}

QByteArray readAll(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("(missing)");
}

// A ten-minute insulation test of 600 rows, enough to fill a few kilobytes in any format.
QByteArray table() {
  QByteArray text = "No\tTime\tValue\tUnit\tFunction\tRemark\r\n";
  for (int i = 0; i < 600; ++i) {
    text += QByteArray::number(i + 1) + '\t' + QTime(10, 0).addSecs(i).toString("HH:mm:ss").toLatin1() + '\t' +
            QByteArray::number(100 + i) + "\tM\xA6\xB8\tIR:1000V 40G\xA6\xB8\tPI\r\n";
  }
  return text;
}

struct Run {
  int status = -1;
  QString err;
};

Run runCli(const QString& folder, const QStringList& args, rlim_t fileSizeLimit = RLIM_INFINITY) {
  QProcess cli;
  cli.setWorkingDirectory(folder);
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  environment.insert("LC_ALL", "C");
  environment.insert("XDG_RUNTIME_DIR", folder + "/runtime");
  environment.insert("XDG_STATE_HOME", folder + "/state");
  cli.setProcessEnvironment(environment);
  cli.setChildProcessModifier([fileSizeLimit] {
    // A write past the limit then fails with EFBIG rather than ending the process, as a disk
    // that is full would fail it.
    ::signal(SIGXFSZ, SIG_IGN);
    rlimit limit{};
    ::getrlimit(RLIMIT_FSIZE, &limit);
    limit.rlim_cur = fileSizeLimit;
    ::setrlimit(RLIMIT_FSIZE, &limit);
  });
  cli.start(QM_CLI_PATH, args);
  if (!cli.waitForFinished(120000)) {
    return {};
  }
  return {cli.exitStatus() == QProcess::NormalExit ? cli.exitCode() : -2, QString::fromUtf8(cli.readAllStandardError())};
}

}  // namespace

class TestFailedWrites : public QObject {
  Q_OBJECT

private slots:
  void initTestCase() {
    QVERIFY(folder_.isValid());
    writeFile(folder_.filePath("t.txt"), table());
    QImage picture(400, 150, QImage::Format_RGB32);
    picture.fill(Qt::darkGreen);
    QVERIFY(picture.save(folder_.filePath("whole.bmp"), "BMP"));
    QVERIFY(picture.save(folder_.filePath("whole.png"), "PNG"));
    QVERIFY(picture.save(folder_.filePath("whole.jpg"), "JPEG"));
    writeFile(folder_.filePath("cut.bmp"), readAll(folder_.filePath("whole.bmp")).left(1000));
    writeFile(folder_.filePath("cut.png"), readAll(folder_.filePath("whole.png")).chopped(20));
    writeFile(folder_.filePath("cut.jpg"), readAll(folder_.filePath("whole.jpg")).chopped(40));
    writeFile(folder_.filePath("empty.bmp"), {});
    QVERIFY(QFile::link(folder_.filePath("t.txt"), folder_.filePath("link.txt")));
    QVERIFY(QDir(folder_.path()).mkdir("sub"));
    QVERIFY(QDir(folder_.path()).mkdir("runtime"));
    QVERIFY(QFile::setPermissions(folder_.filePath("runtime"), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner));
    QVERIFY(QFile::copy(folder_.filePath("whole.png"), folder_.filePath("picture.html")));
  }

  // With a file-size limit of 4 kB every output is cut short by the system.
  void limitedWriteLeavesTheOldFile_data() {
    QTest::addColumn<QStringList>("args");
    const auto row = [](const char* name, QStringList args) { QTest::newRow(name) << args; };
    row("convert to text", {"convert", "t.txt", "old.xls"});
    row("convert to packet", {"convert", "t.txt", "old.xml"});
    row("report as PDF", {"report", "t.txt", "old.pdf"});
    row("report as HTML", {"report", "t.txt", "old.html"});
    row("report as text", {"report", "t.txt", "old.txt"});
    row("report as CSV", {"report", "t.txt", "old.csv"});
    row("insulation report", {"report", "t.txt", "old.pdf", "--layout", "insulation"});
    row("snapshot", {"snapshot", "t.txt", "old.bmp"});
  }
  void limitedWriteLeavesTheOldFile() {
    QFETCH(QStringList, args);
    const QString out = folder_.filePath(args[2]);
    writeFile(out, kPrevious);
    const QStringList before = QDir(folder_.path()).entryList(QDir::Files);
    const Run run = runCli(folder_.path(), args, 4096);
    QCOMPARE(run.status, 1);
    QVERIFY2(run.err.contains(QString::fromLocal8Bit(std::strerror(EFBIG))), qPrintable(run.err));
    QCOMPARE(readAll(out), kPrevious);
    QCOMPARE(QDir(folder_.path()).entryList(QDir::Files), before);
    QFile::remove(out);
  }

  // A text log whose file cannot grow past a limit, which cuts a line wherever it falls (in a
  // time, in a function text): the logger cuts the file back to its last whole line and says how
  // many rows it holds, so the file loads.
  void limitedLogEndsWithAWholeLine_data() {
    QTest::addColumn<int>("limit");
    QTest::newRow("3 kB") << 3000;
    QTest::newRow("16 kB") << 16384;
  }
  void limitedLogEndsWithAWholeLine() {
    QFETCH(int, limit);
    const Run run = runCli(folder_.path(), {"log", "--simulate", "--from", "166", "--speed", "50", "--out", "log.txt"}, rlim_t(limit));
    QCOMPARE(run.status, 1);
    const QRegularExpressionMatch said =
        QRegularExpression("cannot write 'log.txt': (.+); it holds (\\d+) whole rows\n").match(run.err);
    QVERIFY2(said.hasMatch(), qPrintable(run.err));
    QCOMPARE(said.captured(1), QString::fromLocal8Bit(std::strerror(EFBIG)));
    const QByteArray log = readAll(folder_.filePath("log.txt"));
    QVERIFY2(log.size() <= limit && log.size() > limit - 100, qPrintable(QString::number(log.size())));
    QVERIFY(log.endsWith("\r\n"));
    QCOMPARE(log.count("\r\n"), said.captured(2).toInt() + 1);
    const Run load = runCli(folder_.path(), {"convert", "log.txt", "log.xml"});
    QVERIFY2(load.status == 0, qPrintable(load.err));
    QFile::remove(folder_.filePath("log.txt"));
    QFile::remove(folder_.filePath("log.xml"));
  }

  void outputThatIsTheInputIsRefused_data() {
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QString>("err");
    const auto row = [](const char* name, QStringList args, const char* err) { QTest::newRow(name) << args << QString(err); };
    row("report onto its table", {"report", "t.txt", "t.txt"},
        "qm-cli report: 't.txt' is the table file it reports; the report would replace it\n");
    row("report onto its picture", {"report", "t.txt", "picture.html", "--layout", "graph", "--picture", "picture.html"},
        "qm-cli report: 'picture.html' is the report's picture; the report would replace it\n");
    row("convert onto its input by another path", {"convert", "t.txt", "sub/../t.txt"},
        "qm-cli convert: 'sub/../t.txt' is the file it converts; give another name for the copy\n");
    row("convert onto its input through a link", {"convert", "t.txt", "link.txt"},
        "qm-cli convert: 'link.txt' is the file it converts; give another name for the copy\n");
    row("snapshot onto its table", {"snapshot", "t.txt", "t.txt"},
        "qm-cli snapshot: 't.txt' is the table file it draws; the picture would replace it\n");
  }
  void outputThatIsTheInputIsRefused() {
    QFETCH(QStringList, args);
    QFETCH(QString, err);
    const QByteArray tableBefore = readAll(folder_.filePath("t.txt"));
    const QByteArray pictureBefore = readAll(folder_.filePath("picture.html"));
    const Run run = runCli(folder_.path(), args);
    QCOMPARE(run.status, 2);
    QCOMPARE(run.err, err);
    QCOMPARE(readAll(folder_.filePath("t.txt")), tableBefore);
    QCOMPARE(readAll(folder_.filePath("picture.html")), pictureBefore);
  }

  void damagedPictureIsRefused_data() {
    QTest::addColumn<QString>("picture");
    QTest::addColumn<QString>("why");
    const qint64 bmpSize = QFileInfo(folder_.filePath("whole.bmp")).size();
    QTest::newRow("BMP cut to 1000 bytes") << "cut.bmp"
                                           << QStringLiteral("truncated: 1,000 of %1 bytes").arg(QLocale(QLocale::English).toString(bmpSize));
    QTest::newRow("PNG without its end") << "cut.png" << "truncated: the PNG picture ends without its IEND chunk";
    QTest::newRow("JPEG without its end") << "cut.jpg" << "truncated: the JPEG picture ends without its end marker";
    QTest::newRow("empty") << "empty.bmp" << "";
  }
  void damagedPictureIsRefused() {
    QFETCH(QString, picture);
    QFETCH(QString, why);
    const QString out = folder_.filePath("graph.html");
    const Run run = runCli(folder_.path(), {"report", "t.txt", "graph.html", "--layout", "graph", "--picture", picture});
    QCOMPARE(run.status, 1);
    QVERIFY2(run.err.startsWith(QStringLiteral("qm-cli report: Cannot load the picture \"%1\": ").arg(picture)), qPrintable(run.err));
    QVERIFY2(run.err.contains(why), qPrintable(run.err));
    QVERIFY(!QFile::exists(out));
    // The whole picture makes a report.
    const Run whole = runCli(folder_.path(), {"report", "t.txt", "graph.html", "--layout", "graph", "--picture", "whole.jpg"});
    QCOMPARE(whole.status, 0);
    QFile::remove(out);
  }

  // A real full disk: a small file system of its own, in a mount namespace of its own (root only;
  // CI runs as root, and there a test that cannot run fails). A logger is warned there too.
  void fullDiskLeavesTheOldFile() {
    if (::geteuid() != 0 || QStandardPaths::findExecutable("unshare").isEmpty()) {
      if (qEnvironmentVariableIsSet("CI")) {
        QFAIL("a full disk needs root and unshare under CI");
      }
      QSKIP("a full disk needs root and unshare");
    }
    const QString script = QStringLiteral(
        "set -e; mount -t tmpfs -o size=64k tmpfs full; printf 'previous contents\\n' > full/old.pdf; "
        "head -c 40000 /dev/zero > full/filler; status=0; %1 report t.txt full/old.pdf || status=$?; "
        "echo \"status=$status\"; ls -A full; cat full/old.pdf; "
        "XDG_STATE_HOME=\"$PWD/full/state\" %1 log --simulate --count 2 --decimal-separator . >/dev/null")
                               .arg(QStringLiteral(QM_CLI_PATH));
    QVERIFY(QDir(folder_.path()).mkpath("full"));
    QProcess shell;
    shell.setWorkingDirectory(folder_.path());
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("XDG_RUNTIME_DIR", folder_.filePath("runtime"));
    shell.setProcessEnvironment(environment);
    shell.start("unshare", {"-m", "sh", "-c", script});
    QVERIFY(shell.waitForFinished(120000));
    const QString out = QString::fromUtf8(shell.readAllStandardOutput());
    const QString err = QString::fromUtf8(shell.readAllStandardError());
    QCOMPARE(out, QStringLiteral("status=1\nfiller\nold.pdf\nprevious contents\n"));
    QVERIFY2(err.contains(QString::fromLocal8Bit(std::strerror(ENOSPC))), qPrintable(err));
    // A logger whose journal would fill the disk within the hour is told at once.
    QVERIFY2(err.contains("has room for less than an hour of readings"), qPrintable(err));
  }

private:
  QTemporaryDir folder_;
};

QTEST_MAIN(TestFailedWrites)
#include "tst_failed_writes.moc"
