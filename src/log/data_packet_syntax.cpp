/*
 * Implements the packet syntax's out-of-line helpers: resolving named and numeric references into
 * the packet's coding, decoding attribute values, naming a ROW's attributes, reading an encoding
 * declaration's name, and finding and counting where ROW elements begin. attributeValue calls
 * appendReference, which calls appendCharacter for numeric references; PacketSyntax::value calls
 * attributeValue. The row-start searches share isRowStart, so "<ROWDATA" and other longer names
 * are never taken for rows.
 */
#include "log/data_packet_syntax.h"

#include "core/ansi_text.h"

#include <QString>

#include <algorithm>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace qm::log::packet {
namespace {

// Precondition: `name` holds exactly N - 1 bytes. rowAttribute's switch on the size ensures it;
// with fewer bytes the compare would read past the name.
template <std::size_t N>
bool named(std::string_view name, const char (&literal)[N]) {
  return std::memcmp(name.data(), literal, N - 1) == 0;  // sizes already compared: no call
}

// A character reference's code point as bytes of the packet's coding.
bool appendCharacter(std::string& out, char32_t code, TextCoding coding) {
  // ASCII is the same single byte in both codings.
  if (code < 0x80) {
    out += static_cast<char>(code);
    return true;
  }
  // Code points above the Unicode range and UTF-16 surrogate halves are not characters, so the
  // reference is refused.
  if (code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) {
    return false;
  }
  if (coding == TextCoding::Utf8) {
    out += QString::fromUcs4(&code, 1).toUtf8().toStdString();
    return true;
  }
  // In a code page 936 packet the character must have a code page 936 form, or the reference
  // fails.
  std::string bytes;
  if (!toAnsi(QString::fromUcs4(&code, 1), bytes)) {
    return false;
  }
  out += bytes;
  return true;
}

}  // namespace

bool appendReference(std::string& out, std::string_view name, TextCoding coding) {
  // The five predefined XML entities map to one byte each; any other name must be a numeric
  // reference.
  static constexpr std::array<std::pair<std::string_view, char>, 5> kNamed{
      {{"lt", '<'}, {"gt", '>'}, {"amp", '&'}, {"apos", '\''}, {"quot", '"'}}};
  for (const auto& [entity, byte] : kNamed) {
    if (name == entity) {
      out += byte;
      return true;
    }
  }
  if (name.size() < 2 || name[0] != '#') {
    return false;
  }
  // "#65" is decimal and "#x41" is hex; both give 65, 'A'. Only a lowercase "x" marks hex, so
  // "#X41" is read as decimal and fails. "#x" alone leaves an empty number, which wholeNumber
  // refuses.
  const bool hex = name[1] == 'x';
  const std::optional<std::uint32_t> code = wholeNumber<std::uint32_t>(name.substr(hex ? 2 : 1), hex ? 16 : 10);
  return code && appendCharacter(out, *code, coding);
}

RowAttribute rowAttribute(std::string_view name) {
  // Switching on the length first leaves at most two compares per name; only Time and Unit share a
  // length. Names are case-sensitive, so "no" is Other.
  switch (name.size()) {
    case 2: return named(name, "No") ? RowAttribute::No : RowAttribute::Other;
    case 4: return named(name, "Time") ? RowAttribute::Time : named(name, "Unit") ? RowAttribute::Unit : RowAttribute::Other;
    case 5: return named(name, "Value") ? RowAttribute::Value : RowAttribute::Other;
    case 7:
      return named(name, "V_Range")   ? RowAttribute::V_Range
             : named(name, "I_Range") ? RowAttribute::I_Range
                                      : RowAttribute::Other;
    case 8: return named(name, "RowState") ? RowAttribute::RowState : RowAttribute::Other;
    default: return RowAttribute::Other;
  }
}

