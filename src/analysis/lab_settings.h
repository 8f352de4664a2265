#pragma once

// Who tests, and with what: the company whose name, address and logo head every insulation test
// report, and the instruments a test can be made with. They are set once and remembered in the
// user's settings (QSettings: $XDG_CONFIG_HOME/qm-interface/qm-interface.conf), which the window
// and qm-cli share.

#include "analysis/test_record.h"

#include <QByteArray>
#include <QString>

#include <vector>

namespace qm::analysis {

struct Company {
  QString name;
  QString address;    // lines as typed
  QByteArray logo;    // a PNG picture; empty when there is none

  friend bool operator==(const Company&, const Company&) = default;
};

struct LabSettings {
  Company company;
  std::vector<Instrument> instruments;

  friend bool operator==(const LabSettings&, const LabSettings&) = default;
};

LabSettings loadLabSettings();
// Returns why the settings could not be kept, or an empty text.
QString saveLabSettings(const LabSettings& settings);

}  // namespace qm::analysis
