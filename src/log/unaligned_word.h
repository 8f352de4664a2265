#pragma once

// Parsers of the table files compare and hash short texts a word at a time rather than byte by
// byte: a call to memcmp, or a loop, for a dozen bytes costs more than the rest of the work.

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace qm::log {

// The bytes at `at` as one `Word`, however they are aligned, in the processor's byte order.
template <typename Word>
Word unalignedWord(const char* at) {
  Word word;
  std::memcpy(&word, at, sizeof word);
  return word;
}

// Four to eight bytes at `at` as one word, byte i in bits 8i to 8i + 7 whatever the processor's
// byte order, the bits above them clear: two reads of four that overlap in the middle, the second
// shifted to where its bytes stand.
inline std::uint64_t fourToEightBytes(const char* at, std::size_t count) {
  std::uint32_t first = unalignedWord<std::uint32_t>(at);
  std::uint32_t last = unalignedWord<std::uint32_t>(at + count - 4);
  if constexpr (std::endian::native == std::endian::big) {
    first = __builtin_bswap32(first);
    last = __builtin_bswap32(last);
  }
  return first | std::uint64_t{last} << (8 * (count - 4));
}

// Whether `a` and `b` hold the same bytes, compared sixteen or eight bytes at a time, the last
// piece overlapping the one before: a call to memcmp costs more than the compare for the few dozen
// bytes of the texts of a row.
inline bool sameBytes(std::string_view a, std::string_view b) {
  const std::size_t size = a.size();
  if (size != b.size()) {
    return false;
  }
#if defined(__SSE2__)
  if (size >= 16) {
    auto differ = [&](std::size_t at) {
      const __m128i left = _mm_loadu_si128(reinterpret_cast<const __m128i*>(a.data() + at));
      const __m128i right = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b.data() + at));
      return _mm_movemask_epi8(_mm_cmpeq_epi8(left, right)) ^ 0xFFFF;
    };
    int differs = differ(size - 16);
    for (std::size_t at = 0; at + 16 < size; at += 16) {
      differs |= differ(at);
    }
    return differs == 0;
  }
#endif
  if (size < 8) {
    return a == b;
  }
  std::uint64_t differ = 0;
  for (std::size_t at = 0; at + 8 < size; at += 8) {
    differ |= unalignedWord<std::uint64_t>(a.data() + at) ^ unalignedWord<std::uint64_t>(b.data() + at);
  }
  return (differ | (unalignedWord<std::uint64_t>(a.data() + size - 8) ^ unalignedWord<std::uint64_t>(b.data() + size - 8))) == 0;
}

}  // namespace qm::log
