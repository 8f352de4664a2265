/*
 * Parses the ROW elements of one piece of a data packet and hands each row to the table's row
 * writer in batches of up to sixteen. parse points the syntax cursor at the piece. parseRows first
 * tries each row with readWrittenRow, a fixed-order reader that works straight over the bytes;
 * when that declines, it uses readRow, which reads any allowed form through PacketSyntax and
 * reports errors. Both readers fill the slot that nextPending empties, and keep commits it,
 * copying texts that do not point into the piece into kept_. writePending resolves the text ids
 * and writes the batch before parse returns, since pending texts may view the piece's bytes.
 */
#include "log/data_packet_rows.h"

#include "core/ansi_text.h"
#include "log/unaligned_word.h"

#include <QString>
#include <QStringDecoder>

#include <cstring>
#include <limits>
#include <type_traits>
#include <utility>

namespace qm::log::packet {

// The reserve covers every text of a full batch of pending rows, so appending in keep does not
// reallocate and leave the views already handed out dangling.
RowsParser::RowsParser(ReadingTable& table, TextCoding coding) : writer_(table) {
  syntax_.coding = coding;
  kept_.reserve(kPendingRows * kTextFieldCount * kTextFieldBytes);
}

RowsParser::Outcome RowsParser::parse(std::string_view bytes, std::size_t firstRow, std::size_t roomEnd) {
  syntax_.reset(bytes);
  // lastTail_ views the previous piece's bytes, which need not exist any more; cleared, the first
  // row of a piece always has its texts read.
  lastTail_ = {};
  Outcome outcome = parseRows(firstRow, roomEnd);
  // Rows are written even after a failure, since outcome.rows counts the rows read before it. The
  // flush also comes before the return because pending texts may be views into `bytes`.
  writePending();
  return outcome;
}

RowsParser::Outcome RowsParser::parseRows(std::size_t firstRow, std::size_t roomEnd) {
  Outcome outcome;
  for (;;) {
    syntax_.skipBlanks();
    outcome.at = syntax_.at();
    if (syntax_.atEnd()) {
      outcome.stop = Stop::End;
      return outcome;
    }
    if (syntax_.lookingAt("</")) {
      outcome.stop = Stop::EndTag;
      return outcome;
    }
    // Room is checked before a row is read, so no row goes past roomEnd. With firstRow 100 and
    // roomEnd 103, three rows are read, and the fourth stops with OutOfRoom, `at` at its '<'.
    if (firstRow + outcome.rows == roomEnd) {
      outcome.stop = Stop::OutOfRoom;
      return outcome;
    }
    // readWrittenRow moves the cursor only on success, so readRow starts over at the same '<'.
    // Both fill the same pending slot, since only keep counts it.
    if (!readWrittenRow(firstRow + outcome.rows) && !readRow(firstRow + outcome.rows)) {
      // On RanOut `at` stays at the row's start, so the row can be handed over again with more
      // bytes after it; only Failed reports where the error lies.
      if (syntax_.ranOut()) {
        outcome.stop = Stop::RanOut;
      } else {
        outcome.stop = Stop::Failed;
        outcome.at = syntax_.errorAt();
        outcome.why = syntax_.error();
      }
      return outcome;
    }
    ++outcome.rows;
  }
}

// Rows go out in order, so lastTextIds_ still holds the previous row's ids (possibly from an
// earlier batch) when a row marked textsAsBefore reuses them. An absent text is written as
// kNoTextId.
void RowsParser::writePending() {
  for (std::size_t i = 0; i < pendingCount_; ++i) {
    const PendingRow& pending = pending_[i];
    // The texts after the value of a row that has the row before's keep their ids.
    const std::size_t fieldsLooked = pending.textsAsBefore ? 1 : kTextFieldCount;
    for (std::size_t field = 0; field < fieldsLooked; ++field) {
      const std::optional<std::string_view>& text = pending.fields.texts[field];
      lastTextIds_[field] = text ? writer_.textId(field, *text) : kNoTextId;
    }
    writer_.write(pending.row, pending.fields.No, pending.fields.Time, lastTextIds_, pending.state);
  }
  pendingCount_ = 0;
  kept_.clear();
}

RowsParser::PendingRow& RowsParser::nextPending() {
  // A full batch is flushed before its first slot is reused; its rows were already kept, so their
  // texts no longer point into reused buffers.
  if (pendingCount_ == kPendingRows) {
    writePending();
  }
  PendingRow& pending = pending_[pendingCount_];
  // Every field is cleared because both readers set only the attributes present; `row` is set by
  // keep.
  pending.fields.No.reset();
  pending.fields.Time.reset();
  for (std::optional<std::string_view>& text : pending.fields.texts) {
    text.reset();
  }
  pending.state.reset();
  pending.textsAsBefore = false;
  return pending;
}

void RowsParser::keep(std::size_t row, PendingRow& pending) {
  for (std::optional<std::string_view>& text : pending.fields.texts) {
    // A text viewing the piece's bytes stays valid until parse returns. Any other text (decoded
    // into textScratch_ or converted into lastAnsi_) is overwritten by a later row, so it is cut
    // to the field's width and copied.
    if (text && (text->data() < syntax_.bytes().data() || text->data() >= syntax_.bytes().data() + syntax_.bytes().size())) {
      const std::string_view cut = cutToFieldWidth(*text);
      // Room for every text of the pending rows was reserved: views into kept_ stay valid.
      Q_ASSERT(kept_.size() + cut.size() <= kept_.capacity());
      text = std::string_view(kept_.data() + kept_.size(), cut.size());
      kept_ += cut;
    }
  }
  // Only the Value is announced: writePending looks up field 0 for every row, and the other fields
  // only when the tail differed.
  if (pending.fields.texts[0]) {
    writer_.expect(*pending.fields.texts[0]);
  }
  pending.row = row;
  ++pendingCount_;
}

bool RowsParser::readWrittenRow(std::size_t row) {
  const std::string_view bytes = syntax_.bytes();
  std::size_t at = syntax_.at();
  auto literal = [&](std::string_view text) {
    // The size check comes first, so memcmp stays inside the bytes.
    if (bytes.size() - at < text.size() || std::memcmp(bytes.data() + at, text.data(), text.size()) != 0) {
      return false;
    }
    at += text.size();
    return true;
  };
  // The value up to its closing quote, when it holds no byte that reading it would change.
  // Values are kept out of memory here: a value stored in two halves and read back whole makes
  // the processor wait until the stores are done.
  auto rawValue = [&]() -> std::optional<std::string_view> {
    const std::size_t end = rawValueEnd(bytes, at);
    // The value must stop at its quote. Stopping at '&', '<', a tab, CR, LF or the end of the
    // bytes declines the row to readRow, which decodes references and reports errors.
    if (end == bytes.size() || bytes[end] != '"') {
      return std::nullopt;
    }
    const std::size_t start = std::exchange(at, end + 1);
    return bytes.substr(start, end - start);
  };
  if (!literal("<ROW")) {
    return false;
  }
  PendingRow& pending = nextPending();
  RowFields& fields = pending.fields;
  // RowState, No and Time are each optional but are read only in this order. One out of order
  // matches neither these literals nor textAttribute, so the '/>' check declines the row.
  if (literal(" RowState=\"")) {
    const std::optional<std::string_view> value = rawValue();
    // A value that wholeNumber rejects declines the row; readRow then reads it again and says why.
    if (!value || !(pending.state = wholeNumber<std::uint8_t>(*value))) {
      return false;
    }
  }
  if (literal(" No=\"")) {
    const std::optional<std::string_view> value = rawValue();
    if (!value || !(fields.No = wholeNumber<std::int32_t>(*value))) {
      return false;
    }
  }
  if (literal(" Time=\"")) {
    const std::optional<std::string_view> value = rawValue();
    if (!value || !(fields.Time = packetTime(*value))) {
      return false;
    }
  }
  // Reads the field's attribute when it stands next; false when it stands there but cannot be read.
  auto textAttribute = [&](std::size_t field) {
    const std::string_view name = kTextFieldNames[field];
    // The attribute counts as absent unless a blank, the name, '=' and '"' stand next with at
    // least one byte after them. The size check comes first, so the comparisons that follow stay
    // in bounds.
    if (bytes.size() - at <= name.size() + 3 || bytes[at] != ' ' || bytes.substr(at + 1, name.size()) != name ||
        bytes.substr(at + 1 + name.size(), 2) != "=\"") {
      return true;
    }
    at += name.size() + 3;
    const std::optional<std::string_view> value = rawValue();
    if (!value) {
      return false;
    }
    // A non-ASCII text in a UTF-8 packet is converted and lives in lastAnsi_, which keep copies
    // from; any other text stays a view into the piece.
    if (needsConversion(*value)) {
      const std::string* const converted = convertedText(field, *value, *value);
      if (converted == nullptr) {
        return false;
      }
      fields.texts[field] = *converted;
    } else {
      fields.texts[field].emplace(value->data(), value->size());
    }
    return true;
  };
  if (!textAttribute(0)) {
    return false;
  }
  // The rest of the row is most often the row before's to the byte: then so are its texts.
  const std::size_t tailStart = at;
  // The tail runs from the end of the Value to just past '/>'. After a row ending ` Unit="V"
  // V_Range="10" I_Range="1"/>`, a row whose bytes after its Value are exactly these skips reading
  // the three texts, and writePending reuses their ids.
  if (!lastTail_.empty() && sameBytes(bytes.substr(at, lastTail_.size()), lastTail_)) {
    at += lastTail_.size();
    pending.textsAsBefore = true;
  } else {
    for (std::size_t field = 1; field < kTextFieldCount; ++field) {
      if (!textAttribute(field)) {
        return false;
      }
    }
    if (!literal("/>")) {
      return false;
    }
  }
  // This is set also when the tail matched: the view then moves to this row's bytes, which equal
  // the last.
  lastTail_ = bytes.substr(tailStart, at - tailStart);
  // Only now does the syntax cursor move, to the byte after '/>'.
  syntax_.skip(at - syntax_.at());
  keep(row, pending);
  return true;
}

bool RowsParser::readRow(std::size_t row) {
  PendingRow& pending = nextPending();
  RowFields& fields = pending.fields;
  std::optional<std::uint8_t>& state = pending.state;
  // Which of RowState, No, Time and the four texts were given: each at most once.
  unsigned given = 0;
  // The bits are RowState 1, No 2, Time 4, and for the texts 8 shifted by the field, so 8 to 64. A
  // second sighting returns false with the error set, since failIn always returns false.
  auto once = [&](unsigned bit, std::string_view attribute, std::string_view raw) {
    const bool first = (given & bit) == 0;
    given |= bit;
    return first || syntax_.failIn(raw, "the attribute " + quoted(attribute) + " is given twice");
  };
  // The raw value is decoded, references resolved, before it is parsed. A decoding failure keeps
  // syntax_.value's reason; a value that decodes but does not parse fails with the type's range,
  // for RowState 0 to 255.
  auto number = [&](std::string_view raw, auto& into, std::string_view what) {
    using Number = typename std::remove_reference_t<decltype(into)>::value_type;
    const std::optional<std::string_view> value = syntax_.value(raw);
    into = value ? wholeNumber<Number>(*value) : std::nullopt;
    if (value && !into) {
      return syntax_.failIn(raw, quoted(*value) + " is not " + std::string(what) + ", a whole number from " +
                                     std::to_string(std::numeric_limits<Number>::min()) + " to " +
                                     std::to_string(std::numeric_limits<Number>::max()));
    }
    return into.has_value();
  };
  bool empty = false;
  // Returning false from the visitor makes anyStartTag add a general message, which failAt drops
  // when a specific one is already set.
  const bool tagRead = syntax_.startTag("ROW", empty, [&](std::string_view attribute, std::string_view raw) {
    const RowAttribute which = rowAttribute(attribute);
    switch (which) {
      case RowAttribute::RowState:
        return once(1, attribute, raw) && number(raw, state, "a row state (RowState)");
      case RowAttribute::No:
        return once(2, attribute, raw) && number(raw, fields.No, "a record number (No)");
      case RowAttribute::Time: {
        const std::optional<std::string_view> value = syntax_.value(raw);
        fields.Time = value ? packetTime(*value) : std::nullopt;
        if (value && !fields.Time) {
          return syntax_.failIn(raw, quoted(*value) + " is not a time of day (Time) as hh:nn:sssss or hh:nn:ss");
        }
        return once(4, attribute, raw) && fields.Time.has_value();
      }
      case RowAttribute::Value:
      case RowAttribute::Unit:
      case RowAttribute::V_Range:
      case RowAttribute::I_Range: {
        // Value to I_Range follow one another in RowAttribute as in kTextFieldNames, so the
        // difference is the field index: Unit gives 1.
        const auto field = static_cast<std::size_t>(which) - static_cast<std::size_t>(RowAttribute::Value);
        // Each field decodes into its own scratch, so texts decoded earlier in the same tag
        // survive until keep copies them.
        std::optional<std::string_view> text = syntax_.value(raw, textScratch_[field]);
        if (text && needsConversion(*text)) {
          const std::string* const converted = convertedText(field, *text, raw);
          text = converted != nullptr ? std::optional<std::string_view>(*converted) : std::nullopt;
        }
        fields.texts[field] = text;
        return once(8u << field, attribute, raw) && text.has_value();
      }
      case RowAttribute::Other:
        break;
    }
    return syntax_.value(raw).has_value();
  });
  if (!tagRead) {
    return false;
  }
  // A row written as `<ROW ...>` may have content; its children are checked and read over up to
  // </ROW>.
  if (!empty && !syntax_.skipContent("ROW")) {
    return false;
  }
  // No tail is recorded for a row read here, so the next row cannot take its texts as the row
  // before's.
  lastTail_ = {};
  keep(row, pending);
  return true;
}

const std::string* RowsParser::convertedText(std::size_t field, std::string_view utf8, std::string_view raw) {
  // When the UTF-8 bytes equal those last converted for this field, the cached lastAnsi_ string is
  // returned without decoding. lastUtf8_ changes only after both steps succeed. The returned
  // string is replaced by the field's next conversion.
  if (utf8 != lastUtf8_[field]) {
    // A stateless decoder decodes each text alone, so hasError refers to this text only.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString unicode = decoder.decode(QByteArrayView(utf8.data(), static_cast<qsizetype>(utf8.size())));
    if (decoder.hasError()) {
      syntax_.failIn(raw, "the " + std::string(kTextFieldNames[field]) + " text is not UTF-8, as the packet declares");
      return nullptr;
    }
    if (!toAnsi(unicode, lastAnsi_[field])) {
      syntax_.failIn(raw, "the " + std::string(kTextFieldNames[field]) + " text \"" + toAnsiLossy(unicode) +
                              "\" has a character without a code page 936 form");
      return nullptr;
    }
    lastUtf8_[field] = utf8;
  }
  return &lastAnsi_[field];
}

}  // namespace qm::log::packet
