/*
 * Simulates HID devices for the link layer: the bus keeps a list of plugged devices, each a
 * description plus flags, and open returns handles that hold their device and tell its report
 * source of each open and close. Reads on a handle go to that source: ScriptedReports hands out
 * queued reports, and VirtualCable turns a CableReportStream into reports, either one per read or
 * paced by the wall clock at a chosen speed. Plugging and unplugging post a change notice through
 * the Qt event loop, and per-path flags make reads fail or feature reports be refused.
 */
#include "sim/virtual_hid_bus.h"

#include <algorithm>
#include <thread>

namespace qm::sim {

// Shared by the bus list and every open handle, so a handle outlives unplug; plugged then turns
// false and each query on the handle fails.
struct VirtualHidBus::Device {
  explicit Device(VirtualDeviceDescription s, std::uint32_t i) : description(std::move(s)), instance(i) {}
  const VirtualDeviceDescription description;
  const std::uint32_t instance;
  std::atomic<bool> plugged{true};
  std::atomic<bool> readsFail{false};
  bool refusesFeatureReports = false;
};

namespace {

// Reports each open and close to the device's report source, with whether the handle reads
// asynchronously, so a cable knows when a reader exists.
class VirtualHandle final : public link::HidHandle {
public:
  VirtualHandle(std::shared_ptr<VirtualHidBus::Device> d, link::OpenMode m) : device(std::move(d)), mode(m) {
    if (const auto& reports = device->description.reports) {
      reports->handleOpened(mode == link::OpenMode::AsyncRead);
    }
  }
  ~VirtualHandle() override {
    if (const auto& reports = device->description.reports) {
      reports->handleClosed(mode == link::OpenMode::AsyncRead);
    }
  }
  VirtualHandle(const VirtualHandle&) = delete;
  VirtualHandle& operator=(const VirtualHandle&) = delete;

  const std::shared_ptr<VirtualHidBus::Device> device;
  const link::OpenMode mode;
};

// Every handle given back to the bus came from open here, which is what the downcast relies on.
VirtualHidBus::Device& deviceOf(link::HidHandle& handle) { return *static_cast<VirtualHandle&>(handle).device; }

// Truncates to the buffer size minus one and always terminates: a 13-character product in an
// 8-slot buffer gives 7 characters and a NUL. Returning true lets callers chain it after the
// plugged check.
bool copyString(const std::u16string& text, link::HidStringBuffer& buffer) {
  const std::size_t length = std::min(text.size(), buffer.size() - 1);
  std::copy_n(text.begin(), length, buffer.begin());
  buffer[length] = u'\0';
  return true;
}

}  // namespace

// ---------------------------------------------------------------------------------------------

void ScriptedReports::push(std::vector<std::uint8_t> report) {
  {
    std::lock_guard lock(mutex_);
    queue_.push_back(std::move(report));
  }
  // Notifying after the lock is released lets a woken reader take it at once.
  arrived_.notify_all();
}

// Waits up to waitMs for a queued report; a longer report is cut to the buffer, a shorter one
// leaves the rest untouched, and the count returned is what was copied.
ReadOutcome ScriptedReports::read(std::span<std::uint8_t> report, int waitMs) {
  std::unique_lock lock(mutex_);
  if (!arrived_.wait_for(lock, std::chrono::milliseconds(waitMs), [this] { return !queue_.empty(); })) {
    return {ReadOutcome::Status::TimedOut, 0, 0};
  }
  const std::vector<std::uint8_t> next = std::move(queue_.front());
  queue_.pop_front();
  const std::size_t count = std::min(next.size(), report.size());
  std::copy_n(next.begin(), count, report.begin());
  return {ReadOutcome::Status::Completed, count, 0};
}

VirtualCable::VirtualCable(Pace pace, std::chrono::milliseconds framePeriod, ProgrammeRun run)
    : pace_(pace), speed_(run.speed), stream_(framePeriod, run.from) {}

// Needs switchedOn_ set. Meter time is divided by speed from the switch-on moment: at speed 2,
// meter time 24 ms falls 12 ms after switch-on.
VirtualCable::Clock::time_point VirtualCable::wallTimeOf(std::chrono::microseconds meterTime) const {
  return *switchedOn_ + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double, std::micro>(meterTime) / speed_);
}

