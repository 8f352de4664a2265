// Arbitrary bytes read as a text table file. A read that fails adds no row at all. What was read
// is written and read again: the second reading must succeed exactly when every row has a time
// (the text file writes a missing one "NULL", which it cannot read back), and then write the same
// lines as the first; otherwise it too adds nothing.

#include "log/text_table_file.h"

#include <QLocale>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

namespace {

std::string written(const qm::log::ReadingTable& rows, const qm::log::TimeOfDayFormat& format) {
  std::string bytes;
  qm::log::ChunkedOutput out([&bytes](std::string_view chunk) {
    bytes += chunk;
    return true;
  });
  qm::log::writeTextTable(rows, format, out, {});
  out.finish();
  return bytes;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const qm::log::TimeOfDayFormat format(QStringLiteral("h:mm:ss AP"), QLocale(QLocale::English, QLocale::UnitedStates));
  qm::log::ReadingTable first;
  if (!qm::log::readTextTable(std::string_view(reinterpret_cast<const char*>(data), size), format, first, {})) {
    if (first.storedRowCount() != 0 || first.hasChangeLog()) {
      std::abort();
    }
    return 0;
  }
  const std::string firstBytes = written(first, format);

  bool everyTime = true;
  for (std::size_t row = 0; row < first.storedRowCount(); ++row) {
    everyTime = everyTime && first.storedRow(row).fields.Time.has_value();
  }
  qm::log::ReadingTable second;
  const bool complete = qm::log::readTextTable(firstBytes, format, second, {});
  if (complete != everyTime || (complete ? written(second, format) != firstBytes : second.storedRowCount() != 0)) {
    std::abort();
  }
  return 0;
}
