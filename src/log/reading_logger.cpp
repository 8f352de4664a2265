/*
 * Turns the decoder's readings into table rows. offer checks the record limit, then the interval
 * countdown, then repeated values, and only after those parses the interval text, restarts the
 * countdown and appends the row. offerReading stamps each reading with the clock, or stores a copy
 * while holding; releaseReadings replays those copies through offer in arrival order, with the
 * times they arrived at. The table's append, delete and reset signals clear the limit flag, so it
 * covers only readings kept out since the last change.
 */
#include "log/reading_logger.h"

#include "core/integer_text.h"

#include <QTime>

namespace qm::log {

std::optional<std::int32_t> intervalSeconds(std::string_view text) {
  if (text.empty() || text == "-" || text == "+") {
    return 0;
  }
  return toInt32(text);
}

// An empty clock falls back to the computer's milliseconds since midnight, the TimeOfDay the table
// stores.
ReadingLogger::ReadingLogger(ReadingTable& table, Clock clock)
    : table_(table), clock_(clock ? std::move(clock) : [] { return QTime::currentTime().msecsSinceStartOfDay(); }) {
  // Logging appends nothing while the limit keeps readings out: any change is someone else's.
  const auto tableChanged = [this] { setLimitKeptReadingOut(false); };
  connect(&table_, &ReadingTable::rowsAppended, this, tableChanged);
  connect(&table_, &ReadingTable::rowDeleted, this, tableChanged);
  connect(&table_, &ReadingTable::reset, this, tableChanged);
}

ReadingLogger::Outcome ReadingLogger::offerReading(const CurrentReading& reading) {
  if (holding_) {
    kept_.push_back({std::string(reading.value), std::string(reading.unit), std::string(reading.function),
                    std::string(reading.mode), clock_()});
    return Outcome::Held;
  }
  return offer(reading, clock_());
}

ReadingLogger::Outcome ReadingLogger::offer(const CurrentReading& reading, TimeOfDay time) {
  // With a limit of 1000, rows numbered 1 to 1000 are logged, and the reading that would be number
  // 1001 is kept out and raises the flag.
  if (recordLimit_ < nextRecordNo_) {
    setLimitKeptReadingOut(true);
    return Outcome::OverLimit;
  }
  // While the interval is on, only a countdown the timer has brought to 0 lets a reading through;
  // with the interval off, the countdown is ignored.
  if (intervalOn_ && sampleCountdown_ != 0) {
    return Outcome::Waiting;
  }
  // Only the value text is compared; unit, function and mode are not.
  if (!repeatAllowed_ && reading.value == lastLoggedValue_) {
    return Outcome::Repeated;
  }
  // Example: with the text "10", a logged row sets the countdown to 10, and ten ticks bring it to
  // 0 before the next reading can pass.
  const std::optional<std::int32_t> interval = intervalSeconds(intervalText_);
  if (!interval) {
    return Outcome::BadIntervalText;
  }
  sampleCountdown_ = *interval;

  RowFields row;
  row.No = nextRecordNo_;
  row.Time = time;
  row.text(TextField::Value) = reading.value;
  row.text(TextField::Unit) = reading.unit;
  row.text(TextField::V_Range) = reading.function;
  row.text(TextField::I_Range) = reading.mode;
  table_.appendAdded(row);

  // The number moves on only for a logged row, so logged rows are numbered one after another.
  ++nextRecordNo_;
  lastLoggedValue_ = reading.value;
  return Outcome::Logged;
}

bool ReadingLogger::setIntervalText(std::string_view text) {
  intervalText_ = text;
  const std::optional<std::int32_t> interval = intervalSeconds(text);
  if (!interval) {
    return false;
  }
  sampleCountdown_ = *interval;
  return true;
}

bool ReadingLogger::setStartingIntervalText(std::string_view text) {
  const bool isNumber = setIntervalText(text);
  // This overwrites the countdown that setIntervalText set, and it does so even when the text was
  // no number.
  sampleCountdown_ = 0;
  return isNumber;
}

void ReadingLogger::sampleTimerTick() {
  // The countdown stops at 0 and does not fall while the interval is off.
  if (intervalOn_ && sampleCountdown_ > 0) {
    --sampleCountdown_;
  }
}

void ReadingLogger::setRecordLimit(std::int32_t limit) {
  if (limit != recordLimit_) {
    recordLimit_ = limit;
    setLimitKeptReadingOut(false);
  }
}

void ReadingLogger::clearAll() {
  // An already empty table is not cleared, so it sends no reset.
  if (table_.storedRowCount() != 0) {
    table_.clear();
  }
  nextRecordNo_ = 1;
  setLimitKeptReadingOut(false);
}

void ReadingLogger::continueNumberingAt(std::int32_t next) {
  nextRecordNo_ = next;
  setLimitKeptReadingOut(false);
}

void ReadingLogger::setLimitKeptReadingOut(bool keptOut) {
  // It emits only on a real change, so a run of over-limit readings sends the signal once.
  if (keptOut != limitKeptReadingOut_) {
    limitKeptReadingOut_ = keptOut;
    emit limitKeptReadingOutChanged(keptOut);
  }
}

void ReadingLogger::holdReadings() { holding_ = true; }

std::size_t ReadingLogger::releaseReadings() {
  holding_ = false;
  std::size_t logged = 0;
  while (!kept_.empty()) {
    // The timer does not tick between kept readings, so with the interval on and a nonzero
    // countdown at most one of them is logged.
    const KeptReading kept = std::move(kept_.front());
    kept_.pop_front();
    if (offer({kept.value, kept.unit, kept.function, kept.mode}, kept.time) == Outcome::Logged) {
      ++logged;
    }
  }
  return logged;
}

}  // namespace qm::log
