/*
 * Builds one run's test record form, fills it from a record, and on OK checks the measurements
 * before storing the result in record_, which record() then returns. The instrument combo starts
 * with "None", so instruments_[i] is always shown at combo index i + 1; showRecord may append to
 * both, and showCalibration and accept subtract one to get back from the combo. accept stops at
 * the first bad measurement, shows why in error_, puts the focus on that field and leaves the
 * dialog open with record_ unchanged.
 */
#include "app/test_record_dialog.h"

#include <QComboBox>
#include <QDateEdit>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

namespace qm::app {
namespace {

// The date field's lowest day stands for a day not known.
const QDate kNoDate(2000, 1, 1);
const QString kOverdueStyle = QStringLiteral("color: #b00000");

// Sets the object name and hands the widget back, so each widget can be created and named inside
// the constructor's member initializer list.
template <typename Widget>
Widget* named(Widget* widget, const char* name) {
  widget->setObjectName(QLatin1String(name));
  return widget;
}

QLineEdit* lineEdit(QWidget* parent, const char* name) { return named(new QLineEdit(parent), name); }

// A missing value gives an empty field, which accept reads back as blank rather than as an error.
QString measurementText(const std::optional<double>& value) {
  return value ? analysis::measurementText(*value, QLocale::system()) : QString();
}

}  // namespace

TestRecordDialog::TestRecordDialog(const analysis::TestRecord& record, std::optional<analysis::TestRecord> previousRun,
                                   const std::vector<analysis::Instrument>& instruments, log::TimeOfDay startTime,
                                   QWidget* parent)
    : QDialog(parent),
      record_(record),
      previousRun_(std::move(previousRun)),
      startTime_(startTime),
      date_(named(new QDateEdit(this), "TestDate")),
      assetId_(lineEdit(this, "AssetId")),
      assetDescription_(lineEdit(this, "AssetDescription")),
      site_(lineEdit(this, "Site")),
      connection_(named(new QComboBox(this), "Connection")),
      operatorName_(lineEdit(this, "Operator")),
      testVolts_(lineEdit(this, "TestVoltage")),
      ambient_(lineEdit(this, "AmbientTemperature")),
      winding_(lineEdit(this, "WindingTemperature")),
      humidity_(lineEdit(this, "Humidity")),
      insulationClass_(named(new QComboBox(this), "InsulationClass")),
      instrument_(named(new QComboBox(this), "Instrument")),
      calibration_(named(new QLabel(this), "CalibrationDue")),
      notes_(named(new QPlainTextEdit(this), "Notes")),
      copyPrevious_(named(new QPushButton(QStringLiteral("Copy from Previous Run"), this), "CopyPreviousRun")),
      error_(named(new QLabel(this), "RecordError")) {
  setObjectName(QStringLiteral("TestRecordDialog"));
  setWindowTitle(QStringLiteral("Test Record"));
  date_->setCalendarPopup(true);
  // With the lowest day as the minimum, the special value text makes that day show as "Not known";
  // showRecord and accept map it to and from an invalid QDate.
  date_->setMinimumDate(kNoDate);
  date_->setSpecialValueText(QStringLiteral("Not known"));
  connection_->setEditable(true);
  connection_->addItems({QString(), QStringLiteral("U-PE"), QStringLiteral("V-PE"), QStringLiteral("W-PE"),
                         QStringLiteral("UVW-PE"), QStringLiteral("U-V"), QStringLiteral("V-W"), QStringLiteral("W-U")});
  insulationClass_->setEditable(true);
  insulationClass_->addItems({QString(), QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("F"), QStringLiteral("H")});
  // Index 0 means no instrument, so every listed instrument sits one place after its position in
  // instruments_.
  instrument_->addItem(QStringLiteral("None"));
  for (const analysis::Instrument& instrument : instruments) {
    addInstrument(instrument);
  }
  notes_->setTabChangesFocus(true);
  // The copy button can only be clicked when a previous run exists, which is what lets its handler
  // dereference previousRun_ without a check.
  copyPrevious_->setEnabled(previousRun_.has_value());
  copyPrevious_->setToolTip(QStringLiteral("Fill this run's record in from the run before it; the date stays this run's own."));
  error_->setStyleSheet(kOverdueStyle);
  error_->setWordWrap(true);
  // Runs before currentIndexChanged is connected, so showRecord calls showCalibration itself
  // rather than relying on the signal.
  showRecord(record);

  auto* form = new QFormLayout;
  form->addRow(QStringLiteral("Date:"), date_);
  form->addRow(QStringLiteral("Asset ID:"), assetId_);
  form->addRow(QStringLiteral("Asset description:"), assetDescription_);
  form->addRow(QStringLiteral("Site:"), site_);
  form->addRow(QStringLiteral("Connection tested:"), connection_);
  form->addRow(QStringLiteral("Test voltage (V):"), testVolts_);
  form->addRow(QStringLiteral("Operator:"), operatorName_);
  form->addRow(QStringLiteral("Instrument:"), instrument_);
  form->addRow(QString(), calibration_);
  form->addRow(QStringLiteral("Ambient temperature (°C):"), ambient_);
  form->addRow(QStringLiteral("Winding temperature (°C):"), winding_);
  form->addRow(QStringLiteral("Relative humidity (%):"), humidity_);
  form->addRow(QStringLiteral("Insulation class:"), insulationClass_);
  form->addRow(QStringLiteral("Notes:"), notes_);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  buttons->addButton(copyPrevious_, QDialogButtonBox::ResetRole);
  connect(buttons, &QDialogButtonBox::accepted, this, &TestRecordDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  connect(copyPrevious_, &QPushButton::clicked, this, [this] {
    analysis::TestRecord copied = *previousRun_;
    // Keeps the day now on screen, turning "Not known" back into an invalid date, so copying never
    // brings over the previous run's day.
    copied.date = date_->date() == kNoDate ? QDate() : date_->date();
    showRecord(copied);
  });
  connect(instrument_, &QComboBox::currentIndexChanged, this, &TestRecordDialog::showCalibration);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(form);
  layout->addWidget(error_);
  layout->addWidget(buttons);
  // Fixed width; the height is what the form needs once every row is in place.
  resize(460, sizeHint().height());
}

void TestRecordDialog::addInstrument(const analysis::Instrument& instrument) {
  instruments_.push_back(instrument);
  instrument_->addItem(instrument.name());
}

void TestRecordDialog::showRecord(const analysis::TestRecord& record) {
  date_->setDate(record.date.isValid() ? record.date : kNoDate);
  assetId_->setText(record.assetId);
  assetDescription_->setText(record.assetDescription);
  site_->setText(record.site);
  connection_->setCurrentText(record.connection);
  operatorName_->setText(record.operatorName);
  testVolts_->setText(measurementText(record.testVolts));
  ambient_->setText(measurementText(record.ambientCelsius));
  winding_->setText(measurementText(record.windingCelsius));
  humidity_->setText(measurementText(record.humidityPercent));
  insulationClass_->setCurrentText(record.insulationClass);
  notes_->setPlainText(record.notes);
  // An empty instrument selects "None", which showCalibration then hides.
  if (record.instrument.isEmpty()) {
    instrument_->setCurrentIndex(0);
  } else {
    // An instrument the settings no longer list stays the record's own.
    auto found = std::find(instruments_.begin(), instruments_.end(), record.instrument);
    if (found == instruments_.end()) {
      addInstrument(record.instrument);
      found = instruments_.end() - 1;
    }
    instrument_->setCurrentIndex(static_cast<int>(found - instruments_.begin()) + 1);
  }
  showCalibration();
}

void TestRecordDialog::showCalibration() {
  const int index = instrument_->currentIndex();
  // Index 0, "None", yields no instrument, and so does -1 for a combo with no selection.
  const analysis::Instrument* chosen = index > 0 ? &instruments_[static_cast<std::size_t>(index - 1)] : nullptr;
  if (chosen == nullptr || !chosen->calibrationDue.isValid()) {
    calibration_->clear();
    calibration_->hide();
    return;
  }
  // Overdue is judged against today's date at the moment the instrument is shown, not when the
  // record was made.
  const bool overdue = analysis::calibrationOverdue(*chosen, QDate::currentDate());
  calibration_->setText(QStringLiteral("Calibration due %1%2")
                            .arg(QLocale::system().toString(chosen->calibrationDue, QLocale::ShortFormat),
                                 overdue ? QStringLiteral(": overdue") : QString()));
  calibration_->setStyleSheet(overdue ? kOverdueStyle : QString());
  calibration_->show();
}

bool TestRecordDialog::readMeasurement(QLineEdit* field, double lowest, double highest, std::optional<double>& value,
                                       const QString& what) {
  // On success parseMeasurement has already stored the value, or left it empty for a blank field,
  // through the reference.
  if (analysis::parseMeasurement(field->text(), lowest, highest, value)) {
    return true;
  }
  // The two placeholders take the range bounds in order, so the message names exactly the limits
  // that were checked.
  error_->setText(what.arg(lowest).arg(highest));
  field->setFocus();
  return false;
}

void TestRecordDialog::accept() {
  analysis::TestRecord entered;
  // The || chain stops at the first field that fails, so only one error is shown at a time and
  // later fields are not read until it is corrected.
  if (!readMeasurement(testVolts_, 0.0, analysis::kHighestTestVolts, entered.testVolts,
                       QStringLiteral("The test voltage must be a number of volts from %1 to %2, or blank.")) ||
      !readMeasurement(ambient_, analysis::kLowestAmbientCelsius, analysis::kHighestAmbientCelsius, entered.ambientCelsius,
                       QStringLiteral("The ambient temperature must be a number of degrees Celsius from %1 to %2, or blank.")) ||
      !readMeasurement(winding_, analysis::kLowestAmbientCelsius, analysis::kHighestWindingCelsius, entered.windingCelsius,
                       QStringLiteral("The winding temperature must be a number of degrees Celsius from %1 to %2, or blank.")) ||
      !readMeasurement(humidity_, 0.0, analysis::kHighestHumidityPercent, entered.humidityPercent,
                       QStringLiteral("The relative humidity must be a number of percent from %1 to %2, or blank."))) {
    return;
  }
  entered.assetId = assetId_->text().trimmed();
  entered.assetDescription = assetDescription_->text().trimmed();
  entered.site = site_->text().trimmed();
  entered.connection = connection_->currentText().trimmed();
  entered.operatorName = operatorName_->text().trimmed();
  entered.insulationClass = insulationClass_->currentText().trimmed();
  const int instrument = instrument_->currentIndex();
  if (instrument > 0) {
    // The same offset of one as showCalibration; "None" leaves the instrument empty.
    entered.instrument = instruments_[static_cast<std::size_t>(instrument - 1)];
  }
  entered.notes = notes_->toPlainText();
  // The old date and UTC offset are carried over first, so whatever setTestDate leaves untouched
  // keeps the record's earlier values.
  entered.date = record_.date;
  entered.utcOffsetSeconds = record_.utcOffsetSeconds;
  // The "Not known" day becomes an invalid date; startTime_ is passed along for the offset of a
  // day entered here.
  analysis::setTestDate(entered, date_->date() == kNoDate ? QDate() : date_->date(), startTime_);
  // record_ changes only here, after every measurement has passed, so a rejected or cancelled
  // dialog leaves it as it was.
  record_ = entered;
  QDialog::accept();
}

}  // namespace qm::app
