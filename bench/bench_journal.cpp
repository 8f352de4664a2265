// The live table's journal: what it costs while readings arrive, and how long a ten-million-row
// journal takes to read back next to a text load of the same rows (it should stay within twice).
//
// "logging/N" is a second of readings at N a second, each appended and noted as the live meter
// does, then the writer's sync: 3 a second is the cable's rate (a frame every 400 ms), 250 the
// simulated meter at its fastest. Its counters: the writer thread's CPU time for the second, the
// GUI thread's CPU time for noting a reading, and the bytes a reading adds to the journal.
//
//   build/ci/bench/bench_journal [--benchmark_filter=recover]

#include "meter_log.h"

#include "log/journal_recovery.h"
#include "log/reading_logger.h"
#include "log/table_files.h"
#include "log/table_journal.h"

#include <QFileInfo>

#include <benchmark/benchmark.h>

#include <condition_variable>
#include <ctime>
#include <map>
#include <mutex>
#include <stdexcept>

namespace {

using qm::bench::scratchFolder;
using qm::bench::timeFormat;
using qm::bench::timeLoads;
using qm::log::ReadingTable;
using qm::log::TableJournal;

double cpuSeconds(clockid_t clock) {
  timespec now{};
  clock_gettime(clock, &now);
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

std::unique_ptr<TableJournal> startJournal(const QString& folder) {
  QString error;
  std::unique_ptr<TableJournal> journal = TableJournal::start(folder, QStringLiteral("bench"), error);
  if (!journal) {
    throw std::runtime_error(error.toStdString());
  }
  return journal;
}

// Waits on the writer thread's word that records reached the disk.
class DurableCount {
public:
  explicit DurableCount(TableJournal& journal) {
    journal.setDurableListener([this](std::uint64_t records) {
      const std::lock_guard lock(mutex_);
      durable_ = records;
      changed_.notify_all();
    });
  }
  void waitFor(std::uint64_t records) {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return durable_ >= records; });
  }

private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::uint64_t durable_ = 0;
};

void logging(benchmark::State& state) {
  const auto perSecond = static_cast<std::size_t>(state.range(0));
  const QString folder = scratchFolder().filePath("logging");
  ReadingTable table;
  qm::log::ReadingLogger logger(table);
  std::unique_ptr<TableJournal> journal = startJournal(folder);
  // Each iteration is a second of readings and its one sync; the benchmark does not wait out the
  // second between them.
  journal->setSyncInterval(std::chrono::milliseconds(0));
  journal->follow(table, logger);
  DurableCount durable(*journal);
  qm::bench::MeterLogRow row;
  double notingSeconds = 0;
  const double processBefore = cpuSeconds(CLOCK_PROCESS_CPUTIME_ID);
  const double threadBefore = cpuSeconds(CLOCK_THREAD_CPUTIME_ID);
  for (auto _ : state) {
    for (std::size_t i = 0; i < perSecond; ++i) {
      table.appendAdded(row.at(table.rowCount()));
      const double before = cpuSeconds(CLOCK_THREAD_CPUTIME_ID);
      journal->noteLogged(table.rowCount() - 1);
      notingSeconds += cpuSeconds(CLOCK_THREAD_CPUTIME_ID) - before;
    }
    durable.waitFor(table.rowCount() + 1);  // and the journal's start
  }
  const double writerSeconds =
      (cpuSeconds(CLOCK_PROCESS_CPUTIME_ID) - processBefore) - (cpuSeconds(CLOCK_THREAD_CPUTIME_ID) - threadBefore);
  const auto seconds = static_cast<double>(state.iterations());
  const auto readings = static_cast<double>(table.rowCount());
  state.counters["writer_us/s"] = writerSeconds * 1e6 / seconds;
  state.counters["note_us/reading"] = notingSeconds * 1e6 / readings;
  state.counters["bytes/reading"] = static_cast<double>(QFileInfo(journal->path()).size()) / readings;
}

// The journal and the text file of the same `rows` rows, written once.
struct SameRows {
  QString journal;
  QString text;
};

const SameRows& sameRows(std::size_t rows) {
  static std::map<std::size_t, SameRows> written;
  SameRows& files = written[rows];
  if (files.journal.isEmpty()) {
    const std::unique_ptr<ReadingTable> table = qm::bench::meterLog(rows);
    files.text = scratchFolder().filePath(QString::number(rows) + ".txt");
    if (!qm::log::saveTableToFile(*table, files.text, timeFormat()).ok) {
      throw std::runtime_error("save failed");
    }
    qm::log::ReadingLogger logger(*table);
    std::unique_ptr<TableJournal> journal = startJournal(scratchFolder().filePath("recover"));
    journal->follow(*table, logger);
    for (std::size_t row = 0; row < rows; ++row) {
      journal->noteLogged(row);
    }
    // Ended without endCleanly, as a crash would: the journal stays.
    files.journal = journal->path();
  }
  return files;
}

void recover(benchmark::State& state) {
  const auto rows = static_cast<std::size_t>(state.range(0));
  const QString journal = sameRows(rows).journal;
  timeLoads(state, rows, [&journal](ReadingTable& table) { return qm::log::recoverJournal(journal, table, timeFormat()).ok; });
  state.counters["MB"] = static_cast<double>(QFileInfo(journal).size()) / 1e6;
}

void textLoad(benchmark::State& state) {
  const auto rows = static_cast<std::size_t>(state.range(0));
  const QString text = sameRows(rows).text;
  timeLoads(state, rows, [&text](ReadingTable& table) { return qm::log::loadTableFromFile(text, table, timeFormat()).ok; });
  state.counters["MB"] = static_cast<double>(QFileInfo(text).size()) / 1e6;
}

}  // namespace

BENCHMARK(logging)->Arg(3)->Arg(250)->Iterations(50)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(recover)->Arg(10'000'000)->Iterations(2)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(textLoad)->Arg(10'000'000)->Iterations(2)->Unit(benchmark::kMillisecond)->UseRealTime();

BENCHMARK_MAIN();