// Brings the stream up to the wall clock one 12 ms tick at a time. With no handle open the chip is
// unpolled and bytes wait in its buffer; with handles open each tick makes a report, kept only
// while a read handle is open and the queue has room, otherwise it and its bytes are lost.
void VirtualCable::catchUp(Clock::time_point now) {
  if (!switchedOn_) {
    return;
  }
  while (wallTimeOf(stream_.now() + CableReportStream::kReportPeriod) <= now) {
    if (openHandles_ == 0) {
      stream_.tickUnpolled();
      continue;
    }
    const CableReport report = stream_.nextReport();
    if (readerOpen_ && systemQueue_.size() < kSystemQueueReports) {
      systemQueue_.push_back({report, stream_.now()});
    }
  }
}

// Only real-time pacing tracks handles. Catching up before the count changes keeps ticks before
// this open unpolled, and the first read handle switches the cable on, starting meter time now.
void VirtualCable::handleOpened(bool reading) {
  if (pace_ != Pace::RealTime) {
    return;
  }
  const std::lock_guard lock(mutex_);
  const Clock::time_point now = Clock::now();
  catchUp(now);
  if (reading && !switchedOn_) {
    switchedOn_ = now;
  }
  ++openHandles_;
  readerOpen_ = readerOpen_ || reading;
}

// Closing the read handle drops the reports still queued for it.
void VirtualCable::handleClosed(bool reading) {
  if (pace_ != Pace::RealTime) {
    return;
  }
  const std::lock_guard lock(mutex_);
  catchUp(Clock::now());
  --openHandles_;
  if (reading) {
    readerOpen_ = false;
    systemQueue_.clear();
  }
}

// Records the report's meter time in meterTimeMs_ and puts report ID 0 before the payload: an
// 8-byte cable report into a 9-byte buffer returns 9.
ReadOutcome VirtualCable::handOver(std::span<std::uint8_t> report, const QueuedReport& next) {
  meterTimeMs_.store(std::chrono::duration_cast<std::chrono::milliseconds>(next.meterTime).count(), std::memory_order_relaxed);
  if (report.empty()) {
    return {ReadOutcome::Status::Completed, 0, 0};
  }
  report[0] = 0;  // the cable numbers no reports
  const std::size_t count = std::min(next.report.size(), report.size() - 1);
  std::copy_n(next.report.begin(), count, report.begin() + 1);
  return {ReadOutcome::Status::Completed, count + 1, 0};
}

ReadOutcome VirtualCable::read(std::span<std::uint8_t> report, int waitMs) {
  std::unique_lock lock(mutex_);
  // This pacing makes one report per call with no waiting and no wall clock.
  if (pace_ == Pace::AsFastAsRead) {
    const CableReport next = stream_.nextReport();
    return handOver(report, {next, stream_.now()});
  }
  const Clock::time_point limit = Clock::now() + std::chrono::milliseconds(waitMs);
  if (!switchedOn_) {
    switchedOn_ = Clock::now();  // read without a read handle: from a test, say
  }
  for (;;) {
    catchUp(Clock::now());
    if (!systemQueue_.empty()) {
      const QueuedReport next = systemQueue_.front();
      systemQueue_.pop_front();
      return handOver(report, next);
    }
    // The wait is outside the lock: the GUI thread opens and closes handles meanwhile.
    const Clock::time_point due = wallTimeOf(stream_.now() + CableReportStream::kReportPeriod);
    lock.unlock();
    // If the next tick falls after the deadline, sleep to the deadline and time out; otherwise
    // sleep until the tick, retake the lock and look again.
    if (due > limit) {
      std::this_thread::sleep_until(limit);
      return {ReadOutcome::Status::TimedOut, 0, 0};
    }
    std::this_thread::sleep_until(due);
    lock.lock();
  }
}

