#pragma once

// How a ReadingTable keeps its rows and texts, shared by the table and its row writers.

#include "core/large_page_memory.h"
#include "log/reading_table.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>
#include <utility>
#include <vector>

namespace qm::log {

// Interned texts: each distinct text is stored once, in blocks that never move, and found again
// through an open-addressing hash table of ids.
class ReadingTable::TextPool {
public:
  std::uint32_t intern(std::string_view text) {
    if ((entries_.size() + 1) * 2 > slots_.size()) {
      grow();
    }
    const std::size_t mask = slots_.size() - 1;
    for (std::size_t slot = hash(text) & mask;; slot = (slot + 1) & mask) {
      const std::uint32_t id = slots_[slot];
      if (id == kNoTextId) {
        const auto newId = static_cast<std::uint32_t>(entries_.size());
        entries_.push_back(keep(text));
        slots_[slot] = newId;
        return newId;
      }
      if (entries_[id] == text) {
        return id;
      }
    }
  }

  std::string_view text(std::uint32_t id) const {
    // An id beyond the pool is most likely a writer's stand-in that was never settled.
    Q_ASSERT_X(id < entries_.size(), "TextPool::text", "an id the pool never gave");
    return entries_[id];
  }
  std::size_t size() const { return entries_.size(); }

  std::size_t memoryBytes() const {
    return blockBytes_ + entries_.capacity() * sizeof(std::string_view) +
           slots_.capacity() * sizeof(std::uint32_t);
  }

private:
  // Blocks grow by doubling up to their most, so that a table of a few texts keeps them in a few
  // hundred bytes. A text is at most a field wide, so it fits in any block.
  static constexpr std::size_t kLeastBlockBytes = 256;
  static constexpr std::size_t kMostBlockBytes = 64 * 1024;
  static_assert(kTextFieldBytes <= kLeastBlockBytes);

  static std::size_t hash(std::string_view text) {
    std::uint64_t value = 14695981039346656037ull;
    for (const char byte : text) {
      value = (value ^ static_cast<unsigned char>(byte)) * 1099511628211ull;
    }
    value ^= value >> 33;
    value *= 0xff51afd7ed558ccdull;
    return static_cast<std::size_t>(value ^ (value >> 33));
  }

  std::string_view keep(std::string_view text) {
    Q_ASSERT(text.size() <= kTextFieldBytes);
    if (blocks_.empty() || blockUsed_ + text.size() > blockSize_) {
      blockSize_ = blocks_.empty() ? kLeastBlockBytes : std::min(2 * blockSize_, kMostBlockBytes);
      blocks_.push_back(std::make_unique_for_overwrite<char[]>(blockSize_));
      blockBytes_ += blockSize_;
      blockUsed_ = 0;
    }
    char* place = blocks_.back().get() + blockUsed_;
    std::copy(text.begin(), text.end(), place);
    blockUsed_ += text.size();
    return {place, text.size()};
  }

  void grow() {
    std::vector<std::uint32_t> grown(std::max<std::size_t>(64, slots_.size() * 2), kNoTextId);
    const std::size_t mask = grown.size() - 1;
    for (std::uint32_t id = 0; id < entries_.size(); ++id) {
      std::size_t slot = hash(entries_[id]) & mask;
      while (grown[slot] != kNoTextId) {
        slot = (slot + 1) & mask;
      }
      grown[slot] = id;
    }
    slots_ = std::move(grown);
  }

  std::vector<std::unique_ptr<char[]>> blocks_;
  std::size_t blockSize_ = 0;   // of the last block
  std::size_t blockUsed_ = 0;   // of the last block
  std::size_t blockBytes_ = 0;  // of all blocks
  std::vector<std::string_view> entries_;
  std::vector<std::uint32_t> slots_;
};

// Rows are stored column-wise, 65536 to a chunk, so that a large table grows without copying
// itself: a chunk is where its columns are.
struct ReadingTable::Chunk {
  static constexpr std::size_t kRows = 1 << 16;
  static constexpr std::size_t kBytesPerRow =
      sizeof(std::int32_t) + sizeof(TimeOfDay) + kTextFieldCount * sizeof(std::uint32_t) + 2 * sizeof(std::uint8_t);

  // The columns of `rows` rows laid out one after the other from `memory`.
  static Chunk in(char* memory, std::size_t rows) {
    Chunk chunk;
    std::size_t at = 0;
    const auto column = [&]<typename T>(T*& place) {
      place = reinterpret_cast<T*>(memory + at);
      at += rows * sizeof(T);
    };
    column(chunk.no);
    column(chunk.time);
    for (std::uint32_t*& text : chunk.text) {
      column(text);
    }
    column(chunk.flags);
    column(chunk.state);
    return chunk;
  }

