/*
 * Implements the list and log commands on top of meter::LiveMeter, whose platform is the real HID
 * stack or a simulated desk. runList prints the devices the connection sees and stars the one
 * chosen as the cable. runLog parses its options and builds a platform, with a virtual cable of
 * its own when --from or --speed asks for one. It attaches a crash journal through keepJournal and
 * connects the meter's Qt signals to printing, the optional output file and the stop conditions,
 * then hands control to runConnected. The journal is ended cleanly only when every requested
 * output was written, so a failure leaves it for recovery.
 */
#include "cli/link_commands.h"

#include "cli/command_usage.h"
#include "cli/link_session.h"
#include "cli/reading_file_writer.h"
#include "cli/reading_output.h"
#include "core/locale_text.h"
#include "log/table_journal.h"
#include "meter/live_meter.h"
#include "sim/simulated_desk.h"

#include <QCoreApplication>

#include <chrono>
#include <iterator>
#include <limits>
#include <optional>
#include <ostream>

namespace qm::cli {
namespace {

// Beyond this the read thread's hand-overs can no longer keep pace with the simulated cable.
constexpr long long kFastestSimulation = 100;

// Journals the log, so that a killed logger or a power cut loses at most a second of readings.
// A logger that cannot keep a journal still logs, and says so.
void keepJournal(meter::LiveMeter& meter, bool printMarks, std::ostream& err) {
  QString error;
  std::unique_ptr<log::TableJournal> journal = log::TableJournal::start(log::journalFolder(), QStringLiteral("qm-cli"), error);
  // A journal that cannot start is reported and logging proceeds without one. runLog checks
  // meter.journal() for null before ending it.
  if (!journal) {
    err << "qm-cli log: " << error.toStdString() << "; the readings are not kept safe from a crash\n";
    return;
  }
  if (const QString warning = journal->lowRoomWarning(); !warning.isEmpty()) {
    err << "qm-cli log: " << warning.toStdString() << '\n';
  }
  QObject::connect(journal.get(), &log::TableJournal::writeFailed, [&err](const QString& why) {
    err << "qm-cli log: " << why.toStdString() << "; the readings are no longer kept safe from a crash\n";
  });
  if (printMarks) {
    // The log's journal holds its start and then one record a reading, numbered from 1. Timed on
    // the writer thread as the sync returns, printed on this one: a mark never claims more than
    // the disk has, and its time is when the disk had it.
    const auto started = std::chrono::steady_clock::now();
    const auto msSinceStart = [started] {
      return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started).count();
    };
    // A mark goes out in one write: the console it is read from may carry other lines, and a mark
    // cut by one of them would be lost.
    const auto printMark = [&err](const std::string& what, long long number, long long at) {
      err << "journal: " + what + " No " + std::to_string(number) + " at " + std::to_string(at) + " ms\n" << std::flush;
    };
    // The listener runs on the writer thread, so it only takes the time there and queues the
    // printing onto the application's thread. records includes the start record, so the last
    // durable reading is records - 1: after 5 records, readings 1 to 4 are on disk.
    journal->setDurableListener([printMark, msSinceStart](std::uint64_t records) {
      const long long at = msSinceStart();
      QMetaObject::invokeMethod(QCoreApplication::instance(), [printMark, records, at] {
        printMark("durable through", static_cast<long long>(records) - 1, at);
      }, Qt::QueuedConnection);
    });
    QObject::connect(&meter, &meter::LiveMeter::readingLogged, [printMark, &meter, msSinceStart](std::size_t row) {
      // Prints the row's No, or 0 when the row has none.
      printMark("logged", meter.table().row(row).No.value_or(0), msSinceStart());
    });
  }
  // The meter takes ownership of the journal; from here on it is reached through meter.journal().
  meter.keepJournal(std::move(journal));
}

}  // namespace

