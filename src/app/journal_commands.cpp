/*
 * Starts the reading table's journal when the window is made and hands it to the live meter. At
 * start it walks the journals left by earlier runs: those with nothing unsaved are deleted without
 * asking, and each other one is offered as Recover, Discard or Later. A recovered journal rebuilds
 * the table and sets the logger's next record number. It then replaces the window's own fresh
 * journal, so later readings append to the recovered file. The writeFailed signal of every journal
 * the meter is given leads to the same warning box.
 */
#include "app/journal_commands.h"

#include "log/journal_recovery.h"
#include "log/table_journal.h"
#include "log/time_of_day_format.h"
#include "meter/live_meter.h"

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>

namespace qm::app {

// A journal that cannot start leaves its reason in startError_ and the meter without a journal;
// the reason is only shown when offerRecovery runs.
JournalCommands::JournalCommands(meter::LiveMeter& meter, std::shared_ptr<const log::TimeOfDayFormat> timeFormat,
                                 QWidget* window)
    : QObject(window), meter_(meter), timeFormat_(std::move(timeFormat)), window_(window) {
  std::unique_ptr<log::TableJournal> journal =
      log::TableJournal::start(log::journalFolder(), QStringLiteral("qm-interface"), startError_);
  if (journal) {
    connect(journal.get(), &log::TableJournal::writeFailed, this, &JournalCommands::warnOfJournalFault);
    meter_.keepJournal(std::move(journal));
  }
}

void JournalCommands::warnOfJournalFault(const QString& why) {
  // Modal: exec() returns only when the user closes the box, so logging waits behind it.
  QMessageBox box(QMessageBox::Warning, QApplication::applicationName(),
                  QStringLiteral("Logged readings are not kept safe from a crash: the journal cannot be written. Save the "
                                 "table to keep them."),
                  QMessageBox::Ok, window_);
  box.setObjectName(QStringLiteral("JournalFaultWarning"));
  box.setInformativeText(why);
  box.exec();
}

void JournalCommands::takeOver(const QString& recoveredJournal, std::uint64_t wholeBytes) {
  QString error;
  std::unique_ptr<log::TableJournal> journal =
      log::TableJournal::resume(recoveredJournal, wholeBytes, QStringLiteral("qm-interface"), error);
  // A failed resume keeps the window's own fresh journal in the meter, so logging stays
  // journalled.
  if (!journal) {
    // The recovered journal stays as it was, to be offered again at the next start.
    warnOfJournalFault(error);
    return;
  }
  // This window's own journal was started before the question and holds nothing yet.
  if (log::TableJournal* own = meter_.journal()) {
    // The fresh journal is ended before keepJournal replaces it with the recovered one.
    own->endCleanly();
  }
  // Connected before the move, since the unique_ptr is empty once the meter holds the journal.
  connect(journal.get(), &log::TableJournal::writeFailed, this, &JournalCommands::warnOfJournalFault);
  meter_.keepJournal(std::move(journal));
}

void JournalCommands::offerRecovery() {
  if (!startError_.isEmpty()) {
    // std::exchange both shows and clears the start error, so a later call does not show it again.
    warnOfJournalFault(std::exchange(startError_, QString()));
  }
  for (const log::JournalSummary& journal : log::recoverableJournals(log::journalFolder())) {
    QString error;
    // Journals with nothing unsaved are discarded silently; a failed discard here is not reported.
    if (!journal.unsaved) {
      log::discardJournal(journal.path, error);
      continue;
    }
    QMessageBox question(QMessageBox::Question, QApplication::applicationName(), log::recoveryQuestion(journal),
                         QMessageBox::NoButton, window_);
    question.setObjectName(QStringLiteral("RecoverJournalQuestion"));
    QPushButton* recover = question.addButton(QStringLiteral("Recover"), QMessageBox::AcceptRole);
    QPushButton* discard = question.addButton(QStringLiteral("Discard"), QMessageBox::DestructiveRole);
    QPushButton* later = question.addButton(QStringLiteral("Later"), QMessageBox::RejectRole);
    recover->setObjectName(QStringLiteral("Recover"));
    discard->setObjectName(QStringLiteral("Discard"));
    later->setObjectName(QStringLiteral("Later"));
    question.setDefaultButton(recover);
    // Enter recovers and Escape counts as Later; only Discard and Recover touch the journal file.
    question.setEscapeButton(later);
    question.setInformativeText(QStringLiteral("Journal: %1").arg(journal.path));
    question.exec();
    if (question.clickedButton() == discard) {
      if (!log::discardJournal(journal.path, error)) {
        QMessageBox::warning(window_, QApplication::applicationName(), error);
      }
      continue;
    }
    if (question.clickedButton() != recover) {
      continue;
    }
    // Rebuilt into a separate table first, so a failed recovery leaves the live table as it was.
    log::ReadingTable rebuilt;
    const log::RecoveredTable recovered = log::recoverJournal(journal.path, rebuilt, *timeFormat_);
    if (!recovered.ok) {
      QMessageBox::critical(window_, QStringLiteral("Error"), recovered.error);
      continue;
    }
    // The order matters: table replaced, numbering continued after the recovered rows, then the
    // journal taken over, so new rows follow the recovered ones in both the table and the file.
    meter_.table().replaceWith(std::move(rebuilt));
    meter_.logger().continueNumberingAt(recovered.nextRecordNo);
    takeOver(journal.path, recovered.wholeBytes);
    if (!recovered.warnings.isEmpty()) {
      QMessageBox box(QMessageBox::Warning, QApplication::applicationName(),
                      QStringLiteral("Some rows could not be recovered."), QMessageBox::Ok, window_);
      box.setInformativeText(recovered.warnings.join(u'\n'));
      box.exec();
    }
    // One recovered table at a time: the others wait for the next start.
    return;
  }
}

}  // namespace qm::app
