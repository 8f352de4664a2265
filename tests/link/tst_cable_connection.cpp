/*
 * Tests CableConnection against a simulated HID bus rather than real hardware. Each test builds a
 * Link, plugs simulated devices before or after start(), then drives toggleConnection and
 * watchdogTick and checks the connection's state, the device captions, the feature reports the bus
 * recorded, and the history lines and messages. Reading is asynchronous, so frame counts are
 * awaited with runUntil, processEvents or the QTRY macros rather than checked at once. The hooks
 * record what the live program would show, so each test can assert on every message and icon
 * change.
 */
#include "link/cable_connection.h"
#include "sim/frame_encoder.h"
#include "sim/meter_model.h"
#include "virtual_bus_fixture.h"

#include <QtTest>

using namespace qm::link;
using qm::sim::ScriptedReports;
using qm::sim::VirtualCable;
using qm::sim::VirtualHidBus;

namespace {

// The line-settings report as a vector, the form featureReports returns, so a connect can be
// matched against exactly one such report.
const std::vector<std::uint8_t> kLineSettings(kLineSettingsReport.begin(), kLineSettingsReport.end());

using State = CableConnection::State;

// Latin-1 keeps each byte as one character, and passing the size means the text need not be
// null-terminated.
QString latin1(std::string_view text) { return QString::fromLatin1(text.data(), static_cast<qsizetype>(text.size())); }

// The link as the live meter holds it: a bus, the controller, the reassembler and the connection,
// with the messages, history lines and link-icon changes recorded instead of shown.
struct Link {
  VirtualHidBus bus;
  std::unique_ptr<HidDeviceController> controller;
  int frames = 0;
  QString lastFrame;
  // Counts each whole frame and keeps the last one's text, so tests can wait for the count to grow
  // and compare the text.
  ReportReassembler reassembler{[this](std::string_view text) {
    ++frames;
    lastFrame = latin1(text);
  }};
  QStringList messages;
  QStringList history;
  int iconDarkened = 0;
  std::unique_ptr<CableConnection> connection;

  // The controller is built first because the connection is constructed from a reference to it,
  // along with the bus and the reassembler. Devices plugged before start() are already listed when
  // attach() runs.
  void start() {
    controller = std::make_unique<HidDeviceController>(bus);
    // Hooks in order: messages, link-icon darkening, an empty slot, history lines, and another
    // empty slot.
    connection = std::make_unique<CableConnection>(*controller, bus, reassembler,
                                                   CableConnection::Hooks{
                                                       [this](std::string_view m) { messages << latin1(m); },
                                                       [this] { ++iconDarkened; },
                                                       {},
                                                       [this](std::string_view line) { history << latin1(line); },
                                                       {},
                                                   });
    connection->attach();
  }
  // The connection is reset before the controller it was built on, so it never outlives that
  // reference.
  ~Link() {
    connection.reset();
    controller.reset();
  }

  // Captions follow the order of devices(), which the tests compare whole.
  QStringList captions() const {
    QStringList list;
    for (const auto& entry : connection->devices()) {
      list << QString::fromStdString(entry.name);
    }
    return list;
  }
  QString selected() const {
    const auto index = connection->cableIndex();
    // An empty QString stands for "no cable selected" when cableIndex has no value.
    return index ? QString::fromStdString(connection->devices()[*index].name) : QString();
  }
  State state() const { return connection->state(); }
  bool reading() const { return connection->currentDevice() != nullptr && connection->currentDevice()->isReading(); }
  // Watchdog ticks until its next check has run.
  void tickToCheck() {
    // watchdogDropsASilentCable shows the check runs on the third tick: the first two change
    // nothing.
    for (int i = 0; i < 3; ++i) {
      connection->watchdogTick();
    }
  }
};

// AsFastAsRead means the simulated meter keeps up with the reader, so these tests never wait in
// real time.
std::shared_ptr<VirtualCable> fastCable() { return std::make_shared<VirtualCable>(VirtualCable::Pace::AsFastAsRead); }

}  // namespace

class TestCableConnection : public QObject {
  Q_OBJECT

private slots:
  void startupSelectsTheCable() {
    Link link;
    link.bus.plug(keyboard());
    link.bus.plug(qm::sim::usbToSerialCable("sim://cable", fastCable()));
    auto mouse = keyboard("sim://mouse");
    // A device with no product name gets a caption built from its vendor and product IDs in
    // four-digit hex, here 0x1BCF and 0x0005.
    mouse.product.clear();
    mouse.attributes = {0x1BCF, 0x0005, 1};
    link.bus.plug(mouse);
    link.start();
    QCOMPARE(link.captions(), (QStringList{"USB Keyboard", "USB to Serial", "Device VID=1BCF PID=0005"}));
    // The cable is selected even though a keyboard comes before it on the bus.
    QCOMPARE(link.selected(), QString("USB to Serial"));
    QCOMPARE(link.state(), State::Disconnected);
    QCOMPARE(link.connection->portKind(), std::int8_t{5});
  }