VirtualDeviceDescription usbToSerialCable(std::string path, std::shared_ptr<ReportSource> reports) {
  VirtualDeviceDescription description;
  description.path = std::move(path);
  description.attributes = HidAttributes{0x1A86, 0xE008, 0x0100};
  description.product = u"USB to Serial";
  // Nine bytes: the report ID byte handOver writes plus the 8-byte cable report.
  description.inputReportLength = 9;
  description.reports = std::move(reports);
  return description;
}

// ---------------------------------------------------------------------------------------------

VirtualHidBus::VirtualHidBus() = default;
VirtualHidBus::~VirtualHidBus() = default;

// Posts a queued call to this object's thread, so a plug or unplug from any thread runs onChange_
// later from the event loop; onChange_ is checked again when the call runs.
void VirtualHidBus::noticeChange() {
  if (onChange_) {
    QMetaObject::invokeMethod(
        this, [this] { if (onChange_) { onChange_(); } }, Qt::QueuedConnection);
  }
}

void VirtualHidBus::plug(VirtualDeviceDescription description) {
  std::unique_lock lock(devicesMutex_);
  devices_.push_back(std::make_shared<Device>(std::move(description), nextInstance_++));
  lock.unlock();
  noticeChange();
}

// Marks the device unplugged before dropping it, so handles still holding it fail from then on; an
// unknown path changes nothing and sends no notice.
void VirtualHidBus::unplug(const std::string& path) {
  std::unique_lock lock(devicesMutex_);
  const auto found = std::find_if(devices_.begin(), devices_.end(), [&](const auto& d) { return d->description.path == path; });
  if (found == devices_.end()) {
    return;
  }
  (*found)->plugged.store(false);
  devices_.erase(found);
  lock.unlock();
  noticeChange();
}

bool VirtualHidBus::isPlugged(const std::string& path) const {
  const std::lock_guard lock(devicesMutex_);
  return std::any_of(devices_.begin(), devices_.end(), [&](const auto& d) { return d->description.path == path; });
}

// Applies to every device with the path and takes effect on the next read through handles already
// open.
void VirtualHidBus::setReadsFail(const std::string& path, bool fail) {
  const std::lock_guard lock(devicesMutex_);
  for (const auto& device : devices_) {
    if (device->description.path == path) {
      device->readsFail.store(fail);
    }
  }
}

void VirtualHidBus::setRefusesFeatureReports(const std::string& path, bool refuse) {
  const std::lock_guard lock(devicesMutex_);
  for (const auto& device : devices_) {
    if (device->description.path == path) {
      device->refusesFeatureReports = refuse;
    }
  }
}

std::vector<std::vector<std::uint8_t>> VirtualHidBus::featureReports(const std::string& path) const {
  const auto found = featureReports_.find(path);
  return found == featureReports_.end() ? std::vector<std::vector<std::uint8_t>>{} : found->second;
}

// Lists devices in plug order with their instance numbers, which grow with each plug, so a
// replugged path gets a new one.
std::optional<std::vector<link::HidInterface>> VirtualHidBus::presentInterfaces() {
  const std::lock_guard lock(devicesMutex_);
  std::vector<link::HidInterface> interfaces;
  for (const auto& device : devices_) {
    interfaces.push_back(link::HidInterface{device->description.path, device->instance});
  }
  return interfaces;
}

// An unknown path gives file-not-found; a device that is not openable, or lacks read-write access
// when opened other than QueryOnly, gives access denied.
std::unique_ptr<link::HidHandle> VirtualHidBus::open(const std::string& devicePath, link::OpenMode mode, std::uint32_t& error) {
  const std::lock_guard lock(devicesMutex_);
  const auto found = std::find_if(devices_.begin(), devices_.end(), [&](const auto& d) { return d->description.path == devicePath; });
  if (found == devices_.end()) {
    error = kErrorFileNotFound;
    return nullptr;
  }
  const Device& device = **found;
  const bool allowed = device.description.openable && (mode == link::OpenMode::QueryOnly || device.description.readWriteAccess);
  if (!allowed) {
    error = kErrorAccessDenied;
    return nullptr;
  }
  return std::make_unique<VirtualHandle>(*found, mode);
}

