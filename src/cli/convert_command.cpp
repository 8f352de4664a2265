/*
 * Converts a table file between formats by loading it and saving it again, both with the system's
 * long time-of-day format; each side's format follows its file name. Status 2 marks a usage error
 * and 1 a failed load or save.
 */
#include "cli/convert_command.h"

#include "cli/command_usage.h"
#include "cli/output_file.h"
#include "log/table_files.h"

#include <QFile>

#include <ostream>

namespace qm::cli {
int runConvert(const std::vector<std::string>& args, std::ostream& err) {
  for (const std::string& arg : args) {
    // A mistyped option must not become a file name.
    if (arg.size() > 1 && arg[0] == '-') {
      err << "qm-cli convert: unknown option '" << arg << "'\n" << usage::synopsis(usage::kConvert);
      return 2;
    }
  }
  if (args.size() != 2) {
    err << "qm-cli convert: expected two file names\n" << usage::synopsis(usage::kConvert);
    return 2;
  }
  const QString in = fileNameArgument(args[0]);
  const QString out = fileNameArgument(args[1]);
  // Refused before loading, since saving over the input would replace the very file being
  // converted.
  if (isSameFile(in, out)) {
    err << "qm-cli convert: '" << args[1] << "' is the file it converts; give another name for the copy\n";
    return 2;
  }
  const log::TimeOfDayFormat timeFormat = log::TimeOfDayFormat::systemLongTime();

  log::ReadingTable table;
  const log::TableFileOutcome loaded = log::loadTableFromFile(in, table, timeFormat);
  if (!loaded.ok) {
    // The loader's detail names what is wrong, so it is passed on unchanged.
    err << "qm-cli convert: " << args[0] << ": " << loaded.detail.toStdString() << '\n';
    return 1;
  }
  const log::TableFileOutcome saved = log::saveTableToFile(table, out, timeFormat);
  if (!saved.ok) {
    err << "qm-cli convert: cannot write '" << args[1] << "': " << saved.detail.toStdString() << '\n';
    return 1;
  }
  return 0;
}

}  // namespace qm::cli
