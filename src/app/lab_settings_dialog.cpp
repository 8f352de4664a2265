/*
 * Edits a copy of the lab settings: the company's name, address and logo, and a table of
 * instruments whose calibration date cell turns red once overdue. While the dialog is open, the
 * logo is held as PNG bytes in logo_, and showLogo redraws the preview from them after each
 * change. Nothing reaches settings_ until accept has checked each instrument row. A row with
 * neither model nor serial number keeps the dialog open with a message, and settings() still holds
 * what the dialog was given.
 */
#include "app/lab_settings_dialog.h"

#include "reports/report_picture.h"

#include <QBuffer>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

namespace qm::app {
namespace {

// Column indexes of the instrument table, in the order of its header labels.
enum Column { Model, SerialNumber, CalibrationDue };
// A logo prints a few centimetres wide: a larger picture only makes the settings heavy.
constexpr int kLargestLogoPixels = 600;
// Same red as the error label's stylesheet colour #b00000.
const QColor kOverdue(176, 0, 0);

// Sets the object name and returns the widget, so widgets can be named inside the member
// initialiser list and later found by name with findChild.
template <typename Widget>
Widget* named(Widget* widget, const char* name) {
  widget->setObjectName(QLatin1String(name));
  return widget;
}

}  // namespace

LabSettingsDialog::LabSettingsDialog(const analysis::LabSettings& settings, QWidget* parent)
    : QDialog(parent),
      settings_(settings),
      logo_(settings.company.logo),
      companyName_(named(new QLineEdit(settings.company.name, this), "CompanyName")),
      companyAddress_(named(new QPlainTextEdit(settings.company.address, this), "CompanyAddress")),
      logoView_(named(new QLabel(this), "CompanyLogo")),
      error_(named(new QLabel(this), "SettingsError")),
      instruments_(named(new QTableWidget(0, 3, this), "Instruments")),
      askPictureFile_([this] {
        // The default asker opens a file dialog; setPictureFileAsker replaces it.
        return QFileDialog::getOpenFileName(this, QStringLiteral("Company Logo"), QString(),
                                            QStringLiteral("Pictures (*.png *.jpg *.jpeg *.bmp)"));
      }) {
  setObjectName(QStringLiteral("LabSettingsDialog"));
  setWindowTitle(QStringLiteral("Instruments and Company"));
  // Tab moves to the next field rather than typing a tab into the address.
  companyAddress_->setTabChangesFocus(true);
  companyAddress_->setFixedHeight(companyAddress_->fontMetrics().lineSpacing() * 4);
  logoView_->setMinimumSize(160, 64);
  logoView_->setAlignment(Qt::AlignCenter);
  logoView_->setFrameShape(QFrame::StyledPanel);
  error_->setStyleSheet(QStringLiteral("color: #b00000"));
  error_->setWordWrap(true);
  instruments_->setHorizontalHeaderLabels(
      {QStringLiteral("Model"), QStringLiteral("Serial number"), QStringLiteral("Calibration due")});
  instruments_->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
  instruments_->verticalHeader()->hide();
  instruments_->setSelectionBehavior(QAbstractItemView::SelectRows);
  for (const analysis::Instrument& instrument : settings.instruments) {
    addInstrumentRow(instrument);
  }
  // Only edits of the due date recolour a row. markOverdue blocks the table's signals, because its
  // own colour and tooltip changes would otherwise raise itemChanged again.
  connect(instruments_, &QTableWidget::itemChanged, this, [this](QTableWidgetItem* item) {
    if (item->column() == CalibrationDue) {
      markOverdue(item->row());
    }
  });
  showLogo();

  auto* chooseLogo = named(new QPushButton(QStringLiteral("Choose Logo..."), this), "ChooseLogo");
  auto* removeLogo = named(new QPushButton(QStringLiteral("Remove Logo"), this), "RemoveLogo");
  connect(chooseLogo, &QPushButton::clicked, this, &LabSettingsDialog::chooseLogo);
  connect(removeLogo, &QPushButton::clicked, this, [this] {
    // An empty byte array gives a null image, so showLogo then shows "No logo".
    logo_.clear();
    showLogo();
  });
  auto* logoButtons = new QVBoxLayout;
  logoButtons->addWidget(chooseLogo);
  logoButtons->addWidget(removeLogo);
  logoButtons->addStretch();
  auto* logoRow = new QHBoxLayout;
  logoRow->addWidget(logoView_);
  logoRow->addLayout(logoButtons);
  logoRow->addStretch();

  auto* company = new QFormLayout;
  company->addRow(QStringLiteral("Company name:"), companyName_);
  company->addRow(QStringLiteral("Address:"), companyAddress_);
  company->addRow(QStringLiteral("Logo:"), logoRow);

  auto* addButton = named(new QPushButton(QStringLiteral("Add Instrument"), this), "AddInstrument");
  auto* removeButton = named(new QPushButton(QStringLiteral("Remove Instrument"), this), "RemoveInstrument");
  connect(addButton, &QPushButton::clicked, this, &LabSettingsDialog::addInstrument);
  connect(removeButton, &QPushButton::clicked, this, [this] {
    // currentRow is -1 when no row is current, and then nothing is removed.
    if (instruments_->currentRow() >= 0) {
      instruments_->removeRow(instruments_->currentRow());
    }
  });
  auto* instrumentButtons = new QHBoxLayout;
  instrumentButtons->addWidget(addButton);
  instrumentButtons->addWidget(removeButton);
  instrumentButtons->addStretch();

  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  // Goes to the overriding accept, which may refuse and keep the dialog open.
  connect(buttons, &QDialogButtonBox::accepted, this, &LabSettingsDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(company);
  layout->addWidget(new QLabel(QStringLiteral("Instruments (a test record chooses one):"), this));
  layout->addWidget(instruments_, 1);
  layout->addLayout(instrumentButtons);
  layout->addWidget(error_);
  layout->addWidget(buttons);
  resize(560, 480);
}

void LabSettingsDialog::addInstrumentRow(const analysis::Instrument& instrument) {
  const int row = instruments_->rowCount();
  instruments_->insertRow(row);
  instruments_->setItem(row, Model, new QTableWidgetItem(instrument.model));
  instruments_->setItem(row, SerialNumber, new QTableWidgetItem(instrument.serialNumber));
  auto* due = new QTableWidgetItem;
  // A date in the cell gets a date editor.
  due->setData(Qt::EditRole, instrument.calibrationDue);
  instruments_->setItem(row, CalibrationDue, due);
  // Coloured straight away, since rows added here don't pass through the itemChanged handler's
  // edit path.
  markOverdue(row);
}

void LabSettingsDialog::addInstrument() {
  // A new instrument is due a year from today, so it starts not overdue; its model cell opens for
  // typing at once.
  addInstrumentRow({QString(), QString(), QDate::currentDate().addYears(1)});
  instruments_->setCurrentCell(instruments_->rowCount() - 1, Model);
  instruments_->editItem(instruments_->item(instruments_->rowCount() - 1, Model));
}

void LabSettingsDialog::markOverdue(int row) {
  QTableWidgetItem* due = instruments_->item(row, CalibrationDue);
  if (due == nullptr) {
    return;
  }
  // calibrationOverdue takes a whole Instrument, so one is built from the date cell alone.
  const bool overdue = analysis::calibrationOverdue({{}, {}, due->data(Qt::EditRole).toDate()}, QDate::currentDate());
  const QSignalBlocker quiet(instruments_);
  due->setForeground(overdue ? QBrush(kOverdue) : QBrush());
  due->setToolTip(overdue ? QStringLiteral("The calibration is overdue.") : QString());
}

void LabSettingsDialog::chooseLogo() {
  const QString fileName = askPictureFile_();
  if (fileName.isEmpty()) {
    return;
  }
  const reports::LoadedPicture picture = reports::loadReportPicture(fileName);
  // An unreadable picture leaves the current logo as it was and shows the loader's reason.
  if (picture.image.isNull()) {
    error_->setText(picture.error);
    return;
  }
  QImage image = picture.image;
  // Scaled to fit 600×600 keeping its proportions: a 1200×300 picture becomes 600×150, while a
  // 400×500 one is kept as it is.
  if (image.width() > kLargestLogoPixels || image.height() > kLargestLogoPixels) {
    image = image.scaled(kLargestLogoPixels, kLargestLogoPixels, Qt::KeepAspectRatio, Qt::SmoothTransformation);
  }
  // The picture is written as PNG into logo_ through the buffer, whatever the chosen file's own
  // format was.
  QBuffer buffer(&logo_);
  logo_.clear();
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "PNG");
  error_->clear();
  showLogo();
}

void LabSettingsDialog::showLogo() {
  const QImage logo = QImage::fromData(logo_);
  if (logo.isNull()) {
    logoView_->setText(QStringLiteral("No logo"));
    return;
  }
  // Fitted to the view's minimum size of 160×64: a 600×150 logo shows at 160×40.
  logoView_->setPixmap(QPixmap::fromImage(logo.scaled(logoView_->minimumSize(), Qt::KeepAspectRatio, Qt::SmoothTransformation)));
}

void LabSettingsDialog::accept() {
  analysis::LabSettings entered;
  entered.company = {companyName_->text().trimmed(), companyAddress_->toPlainText().trimmed(), logo_};
  for (int row = 0; row < instruments_->rowCount(); ++row) {
    // Every row has all three items, because addInstrumentRow is the only place that adds rows.
    const analysis::Instrument instrument{instruments_->item(row, Model)->text().trimmed(),
                                          instruments_->item(row, SerialNumber)->text().trimmed(),
                                          instruments_->item(row, CalibrationDue)->data(Qt::EditRole).toDate()};
    if (instrument.model.isEmpty() && instrument.serialNumber.isEmpty()) {
      // Rows are counted from 1 in the message, and the offending row's model cell is made
      // current.
      error_->setText(QStringLiteral("Instrument %1 has neither a model nor a serial number: give it one, or remove it.")
                          .arg(row + 1));
      instruments_->setCurrentCell(row, Model);
      return;
    }
    entered.instruments.push_back(instrument);
  }
  // settings_ is replaced only when every row has passed, so a refused accept changes nothing.
  settings_ = entered;
  QDialog::accept();
}

}  // namespace qm::app
