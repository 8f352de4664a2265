#pragma once

// The test record dialog of one run: what was tested, where, when, by whom, with which instrument,
// and in what conditions. A new run's record starts empty; "Copy from Previous Run" fills it in
// from the run before, all but the day, only when the user asks. It accepts only measurements that
// are numbers in their ranges (or left blank); anything else is said beside the buttons, and the
// dialog stays open with what was typed. An instrument whose calibration has run out shows in red.

#include "analysis/test_record.h"

#include <QDialog>

#include <optional>
#include <vector>

QT_BEGIN_NAMESPACE
class QComboBox;
class QDateEdit;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
QT_END_NAMESPACE

namespace qm::app {

class TestRecordDialog : public QDialog {
  Q_OBJECT
public:
  // `previousRun`: the record of the run before, if there is one. `instruments`: those the
  // settings list. `startTime`: the time of the run's first reading, for the UTC offset of a day
  // entered here.
  TestRecordDialog(const analysis::TestRecord& record, std::optional<analysis::TestRecord> previousRun,
                   const std::vector<analysis::Instrument>& instruments, log::TimeOfDay startTime, QWidget* parent);

  // The record as entered, once the dialog was accepted.
  const analysis::TestRecord& record() const { return record_; }

  void accept() override;

private:
  void showRecord(const analysis::TestRecord& record);
  void addInstrument(const analysis::Instrument& instrument);
  void showCalibration();
  bool readMeasurement(QLineEdit* field, double lowest, double highest, std::optional<double>& value, const QString& what);

  analysis::TestRecord record_;
  std::optional<analysis::TestRecord> previousRun_;
  log::TimeOfDay startTime_;
  std::vector<analysis::Instrument> instruments_;  // as the instrument list shows them, after "None"
  QDateEdit* date_;
  QLineEdit* assetId_;
  QLineEdit* assetDescription_;
  QLineEdit* site_;
  QComboBox* connection_;
  QLineEdit* operatorName_;
  QLineEdit* testVolts_;
  QLineEdit* ambient_;
  QLineEdit* winding_;
  QLineEdit* humidity_;
  QComboBox* insulationClass_;
  QComboBox* instrument_;
  QLabel* calibration_;
  QPlainTextEdit* notes_;
  QPushButton* copyPrevious_;
  QLabel* error_;
};

}  // namespace qm::app
