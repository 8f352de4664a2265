/*
 * Moves the simulated wire forward in virtual time and packs completed bytes into chip reports;
 * both tick methods advance the clock by one report period and send bytes up to it, and only
 * nextReport empties the buffer.
 */
#include "sim/cable_report_stream.h"

#include "sim/frame_encoder.h"

namespace qm::sim {

namespace {
constexpr std::size_t kMaxPayload = 7;
}

CableReportStream::CableReportStream(std::chrono::milliseconds framePeriod, std::chrono::milliseconds programmeStart)
    : framePeriod_(framePeriod), programmeStart_(programmeStart), frame_(encodeFrame(meter_.displayAt(programmeStart))) {}

void CableReportStream::sendBytesUpTo(std::chrono::microseconds time) {
  for (;;) {
    const std::chrono::microseconds frameStart = framePeriod_ * frameIndex_;
    if (bytesSent_ == frame_.size()) {
      const std::chrono::microseconds nextStart = frameStart + framePeriod_;
      if (nextStart > time) {
        return;
      }
      ++frameIndex_;
      bytesSent_ = 0;
      frame_ = encodeFrame(meter_.displayAt(programmeStart_ + std::chrono::duration_cast<std::chrono::milliseconds>(nextStart)));
      continue;
    }
    // Byte n of a frame completes at the frame's start plus (n + 1) byte times; at 4166 µs a byte,
    // bytes 0 and 1 of the first frame are done by 12 ms, so the first report carries two bytes.
    const std::chrono::microseconds byteDone = frameStart + kByteTime * static_cast<std::int64_t>(bytesSent_ + 1);
    if (byteDone > time) {
      return;
    }
    if (waiting_.size() < kChipBufferBytes) {
      waiting_.push_back(frame_[bytesSent_]);
    }
    ++bytesSent_;
  }
}

void CableReportStream::tickUnpolled() {
  clock_ += kReportPeriod;
  sendBytesUpTo(clock_);
}

CableReport CableReportStream::nextReport() {
  clock_ += kReportPeriod;
  sendBytesUpTo(clock_);
  CableReport report{};
  std::size_t count = 0;
  while (count < kMaxPayload && !waiting_.empty()) {
    report[1 + count++] = waiting_.front();
    waiting_.pop_front();
  }
  // The count sits in the low nibble of F0 and never exceeds 7.
  report[0] = static_cast<std::uint8_t>(0xF0 | count);
  return report;
}

}  // namespace qm::sim
