// The equipment records on SQLite and on PostgreSQL (argument 0 and 1): storing a ten-minute test,
// an asset's history, the asset list of a large plant, and an import.
//
// The PostgreSQL runs start a server of their own, as the tests do (tests/records/postgres_server.h).
//
//   build/ci/bench/bench_records [--benchmark_filter=store]

#include "postgres_server.h"
#include "records/records_database.h"
#include "records/records_exchange.h"
#include "records/test_store.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <chrono>
#include <optional>

namespace {

using namespace qm::records;

// One database of each kind for the whole run, filled by the benchmarks that need it.
class Databases {
public:
  static Databases& instance() {
    static Databases databases;
    return databases;
  }

  // A new, empty database of the kind; none, with `error`, when it cannot be had.
  std::unique_ptr<RecordsDatabase> fresh(bool postgres, QString& error) {
    const QString name = QStringLiteral("bench%1").arg(++made_);
    DatabaseLocation location;
    if (postgres) {
      if (!server_ && !(server_ = PostgresServer::start(error))) {
        return nullptr;
      }
      if (!server_->createDatabase(name, error)) {
        return nullptr;
      }
      location = *parseDatabaseUrl(server_->url(name)).location;
    } else {
      location.sqliteFile = folder_.filePath(name + QStringLiteral(".sqlite"));
    }
    return RecordsDatabase::open(location, error);
  }

private:
  QTemporaryDir folder_;
  std::unique_ptr<PostgresServer> server_;
  int made_ = 0;
};

Asset motor(const QString& id) {
  Asset asset;
  asset.id = id;
  asset.site = QStringLiteral("Site %1").arg(id.size());
  asset.kind = AssetKind::FormWoundMachine;
  return asset;
}

StoredTest tenMinuteTest(const QString& assetId, std::int64_t at, int readings) {
  StoredTest test;
  test.uuid = QUuid::createUuid();
  test.assetId = assetId;
  test.testedAtMs = at;
  test.function = "IR:1000V 40G\xA6\xB8";
  test.mode = "PI";
  test.readings.reserve(static_cast<std::size_t>(readings));
  for (int i = 0; i < readings; ++i) {
    test.readings.push_back({i + 1, i * 500LL, QByteArray::number(1 + i / 1000.0, 'f', 3), "G\xA6\xB8"});
  }
  test.r60 = 2e9;
  test.pi = 3.1;
  test.ambientCelsius = 20;
  test.verdict = QStringLiteral("PASS");
  test.reasons = QStringList{QStringLiteral("R60 at 40 °C is 500.0 MΩ")};
  return test;
}

#define QM_DATABASE_OR_SKIP(database, postgres)               \
  QString error_;                                              \
  auto database = Databases::instance().fresh(postgres, error_); \
  if (!(database)) {                                           \
    state.SkipWithError(error_.toStdString().c_str());        \
    return;                                                    \
  }

void storeTenMinuteTest(benchmark::State& state) {
  QM_DATABASE_OR_SKIP(database, state.range(0) == 1);
  TestStore store(*database);
  QString error;
  store.saveAsset(motor("M-1"), error);
  std::int64_t at = 1'700'000'000'000;
  for (auto _ : state) {
    state.PauseTiming();
    const StoredTest test = tenMinuteTest("M-1", at += 86'400'000, 1200);
    state.ResumeTiming();
    if (!store.storeTest(test, error)) {
      state.SkipWithError(error.toStdString().c_str());
      return;
    }
  }
}
BENCHMARK(storeTenMinuteTest)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// 200 ten-minute tests of one asset, none approved (argument 1: 0) or all (1), whose readings the
// history then checks against their approvals.
void historyOf200Tests(benchmark::State& state) {
  QM_DATABASE_OR_SKIP(database, state.range(0) == 1);
  TestStore store(*database);
  QString error;
  store.saveAsset(motor("M-1"), error);
  for (int i = 0; i < 200; ++i) {
    const StoredTest test = tenMinuteTest("M-1", 1'600'000'000'000 + i * 86'400'000LL, 1200);
    store.storeTest(test, error);
    if (state.range(1) == 1) {
      store.approve(test.uuid, QStringLiteral("Q. A."), 1'700'000'000'000, error);
    }
  }
  for (auto _ : state) {
    const auto history = store.historyOf("M-1", error);
    if (!history || history->size() != 200) {
      state.SkipWithError("the history is not complete");
      return;
    }
  }
}
BENCHMARK(historyOf200Tests)->ArgsProduct({{0, 1}, {0, 1}})->Unit(benchmark::kMillisecond);

// A plant of 10,000 assets with 20 tests of a few readings each, imported once per database kind:
// the import is timed on its own, the list and a history on the imported database.
class LargePlant {
public:
  static constexpr int kAssets = 10'000;
  static constexpr int kTestsEach = 20;

