/*
 * Maps asset kinds to and from the names they are stored under, using one table for both
 * directions, and works out the minimum resistance an asset is held to.
 */
#include "records/stored_test.h"

#include <array>
#include <utility>

namespace qm::records {
namespace {

// Both assetKindName and assetKindNamed read this table, so a name added here is written and read
// back alike.
const std::array<std::pair<AssetKind, const char*>, 6> kKindNames{{
    {AssetKind::FormWoundMachine, "form-wound machine"},
    {AssetKind::RandomWoundMachine, "random-wound machine"},
    {AssetKind::Cable, "cable"},
    {AssetKind::Transformer, "transformer"},
    {AssetKind::Switchgear, "switchgear"},
    {AssetKind::Other, "other"},
}};

}  // namespace

QString assetKindName(AssetKind kind) {
  for (const auto& [known, name] : kKindNames) {
    if (known == kind) {
      return QString::fromLatin1(name);
    }
  }
  // A kind missing from the table is written as "other".
  return QStringLiteral("other");
}

std::optional<AssetKind> assetKindNamed(const QString& name) {
  for (const auto& [kind, known] : kKindNames) {
    if (name == QLatin1String(known)) {
      return kind;
    }
  }
  return std::nullopt;
}

double minimumOhmsOf(const Asset& asset) {
  if (asset.minimumOhms) {
    return *asset.minimumOhms;
  }
  switch (asset.kind) {
    case AssetKind::FormWoundMachine:
      return 100e6;
    case AssetKind::RandomWoundMachine:
      return 5e6;
    default:
      // A 6600 V asset gives (6.6 + 1) × 1e6 = 7.6e6 Ω; with no rating, value_or(0) gives (0 + 1)
      // × 1e6 = 1e6 Ω.
      return (asset.ratedVolts.value_or(0) / 1000.0 + 1.0) * 1e6;
  }
}

}  // namespace qm::records
