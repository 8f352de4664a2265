#pragma once

// What the equipment records keep: assets, and the insulation tests made on them with every
// reading of the run. Texts the meter made (function, mode, values, units) stay in code page 936
// bytes exactly as they were logged; what people typed is Unicode text.

#include <QByteArray>
#include <QDate>
#include <QString>
#include <QStringList>
#include <QUuid>

#include <cstdint>
#include <optional>
#include <vector>

namespace qm::records {

enum class AssetKind { FormWoundMachine, RandomWoundMachine, Cable, Transformer, Switchgear, Other };

// The kind's name as the database and the JSON files write it ("form-wound machine", ...), and back.
QString assetKindName(AssetKind kind);
std::optional<AssetKind> assetKindNamed(const QString& name);

struct Asset {
  QString id;  // as the label or nameplate shows it: the asset's key
  QString description;
  QString site;
  AssetKind kind = AssetKind::Other;
  std::optional<double> ratedVolts;
  QString insulationClass;
  std::optional<double> minimumOhms;  // none: the default for its kind
  QString notes;
  friend bool operator==(const Asset&, const Asset&) = default;
};

// The minimum corrected resistance an asset is held to: its own, else the default for its kind:
// 100 MΩ for form-wound and 5 MΩ for random-wound machines (IEEE 43), and for the other kinds the
// (kV + 1) MΩ rule of thumb with its rated voltage (1 MΩ without one).
double minimumOhmsOf(const Asset& asset);

struct StoredReading {
  std::optional<std::int32_t> number;  // the table's record number
  std::int64_t elapsedMs = 0;          // from the run's first reading
  QByteArray value;                    // code page 936, as logged
  QByteArray unit;
  friend bool operator==(const StoredReading&, const StoredReading&) = default;
};

struct Approval {
  QString by;
  std::int64_t atMs = 0;  // ms since 1970-01-01 UTC
  QByteArray sha256;      // over the readings and the record, see approvalDigest
  friend bool operator==(const Approval&, const Approval&) = default;
};

struct StoredTest {
  QUuid uuid;
  QString assetId;
  // The moment of the run's first reading, and the UTC offset where it was made: kept apart, since
  // a server's time-zone type keeps only the moment.
  std::int64_t testedAtMs = 0;
  std::int32_t utcOffsetSeconds = 0;
  QByteArray function;  // code page 936
  QByteArray mode;
  std::vector<StoredReading> readings;

  std::optional<double> r15, r30, r60, r600, dar, pi, meterPi;
  std::optional<double> ambientCelsius, humidityPercent, windingCelsius;
  QString connection;  // the connection tested, "U-PE"
  std::optional<double> testVolts;
  // R60 corrected to 40 °C and the rule it was corrected by; a trend recomputes it from R60, the
  // temperature and the rule, so that a later change of rule never mixes references.
  std::optional<double> r60Corrected;
  QString correctionRule;
  QString verdict;
  QStringList reasons;
  QString verdictSettings;  // the limits the verdict came from, as a person reads them
  QString operatorName;
  QString instrumentSerial;
  QDate calibrationDue;
  QString notes;

  std::optional<Approval> approval;
  friend bool operator==(const StoredTest&, const StoredTest&) = default;
};

// A test as a history lists it: its record without the readings.
struct TestSummary {
  StoredTest test;  // readings empty
  bool changedAfterApproval = false;
};

}  // namespace qm::records
