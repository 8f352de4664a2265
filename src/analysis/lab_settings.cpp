/*
 * Keeps the company details and the instrument list in the user's native-format settings, under
 * one fixed organisation and application name. Loading reads the three company keys, then the
 * instruments array, parsing each due date from ISO text. Saving writes the same keys, drops the
 * whole old array before writing the new one, then syncs and turns a write failure into a message
 * naming the settings file.
 */
#include "analysis/lab_settings.h"

#include <QSettings>

namespace qm::analysis {
namespace {

const QString kCompanyName = QStringLiteral("company/name");
const QString kCompanyAddress = QStringLiteral("company/address");
const QString kCompanyLogo = QStringLiteral("company/logo");
const QString kInstruments = QStringLiteral("instruments");
const QString kModel = QStringLiteral("model");
const QString kSerialNumber = QStringLiteral("serial_number");
const QString kCalibrationDue = QStringLiteral("calibration_due");

// The one place both programs keep them, whatever each calls itself.
const QString kSettingsName = QStringLiteral("qm-interface");

}  // namespace

LabSettings loadLabSettings() {
  QSettings settings(QSettings::NativeFormat, QSettings::UserScope, kSettingsName, kSettingsName);
  LabSettings lab;
  lab.company.name = settings.value(kCompanyName).toString();
  lab.company.address = settings.value(kCompanyAddress).toString();
  lab.company.logo = settings.value(kCompanyLogo).toByteArray();
  // A missing array gives a count of 0 and so no instruments; a due date stored empty or
  // unparsable comes back as an invalid QDate.
  const int count = settings.beginReadArray(kInstruments);
  for (int i = 0; i < count; ++i) {
    settings.setArrayIndex(i);
    lab.instruments.push_back({settings.value(kModel).toString(), settings.value(kSerialNumber).toString(),
                               QDate::fromString(settings.value(kCalibrationDue).toString(), Qt::ISODate)});
  }
  settings.endArray();
  return lab;
}

QString saveLabSettings(const LabSettings& lab) {
  QSettings settings(QSettings::NativeFormat, QSettings::UserScope, kSettingsName, kSettingsName);
  settings.setValue(kCompanyName, lab.company.name);
  settings.setValue(kCompanyAddress, lab.company.address);
  settings.setValue(kCompanyLogo, lab.company.logo);
  // Without this, shrinking from three stored instruments to one would leave the keys of the
  // second and third entries behind in the group.
  settings.remove(kInstruments);
  settings.beginWriteArray(kInstruments, static_cast<int>(lab.instruments.size()));
  for (int i = 0; i < static_cast<int>(lab.instruments.size()); ++i) {
    const Instrument& instrument = lab.instruments[static_cast<std::size_t>(i)];
    settings.setArrayIndex(i);
    settings.setValue(kModel, instrument.model);
    settings.setValue(kSerialNumber, instrument.serialNumber);
    // An unknown date is stored as empty text, which loading parses back into an invalid date.
    settings.setValue(kCalibrationDue, instrument.calibrationDue.isValid() ? instrument.calibrationDue.toString(Qt::ISODate) : QString());
  }
  settings.endArray();
  // Flushing first makes status() report whether the write reached the file; an empty return means
  // it did.
  settings.sync();
  if (settings.status() != QSettings::NoError) {
    return QStringLiteral("The instruments and the company cannot be kept in %1: it cannot be written.").arg(settings.fileName());
  }
  return {};
}

}  // namespace qm::analysis
