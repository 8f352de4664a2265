#pragma once

// Instruments and company, set once for every insulation test report: the company's name,
// address and logo that head each page, and the instruments (model, serial number, calibration
// due date) a test record chooses from. A calibration date already past shows in red.

#include "analysis/lab_settings.h"

#include <QDialog>

#include <functional>

QT_BEGIN_NAMESPACE
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QTableWidget;
QT_END_NAMESPACE

namespace qm::app {

class LabSettingsDialog : public QDialog {
  Q_OBJECT
public:
  // Asks for a picture file; empty when the user cancelled. Tests answer it without a dialog.
  using PictureFileAsker = std::function<QString()>;

  LabSettingsDialog(const analysis::LabSettings& settings, QWidget* parent);

  void setPictureFileAsker(PictureFileAsker asker) { askPictureFile_ = std::move(asker); }
  // The settings as entered, once the dialog was accepted.
  const analysis::LabSettings& settings() const { return settings_; }

  void chooseLogo();
  void addInstrument();
  void accept() override;

private:
  void addInstrumentRow(const analysis::Instrument& instrument);
  void showLogo();
  void markOverdue(int row);

  analysis::LabSettings settings_;
  QByteArray logo_;
  QLineEdit* companyName_;
  QPlainTextEdit* companyAddress_;
  QLabel* logoView_;
  QLabel* error_;
  QTableWidget* instruments_;
  PictureFileAsker askPictureFile_;
};

}  // namespace qm::app