  void connectAndDisconnect() {
    Link link;
    link.bus.plug(qm::sim::usbToSerialCable("sim://cable", fastCable()));
    link.start();
    link.connection->toggleConnection();
    QCOMPARE(link.state(), State::Connected);
    QVERIFY(link.connection->isConnected());
        // A connect sends exactly one feature report, the line settings. The history then shows
        // them as spaced hex with a trailing space.
        QCOMPARE(link.bus.featureReports("sim://cable"), std::vector<std::vector<std::uint8_t>>{kLineSettings});
    QCOMPARE(link.history.back(), QString("00 60 09 00 00 03 00 00 00 00 "));
    QVERIFY(link.reading());
    QVERIFY(runUntil([&] { return link.frames > 0; }));  // the simulated meter's frames come through whole

    link.connection->toggleConnection();
    QCOMPARE(link.state(), State::Disconnected);
    QVERIFY(!link.connection->isConnected());
        QVERIFY(!link.connection->devices()[0].device->isReading());
    // A disconnect sends a second feature report and stops reading without raising any message.
    QCOMPARE(link.bus.featureReports("sim://cable").size(), std::size_t{2});
    QVERIFY(link.messages.isEmpty());
  }

  void connectWithoutCable() {
    Link link;
    link.bus.plug(keyboard());
    link.start();
    link.connection->toggleConnection();
    QCOMPARE(link.messages, QStringList{"USB interface cable is not securely connected, please check and re-try."});
    QCOMPARE(link.state(), State::Disconnected);
    QVERIFY(!link.connection->isConnected());
    // No feature report is sent when the selected device is not a cable.
    QVERIFY(link.bus.featureReports("sim://keyboard").empty());
  }

  void cableWithoutReadAccess() {
    Link link;
    auto cable = qm::sim::usbToSerialCable("sim://cable", fastCable());
    cable.readWriteAccess = false;
    link.bus.plug(cable);
    link.start();
    // A cable without read-write access is still listed and selected. Connecting to it then fails
    // quietly, with no message.
    QCOMPARE(link.selected(), QString("USB to Serial"));
    link.connection->toggleConnection();
    QCOMPARE(link.state(), State::Disconnected);
    QVERIFY(link.messages.isEmpty());
  }

  void refusedLineSettings() {
    Link link;
    link.bus.plug(qm::sim::usbToSerialCable("sim://cable", fastCable()));
    link.bus.setRefusesFeatureReports("sim://cable", true);
    link.start();
    link.connection->toggleConnection();
    // A refused feature report does not stop the connect, and the line settings still reach the
    // history.
    QCOMPARE(link.state(), State::Connected);
    QVERIFY(link.messages.isEmpty());
    QCOMPARE(link.history.back(), QString("00 60 09 00 00 03 00 00 00 00 "));
  }

  void cableSelection_data() {
    QTest::addColumn<QStringList>("serials");  // one cable per entry; "" = no serial number
    QTest::addColumn<QStringList>("captions");
    QTest::addColumn<int>("selected");
    // -1 means cableIndex is empty: a lone cable with a serial number is not chosen. Of two cables
    // without one, the later index wins. A cable without a serial is preferred over a later one
    // with a serial.
    QTest::newRow("with a serial number") << QStringList{"0001"} << QStringList{"USB to Serial (Serial=0001)"} << -1;
    QTest::newRow("two cables: the later one") << QStringList{"", ""} << QStringList{"USB to Serial", "USB to Serial"} << 1;
    QTest::newRow("cable before one with a serial") << QStringList{"", "77"} << QStringList{"USB to Serial", "USB to Serial (Serial=77)"} << 0;
  }
  void cableSelection() {
    QFETCH(QStringList, serials);
    QFETCH(QStringList, captions);
    QFETCH(int, selected);
    Link link;
    for (qsizetype i = 0; i < serials.size(); ++i) {
      // Each cable gets its own path, so the bus keeps them apart.
      auto cable = qm::sim::usbToSerialCable("sim://cable" + std::to_string(i), fastCable());
      cable.serial = serials[i].toStdU16String();
      link.bus.plug(cable);
    }
    link.start();
    QCOMPARE(link.captions(), captions);
    const auto index = link.connection->cableIndex();
    QCOMPARE(index ? static_cast<int>(*index) : -1, selected);
  }

