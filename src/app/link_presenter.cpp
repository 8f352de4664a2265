/*
 * Ties the main window's controls to the live meter in both directions: clicks on the panels,
 * buttons and port menu call into the meter's connection, and the meter's signals redraw the
 * controls. showLinkState redraws how the link looks; it runs once at construction and again on
 * each linkStateChanged. Each time it reads the connection afresh and rebuilds the device list
 * from scratch. The choose methods change serialPortChecked_ and usbPortChecked_ before passing
 * the new port kind to the connection, and showLinkState copies those flags into the menu's check
 * marks.
 */
#include "app/link_presenter.h"

#include "app/click_panel.h"
#include "core/ansi_text.h"
#include "display/meter_panel.h"
#include "log/table_journal.h"
#include "meter/live_meter.h"

#include <QAction>
#include <QApplication>
#include <QListWidget>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>

namespace qm::app {

using link::CableConnection;

LinkPresenter::LinkPresenter(meter::LiveMeter& meter, const MainWindowControls& controls, QWidget* window)
    : QObject(window), meter_(meter), controls_(controls), window_(window) {
  connect(controls.connectPanel, &ClickPanel::clicked, this, [this] {
    meter_.toggleConnection();
    // The low-room warning is shown only when the click left the link connected, not after a
    // disconnect.
    if (meter_.connection().isConnected()) {
      warnOfLowJournalRoom();
    }
  });
  connect(controls.connectionToggle, &QPushButton::clicked, this, [this] { meter_.connection().toggleReading(); });
  connect(controls.stopReadingButton, &QPushButton::clicked, this, [this] { meter_.connection().stopReading(); });
  connect(controls.lineSettingsButton, &QPushButton::clicked, this, [this] { meter_.connection().sendLineSettings(); });
  connect(controls.portPanel, &ClickPanel::clicked, this, &LinkPresenter::cyclePortKind);
  for (std::size_t i = 0; i < controls.menu.serialPorts.size(); ++i) {
    connect(controls.menu.serialPorts[i], &QAction::triggered, this,
            [this, port = static_cast<int>(i + 1)] { chooseSerialPort(port); });
  }
  connect(controls.menu.usbPort, &QAction::triggered, this, &LinkPresenter::chooseUsbPort);

  connect(&meter_, &meter::LiveMeter::linkStateChanged, this, &LinkPresenter::showLinkState);
  connect(&meter_, &meter::LiveMeter::panelChanged, this, [this] { controls_.meterPanel->showState(meter_.panel()); });
  connect(&meter_, &meter::LiveMeter::historyLine, this, [this](const QByteArray& line) {
    controls_.historyList->addItem(fromAnsi(line.toStdString()));
    // Each new line is made current, so the newest history line stays selected.
    controls_.historyList->setCurrentRow(controls_.historyList->count() - 1);
  });
  connect(&meter_, &meter::LiveMeter::linkMessage, this, [this](const QByteArray& message) {
    QMessageBox::information(window_, QApplication::applicationName(), fromAnsi(message.toStdString()));
  });
  // Drawn once here, before the meter has raised any signal.
  controls.meterPanel->showState(meter_.panel());
  showLinkState();
}

void LinkPresenter::warnOfLowJournalRoom() {
  const log::TableJournal* journal = meter_.journal();
  if (journal == nullptr) {
    return;
  }
  // An empty warning means there is enough room, and then no box is shown.
  if (const QString warning = journal->lowRoomWarning(); !warning.isEmpty()) {
    QMessageBox box(QMessageBox::Warning, QApplication::applicationName(), warning, QMessageBox::Ok, window_);
    box.setObjectName(QStringLiteral("JournalRoomWarning"));
    box.exec();
  }
}

void LinkPresenter::showLinkState() {
  const CableConnection& link = meter_.connection();
  controls_.connectionToggle->setChecked(link.isConnected());
  controls_.connectPanel->setText(link.isConnected() ? QStringLiteral("DISCONNECT") : QStringLiteral("CONNECT"));
  QPalette colours = controls_.connectPanel->palette();
  // Yellow says that the watchdog, not the user, ended the link.
  colours.setColor(QPalette::WindowText,
                   link.state() == CableConnection::State::DroppedForSilence ? Qt::yellow : Qt::black);
  controls_.connectPanel->setPalette(colours);
  // Enabled only in the Disconnected state, so a link dropped for silence also keeps the port menu
  // locked.
  controls_.menu.portMenu->setEnabled(link.state() == CableConnection::State::Disconnected);
  for (std::size_t i = 0; i < controls_.menu.serialPorts.size(); ++i) {
    controls_.menu.serialPorts[i]->setChecked(serialPortChecked_[i]);
  }
  controls_.menu.usbPort->setChecked(usbPortChecked_);
  controls_.portPanel->setText(link.portKind() == link::kUsbPortKind ? QStringLiteral("USB")
                                                                     : QStringLiteral("COM%1").arg(link.portKind()));

  controls_.deviceList->clear();
  for (const CableConnection::ListedDevice& device : link.devices()) {
    controls_.deviceList->addItem(fromAnsi(device.name));
  }
  // With no cable index the row is -1, leaving no device selected.
  controls_.deviceList->setCurrentRow(link.cableIndex() ? static_cast<int>(*link.cableIndex()) : -1);
}

// A port's mark inverts and every other mark goes: clicking the checked port unchecks it.
void LinkPresenter::chooseSerialPort(int port) {
  const std::size_t own = static_cast<std::size_t>(port - 1);
  // Checking COM3 while COM2 is checked leaves only COM3 checked, and clicking COM3 again leaves
  // no port checked. The connection is set to the port either way.
  const bool ownChecked = !serialPortChecked_[own];
  serialPortChecked_.fill(false);
  serialPortChecked_[own] = ownChecked;
  meter_.connection().setPortKind(static_cast<std::int8_t>(port));
}

void LinkPresenter::chooseUsbPort() {
  serialPortChecked_.fill(false);
  // Every serial mark goes, and the USB mark inverts on each call.
  usbPortChecked_ = !usbPortChecked_;
  meter_.connection().setPortKind(link::kUsbPortKind);
}

// The port panel steps COM1 -> COM2 -> COM3 -> COM4 -> USB -> COM1, while not connected.
void LinkPresenter::cyclePortKind() {
  const CableConnection& link = meter_.connection();
  if (link.isConnected()) {
    return;
  }
  const int kind = link.portKind();
  if (kind >= 1 && kind <= 3) {
    chooseSerialPort(kind + 1);
  } else if (kind == 4) {
    chooseUsbPort();
  } else {
    // Any kind other than 1 to 4, USB included, goes back to COM1.
    chooseSerialPort(1);
  }
}

}  // namespace qm::app