  std::int32_t* no = nullptr;
  TimeOfDay* time = nullptr;
  std::array<std::uint32_t*, kTextFieldCount> text{};
  std::uint8_t* flags = nullptr;
  std::uint8_t* state = nullptr;
};

// The table's chunks. A table of fewer rows than a chunk holds has one small chunk instead, grown
// by doubling: a table of one row costs a few kilobytes, not the 27 MB of a slab, and the copies
// that growing makes add up to less than two chunks. Whole chunks come sixteen to a slab: sixteen
// chunks are exactly thirteen large pages, and a slab starts on a large-page boundary, so the
// system can back every row with large pages. Whole chunks are added and dropped only at the end,
// and never move; the small chunk moves as it grows, which happens only while no RowWriter is at
// work (reserveRows and storing a row).
class ReadingTable::ChunkStore {
public:
  // Rows there is room for.
  std::size_t rowCapacity() const { return small_ ? smallRows_ : chunks_.size() * Chunk::kRows; }
  Chunk& operator[](std::size_t index) { return chunks_[index]; }
  const Chunk& operator[](std::size_t index) const { return chunks_[index]; }

  // Room for at least `rows` rows; the first `kept` rows keep what was written into them.
  void reserve(std::size_t rows, std::size_t kept) {
    if (rows <= rowCapacity()) {
      return;
    }
    if (slabs_.empty() && rows < Chunk::kRows) {
      growSmall(rows, kept);
      return;
    }
    if (small_) {
      leaveSmall(kept);
    }
    addWholeChunks((rows + Chunk::kRows - 1) / Chunk::kRows);
  }
  // Lets go of the whole chunks after those that hold `rows` rows, and of everything when that is
  // none.
  void dropAfter(std::size_t rows) {
    if (rows == 0) {
      clear();
    } else if (!small_) {
      chunks_.resize(std::min((rows + Chunk::kRows - 1) / Chunk::kRows, chunks_.size()));
      slabs_.resize((chunks_.size() + kChunksPerSlab - 1) / kChunksPerSlab);
    }
  }
  void clear() {
    chunks_.clear();
    slabs_.clear();
    small_.reset();
    smallRows_ = 0;
  }
  // Takes over the chunks of `other`, which is left without any.
  void takeFrom(ChunkStore& other) {
    chunks_ = std::exchange(other.chunks_, {});
    slabs_ = std::exchange(other.slabs_, {});
    small_ = std::move(other.small_);
    smallRows_ = std::exchange(other.smallRows_, 0);
  }

  std::size_t memoryBytes() const {
    return rowCapacity() * Chunk::kBytesPerRow + chunks_.capacity() * sizeof(Chunk) +
           slabs_.capacity() * sizeof(LargePageBuffer);
  }

private:
  static constexpr std::size_t kChunksPerSlab = 16;
  static constexpr std::size_t kChunkBytes = Chunk::kRows * Chunk::kBytesPerRow;
  static constexpr std::size_t kSlabBytes = kChunksPerSlab * kChunkBytes;
  static_assert(kSlabBytes % kLargePageBytes == 0, "a slab is whole large pages");
  // The small chunk's first size: a kilobyte and a half.
  static constexpr std::size_t kLeastSmallRows = 64;

  void growSmall(std::size_t rows, std::size_t kept) {
    const std::size_t grown = std::max({kLeastSmallRows, 2 * smallRows_, std::bit_ceil(rows)});
    auto memory = std::make_unique_for_overwrite<char[]>(grown * Chunk::kBytesPerRow);
    const Chunk chunk = Chunk::in(memory.get(), grown);
    if (small_) {
      copyRows(chunks_.front(), chunk, kept);
    }
    small_ = std::move(memory);
    smallRows_ = grown;
    chunks_.assign(1, chunk);
  }

  // The small chunk's rows go into the first whole chunk.
  void leaveSmall(std::size_t kept) {
    const Chunk small = chunks_.front();
    const std::unique_ptr<char[]> memory = std::move(small_);
    smallRows_ = 0;
    chunks_.clear();
    addWholeChunks(1);
    copyRows(small, chunks_.front(), kept);
  }

  void addWholeChunks(std::size_t count) {
    while (chunks_.size() < count) {
      const std::size_t inSlab = chunks_.size() % kChunksPerSlab;
      if (inSlab == 0) {
        slabs_.emplace_back(kSlabBytes);
      }
      chunks_.push_back(Chunk::in(slabs_.back().data() + inSlab * kChunkBytes, Chunk::kRows));
    }
  }

  static void copyRows(const Chunk& from, const Chunk& to, std::size_t rows) {
    std::copy_n(from.no, rows, to.no);
    std::copy_n(from.time, rows, to.time);
    for (std::size_t field = 0; field < kTextFieldCount; ++field) {
      std::copy_n(from.text[field], rows, to.text[field]);
    }
    std::copy_n(from.flags, rows, to.flags);
    std::copy_n(from.state, rows, to.state);
  }

  std::vector<Chunk> chunks_;
  std::vector<LargePageBuffer> slabs_;  // of the whole chunks
  std::unique_ptr<char[]> small_;       // the small chunk's memory, while there is one
  std::size_t smallRows_ = 0;
};

}  // namespace qm::log
