#include "log/data_packet_change_log.h"

#include "log/unaligned_word.h"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <limits>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace qm::log::packet {

CountedEntries::CountedEntries(const ChangeLogEntry& last) : next_{last.row + 1, last.detail, last.kind} {
  char* const end = expected_.data() + expected_.size();
  char* at = std::to_chars(expected_.data(), end, next_.row).ptr;
  rowDigits_ = static_cast<std::size_t>(at - expected_.data());
  *at++ = ' ';
  at = std::to_chars(at, end, next_.detail).ptr;
  *at++ = ' ';
  at = std::to_chars(at, end, next_.kind).ptr;
  *at++ = ' ';
  size_ = static_cast<std::size_t>(at - expected_.data());
  possible_ = last.row != std::numeric_limits<std::uint32_t>::max();
}

std::uint32_t CountedEntries::match(std::string_view bytes, std::size_t& consumed) {
  std::uint32_t count = 0;
  consumed = 0;
#if defined(__SSE2__)
  // Sixteen bytes at a time while an entry fits in them, the entry kept in a register up to the
  // next row number ending in 9 (or the last row number): its units digit is counted up there, and
  // the entry in memory catches up after. Counting up in memory and reading it back whole made the
  // processor wait for the store every entry.
  while (possible_ && size_ <= 16 && bytes.size() - consumed >= 16) {
    const std::size_t units = rowDigits_ - 1;
    const auto left = static_cast<std::uint32_t>(
        std::min<std::uint64_t>('9' - expected_[units], std::numeric_limits<std::uint32_t>::max() - next_.row));
    const int sizeMask = (1 << size_) - 1;
    alignas(16) std::array<char, 16> unitOne{};
    unitOne[units] = 1;
    const __m128i one = _mm_load_si128(reinterpret_cast<const __m128i*>(unitOne.data()));
    __m128i expected = _mm_loadu_si128(reinterpret_cast<const __m128i*>(expected_.data()));
    std::uint32_t matched = 0;
    for (; matched <= left && bytes.size() - consumed >= 16; ++matched, consumed += size_) {
      const __m128i here = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes.data() + consumed));
      if ((_mm_movemask_epi8(_mm_cmpeq_epi8(here, expected)) & sizeMask) != sizeMask) {
        break;
      }
      expected = _mm_add_epi8(expected, one);
    }
    if (matched == 0) {
      return count;
    }
    count += matched;
    // The entry after the last one matched.
    next_.row += matched - 1;
    expected_[units] = static_cast<char>(expected_[units] + matched - 1);
    countUp();
    if (matched <= left && bytes.size() - consumed >= 16) {
      return count;  // an entry that is not the expected one
    }
  }
#endif
  while (possible_ && bytes.size() - consumed >= size_ && isExpected(bytes.data() + consumed)) {
    consumed += size_;
    ++count;
    countUp();
  }
  return count;
}

// The expected bytes at `at`, compared a word at a time, the last word overlapping the one
// before where the size is not a multiple of eight.
bool CountedEntries::isExpected(const char* at) const {
  if (size_ < 8) {
    return std::equal(expected_.data(), expected_.data() + size_, at);
  }
  for (std::size_t i = 0; i + 8 < size_; i += 8) {
    if (unalignedWord<std::uint64_t>(at + i) != unalignedWord<std::uint64_t>(expected_.data() + i)) {
      return false;
    }
  }
  return unalignedWord<std::uint64_t>(at + size_ - 8) == unalignedWord<std::uint64_t>(expected_.data() + size_ - 8);
}

void CountedEntries::countUp() {
  if (next_.row == std::numeric_limits<std::uint32_t>::max()) {
    possible_ = false;
    return;
  }
  ++next_.row;
  for (std::size_t i = rowDigits_; i-- > 0;) {
    if (expected_[i] != '9') {
      ++expected_[i];
      return;
    }
    expected_[i] = '0';
  }
  // All nines: one digit more, and the rest moves up.
  std::memmove(expected_.data() + 1, expected_.data(), size_);
  expected_[0] = '1';
  ++rowDigits_;
  ++size_;
}

}  // namespace qm::log::packet
