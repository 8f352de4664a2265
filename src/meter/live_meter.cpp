/*
 * Runs the meter's chain from the cable to the reading table. Reports go to the reassembler,
 * frames to the hold, and the frames the hold lets through to decodeFrame, whose readings go to
 * the logger and so into the table. The constructor turns the connection's hooks into this
 * object's signals and starts a 100 ms timer for the connection's watchdog and a 1 s timer for the
 * logger's sampling. After that, work arrives only through those callbacks, timers and the public
 * calls. The destructor takes the connection and the controller down before any other member goes.
 */
#include "meter/live_meter.h"

#include <QTime>

namespace qm::meter {
namespace {

constexpr std::chrono::milliseconds kLinkTimerInterval{100};
constexpr std::chrono::milliseconds kSampleTimerInterval{1000};

// QByteArray's pointer-and-size constructor copies the bytes, so the signal's argument outlives
// the view it came from.
QByteArray bytesOf(std::string_view text) { return {text.data(), static_cast<qsizetype>(text.size())}; }

}  // namespace

LiveMeter::LiveMeter(std::unique_ptr<link::HidPlatform> platform, QObject* parent)
    : QObject(parent),
      platform_(std::move(platform)),
      reassembler_([this](std::string_view frameText) { hold_.offer(frameText); }),
      hold_([this](std::string_view frameText) { decodeFrame(frameText); }, this),
      linkTimer_(this),
      table_(this),
      sampleTimer_(this) {
  // Tests and the layout know these by the names the window's parts had.
  linkTimer_.setObjectName(QStringLiteral("ConTimer"));
  sampleTimer_.setObjectName(QStringLiteral("SampInterTime"));
  table_.setObjectName(QStringLiteral("cds1"));

  // The controller lists the devices while it is made, so the cable is selected once it exists.
  controller_ = std::make_unique<link::HidDeviceController>(*platform_);
  // The hooks run in the order the Hooks struct lists them: message, link icon gone dark, link
  // state changed, diagnostic line, raw report.
  connection_ = std::make_unique<link::CableConnection>(
      *controller_, *platform_, reassembler_,
      link::CableConnection::Hooks{
          [this](std::string_view message) { emit linkMessage(bytesOf(message)); },
          [this] {
            decoder_.darkenLinkIcon();
            emit panelChanged();
          },
          [this] { linkStateChangedHere(); },
          [this](std::string_view line) { emit historyLine(bytesOf(line)); },
          [this](std::uint8_t reportId, std::span<const std::uint8_t> data) {
            emit reportRead(reportId, QByteArray(reinterpret_cast<const char*>(data.data()), static_cast<qsizetype>(data.size())));
          },
      });
  connection_->attach();

  connect(&linkTimer_, &QTimer::timeout, this, [this] {
    connection_->watchdogTick();
    emit linkTimerTicked();
  });
  linkTimer_.start(kLinkTimerInterval);
  connect(&sampleTimer_, &QTimer::timeout, this, [this] { logger_.sampleTimerTick(); });
  sampleTimer_.start(kSampleTimerInterval);
}

// The body runs before any member is destroyed, so the connection and the controller are gone
// while the hold, decoder, table and journal they feed still exist. The connection goes first
// because it was made from the controller.
LiveMeter::~LiveMeter() {
  connection_.reset();
  controller_.reset();
}

// connection_ is null while make_unique is still building it and after the destructor has reset
// it; the check keeps a hook fired then from dereferencing it.
void LiveMeter::linkStateChangedHere() {
  // A frame still waiting in the hold was read before the user disconnected: nothing read by a
  // link that is down may be shown or logged.
  if (connection_ && !connection_->isConnected()) {
    hold_.dropWaitingFrame();
  }
  emit linkStateChanged();
}

void LiveMeter::decodeFrame(std::string_view frameText) {
  const std::optional<CurrentReading> reading = decoder_.decodeFrame(frameText);
  // Emitted even when no reading comes out, because the decoder updates panel_ from every frame it
  // is given.
  emit panelChanged();
  emit frameDecoded(reading.has_value());
  if (reading) {
    offer(*reading);
  }
}

void LiveMeter::offer(const CurrentReading& reading) {
  const log::ReadingLogger::Outcome outcome = logger_.offerReading(reading);
  if (outcome == log::ReadingLogger::Outcome::Logged) {
    // A logged reading was appended to the table, so its row is the last one.
    emit readingLogged(table_.rowCount() - 1);
  } else {
    emit readingNotLogged(outcome);
  }
}

void LiveMeter::followMeterTime(int speed, std::function<std::chrono::milliseconds()> meterTime) {
  // The hold shrinks by the same factor, so at speed 4 it is a quarter of kDefaultLength.
  hold_.setHoldLength(link::FrameHold::kDefaultLength / speed);
  const std::int64_t startOfDay = QTime::currentTime().msecsSinceStartOfDay();
  logger_.setClock([meterTime = std::move(meterTime), startOfDay] {
    // The meter's elapsed time is added to the time of day at this call and wrapped at a day's
    // milliseconds. For example, a start at 23:59:00 (86,340,000 ms) plus 120,000 ms of meter time
    // gives 86,460,000, which wraps to 60,000 ms, or 00:01:00.
    return static_cast<log::TimeOfDay>((startOfDay + meterTime().count()) % log::kMillisecondsPerDay);
  });
}

void LiveMeter::releaseReadings() {
  const std::size_t logged = logger_.releaseReadings();
  // The released readings were appended, so they are the last `logged` rows. With 10 rows and 3
  // released, rows 7, 8 and 9 are announced.
  for (std::size_t row = table_.rowCount() - logged; row < table_.rowCount(); ++row) {
    emit readingLogged(row);
  }
}

void LiveMeter::keepJournal(std::unique_ptr<log::TableJournal> journal) {
  journal_ = std::move(journal);
  journal_->follow(table_, logger_);
  // A previous journal is destroyed by the assignment above, and Qt drops its connections with it,
  // so only the current journal hears readingLogged.
  connect(this, &LiveMeter::readingLogged, journal_.get(), &log::TableJournal::noteLogged);
}

}  // namespace qm::meter