std::optional<HidAttributes> VirtualHidBus::attributes(link::HidHandle& handle) {
  const Device& device = deviceOf(handle);
  if (!device.plugged.load() || !device.description.identifiable) {
    return std::nullopt;
  }
  return device.description.attributes;
}

std::optional<std::uint16_t> VirtualHidBus::inputReportLength(link::HidHandle& handle) {
  const Device& device = deviceOf(handle);
  if (!device.plugged.load()) {
    return std::nullopt;
  }
  return device.description.inputReportLength;
}

bool VirtualHidBus::productString(link::HidHandle& handle, link::HidStringBuffer& buffer) {
  const Device& device = deviceOf(handle);
  return device.plugged.load() && copyString(device.description.product, buffer);
}

bool VirtualHidBus::serialNumberString(link::HidHandle& handle, link::HidStringBuffer& buffer) {
  const Device& device = deviceOf(handle);
  // A device without a serial number answers with its language list, as many cheap chips do.
  return device.plugged.load() && copyString(device.description.serial.empty() ? device.description.languages : device.description.serial, buffer);
}

// Only index 0, the language list, is answered, and only if the device has one.
bool VirtualHidBus::indexedString(link::HidHandle& handle, int stringIndex, link::HidStringBuffer& buffer) {
  const Device& device = deviceOf(handle);
  if (!device.plugged.load() || stringIndex != 0 || device.description.languages.empty()) {
    return false;
  }
  return copyString(device.description.languages, buffer);
}

// Keeps each accepted report per path, in order, for featureReports; unplugged or refusing devices
// and QueryOnly handles fail.
bool VirtualHidBus::setFeature(link::HidHandle& handle, std::span<const std::uint8_t> report) {
  auto& virtualHandle = static_cast<VirtualHandle&>(handle);
  const Device& device = *virtualHandle.device;
  if (!device.plugged.load() || device.refusesFeatureReports || virtualHandle.mode == link::OpenMode::QueryOnly) {
    return false;
  }
  featureReports_[device.description.path].emplace_back(report.begin(), report.end());
  return true;
}

// A failing read sleeps 1 ms so a retry loop does not spin; a device without a report source waits
// the full time and times out. The buffer handed on is trimmed to the device's input report
// length.
ReadOutcome VirtualHidBus::readReport(link::HidHandle& handle, std::span<std::uint8_t> report, int waitMs) {
  const Device& device = deviceOf(handle);
  if (!device.plugged.load()) {
    return {ReadOutcome::Status::Failed, 0, kErrorDeviceNotConnected};
  }
  if (device.readsFail.load()) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return {ReadOutcome::Status::Failed, 0, kErrorNotFunctioning};
  }
  if (!device.description.reports) {
    std::this_thread::sleep_for(std::chrono::milliseconds(waitMs));
    return {ReadOutcome::Status::TimedOut, 0, 0};
  }
  return device.description.reports->read(report.first(std::min<std::size_t>(report.size(), device.description.inputReportLength)), waitMs);
}

std::string VirtualHidBus::errorMessage(std::uint32_t error) const {
  switch (error) {
    case kErrorFileNotFound:
      return "The system cannot find the file specified.";
    case kErrorAccessDenied:
      return "Access is denied.";
    case kErrorNotFunctioning:
      return "A device attached to the system is not functioning.";
    case kErrorDeviceNotConnected:
      return "The device is not connected.";
    default:
      return "Unknown error.";
  }
}

// Replaces any earlier callback; calls already posted run whichever callback is present when they
// are delivered.
void VirtualHidBus::watchDeviceChanges(std::function<void()> onChange) { onChange_ = std::move(onChange); }

}  // namespace qm::sim
