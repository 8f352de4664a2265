#pragma once

// A meter's log as the benchmarks fill their tables and journals with it, the folder and time
// format they write it with, and the timing of a load of it.

#include "core/current_reading.h"
#include "log/reading_table.h"
#include "log/time_of_day_format.h"

#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <array>
#include <charconv>
#include <memory>
#include <string>
#include <string_view>

namespace qm::bench {

using log::ReadingTable;
using log::RowFields;
using log::TextField;

struct Scene {
  std::string_view unit;
  std::string_view function;
  std::string_view mode;
};

// What the meter shows over a working day: insulation tests in their modes, and voltage checks.
constexpr std::array<Scene, 8> kScenes{{
    {unit::kMegaOhm, function::kInsulation500V, mode::kContinuous},
    {unit::kGigaOhm, function::kInsulation1000V, mode::kTimed},
    {unit::kGigaOhm, function::kInsulation2500V, mode::kPolarisationIndex},
    {unit::kGigaOhm, function::kInsulation5000V, mode::kCompareGood},
    {unit::kMegaOhm, function::kInsulation1000V, mode::kCompareNotGood},
    {unit::kVolt, function::kDcVolts, mode::kContinuous},
    {unit::kVolt, function::kAcVolts, mode::kContinuous},
    {unit::kOhm, function::kInsulation500V, mode::kContinuous},
}};

// Row `index` of a meter's log: two readings a second from 08:00 on (wrapping at midnight), a
// scene change every 600 readings, values of up to four digits with a decimal point.
class MeterLogRow {
public:
  const RowFields& at(std::size_t index) {
    fields_.No = static_cast<std::int32_t>(index + 1);
    fields_.Time = static_cast<qm::log::TimeOfDay>((8 * 3'600'000 + index * 500) % qm::log::kMillisecondsPerDay);
    const auto digits = static_cast<unsigned>(index * 7919 % 10000);
    const std::size_t pointAfter = 1 + index / 97 % 4;  // 1.234, 12.34, 123.4, 1234
    char number[8];
    const char* end = std::to_chars(number, number + sizeof number, digits + 10000).ptr;
    std::string_view fourDigits(number + 1, static_cast<std::size_t>(end - number - 1));
    value_.assign(fourDigits.substr(0, pointAfter));
    if (pointAfter < fourDigits.size()) {
      value_ += '.';
      value_ += fourDigits.substr(pointAfter);
    }
    const Scene& scene = kScenes[index / 600 % kScenes.size()];
    fields_.text(TextField::Value) = value_;
    fields_.text(TextField::Unit) = scene.unit;
    fields_.text(TextField::V_Range) = scene.function;
    fields_.text(TextField::I_Range) = scene.mode;
    return fields_;
  }

private:
  RowFields fields_;
  std::string value_;
};

inline std::unique_ptr<ReadingTable> meterLog(std::size_t rows) {
  auto table = std::make_unique<ReadingTable>();
  MeterLogRow row;
  for (std::size_t i = 0; i < rows; ++i) {
    table->appendAdded(row.at(i));
  }
  return table;
}

inline const QTemporaryDir& scratchFolder() {
  static const QTemporaryDir folder;
  return folder;
}

inline const log::TimeOfDayFormat& timeFormat() {
  static const log::TimeOfDayFormat format(QStringLiteral("HH:mm:ss"), QLocale::c());
  return format;
}

// Times `load(table)` into a new table each iteration, the table's freeing left out; the
// benchmark fails when a load fails or gives other than `rows` rows.
template <typename Load>
void timeLoads(benchmark::State& state, std::size_t rows, Load load) {
  for (auto _ : state) {
    auto table = std::make_unique<ReadingTable>();
    if (!load(*table) || table->rowCount() != rows) {
      state.SkipWithError("the load failed");
      break;
    }
    state.PauseTiming();
    table.reset();
    state.ResumeTiming();
  }
}

}  // namespace qm::bench
