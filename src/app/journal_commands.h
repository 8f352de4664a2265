#pragma once

// The window's side of the reading table's journal: it starts the journal when the window is made,
// offers back, at start, the journals of programs that ended without saving ("Recover", "Discard",
// "Later"), and tells the user when the journal cannot be written, since readings are then no
// longer safe from a crash.

#include <QObject>
#include <QString>

#include <cstdint>
#include <memory>

QT_BEGIN_NAMESPACE
class QWidget;
QT_END_NAMESPACE

namespace qm::log {
class TimeOfDayFormat;
}
namespace qm::meter {
class LiveMeter;
}

namespace qm::app {

class JournalCommands : public QObject {
  Q_OBJECT
public:
  // Starts the journal of `meter`'s table in the user's journal folder.
  JournalCommands(meter::LiveMeter& meter, std::shared_ptr<const log::TimeOfDayFormat> timeFormat, QWidget* window);

  // Asks about each journal left by a program that ended without saving, oldest first, until one
  // is recovered into the (empty) table; a journal put off with "Later" is asked about at the next
  // start. Also says so when this program's own journal could not be started.
  void offerRecovery();

private:
  void warnOfJournalFault(const QString& why);
  // The recovered journal becomes this window's journal, in place of the one it started.
  void takeOver(const QString& recoveredJournal, std::uint64_t wholeBytes);

  meter::LiveMeter& meter_;
  std::shared_ptr<const log::TimeOfDayFormat> timeFormat_;
  QWidget* window_;
  QString startError_;
};

}  // namespace qm::app
