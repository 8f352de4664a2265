// The reading log at the sizes "Limitless" allows (one and ten million rows): appending rows, the
// memory a row costs, and saving and loading both table files. Next to each file operation, `cp`
// of the same file in the same folder gives the disk's own speed: a load should stay within three
// times it, a text save within twice and a packet save within one and a half times "cp+sync". A
// save ends with the file synced to disk before it is renamed into place, so "cp+sync" (cp, then
// sync of the copy) is the figure to hold a save against. Loads of large files use both cores.
//
//   build/ci/bench/bench_reading_log [--benchmark_filter=10000000]

#include "file_copy.h"
#include "meter_log.h"

#include "log/table_files.h"

#include <QFileInfo>

#include <benchmark/benchmark.h>

#include <map>
#include <memory>
#include <stdexcept>

namespace {

using qm::bench::meterLog;
using qm::bench::scratchFolder;
using qm::bench::timeFormat;
using qm::bench::timeLoads;
using qm::log::ReadingTable;

const ReadingTable& sharedLog(std::size_t rows) {
  static std::map<std::size_t, std::unique_ptr<ReadingTable>> logs;
  std::unique_ptr<ReadingTable>& log = logs[rows];
  if (!log) {
    log = meterLog(rows);
  }
  return *log;
}

QString fileName(std::size_t rows, const char* extension) {
  return scratchFolder().filePath(QString::number(rows) + extension);
}

void save(const ReadingTable& table, const QString& name) {
  if (!qm::log::saveTableToFile(table, name, timeFormat()).ok) {
    throw std::runtime_error("save failed");
  }
}

// The file of the table of `rows` rows, written once.
QString writtenFile(std::size_t rows, const char* extension) {
  const QString name = fileName(rows, extension);
  if (!QFileInfo::exists(name)) {
    save(sharedLog(rows), name);
  }
  return name;
}

// Reads the file once, so that it is in the system's file cache for what follows: a save writes
// its file past the cache, and a load or a cp should not be held against a cold disk read.
void warmUp(const QString& name) {
  QFile file(name);
  if (file.open(QIODevice::ReadOnly)) {
    while (!file.read(1 << 20).isEmpty()) {
    }
  }
}

void setFileCounters(benchmark::State& state, const QString& name) {
  const qint64 size = QFileInfo(name).size();
  state.SetBytesProcessed(state.iterations() * size);
  state.counters["MB"] = static_cast<double>(size) / 1e6;
}

void append(benchmark::State& state) {
  const auto rows = static_cast<std::size_t>(state.range(0));
  std::size_t bytes = 0;
  for (auto _ : state) {
    std::unique_ptr<ReadingTable> table = meterLog(rows);
    bytes = table->memoryBytes();
    state.PauseTiming();  // freeing the table is not appending
    table.reset();
    state.ResumeTiming();
  }
  state.counters["rows/s"] = benchmark::Counter(static_cast<double>(rows * state.iterations()), benchmark::Counter::kIsRate);
  state.counters["bytes/row"] = static_cast<double>(bytes) / static_cast<double>(rows);
}

void saveFile(benchmark::State& state, const char* extension) {
  const auto rows = static_cast<std::size_t>(state.range(0));
  const ReadingTable& table = sharedLog(rows);
  const QString name = fileName(rows, extension);
  for (auto _ : state) {
    // Each save makes a new file, as each `cp` beside it does: replacing a file also frees the old
    // one's blocks, which took 20-30 ms for 127 MB on this kind of disk (mounted with discard), for
    // cp as much as for a save, and would be held against the save alone.
    state.PauseTiming();
    QFile::remove(name);
    state.ResumeTiming();
    save(table, name);
  }
  setFileCounters(state, name);
}

void loadFile(benchmark::State& state, const char* extension) {
  const auto rows = static_cast<std::size_t>(state.range(0));
  const QString name = writtenFile(rows, extension);
  warmUp(name);
  timeLoads(state, rows, [&name](ReadingTable& table) { return qm::log::loadTableFromFile(name, table, timeFormat()).ok; });
  setFileCounters(state, name);
}

void copyFile(benchmark::State& state, const char* extension, bool sync) {
  const auto rows = static_cast<std::size_t>(state.range(0));
  const QString name = writtenFile(rows, extension);
  const QString copy = scratchFolder().filePath("copy");
  warmUp(name);
  timeFileCopy(state, name, copy, sync);
  setFileCounters(state, name);
}

void registerFor(std::int64_t rows, int iterations) {
  auto add = [&](const std::string& name, auto function) {
    benchmark::RegisterBenchmark((name + "/" + std::to_string(rows)).c_str(), function)
        ->Arg(rows)
        ->Iterations(iterations)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();
  };
  add("append", append);
  for (const char* extension : {".txt", ".xml"}) {
    const std::string kind = extension == std::string_view(".txt") ? "text" : "xml";
    add(kind + "_save", [extension](benchmark::State& state) { saveFile(state, extension); });
    add(kind + "_cp+sync", [extension](benchmark::State& state) { copyFile(state, extension, true); });
    add(kind + "_load", [extension](benchmark::State& state) { loadFile(state, extension); });
    add(kind + "_cp", [extension](benchmark::State& state) { copyFile(state, extension, false); });
  }
}

}  // namespace

int main(int argc, char** argv) {
  registerFor(1'000'000, 5);
  registerFor(10'000'000, 2);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
    return 1;
  }
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
