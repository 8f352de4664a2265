/*
 * Keeps one journal file per running program. TableJournal, on the GUI thread, encodes each table
 * change as a record and queues its bytes with Writer. Writer's own thread writes each batch with
 * pwrite at the offset it tracks and syncs it with fdatasync, at most once per sync interval.
 * start makes a fresh, locked file; resume reopens a gone program's journal, cut to its whole
 * records, and appends after them. Records use the logger's next number once follow was called, 1
 * before. noteSaved replaces the file's content; endCleanly drops what is queued and deletes the
 * file.
 */
#include "log/table_journal.h"

#include "log/reading_logger.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <thread>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

namespace qm::log {
namespace {

// Turns an errno value into the system's message, read as local 8-bit text, for the error strings
// below.
QString reasonOf(int error) { return QString::fromLocal8Bit(std::strerror(error)); }

}  // namespace

QString journalFolder() {
  QString state = qEnvironmentVariable("XDG_STATE_HOME");
  // The XDG base directory rules say a relative XDG_STATE_HOME is ignored, so it falls back as if
  // unset.
  if (state.isEmpty() || QDir::isRelativePath(state)) {
    state = QDir::homePath() + QStringLiteral("/.local/state");
  }
  return state + QStringLiteral("/qm-interface");
}

// Writes and syncs the queued records on a thread of its own.
class TableJournal::Writer {
public:
  // Records go after the file's first `size` bytes.
  Writer(int handle, QString path, std::uint64_t size)
      : path_(std::move(path)), handle_(handle), size_(size), thread_([this] { run(); }) {}
  // stop(true) writes and syncs whatever is queued, and joins the thread before the handle it uses
  // is closed.
  ~Writer() {
    stop(true);
    ::close(handle_);
  }
  Writer(const Writer&) = delete;
  Writer& operator=(const Writer&) = delete;

  // `count` is how many records `bytes` holds; it is added to the durable count once they are
  // synced.
  void append(std::string_view bytes, std::uint64_t count) {
    {
      const std::lock_guard lock(mutex_);
      pending_.append(bytes);
      pendingCount_ += count;
    }
    wake_.notify_one();
  }
  // The file's content becomes `bytes` alone.
  void restart(std::string bytes, std::uint64_t count) {
    {
      // Queued but unwritten records are dropped: the file is truncated before these bytes go in,
      // and the durable count restarts at `count`.
      const std::lock_guard lock(mutex_);
      pending_ = std::move(bytes);
      pendingCount_ = count;
      restart_ = true;
    }
    wake_.notify_one();
  }
  // Ends the thread, writing what is queued first when `writeQueued`.
  void stop(bool writeQueued) {
    {
      const std::lock_guard lock(mutex_);
      // A second stop returns here without joining, so the destructor after endCleanly does not
      // join an already joined thread (std::thread would throw).
      if (stopping_) {
        return;
      }
      stopping_ = true;
      // Without writing, run finds nothing queued once stopping and ends without touching the
      // file.
      if (!writeQueued) {
        pending_.clear();
        restart_ = false;
      }
    }
    wake_.notify_one();
    thread_.join();
  }
  void setDurableListener(std::function<void(std::uint64_t)> listener) {
    const std::lock_guard lock(mutex_);
    durableListener_ = std::move(listener);
  }
  void setFailureListener(std::function<void(const QString&)> listener) {
    const std::lock_guard lock(mutex_);
    failureListener_ = std::move(listener);
  }
  void setSyncInterval(std::chrono::milliseconds interval) {
    const std::lock_guard lock(mutex_);
    syncInterval_ = interval;
  }
  QString error() const {
    const std::lock_guard lock(mutex_);
    return error_;
  }

private:
  void run() {
    std::unique_lock lock(mutex_);
    auto lastSync = std::chrono::steady_clock::time_point{};
    for (;;) {
      // Wakes only for work or a stop; lastSync starts at the clock's epoch, so the first batch
      // waits for no interval.
      wake_.wait(lock, [this] { return stopping_ || !pending_.empty() || restart_; });
      // Records that arrive within a second of the last sync's start wait for the next one: one
      // sync a second however fast readings come, and no record waits longer than a second and
      // the sync that takes it.
      wake_.wait_until(lock, lastSync + syncInterval_, [this] { return stopping_; });
      // Only a stop that dropped the queue leaves nothing here.
      if (pending_.empty() && !restart_) {
        if (stopping_) {
          return;
        }
        continue;
      }
      // The batch is taken under the lock, so appends made while it is on disk start a new queue
      // instead of waiting for the write.
      std::string bytes;
      bytes.swap(pending_);
      const std::uint64_t count = std::exchange(pendingCount_, 0);
      const bool restart = std::exchange(restart_, false);
      // Measured from the sync's start: a write taking 300 ms with a 1000 ms interval lets the
      // next sync start 700 ms after this one ends.
      lastSync = std::chrono::steady_clock::now();
      lock.unlock();
      const int error = writeAndSync(bytes, restart);
      lock.lock();
      if (error != 0) {
        // Only the first failure is kept and reported; the listener runs on this thread with the
        // lock held.
        if (error_.isEmpty()) {
          error_ = QStringLiteral("cannot write the journal '%1': %2").arg(path_, reasonOf(error));
          if (failureListener_) {
            failureListener_(error_);
          }
        }
      } else {
        // After a restart the count starts over: a restart batch of 2 records then a batch of 3
        // gives 5.
        durable_ = (restart ? 0 : durable_) + count;
        if (durableListener_) {
          durableListener_(durable_);
        }
      }
    }
  }