  // A cable that only ever says "nothing to send": dropped at the first check after 1900 reports.
  void watchdogDropsASilentCable() {
    Link link;
    auto reports = std::make_shared<ScriptedReports>();
    link.bus.plug(qm::sim::usbToSerialCable("sim://cable", reports));
    link.start();
    link.connection->toggleConnection();
    // Each push is one report with a zero count nibble, which the reassembler counts as empty.
    for (int i = 0; i < 1899; ++i) {
      reports->push({0, 0xF0, 0, 0, 0, 0, 0, 0, 0});
    }
    QVERIFY(runUntil([&] { return link.reassembler.emptyReportCount() == 1899; }));
    // At 1899 empty reports the check keeps the connection but darkens the link icon once.
    link.tickToCheck();
    QCOMPARE(link.state(), State::Connected);
    QVERIFY(link.messages.isEmpty());
    QCOMPARE(link.iconDarkened, 1);

    reports->push({0, 0xF0, 0, 0, 0, 0, 0, 0, 0});
    QVERIFY(runUntil([&] { return link.reassembler.emptyReportCount() == 1900; }));
    // The 1900th empty report only takes effect at the third tick. That tick drops the link, stops
    // reading, resets the empty count and darkens the icon a second time.
    link.connection->watchdogTick();
    link.connection->watchdogTick();
    QVERIFY(link.messages.isEmpty());
    link.connection->watchdogTick();
    QCOMPARE(link.messages, QStringList{"USB interface cable is securely connected, please check if the meter is ready."});
    QCOMPARE(link.state(), State::DroppedForSilence);
    QVERIFY(!link.connection->isConnected());
    QVERIFY(!link.reading());
    QCOMPARE(link.reassembler.emptyReportCount(), 0);
    QCOMPARE(link.iconDarkened, 2);

    // Clicking the yellow CONNECT connects again.
    link.connection->toggleConnection();
    QCOMPARE(link.state(), State::Connected);
  }

  void anotherDeviceArrivesWhileConnected() {
    Link link;
    link.bus.plug(qm::sim::usbToSerialCable("sim://cable", fastCable()));
    link.start();
    link.connection->toggleConnection();
    QVERIFY(runUntil([&] { return link.frames > 0; }));
    link.bus.plug(keyboard());
    // An arrival while connected stops reading on every device, though the state stays Connected
    // and the history records the arrival.
    QTRY_COMPARE(link.captions().size(), 2);
    QCOMPARE(link.history.back(), QString("Arrival of USB Keyboard"));
    QCOMPARE(link.state(), State::Connected);
    QVERIFY(link.connection->isConnected());
    for (const auto& entry : link.connection->devices()) {
      QVERIFY(!entry.device->isReading());
    }
    // Disconnect and connect: reading resumes.
    link.connection->toggleConnection();
    link.connection->toggleConnection();
    QVERIFY(link.reading());
    // Reset so runUntil waits for a frame that arrives after the reconnect.
    link.frames = 0;
    QVERIFY(runUntil([&] { return link.frames > 0; }));
  }