  static LargePlant& of(bool postgres) {
    static LargePlant plants[2];
    return plants[postgres ? 1 : 0];
  }

  static const QByteArray& lines() {
    static const QByteArray all = [] {
      QByteArray lines;
      for (int a = 0; a < kAssets; ++a) {
        lines += exportLine(motor(assetId(a)));
      }
      for (int a = 0; a < kAssets; ++a) {
        for (int t = 0; t < kTestsEach; ++t) {
          lines += exportLine(tenMinuteTest(assetId(a), 1'500'000'000'000 + t * 86'400'000LL * 90, 5));
        }
      }
      return lines;
    }();
    return all;
  }

  static QString assetId(int index) { return QStringLiteral("A-%1").arg(index, 5, 10, QLatin1Char('0')); }

  // Imports the plant into a new database; the time it took, or none with `error`.
  std::optional<std::chrono::duration<double>> import(bool postgres, QString& error) {
    database_ = Databases::instance().fresh(postgres, error);
    if (!database_) {
      return std::nullopt;
    }
    QBuffer in;
    in.setData(lines());
    in.open(QIODevice::ReadOnly);
    const auto started = std::chrono::steady_clock::now();
    if (!importRecords(*database_, in, error)) {
      database_.reset();
      return std::nullopt;
    }
    return std::chrono::steady_clock::now() - started;
  }

  // The imported database, importing it first when no benchmark did.
  RecordsDatabase* database(bool postgres, QString& error) {
    if (!database_ && !import(postgres, error)) {
      return nullptr;
    }
    return database_.get();
  }

private:
  std::unique_ptr<RecordsDatabase> database_;
};

void importOf200000Tests(benchmark::State& state) {
  const bool postgres = state.range(0) == 1;
  LargePlant::lines();
  for (auto _ : state) {
    QString error;
    const auto took = LargePlant::of(postgres).import(postgres, error);
    if (!took) {
      state.SkipWithError(error.toStdString().c_str());
      return;
    }
    state.SetIterationTime(took->count());
  }
}
BENCHMARK(importOf200000Tests)->Arg(0)->Arg(1)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

// The plant of the database kind the benchmark's argument names; none, the benchmark skipped with
// the reason, when it cannot be had.
RecordsDatabase* importedPlant(benchmark::State& state) {
  QString error;
  RecordsDatabase* database = LargePlant::of(state.range(0) == 1).database(state.range(0) == 1, error);
  if (database == nullptr) {
    state.SkipWithError(error.toStdString().c_str());
  }
  return database;
}

void assetListOfALargePlant(benchmark::State& state) {
  RecordsDatabase* database = importedPlant(state);
  if (database == nullptr) {
    return;
  }
  TestStore store(*database);
  QString error;
  for (auto _ : state) {
    const auto assets = store.assets(QString(), error);
    if (!assets || assets->size() != LargePlant::kAssets) {
      state.SkipWithError("the list is not complete");
      return;
    }
  }
}
BENCHMARK(assetListOfALargePlant)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void historyInALargePlant(benchmark::State& state) {
  RecordsDatabase* database = importedPlant(state);
  if (database == nullptr) {
    return;
  }
  TestStore store(*database);
  QString error;
  for (auto _ : state) {
    const auto tests = store.historyOf(LargePlant::assetId(4711), error);
    if (!tests || tests->size() != LargePlant::kTestsEach) {
      state.SkipWithError("the history is not complete");
      return;
    }
  }
}
BENCHMARK(historyInALargePlant)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
