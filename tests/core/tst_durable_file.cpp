// The one durable write: a failure at any step leaves the old file byte for byte, no temporary
// file behind, and the system's reason; success puts the whole new file in place.

#include "core/durable_file.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <csignal>
#include <cstring>
#include <optional>

#include <sys/resource.h>
#include <sys/stat.h>

namespace {

const QByteArray kOld = "the old file\n";

QByteArray contents(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

void writeFile(const QString& path, const QByteArray& bytes) {
  QFile file(path);
  QVERIFY(file.open(QIODevice::WriteOnly));
  QCOMPARE(file.write(bytes), bytes.size());
}

// What is in the folder besides `keep`: a temporary file left behind shows here.
QStringList othersIn(const QString& folder, const QStringList& keep) {
  QStringList others = QDir(folder).entryList(QDir::Files | QDir::Hidden);
  for (const QString& name : keep) {
    others.removeAll(name);
  }
  return others;
}

// A file-size limit for this process while it lives, with the signal it would raise ignored, as
// the programs ignore it.
class FileSizeLimit {
public:
  explicit FileSizeLimit(rlim_t bytes) {
    ::getrlimit(RLIMIT_FSIZE, &previous_);
    previousHandler_ = std::signal(SIGXFSZ, SIG_IGN);
    rlimit limit = previous_;
    limit.rlim_cur = bytes;
    ::setrlimit(RLIMIT_FSIZE, &limit);
  }
  ~FileSizeLimit() {
    ::setrlimit(RLIMIT_FSIZE, &previous_);
    std::signal(SIGXFSZ, previousHandler_);
  }

private:
  rlimit previous_{};
  void (*previousHandler_)(int) = nullptr;
};

}  // namespace

class TestDurableFile : public QObject {
  Q_OBJECT

private slots:
  void cleanup() { qm::injectDurableFailure(std::nullopt); }

  void failedWriteLeavesTheOldFile_data() {
    QTest::addColumn<int>("step");  // -1: a real file-size limit
    QTest::addColumn<int>("error");
    QTest::addColumn<QString>("reason");
    QTest::addColumn<bool>("newFileInPlace");
    QTest::newRow("file-size limit") << -1 << 0 << QString::fromLocal8Bit(std::strerror(EFBIG)) << false;
    QTest::newRow("write: no space") << int(qm::DurableStep::Write) << ENOSPC << QString::fromLocal8Bit(std::strerror(ENOSPC)) << false;
    QTest::newRow("file sync: I/O error") << int(qm::DurableStep::FileSync) << EIO << QString::fromLocal8Bit(std::strerror(EIO)) << false;
    QTest::newRow("rename: folder gone") << int(qm::DurableStep::Rename) << ENOENT << QString::fromLocal8Bit(std::strerror(ENOENT)) << false;
    // Once renamed the new file is there; the caller still hears that it may not survive a power cut.
    QTest::newRow("folder sync: I/O error") << int(qm::DurableStep::FolderSync) << EIO << QString::fromLocal8Bit(std::strerror(EIO)) << true;
  }
  void failedWriteLeavesTheOldFile() {
    QFETCH(int, step);
    QFETCH(int, error);
    QFETCH(QString, reason);
    QFETCH(bool, newFileInPlace);
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("table.txt"));
    writeFile(path, kOld);
    const QByteArray fresh(64 * 1024, 'x');

    std::optional<FileSizeLimit> limit;
    if (step < 0) {
      limit.emplace(4096);
    } else {
      qm::injectDurableFailure(qm::DurableFailure{static_cast<qm::DurableStep>(step), error});
    }
    qm::DurableFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(fresh);
    QVERIFY(!file.commit());
    limit.reset();
    QVERIFY(file.hasFailed());
    QCOMPARE(file.errorString(), reason);
    QCOMPARE(contents(path), newFileInPlace ? fresh : kOld);
    QCOMPARE(othersIn(folder.path(), {QStringLiteral("table.txt")}), QStringList());
  }

  void commitPutsTheWholeFileInPlace() {
    QTemporaryDir folder;
    const QString target = folder.filePath(QStringLiteral("kept.csv"));
    writeFile(target, kOld);
    QVERIFY(::chmod(QFile::encodeName(target).constData(), 0640) == 0);
    const QString link = folder.filePath(QStringLiteral("link.csv"));
    QVERIFY(QFile::link(target, link));

    qm::DurableFile file(link);
    QVERIFY(file.open(QIODevice::WriteOnly));
    QCOMPARE(file.write("new\n"), 4);
    QVERIFY2(file.commit(), qPrintable(file.errorString()));
    // The link stays a link; the file it names is replaced and keeps its permissions.
    QVERIFY(QFileInfo(link).isSymLink());
    QCOMPARE(contents(target), QByteArray("new\n"));
    struct stat status {};
    QVERIFY(::stat(QFile::encodeName(target).constData(), &status) == 0);
    QCOMPARE(status.st_mode & 07777, 0640U);
    QCOMPARE(othersIn(folder.path(), {QStringLiteral("kept.csv"), QStringLiteral("link.csv")}), QStringList());
  }

  void discardedOrUncommittedLeavesNothing() {
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("new.pdf"));
    {
      qm::DurableFile file(path);
      QVERIFY(file.open(QIODevice::WriteOnly));
      file.write("half");
    }
    QVERIFY(!QFile::exists(path));
    QCOMPARE(othersIn(folder.path(), {}), QStringList());

    qm::DurableFile missingFolder(folder.filePath(QStringLiteral("gone/new.pdf")));
    QVERIFY(!missingFolder.open(QIODevice::WriteOnly));
    QCOMPARE(missingFolder.errorString(), QString::fromLocal8Bit(std::strerror(ENOENT)));
  }
};

QTEST_GUILESS_MAIN(TestDurableFile)
#include "tst_durable_file.moc"