// Only --simulate is accepted, and repeating it changes nothing. An error from the HID controller
// gives status 1, while a missing cable is only a warning and the status stays 0.
int runList(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  bool simulate = false;
  for (const std::string& arg : args) {
    if (arg != "--simulate") {
      err << "qm-cli list: unknown argument '" << arg << "'\n" << usage::synopsis(usage::kList);
      return 2;
    }
    simulate = true;
  }
  try {
    const meter::LiveMeter meter(platformFor(simulate));
    const link::CableConnection& connection = meter.connection();
    for (std::size_t i = 0; i < connection.devices().size(); ++i) {
      // The device whose index equals cableIndex() is starred. With the cable at index 2, for
      // example, the third line starts "* 2", and with no cable selected no line is starred.
      out << (connection.cableIndex() == i ? '*' : ' ') << ' ' << i << '\t';
      writeUtf8(out, connection.devices()[i].name);
      out << '\n';
    }
    if (!connection.cableIndex()) {
      err << "qm-cli list: no \"USB to Serial\" cable without a serial number is plugged in\n";
    }
  } catch (const link::HidControllerError& error) {
    err << "qm-cli list: " << error.what() << '\n';
    return 1;
  }
  out.flush();
  return 0;
}

// Status is 2 for a usage error and 1 when the output file cannot be opened or written, or when
// the HID controller fails. Otherwise it is runConnected's status. A platform passed in replaces
// the one --simulate would choose, unless --from or --speed builds a simulated desk of its own.
int runLog(const std::vector<std::string>& args, std::ostream& out, std::ostream& err,
           std::unique_ptr<link::HidPlatform> platform) {
  bool simulate = false;
  std::optional<long long> count;
  std::optional<long long> seconds;
  // Starts at the startup limit, so *limit is defined below even without --limit.
  std::optional<long long> limit = log::kStartupRecordLimit;
  std::optional<long long> interval;
  std::optional<long long> from;
  std::optional<long long> speed;
  bool repeatAllowed = true;
  bool journalMarks = false;
  std::optional<std::string> outFile;
  OutputOptions options;
  const bool parsed = parseArguments(
      args, "log", usage::synopsis(usage::kLog), options, err, [&](const std::vector<std::string>& all, std::size_t& i) -> std::optional<std::string> {
        // Reads the next argument as a whole number from lowest to highest and consumes it. A
        // missing or out-of-range value names the option and the range in the error.
        const auto number = [&](std::optional<long long>& target, long long lowest, long long highest) -> std::optional<std::string> {
          target = i + 1 < all.size() ? wholeNumber(all[i + 1], lowest, highest) : std::nullopt;
          if (!target) {
            return all[i] + " needs a whole number from " + std::to_string(lowest) + " to " + std::to_string(highest);
          }
          ++i;
          return std::nullopt;
        };
        if (all[i] == "--simulate") {
          simulate = true;
        } else if (all[i] == "--no-repeat") {
          repeatAllowed = false;
        } else if (all[i] == "--journal-marks") {
          journalMarks = true;
        } else if (all[i] == "--out") {
          if (i + 1 == all.size()) {
            return std::string("--out needs a file name");
          }
          outFile = all[++i];
        } else if (all[i] == "--count") {
          return number(count, 1, 1'000'000'000);
        } else if (all[i] == "--seconds") {
          return number(seconds, 1, 1'000'000'000);
        } else if (all[i] == "--limit") {
          // The highest accepted limit is the last entry of kRecordLimits.
          return number(limit, 1, log::kRecordLimits[std::size(log::kRecordLimits) - 1]);
        } else if (all[i] == "--interval") {
          return number(interval, 0, std::numeric_limits<std::int32_t>::max());
        } else if (all[i] == "--from") {
          return number(from, 0, 1'000'000'000);
        } else if (all[i] == "--speed") {
          return number(speed, 1, kFastestSimulation);
        } else {
          return "unknown argument '" + all[i] + "'";
        }
        return std::nullopt;
      });
  if (!parsed) {
    return 2;
  }
  // parseArguments accepts the shared --state option, but log has no use for it, so it is refused
  // here.
  if (options.printState) {
    err << "qm-cli log: --state is not an option of log\n" << usage::synopsis(usage::kLog);
    return 2;
  }
  if ((from || speed) && !simulate) {
    err << "qm-cli log: --from and --speed run the simulated meter: they need --simulate\n" << usage::synopsis(usage::kLog);
    return 2;
  }
  // Elsewhere in the simulated meter's programme, or faster: a cable of its own, whose time the
  // log then follows.
  std::shared_ptr<sim::VirtualCable> cable;
  if (from || speed) {
    // The virtual cable is paced in real time, starts from seconds into the programme and runs
    // speed times as fast. For example, --from 166 --speed 10 starts at the ten-minute PI test and
    // covers it in one minute.
    cable = std::make_shared<sim::VirtualCable>(
        sim::VirtualCable::Pace::RealTime, sim::CableReportStream::kDefaultFramePeriod,
        sim::ProgrammeRun{std::chrono::seconds(from.value_or(0)), static_cast<double>(speed.value_or(1))});
    platform = sim::simulatedDesk(cable);
  }
  // Only a speed above 1 switches the log to the meter's clock. --from alone keeps wall-clock
  // stamps and the wall-clock --seconds limit.
  const bool meterTime = speed.value_or(1) > 1;

  std::unique_ptr<ReadingFileWriter> file;
  if (outFile) {
    QString whyNot;
    file = ReadingFileWriter::open(QString::fromLocal8Bit(outFile->c_str()), whyNot);
    if (!file) {
      err << "qm-cli log: cannot write '" << *outFile << "': " << whyNot.toLocal8Bit().constData() << '\n';
      return 1;
    }
  }

  try {
    // A platform passed in or built above takes precedence; only when there is none does
    // --simulate choose between the real and the simulated platform.
    meter::LiveMeter meter(platform ? std::move(platform) : platformFor(simulate));
    meter.setDecimalSeparator(options.decimalSeparator ? *options.decimalSeparator : systemDecimalSeparator());
    if (meterTime) {
      // cable is set here, because meterTime requires --speed, which made the block above build
      // the cable.
      meter.followMeterTime(static_cast<int>(*speed), [cable] { return cable->meterTime(); });
      // The meter's seconds, not the wall clock's, end the log.
      const auto endAtMeterTime = [cable, seconds] {
        if (seconds && cable->meterTime() >= std::chrono::seconds(*seconds)) {
          QCoreApplication::exit(0);
        }
      };
      QObject::connect(&meter, &meter::LiveMeter::frameDecoded, endAtMeterTime);
      // Checked on decoded frames and on link timer ticks, so the end is noticed even while no
      // frame arrives.
      QObject::connect(&meter, &meter::LiveMeter::linkTimerTicked, endAtMeterTime);
    }
    keepJournal(meter, journalMarks, err);
    log::ReadingLogger& logger = meter.logger();
    logger.setRecordLimit(static_cast<std::int32_t>(*limit));
    logger.setRepeatAllowed(repeatAllowed);
    if (interval) {
      logger.setIntervalOn(true);
      logger.setStartingIntervalText(std::to_string(*interval));
    }
    // Only the record limit ends the log here; other reasons a reading is not logged are ignored.
    QObject::connect(&meter, &meter::LiveMeter::readingNotLogged, [&](log::ReadingLogger::Outcome why) {
      if (why == log::ReadingLogger::Outcome::OverLimit) {
        err << "qm-cli log: the record limit of " << logger.recordLimit() << " readings is reached\n";
        QCoreApplication::exit(0);
      }
    });
    // Each logged row is printed and flushed at once, so a reader of standard output sees it live.
    // A failed file write asks the event loop to end with status 1.
    QObject::connect(&meter, &meter::LiveMeter::readingLogged, [&](std::size_t row) {
      const log::RowFields fields = meter.table().row(row);
      writeLoggedRow(out, fields);
      out << std::flush;
      if (file && !file->add(fields)) {
        err << "qm-cli log: writing the reading to '" << *outFile << "' failed\n";
        QCoreApplication::exit(1);
      }
      // Compared with the table's row count; --count 3 ends the log once the third row is in.
      if (count && static_cast<long long>(meter.table().rowCount()) >= *count) {
        QCoreApplication::exit(0);
      }
    });

    // With meter time, endAtMeterTime enforces the seconds instead, so runConnected gets no
    // wall-clock limit.
    int status = runConnected(meter, "log", meterTime ? std::nullopt : seconds, err);
    bool everythingWritten = true;
    if (file) {
      // finish receives the whole table, since an .xml output is written only at the end.
      if (const QString failure = file->finish(meter.table()); !failure.isEmpty()) {
        err << "qm-cli log: cannot write '" << *outFile << "': " << failure.toLocal8Bit().constData() << '\n';
        status = 1;
        everythingWritten = false;
      }
    }
    // The readings went where they were asked to go; a file that failed leaves the journal for
    // qm-cli recover.
    if (everythingWritten && meter.journal() != nullptr) {
      meter.journal()->endCleanly();
    }
    return status;
  } catch (const link::HidControllerError& error) {
    err << "qm-cli log: " << error.what() << '\n';
    return 1;
  }
}

}  // namespace qm::cli
