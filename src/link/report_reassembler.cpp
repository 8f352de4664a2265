/*
 * Turns each report's payload into hex text in frameHex_ and ends the frame at the first report
 * without payload. It hands on a frame only if kFrameEnd stands at kFrameEndOffset.
 */
#include "link/report_reassembler.h"

#include "core/meter_frame.h"

#include <algorithm>
#include <limits>

namespace qm::link {
namespace {

constexpr char kHexDigits[] = "0123456789ABCDEF";

}  // namespace

ReportReassembler::ReportReassembler(FrameSink frameSink) : frameSink_(std::move(frameSink)) {
  frameHex_.reserve(2 * kFrameTextLength);
}

void ReportReassembler::addReport(std::uint8_t /*reportId*/, const std::uint8_t* data, std::uint16_t size) {
  // Every report with data counts as empty until its payload resets the count, and the cap stops
  // overflow; a report of size 0 is not counted.
  if (size >= 1 && emptyReportCount_ < std::numeric_limits<std::int32_t>::max()) {
    ++emptyReportCount_;
  }
  const unsigned count = size >= 1 ? data[0] & 0x0FU : 0;
  if (count >= 1 && count <= 9) {
    emptyReportCount_ = 0;
    if (discardingUntilPause_) {
      return;
    }
    frameInProgress_ = true;
    // A count beyond the report's end takes only the bytes that are there.
    const std::size_t present = std::min<std::size_t>(count, size - 1U);
    // Whole bytes that still fit under kMaxFrameHex: with 4,090 characters held, room is 3 bytes.
    const std::size_t room = (kMaxFrameHex - frameHex_.size()) / 2;
    for (std::size_t i = 1; i <= std::min(present, room); ++i) {
      frameHex_.push_back(kHexDigits[data[i] >> 4]);
      frameHex_.push_back(kHexDigits[data[i] & 0x0F]);
    }
    return;
  }
  discardingUntilPause_ = false;
  if (frameInProgress_) {
    endFrame();
  }
  frameInProgress_ = false;
}

void ReportReassembler::discardUntilPause() {
  frameHex_.clear();
  frameInProgress_ = false;
  discardingUntilPause_ = true;
}

void ReportReassembler::endFrame() {
  // A frame too short to reach offset plus kFrameEnd's length gives a shorter view, which cannot
  // match.
  const std::string_view end = std::string_view(frameHex_).substr(
      std::min(frameHex_.size(), kFrameEndOffset), kFrameEnd.size());
  if (end == kFrameEnd && frameSink_) {
    frameSink_(frameHex_);
  }
  frameHex_.clear();
}

}  // namespace qm::link
