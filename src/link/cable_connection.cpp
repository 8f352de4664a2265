/*
 * Drives the meter's USB cable through a HID device controller. It keeps a list of the devices
 * found, picks the cable among them, and starts or stops reading its input reports. attach() gives
 * the controller its event handlers. Each device change empties the list, enumerates again and
 * takes the last listed device named kCableProduct as the cable. Starting to read sends the line
 * settings and installs reportCallback_, which passes each report to the reportRead hook and then
 * to the reassembler. watchdogTick() drops a link that has gone silent, and history, messages and
 * state changes go out only through the hooks.
 */
#include "link/cable_connection.h"

#include "core/ansi_text.h"

#include <QString>

#include <cstdio>

namespace qm::link {
namespace {

// Each byte becomes two upper-case hex digits and a space, so {0x0A, 0xFF} gives "0A FF "; text
// holds those three characters and the terminating zero.
std::string hexBytes(std::span<const std::uint8_t> bytes) {
  std::string line;
  for (const std::uint8_t byte : bytes) {
    char text[4];
    std::snprintf(text, sizeof text, "%02X ", byte);
    line += text;
  }
  return line;
}

}  // namespace

CableConnection::CableConnection(HidDeviceController& controller, HidPlatform& platform,
                                 ReportReassembler& reassembler, Hooks hooks)
    : controller_(controller),
      platform_(platform),
      reassembler_(reassembler),
      hooks_(std::move(hooks)),
      reportCallback_([this](HidDevice&, std::uint8_t reportId, const std::uint8_t* data, std::uint16_t size) {
        if (hooks_.reportRead) {
          hooks_.reportRead(reportId, std::span(data, size));
        }
        reassembler_.addReport(reportId, data, size);
      }) {}

CableConnection::~CableConnection() {
  // The change event last: clearing it rescans, and nothing of this object may run then.
  controller_.setOnEnumerate({});
  controller_.setOnArrival({});
  controller_.setOnRemoval({});
  controller_.setOnDeviceDataError({});
  controller_.setOnDeviceChange({});
  // Cleared before the list is emptied so that it never points at a device already given back.
  currentDevice_ = nullptr;
  devices_.clear();  // gives every device back, which stops its reading
}

void CableConnection::attach() {
  controller_.setOnArrival(HidPlugEvent([this](HidDevice& device) { addHistory("Arrival of " + deviceName(device)); }));
  controller_.setOnRemoval(HidPlugEvent([this](HidDevice& device) { addHistory("Removal of " + deviceName(device)); }));
  controller_.setOnEnumerate(HidEnumerateEvent([this](HidDevice& device, int index) { return listDevice(device, index); }));
  controller_.setOnDeviceDataError(HidDataErrorEvent([this](HidDevice&, std::uint32_t error) { readError(error); }));
  controller_.setOnDeviceChange(HidChangeEvent([this](HidDeviceController&) { devicesChanged(); }));
}

// Uses the product text when there is one, else the IDs as four hex digits, e.g. "Device VID=0123
// PID=0456", which fits text; a serial goes after it in parentheses.
std::string CableConnection::deviceName(HidDevice& device) {
  std::string name;
  const std::u16string product = device.productText();
  if (!product.empty()) {
    name = toAnsiLossy(QString::fromStdU16String(product));
  } else {
    char text[32];
    std::snprintf(text, sizeof text, "Device VID=%.4X PID=%.4X", device.vendorId(), device.productId());
    name = text;
  }
  const std::u16string serial = device.serialText();
  if (!serial.empty()) {
    name += " (Serial=" + toAnsiLossy(QString::fromStdU16String(serial)) + ")";
  }
  return name;
}

HidDevice* CableConnection::cableDevice() const { return cable_ ? devices_[*cable_].device.get() : nullptr; }

void CableConnection::setState(State state) {
  state_ = state;
  notify();
}

void CableConnection::setPortKind(std::int8_t kind) {
  portKind_ = kind;
  notify();
}

void CableConnection::addHistory(std::string line) {
  if (hooks_.historyLine) {
    hooks_.historyLine(line);
  }
}

void CableConnection::notify() {
  if (hooks_.stateChanged) {
    hooks_.stateChanged();
  }
}

void CableConnection::stopReading() {
  currentDevice_ = cableDevice();
  if (currentDevice_ != nullptr && currentDevice_->canReadWrite()) {
    currentDevice_->setDataCallback({});
  }
}

void CableConnection::sendLineSettings() {
  currentDevice_ = cableDevice();
  if (currentDevice_ != nullptr) {
    // A refused report is not reported: the history line below is all the trace it leaves.
    currentDevice_->sendFeatureReport(kLineSettingsReport);
    addHistory(hexBytes(kLineSettingsReport));
    return;
  }
  // Without a cable the user is told and the state falls to Disconnected; toggleReading() sets the
  // state again afterwards.
  if (hooks_.showMessage) {
    hooks_.showMessage(kNotConnectedMessage);
  }
  setState(State::Disconnected);
}

void CableConnection::toggleConnection() {
  if (isConnected()) {
    disconnectCable();
  } else {
    connectCable();
  }
}

void CableConnection::connectCable() {
  // Only the USB cable connects; a serial port kind leaves the link as it is.
  if (!isConnected() && portKind_ == kUsbPortKind) {
    toggleReading();
  }
}

void CableConnection::disconnectCable() {
  if (isConnected()) {
    toggleReading();
  }
}

void CableConnection::toggleReading() {
  // Decided from the state before stopReading() and sendLineSettings() can change it.
  bool reading = !isConnected();
  stopReading();
  sendLineSettings();
  reading = reading && cable_.has_value();
  // The silence count restarts so the watchdog does not drop a link that has only just begun.
  reassembler_.setEmptyReportCount(0);
  currentDevice_ = cableDevice();
  if (cable_) {
    if (currentDevice_ == nullptr || !currentDevice_->canReadWrite()) {
      reading = false;
    } else {
      if (reading) {
        reassembler_.discardUntilPause();
      }
      currentDevice_->setDataCallback(reading ? reportCallback_ : HidDataEvent{});
    }
  }
  // Connected only if a cable was found and its device can read and write; otherwise Disconnected,
  // even when starting was asked for.
  setState(reading ? State::Connected : State::Disconnected);
}

void CableConnection::watchdogTick() {
  // Acts only once the counter has reached 2 and then resets it, so after the first round every
  // third tick checks the link.
  if (watchdogTicks_ != 2) {
    ++watchdogTicks_;
    return;
  }
  if (reassembler_.emptyReportCount() >= kSilentReportLimit) {
    reassembler_.setEmptyReportCount(0);
    if (currentDevice_ != nullptr) {
      currentDevice_->setDataCallback({});
    }
    // A connected link becomes DroppedForSilence; any other state becomes Disconnected.
    setState(isConnected() ? State::DroppedForSilence : State::Disconnected);
    if (hooks_.showMessage) {
      hooks_.showMessage(kMeterNotReadyMessage);
    }
  }
  if (hooks_.watchdogTicked) {
    hooks_.watchdogTicked();
  }
  watchdogTicks_ = 0;
}

void CableConnection::devicesChanged() {
  stopReading();
  currentDevice_ = nullptr;
  cable_.reset();
  devices_.clear();  // gives every claimed device back
  // With attach()'s handlers, this calls listDevice() for each device and so refills devices_.
  controller_.enumerateDevices();
  // Searching from the end makes the last listed device with the cable's name the cable.
  for (std::size_t i = devices_.size(); i-- > 0;) {
    if (devices_[i].name == kCableProduct) {
      cable_ = i;
      break;
    }
  }
  notify();
}

bool CableConnection::listDevice(HidDevice& device, int index) {
  std::string name = deviceName(device);
  devices_.push_back(ListedDevice{std::move(name), controller_.claimDevice(index)});
  return true;
}

void CableConnection::readError(std::uint32_t error) {
  std::string message;
  // The strict conversion is tried first, and the lossy one only if it fails; the code follows in
  // hex, so 0x1F shows as "1F".
  if (!toAnsi(QString::fromStdString(platform_.errorMessage(error)), message)) {
    message = toAnsiLossy(QString::fromStdString(platform_.errorMessage(error)));
  }
  char code[16];
  std::snprintf(code, sizeof code, "%X", error);
  addHistory("READ ERROR: " + message + " (" + code + ")");
}

}  // namespace qm::link
