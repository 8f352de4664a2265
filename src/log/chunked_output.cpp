#include "log/chunked_output.h"

#include <utility>

namespace qm::log {

// The first buffer grows as bytes come, so that a small file costs no more memory than its bytes.
ChunkedOutput::ChunkedOutput(Write write) : write_(std::move(write)) {}

ChunkedOutput::~ChunkedOutput() {
  if (writer_) {
    writer_->wait();
  }
}

bool ChunkedOutput::finish() {
  if (writer_) {
    writer_->wait();
  }
  // The last bytes are written here: waiting for the writer thread would take as long.
  if (!failed_ && !filling_.empty() && !write_(filling_)) {
    failed_ = true;
  }
  filling_.clear();
  return !failed_;
}

void ChunkedOutput::flush() {
  if (failed_) {
    filling_.clear();
    return;
  }
  if (!writer_) {
    writer_ = std::make_unique<WorkerThread>();
  }
  // The buffer handed over last time in this place has been written once at most this many
  // jobs are left.
  writer_->waitUntilAtMost(kBuffersToWrite - 1);
  OutputBytes& full = full_[nextFull_];
  nextFull_ = (nextFull_ + 1) % kBuffersToWrite;
  std::swap(filling_, full);
  filling_.clear();
  // A file that filled one buffer is a large one: the next buffer is made full size at once, as
  // growing by doubling would copy it over and over until it was full.
  filling_.reserve(kBufferBytes - 1);
  writer_->post([this, &full] {
    if (!failed_ && !write_(full)) {
      failed_ = true;
    }
  });
}

}  // namespace qm::log
