/*
 * Recovers journals that programs left behind when they ended without saving. runRecover picks one
 * of three forms by its arguments: --list alone prints every recoverable journal in the journal
 * folder, --discard JOURNAL removes one, and two plain arguments read a journal into a
 * ReadingTable and save it as a table file. Exit codes follow one rule: 2 for a usage error or an
 * output that names the journal, 1 when recovery, discarding or saving fails, and 0 otherwise.
 */
#include "cli/recover_command.h"

#include "cli/command_usage.h"
#include "cli/output_file.h"
#include "log/journal_recovery.h"
#include "log/table_files.h"
#include "log/table_journal.h"

#include <QFile>

namespace qm::cli {
namespace {

// A missing moment prints as "-", so every listed line keeps the same columns.
std::string momentText(const std::optional<QDateTime>& moment) {
  return moment ? moment->toString(Qt::ISODate).toStdString() : std::string("-");
}

int list(std::ostream& out) {
  for (const log::JournalSummary& journal : log::recoverableJournals(log::journalFolder())) {
    // One tab-separated line per journal: path, program, reading count, first and last reading,
    // and saved or unsaved.
    out << QFile::encodeName(journal.path).constData() << '\t' << journal.program.toStdString() << '\t'
        << journal.readings << '\t' << momentText(journal.firstReading) << '\t' << momentText(journal.lastReading)
        << '\t' << (journal.unsaved ? "unsaved" : "saved") << '\n';
  }
  return 0;
}

int writeRecovered(const std::string& journalArgument, const std::string& outArgument, std::ostream& out,
                   std::ostream& err) {
  const QString journal = fileNameArgument(journalArgument);
  const QString outFile = fileNameArgument(outArgument);
  // Checked before anything is read, because saving the table would overwrite the journal it comes
  // from.
  if (isSameFile(journal, outFile)) {
    err << "qm-cli recover: '" << outArgument << "' is the journal it reads; give another name for the table\n";
    return 2;
  }
  // The same format goes to both recovery and saving.
  const log::TimeOfDayFormat timeFormat = log::TimeOfDayFormat::systemLongTime();
  log::ReadingTable table;
  const log::RecoveredTable recovered = log::recoverJournal(journal, table, timeFormat);
  if (!recovered.ok) {
    err << "qm-cli recover: " << recovered.error.toStdString() << '\n';
    return 1;
  }
  // Warnings do not stop the save: the recovered rows are still written.
  for (const QString& warning : recovered.warnings) {
    err << "qm-cli recover: " << warning.toStdString() << '\n';
  }
  if (const log::TableFileOutcome saved = log::saveTableToFile(table, outFile, timeFormat); !saved.ok) {
    err << "qm-cli recover: cannot write '" << outArgument << "': " << saved.detail.toStdString() << '\n';
    return 1;
  }
  out << outArgument << ": " << table.rowCount() << (table.rowCount() == 1 ? " row" : " rows")
      << ", the next record number " << recovered.nextRecordNo << '\n';
  return 0;
}

}  // namespace

int runRecover(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  const auto refuse = [&err](const std::string& why) {
    err << "qm-cli recover: " << why << '\n' << usage::synopsis(usage::kRecover);
    return 2;
  };
  // --list counts only as the sole argument. With {"--list", "x"} the option loop below refuses
  // '--list' as an unknown option.
  if (args.size() == 1 && args[0] == "--list") {
    return list(out);
  }
  if (args.size() == 2 && args[0] == "--discard") {
    QString error;
    if (!log::discardJournal(fileNameArgument(args[1]), error)) {
      err << "qm-cli recover: " << error.toStdString() << '\n';
      return 1;
    }
    return 0;
  }
  // Any argument longer than one character that starts with '-' is refused, so a lone "-" can
  // still be a file name. A bare "--discard" with no journal ends up here too.
  for (const std::string& arg : args) {
    if (arg.size() > 1 && arg[0] == '-') {
      return refuse("unknown option '" + arg + "'");
    }
  }
  if (args.size() != 2) {
    return refuse("expected --list, --discard JOURNAL, or a journal and an output file");
  }
  return writeRecovered(args[0], args[1], out, err);
}

}  // namespace qm::cli
