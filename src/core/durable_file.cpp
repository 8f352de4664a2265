#include "core/durable_file.h"

#include <QFileInfo>
#include <QRandomGenerator>

#include <atomic>
#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace qm {
namespace {

// The injected failure: its step plus one (0: none) and its error.
std::atomic<int> injectedStep{0};
std::atomic<int> injectedError{0};

// The error a test injected at `step`, or 0.
int injected(DurableStep step) {
  return injectedStep.load() == static_cast<int>(step) + 1 ? injectedError.load() : 0;
}

QString reasonOf(int error) { return QString::fromLocal8Bit(std::strerror(error)); }

QString targetOf(const QString& fileName) {
  const QFileInfo info(fileName);
  if (!info.isSymLink()) {
    return info.absoluteFilePath();
  }
  const QString canonical = info.canonicalFilePath();
  return canonical.isEmpty() ? info.symLinkTarget() : canonical;
}

// Syncs the folder's entries, so that a rename in it survives a power cut.
int syncFolder(const QString& folder) {
  if (const int error = injected(DurableStep::FolderSync)) {
    return error;
  }
  const int handle = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (handle < 0) {
    return errno;
  }
  const int error = ::fsync(handle) == 0 ? 0 : errno;
  ::close(handle);
  return error;
}

}  // namespace

void injectDurableFailure(std::optional<DurableFailure> failure) {
  injectedError.store(failure ? failure->error : 0);
  injectedStep.store(failure ? static_cast<int>(failure->step) + 1 : 0);
}

DurableFile::DurableFile(const QString& fileName, QObject* parent)
    : QIODevice(parent), fileName_(fileName), targetPath_(targetOf(fileName)) {}

DurableFile::~DurableFile() { discard(); }

bool DurableFile::open(OpenMode mode) {
  if (handle_ >= 0 || mode != QIODevice::WriteOnly) {
    return false;
  }
  error_ = 0;
  struct stat target {};
  const QByteArray targetName = QFile::encodeName(targetPath_);
  const bool replacing = ::stat(targetName.constData(), &target) == 0;
  if (replacing && S_ISDIR(target.st_mode)) {
    return failWith(EISDIR);
  }
  // A name of our own, created with O_EXCL: mkstemp's files are private to their owner, and the
  // file put in place should have the permissions a new file gets, or those of the one it replaces.
  for (int attempt = 0; attempt < 100 && handle_ < 0; ++attempt) {
    temporaryPath_ = targetPath_ + QStringLiteral(".%1.part").arg(QRandomGenerator::global()->generate(), 8, 16, QChar(u'0'));
    handle_ = ::open(QFile::encodeName(temporaryPath_).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (handle_ < 0 && errno != EEXIST) {
      break;
    }
  }
  if (handle_ < 0) {
    const int error = errno;
    temporaryPath_.clear();
    return failWith(error);
  }
  if (replacing) {
    ::fchmod(handle_, target.st_mode & 07777);
  }
  return QIODevice::open(QIODevice::WriteOnly | QIODevice::Unbuffered);
}

void DurableFile::fail(int error) {
  if (error_ == 0) {
    error_ = error != 0 ? error : EIO;
    setErrorString(reasonOf(error_));
  }
}

bool DurableFile::failWith(int error) {
  fail(error);
  return false;
}

qint64 DurableFile::readData(char*, qint64) { return -1; }

qint64 DurableFile::writeData(const char* data, qint64 size) {
  if (handle_ < 0 || error_ != 0) {
    return -1;
  }
  if (const int error = injected(DurableStep::Write)) {
    failWith(error);
    return -1;
  }
  for (qint64 left = size; left > 0;) {
    const ssize_t written = ::write(handle_, data, static_cast<std::size_t>(left));
    if (written < 0 && errno == EINTR) {
      continue;
    }
    if (written <= 0) {
      // A write that takes nothing and says no error is a full device as far as we can tell.
      failWith(written < 0 ? errno : ENOSPC);
      return -1;
    }
    data += written;
    left -= written;
  }
  return size;
}

bool DurableFile::commit() {
  if (handle_ < 0) {
    if (error_ == 0) {
      fail(EBADF);
    }
    return false;
  }
  if (error_ == 0) {
    const int syncError = injected(DurableStep::FileSync);
    if (syncError != 0 || ::fsync(handle_) != 0) {
      fail(syncError != 0 ? syncError : errno);
    }
  }
  // Some file systems (NFS) report a failed write only when the file is closed.
  const int handle = handle_;
  handle_ = -1;
  QIODevice::close();
  if (::close(handle) != 0) {
    fail(errno);
  }
  if (error_ == 0) {
    const int renameError = injected(DurableStep::Rename);
    if (renameError != 0 ||
        ::rename(QFile::encodeName(temporaryPath_).constData(), QFile::encodeName(targetPath_).constData()) != 0) {
      fail(renameError != 0 ? renameError : errno);
    } else {
      temporaryPath_.clear();
      // The new file is in place now; a folder that cannot be synced still means it may not
      // survive a power cut, and the caller hears so.
      if (const int error = syncFolder(QFileInfo(targetPath_).absolutePath())) {
        fail(error);
      }
    }
  }
  discard();
  return error_ == 0;
}

void DurableFile::discard() {
  if (handle_ >= 0) {
    ::close(handle_);
    handle_ = -1;
    QIODevice::close();
  }
  if (!temporaryPath_.isEmpty()) {
    ::unlink(QFile::encodeName(temporaryPath_).constData());
    temporaryPath_.clear();
  }
}

}  // namespace qm
