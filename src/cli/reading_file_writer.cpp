#include "cli/reading_file_writer.h"

#include "cli/output_file.h"
#include "log/table_files.h"
#include "log/text_table_file.h"

#include <QFile>
#include <QSaveFile>

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <thread>

#include <fcntl.h>
#include <unistd.h>

namespace qm::cli {

// Syncs the text file's data on a thread of its own, so that logging never waits on the disk: at
// most once a second, so that a log of many readings a second does not sync each, and within a
// second of a line, so that a power cut loses at most that second. The last sync is finish()'s.
class ReadingFileWriter::LineSync {
public:
  explicit LineSync(int handle) : handle_(handle), thread_([this] { run(); }) {}
  ~LineSync() {
    {
      const std::lock_guard lock(mutex_);
      stopping_ = true;
    }
    wake_.notify_one();
    thread_.join();
  }
  LineSync(const LineSync&) = delete;
  LineSync& operator=(const LineSync&) = delete;

  void noteWritten() {
    {
      const std::lock_guard lock(mutex_);
      written_ = true;
    }
    wake_.notify_one();
  }
  // The first error of a sync, an errno value; 0 while all went well.
  int error() const {
    const std::lock_guard lock(mutex_);
    return error_;
  }

private:
  static constexpr std::chrono::seconds kInterval{1};

  void run() {
    std::unique_lock lock(mutex_);
    auto lastSync = std::chrono::steady_clock::time_point{};
    for (;;) {
      wake_.wait(lock, [this] { return stopping_ || written_; });
      wake_.wait_until(lock, lastSync + kInterval, [this] { return stopping_; });
      if (stopping_) {
        return;
      }
      written_ = false;
      lock.unlock();
      const int error = ::fdatasync(handle_) == 0 ? 0 : errno;
      lastSync = std::chrono::steady_clock::now();
      lock.lock();
      if (error_ == 0) {
        error_ = error;
      }
    }
  }

  const int handle_;
  mutable std::mutex mutex_;
  std::condition_variable wake_;
  bool written_ = false;  // since the last sync began
  bool stopping_ = false;
  int error_ = 0;
  std::thread thread_;  // last: it starts once everything above is made
};

std::unique_ptr<ReadingFileWriter> ReadingFileWriter::open(const QString& fileName, QString& whyNot) {
  whyNot = whyNotWritableLater(fileName);
  if (!whyNot.isEmpty()) {
    return nullptr;
  }
  const bool isPacket = log::formatForFileName(fileName) == log::TableFileFormat::DataPacket;
  std::unique_ptr<ReadingFileWriter> writer(new ReadingFileWriter(fileName, isPacket));
  if (isPacket) {
    // The packet is saved through a temporary file beside it; make sure that one can be made
    // now rather than after hours of logging.
    QSaveFile probe(fileName);
    if (!probe.open(QIODevice::WriteOnly)) {
      whyNot = probe.errorString();
      return nullptr;
    }
    probe.cancelWriting();
  }
  return writer;
}

ReadingFileWriter::ReadingFileWriter(const QString& fileName, bool isPacket)
    : fileName_(fileName), isPacket_(isPacket) {}

ReadingFileWriter::~ReadingFileWriter() {
  sync_.reset();
  if (handle_ >= 0) {
    ::close(handle_);
  }
}

// The header goes out with the first reading, replacing what the file held.
bool ReadingFileWriter::startLines() {
  handle_ = ::open(QFile::encodeName(fileName_).constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (handle_ < 0) {
    error_ = errno;
    return false;
  }
  sync_ = std::make_unique<LineSync>(handle_);
  line_.assign(log::kTextTableHeader).append("\r\n");
  return writeLine(line_);
}

bool ReadingFileWriter::writeLine(std::string_view bytes) {
  const std::size_t size = bytes.size();
  while (!bytes.empty()) {
    const ssize_t written = ::write(handle_, bytes.data(), bytes.size());
    if (written < 0 && errno == EINTR) {
      continue;
    }
    if (written <= 0) {
      error_ = written < 0 ? errno : EIO;
      // A cut line at the end would make every load of the file fail there.
      cutBack_ = ::ftruncate(handle_, static_cast<off_t>(wholeBytes_)) == 0;
      return false;
    }
    bytes.remove_prefix(static_cast<std::size_t>(written));
  }
  wholeBytes_ += size;
  sync_->noteWritten();
  return true;
}

bool ReadingFileWriter::add(const log::RowFields& row) {
  if (isPacket_) {
    return true;
  }
  if (error_ == 0 && sync_) {
    error_ = sync_->error();
  }
  if (error_ != 0 || (handle_ < 0 && !startLines())) {
    return false;
  }
  line_.clear();
  log::appendTextTableLine(line_, row, timeFormat_);
  if (!writeLine(line_)) {
    return false;
  }
  ++rows_;
  return true;
}

QString ReadingFileWriter::failure() const {
  QString why = QString::fromLocal8Bit(std::strerror(error_));
  if (handle_ < 0) {
    return why;
  }
  if (!cutBack_) {
    return why + QStringLiteral("; it may end in a cut line");
  }
  return why + (rows_ == 1 ? QStringLiteral("; it holds 1 whole row") : QStringLiteral("; it holds %1 whole rows").arg(rows_));
}

QString ReadingFileWriter::finish(const log::ReadingTable& table) {
  if (isPacket_) {
    const log::TableFileOutcome outcome = log::saveTableToFile(table, fileName_, timeFormat_);
    return outcome.ok ? QString() : outcome.detail;
  }
  // A log that ended before its first reading leaves the file as it was.
  if (handle_ < 0) {
    return error_ == 0 ? QString() : failure();
  }
  if (error_ == 0) {
    error_ = sync_->error();
  }
  sync_.reset();
  // Also after a failure: the file cut back to its last whole line should stay so.
  if (::fdatasync(handle_) != 0 && error_ == 0) {
    error_ = errno;
  }
  if (::close(handle_) != 0 && error_ == 0) {
    error_ = errno;
  }
  const QString why = error_ == 0 ? QString() : failure();
  handle_ = -1;
  return why;
}

}  // namespace qm::cli