  // The meter goes on while nobody reads its cable, and the cable's chip keeps the oldest of its
  // bytes meanwhile. Here a device arrives while connected, which stops the reading and closes
  // every handle, as in the case above; ten seconds of the meter later the user connects again.
  // The first frame after that is one the meter began after the connect: not one out of the chip's
  // buffer, nor the rest of one begun before.
  void firstFrameAfterAConnectBeganAfterIt() {
    // The simulated meter runs ten times faster than the wall clock.
    constexpr int speed = 10;
    const std::chrono::milliseconds period = qm::sim::CableReportStream::kDefaultFramePeriod;
    // The programme opens with an insulation test whose resistance rises for a minute: frames
    // seconds apart differ.
    auto cable = std::make_shared<VirtualCable>(VirtualCable::Pace::RealTime, period, qm::sim::ProgrammeRun{{}, speed});
    Link link;
    link.bus.plug(qm::sim::usbToSerialCable("sim://cable", cable));
    link.start();
    link.connection->toggleConnection();
    QVERIFY(runUntil([&] { return link.frames > 0; }));
    const std::chrono::milliseconds meterAtStop = cable->meterTime();
    QElapsedTimer away;
    away.start();
    link.bus.plug(keyboard());
    QTRY_COMPARE(link.captions().size(), 2);
    QTest::qWait(1000);
    // The state is still Connected after the arrival, so this first toggle disconnects; the second
    // one connects again.
    link.connection->toggleConnection();
    // Meter time at the connect, estimated from wall time away. For example, about 1000 ms away at
    // speed 10 adds about 10000 ms to meterAtStop.
    const std::chrono::milliseconds meterAtConnect = meterAtStop + std::chrono::milliseconds(speed * away.elapsed());
    link.connection->toggleConnection();
    link.frames = 0;
    QVERIFY(runUntil([&] { return link.frames > 0; }));

    const qm::sim::MeterModel meter;
    std::vector<std::chrono::milliseconds> sentAt;  // when the meter began frames of that text
    // Scans one frame period at a time, up to ten periods past the connect. It keeps each meter
    // time whose encoded frame matches the 44 hex characters of the received 22-byte frame.
    for (std::chrono::milliseconds at{0}; at < meterAtConnect + 10 * period; at += period) {
      if (QString::fromStdString(qm::sim::frameText(qm::sim::encodeFrame(meter.displayAt(at)))) == link.lastFrame.left(44)) {
        sentAt.push_back(at);
      }
    }
    // The latest matching start must fall at or after the connect. A match only before it would
    // mean the frame came from the chip's buffer or was begun earlier.
    QVERIFY2(!sentAt.empty() && sentAt.back() >= meterAtConnect,
             qPrintable(QString("a frame the meter began at %1 ms, the connect was at %2 ms of its time")
                            .arg(sentAt.empty() ? -1 : sentAt.back().count())
                            .arg(meterAtConnect.count())));
  }

  void cableUnpluggedWhileConnected() {
    Link link;
    link.bus.plug(qm::sim::usbToSerialCable("sim://cable", fastCable()));
    link.start();
    link.connection->toggleConnection();
    link.bus.unplug("sim://cable");
    // After the unplug the list empties and the history records the removal, yet the state stays
    // Connected with no message.
    QTRY_VERIFY(link.connection->devices().empty());
    QCOMPARE(link.history.back(), QString("Removal of USB to Serial"));
    QVERIFY(link.messages.isEmpty());
    QCOMPARE(link.state(), State::Connected);
    link.connection->toggleConnection();
    // Only the next toggle notices the cable is gone: it shows the message, and no second feature
    // report is sent.
    QCOMPARE(link.messages, QStringList{"USB interface cable is not securely connected, please check and re-try."});
    QCOMPARE(link.state(), State::Disconnected);
    QCOMPARE(link.bus.featureReports("sim://cable").size(), std::size_t{1});
  }

  void readErrorsGoToTheHistory() {
    Link link;
    link.bus.plug(qm::sim::usbToSerialCable("sim://cable", fastCable()));
    link.start();
    link.connection->toggleConnection();
    link.bus.setReadsFail("sim://cable", true);
    // Read failures appear as a history line with a code, never as a message to the user.
    QTRY_COMPARE(link.history.back(),
                 QString("READ ERROR: A device attached to the system is not functioning. (1F)"));
    QVERIFY(link.messages.isEmpty());
  }

  void onlyTheUsbPortKindConnects() {
    Link link;
    link.bus.plug(qm::sim::usbToSerialCable("sim://cable", fastCable()));
    link.start();
    // Any other port kind refuses the connect before any feature report is sent.
    link.connection->setPortKind(2);
    link.connection->toggleConnection();
    QCOMPARE(link.state(), State::Disconnected);
    QVERIFY(link.bus.featureReports("sim://cable").empty());
    link.connection->setPortKind(kUsbPortKind);
    link.connection->toggleConnection();
    QCOMPARE(link.state(), State::Connected);
  }

  // Many connects and disconnects against a cable that streams as fast as it is read.
  void connectDisconnectStress() {
    Link link;
    link.bus.plug(qm::sim::usbToSerialCable("sim://cable", fastCable()));
    link.start();
    // After every disconnect, processing events must deliver no further frames, so the frame count
    // stays unchanged.
    for (int round = 0; round < 200; ++round) {
      link.connection->toggleConnection();
      QVERIFY(link.reading());
      processEvents();
      link.connection->toggleConnection();
      QVERIFY(!link.reading());
      const int frames = link.frames;
      processEvents();
      QCOMPARE(link.frames, frames);
    }
    // Still whole afterwards: frames come through once connected.
    link.connection->toggleConnection();
    // Afterwards a connect must still deliver frames.
    const int before = link.frames;
    QVERIFY(runUntil([&] { return link.frames > before; }));
  }
};

// Runs a QCoreApplication so the asynchronous reading has an event loop, with no GUI.
QTEST_GUILESS_MAIN(TestCableConnection)
#include "tst_cable_connection.moc"