  // Runs without the lock: only this thread touches the file.
  int writeAndSync(std::string_view bytes, bool restart) {
    if (restart) {
      // Truncating and resetting size_ and broken_ lets a save recover a journal whose earlier
      // write failed.
      if (::ftruncate(handle_, 0) != 0) {
        return errno;
      }
      size_ = 0;
      broken_ = false;
    }
    // After a failed write the file may end in part of a record; what follows would never be
    // read, so nothing more is written until a save starts the journal afresh.
    if (broken_) {
      return EIO;
    }
    while (!bytes.empty()) {
      // pwrite may write less than asked; the loop continues at the new end until the whole batch
      // is written.
      const ssize_t written = ::pwrite(handle_, bytes.data(), bytes.size(), static_cast<off_t>(size_));
      if (written < 0 && errno == EINTR) {
        continue;
      }
      // A write of zero bytes is taken as a full disk.
      if (written <= 0) {
        broken_ = true;
        return written < 0 ? errno : ENOSPC;
      }
      bytes.remove_prefix(static_cast<std::size_t>(written));
      size_ += static_cast<std::uint64_t>(written);
    }
    // Records count as durable only after this sync succeeds.
    if (::fdatasync(handle_) != 0) {
      broken_ = true;
      return errno;
    }
    return 0;
  }