bool isPlainAscii(std::string_view text) {
  return std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

std::optional<TextCoding> codingNamed(std::string_view name) {
  std::string lower(name);
  // Only ASCII letters are lowered, so "UTF-8" and "Utf8" both name UTF-8. The ASCII names map to
  // Ansi because ASCII bytes read the same in code page 936.
  std::transform(lower.begin(), lower.end(), lower.begin(),
                 [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; });
  if (lower == "utf-8" || lower == "utf8") {
    return TextCoding::Utf8;
  }
  for (const std::string_view ansi : {"gb2312", "gbk", "gb18030", "cp936", "windows-936", "ms936", "x-gbk", "us-ascii", "ascii"}) {
    if (lower == ansi) {
      return TextCoding::Ansi;
    }
  }
  return std::nullopt;
}

std::optional<std::string_view> attributeValue(std::string_view raw, std::string& scratch, TextCoding coding,
                                               std::string& why) {
  // The common case scans once and returns a view of `raw` without copying; the value is rebuilt
  // into `scratch` only from the first byte that needs decoding.
  std::size_t plainEnd = 0;
  while (plainEnd < raw.size() && !kNeedsDecoding[static_cast<unsigned char>(raw[plainEnd])]) {
    ++plainEnd;
  }
  if (plainEnd == raw.size()) {
    return raw;
  }
  scratch.assign(raw.substr(0, plainEnd));
  for (std::size_t i = plainEnd; i < raw.size(); ++i) {
    const char c = raw[i];
    if (c == '<') {
      why = "a value holds \"<\"";
      return std::nullopt;
    }
    if (c == '&') {
      // The name runs to the next ';'. For "&lt;", '<' is appended and i jumps to the ';', which
      // the loop's step passes.
      const std::size_t end = raw.find(';', i);
      if (end == std::string_view::npos) {
        why = "the reference " + quoted(raw.substr(i)) + " has no \";\"";
        return std::nullopt;
      }
      if (!appendReference(scratch, raw.substr(i + 1, end - i - 1), coding)) {
        why = "the reference " + quoted(raw.substr(i, end - i + 1)) + " is unknown or has no code page 936 form";
        return std::nullopt;
      }
      i = end;
    } else if (isBlank(c)) {
      // Each blank becomes one space, and CR LF together becomes one: "a\r\nb" decodes to "a b".
      scratch += ' ';
      if (c == '\r' && i + 1 < raw.size() && raw[i + 1] == '\n') {
        ++i;
      }
    } else {
      scratch += c;
    }
  }
  // The view is valid only until `scratch` changes again.
  return std::string_view(scratch);
}


bool isRowStart(std::string_view bytes, std::size_t at) {
  // The name must end right after "ROW", so "<ROWDATA" is not a row; "<ROW" at the very end of the
  // bytes counts.
  return bytes.substr(at, 4) == "<ROW" && (at + 4 == bytes.size() || endsName(bytes[at + 4]));
}

std::size_t nextRowStart(std::string_view bytes, std::size_t from) {
  for (std::size_t at = bytes.find("<ROW", from); at != std::string_view::npos; at = bytes.find("<ROW", at + 1)) {
    if (isRowStart(bytes, at)) {
      return at;
    }
  }
  return std::string_view::npos;
}

std::size_t lastRowStart(std::string_view bytes) {
  // The search steps backward from at - 1; at 0 it stops instead, so at - 1 never wraps.
  for (std::size_t at = bytes.rfind("<ROW"); at != std::string_view::npos; at = at == 0 ? std::string_view::npos : bytes.rfind("<ROW", at - 1)) {
    if (isRowStart(bytes, at)) {
      return at;
    }
  }
  return std::string_view::npos;
}

// Every "<" is looked at, found sixteen bytes at a time: a row holds one, and a search for each
// (a call, and a loop that ends at a different byte every row) cost more than the looks.
std::size_t countRowStarts(std::string_view bytes) {
  std::size_t count = 0;
  std::size_t at = 0;
#if defined(__SSE2__)
  const __m128i lessThan = _mm_set1_epi8('<');
  // A '<' near a block's end is checked against all of `bytes`, so a "<ROW" that spans two blocks
  // still counts.
  for (; bytes.size() - at >= 16; at += 16) {
    const __m128i here = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes.data() + at));
    // Each set bit of the mask is a '<' in the block. found &= found - 1 clears the lowest bit,
    // and __builtin_ctz gives its offset: mask 0b1001 checks offsets 0 and 3.
    for (auto found = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(here, lessThan))); found != 0; found &= found - 1) {
      count += isRowStart(bytes, at + static_cast<std::size_t>(__builtin_ctz(found))) ? 1 : 0;
    }
  }
#endif
  // The rest, under sixteen bytes, and every byte on a build without SSE2 are checked one at a
  // time.
  for (; at < bytes.size(); ++at) {
    count += bytes[at] == '<' && isRowStart(bytes, at) ? 1 : 0;
  }
  return count;
}

}  // namespace qm::log::packet