  const QString path_;
  const int handle_;
  // Guards every field below except size_ and broken_, which only the writer thread touches.
  mutable std::mutex mutex_;
  std::condition_variable wake_;
  std::string pending_;
  std::uint64_t pendingCount_ = 0;
  bool restart_ = false;
  bool stopping_ = false;
  std::chrono::milliseconds syncInterval_{1000};
  std::function<void(std::uint64_t)> durableListener_;
  std::function<void(const QString&)> failureListener_;
  QString error_;
  std::uint64_t durable_ = 0;
  // The writer thread's own.
  std::uint64_t size_ = 0;
  bool broken_ = false;
  std::thread thread_;  // last: it starts once everything above is made
};

namespace {

// Locks the journal open at `handle` for this program; false, with the reason, when another holds it.
bool lockJournal(int handle, const QString& path, QString& error) {
  // LOCK_NB makes a journal held by another process fail at once; the lock lasts until this handle
  // is closed.
  if (::flock(handle, LOCK_EX | LOCK_NB) != 0) {
    error = QStringLiteral("cannot lock the journal '%1': %2").arg(path, reasonOf(errno));
    return false;
  }
  return true;
}

// A journal's name and length must survive a power cut too.
void syncFolderOf(const QString& path) {
  // Syncing the folder makes the file's entry durable; a folder that cannot be opened is passed
  // over.
  if (const int folder = ::open(QFile::encodeName(QFileInfo(path).absolutePath()).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
      folder >= 0) {
    ::fsync(folder);
    ::close(folder);
  }
}

std::string startRecordOf(const QString& program) {
  std::string record;
  // Names this program, its process id and the start time in milliseconds since the epoch.
  journal::appendStart(record, {program.toStdString(), QCoreApplication::applicationPid(), QDateTime::currentMSecsSinceEpoch()});
  return record;
}

}  // namespace

std::unique_ptr<TableJournal> TableJournal::start(const QString& folder, const QString& program, QString& error) {
  if (!QDir().mkpath(folder)) {
    error = QStringLiteral("cannot make the journal folder '%1'").arg(folder);
    return nullptr;
  }
  // Named by when it began and by whom, with a count for the journals one process starts (the
  // lock, not the name, tells whether its program still runs).
  static std::atomic<int> started{0};
  const QString path = QStringLiteral("%1/%2-%3-%4-%5.journal")
                           .arg(folder, program, QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss")))
                           .arg(QCoreApplication::applicationPid())
                           .arg(++started);
  // 0600: only the owner may read the readings.
  const int handle = ::open(QFile::encodeName(path).constData(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (handle < 0) {
    error = QStringLiteral("cannot make the journal '%1': %2").arg(path, reasonOf(errno));
    return nullptr;
  }
  // The file just made is removed again so no journal without an owner is left behind.
  if (!lockJournal(handle, path, error)) {
    ::close(handle);
    ::unlink(QFile::encodeName(path).constData());
    return nullptr;
  }
  syncFolderOf(path);
  auto writer = std::make_unique<Writer>(handle, path, 0);
  return std::unique_ptr<TableJournal>(new TableJournal(path, std::move(writer), startRecordOf(program)));
}

std::unique_ptr<TableJournal> TableJournal::resume(const QString& path, std::uint64_t wholeBytes, const QString& program,
                                                   QString& error) {
  const int handle = ::open(QFile::encodeName(path).constData(), O_RDWR | O_CLOEXEC);
  if (handle < 0) {
    error = QStringLiteral("cannot open the journal '%1': %2").arg(path, reasonOf(errno));
    return nullptr;
  }
  if (!lockJournal(handle, path, error)) {
    ::close(handle);
    return nullptr;
  }
  // Records after a torn one would never be read: the torn end goes before this program writes.
  if (::ftruncate(handle, static_cast<off_t>(wholeBytes)) != 0 || ::fdatasync(handle) != 0) {
    error = QStringLiteral("cannot write the journal '%1': %2").arg(path, reasonOf(errno));
    ::close(handle);
    return nullptr;
  }
  syncFolderOf(path);
  auto writer = std::make_unique<Writer>(handle, path, wholeBytes);
  return std::unique_ptr<TableJournal>(new TableJournal(path, std::move(writer), startRecordOf(program)));
}

TableJournal::TableJournal(QString path, std::unique_ptr<Writer> writer, std::string startRecord)
    : path_(std::move(path)), writer_(std::move(writer)), startRecord_(std::move(startRecord)) {
  // The listener runs on the writer thread; the queued call emits writeFailed later on the thread
  // this object lives on.
  writer_->setFailureListener([this](const QString& why) {
    QMetaObject::invokeMethod(this, [this, why] { emit writeFailed(why); }, Qt::QueuedConnection);
  });
  // Every new or resumed journal gets this program's start record before any record of its own.
  writer_->append(startRecord_, 1);
}

TableJournal::~TableJournal() = default;

void TableJournal::follow(const ReadingTable& table, const ReadingLogger& logger) {
  table_ = &table;
  logger_ = &logger;
  // The connections end with this object; encoded_ is cleared before each record because it is
  // reused.
  connect(&table, &ReadingTable::rowAboutToBeDeleted, this, [this](std::size_t visibleIndex) {
    encoded_.clear();
    journal::appendDeleted(encoded_, nextRecordNo(), visibleIndex);
    writer_->append(encoded_, 1);
  });
  connect(&table, &ReadingTable::reset, this, [this] {
    encoded_.clear();
    journal::appendCleared(encoded_, nextRecordNo());
    writer_->append(encoded_, 1);
  });
}

std::int32_t TableJournal::nextRecordNo() const { return logger_ != nullptr ? logger_->nextRecordNo() : 1; }

void TableJournal::noteLogged(std::size_t row) {
  // A row the table does not have is not journaled.
  if (table_ == nullptr || row >= table_->rowCount()) {
    return;
  }
  const QDateTime now = QDateTime::currentDateTime();
  encoded_.clear();
  // The row's time of day comes from the table; the date (as a Julian day) and UTC offset are
  // taken now.
  journal::appendReading(encoded_, nextRecordNo(), {table_->row(row), now.date().toJulianDay(), now.offsetFromUtc()});
  writer_->append(encoded_, 1);
}

journal::OpenedRecord TableJournal::openedRecord(const QString& fileName, bool dataPacket) const {
  journal::OpenedRecord opened;
  opened.path = QFileInfo(fileName).absoluteFilePath().toStdString();
  opened.dataPacket = dataPacket;
  struct stat status {};
  // When stat fails, size and modification time keep OpenedRecord's defaults.
  if (::stat(QFile::encodeName(fileName).constData(), &status) == 0) {
    opened.size = static_cast<std::uint64_t>(status.st_size);
    // Example: 2 s and 5 ns give 2000000005.
    opened.modifiedNanoseconds = std::int64_t{status.st_mtim.tv_sec} * 1'000'000'000 + status.st_mtim.tv_nsec;
  }
  // Read when the record is made, that is after the load changed the table.
  opened.rowsAfter = table_ != nullptr ? table_->rowCount() : 0;
  return opened;
}

void TableJournal::noteOpened(const QString& fileName, bool dataPacket, std::size_t rowsBefore) {
  journal::OpenedRecord opened = openedRecord(fileName, dataPacket);
  opened.rowsBefore = rowsBefore;
  encoded_.clear();
  journal::appendOpened(encoded_, nextRecordNo(), opened);
  writer_->append(encoded_, 1);
}

void TableJournal::noteSaved(const QString& fileName, bool dataPacket) {
  journal::OpenedRecord opened = openedRecord(fileName, dataPacket);
  opened.saved = true;
  // The file becomes the start record and the saved record, two records in all; queued changes are
  // dropped because the saved file holds them.
  std::string records = startRecord_;
  journal::appendOpened(records, nextRecordNo(), opened);
  writer_->restart(std::move(records), 2);
}

void TableJournal::endCleanly() {
  // Queued records are dropped; the destructor's later stop returns early and only closes the
  // handle.
  writer_->stop(false);
  ::unlink(QFile::encodeName(path_).constData());
}

QString TableJournal::lowRoomWarning() const {
  // The cable delivers a frame, and so at most one reading, every 400 ms.
  constexpr std::uint64_t kReadingsPerHour = 3600 * 1000 / 400;
  // 3600000 / 400 = 9000 readings an hour, each counted at the largest record's size.
  constexpr std::uint64_t kBytesPerHour = kReadingsPerHour * journal::kLargestReadingRecord;
  const QString folder = QFileInfo(path_).absolutePath();
  struct statvfs disk {};
  if (::statvfs(QFile::encodeName(folder).constData(), &disk) != 0) {
    return {};  // the writer says so when a write fails
  }
  // f_bavail counts the blocks an unprivileged process may use, in units of f_frsize.
  const std::uint64_t freeBytes = std::uint64_t{disk.f_bavail} * disk.f_frsize;
  if (freeBytes >= kBytesPerHour) {
    return {};
  }
  return QStringLiteral("The disk of the reading journal ('%1') has room for less than an hour of readings (%2 kB "
                        "free): readings logged after that are not kept safe from a crash until the table is saved.")
      .arg(folder)
      .arg(freeBytes / 1024);
}

void TableJournal::setDurableListener(std::function<void(std::uint64_t)> listener) {
  writer_->setDurableListener(std::move(listener));
}

QString TableJournal::writeError() const { return writer_->error(); }

void TableJournal::setSyncInterval(std::chrono::milliseconds interval) { writer_->setSyncInterval(interval); }

}  // namespace qm::log
