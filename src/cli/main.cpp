// qm-cli: the program's core without a window, for scripts and other tools.

#include "cli/analyse_command.h"
#include "cli/command_usage.h"
#include "cli/convert_command.h"
#include "cli/recover_command.h"
#include "cli/decode_command.h"
#include "cli/link_commands.h"
#include "cli/record_command.h"
#include "cli/records_commands.h"
#include "cli/replay_command.h"
#include "cli/report_command.h"
#include "cli/simulate_command.h"
#include "cli/snapshot_command.h"
#include "core/version_text.h"

#include <QCoreApplication>

#include <algorithm>
#include <csignal>
#include <iostream>
#include <string>
#include <vector>

namespace {

// Follows the command list in --help.
constexpr const char* kHelpEnd =
    "options:\n"
    "  -h, --help  display this help and exit\n"
    "  --version   output version information and exit\n"
    "\n"
    "Exit status: 0 if all went well, 1 if a command failed or skipped bad input,\n"
    "2 if the command line is wrong.\n"
    "Full documentation: man qm-cli\n";

// Printed to standard error with status 2 when no command is given or the command is unknown.
// Printed to standard output, followed by kHelpEnd, for --help, -h or help.
constexpr const char* kUsage =
    "usage: qm-cli COMMAND [ARGS...]\n"
    "       qm-cli COMMAND --help   how a command is called, its options and their defaults\n"
    "commands:\n"
    "  analyse TABLEFILE [--temperature C] [--json]\n"
    "      the insulation test runs of a table file: R15 to R600, DAR, PI, R60 at 40 °C, verdict\n"
    "  approve UUID --by NAME [--database URL]\n"
    "      approve a stored test of the equipment records\n"
    "  assets [--search TEXT] [--json] [--database URL]\n"
    "      the assets of the equipment records\n"
    "  backup OUT [--database URL]\n"
    "      a consistent copy of the SQLite records database\n"
    "  convert IN OUT\n"
    "      read a table file as Open does and write it as Save As does (.xml: XML data packet, else text)\n"
    "  decode [--state] [--decimal-separator SEP] [FILE...]\n"
    "      decode frame texts (44 hex characters a line) from the FILEs or standard input\n"
    "  export-records OUT.jsonl [--database URL]\n"
    "      every asset and test of the records as JSON Lines\n"
    "  history ASSET [--json] [--database URL]\n"
    "      an asset's tests in date order, the warnings of its trend and its forecast\n"
    "  import-records IN.jsonl [--database URL]\n"
    "      add an export's assets and tests that the database lacks; conflicts are reported\n"
    "  list [--simulate]\n"
    "      list the HID devices as the window does; * marks the cable it selects\n"
    "  log [--simulate [--from S] [--speed N]] [--count N] [--seconds S] [--limit N] [--interval S] [--no-repeat] [--out FILE]\n"
    "      connect to the cable and log its readings by the window's rules\n"
    "  record [--simulate] [--seconds S] [--count N] OUT\n"
    "      connect to the cable and write its raw input reports as replay reads them\n"
    "  recover --list | JOURNAL OUT | --discard JOURNAL\n"
    "      list, read back or remove the journals of programs that ended without saving\n"
    "  replay [--state] [--decimal-separator SEP] [FILE]\n"
    "      feed recorded HID reports (hex, one a line) through reassembly and decoding\n"
    "  report TABLEFILE OUT [--layout data|store|graph|data+graph|insulation] [--picture FILE]\n"
    "      write a printed report of a table file as PDF, HTML, plain text or CSV (by OUT's extension)\n"
    "  simulate [--from SECONDS] [--count N] [--interval MS]\n"
    "      print the simulated meter's frame texts\n"
    "  snapshot TABLEFILE OUT.bmp [--page N] [--page-size P] [--whole]\n"
    "      draw the trend chart of a table file as the window does and write it as a BMP file\n";

// The usage `qm-cli COMMAND --help` prints; empty for an unknown command.
std::string_view usageOf(std::string_view command) {
  // Pairs each command name with the usage text printed for `COMMAND --help`; the texts come from
  // command_usage.h, one constant per command.
  const std::pair<std::string_view, std::string_view> usages[] = {
      {"analyse", qm::cli::usage::kAnalyse}, {"convert", qm::cli::usage::kConvert},
      {"assets", qm::cli::usage::kAssets},   {"history", qm::cli::usage::kHistory},
      {"approve", qm::cli::usage::kApprove}, {"export-records", qm::cli::usage::kExportRecords},
      {"import-records", qm::cli::usage::kImportRecords}, {"backup", qm::cli::usage::kBackup},
      {"decode", qm::cli::usage::kDecode},
      {"list", qm::cli::usage::kList},       {"log", qm::cli::usage::kLog},
      {"record", qm::cli::usage::kRecord},   {"recover", qm::cli::usage::kRecover},
      {"replay", qm::cli::usage::kReplay},
      {"simulate", qm::cli::usage::kSimulate}, {"snapshot", qm::cli::usage::kSnapshot},
  };
  // A linear search over the sixteen entries; the first name equal to `command` wins.
  for (const auto& [name, text] : usages) {
    if (name == command) {
      return text;
    }
  }
  // An empty view tells main that this is not a command with its own usage, so it goes on to the
  // normal dispatch.
  return {};
}

}  // namespace

// The order of the steps matters: a command's --help is answered first, then snapshot and report,
// which build application objects of their own, and only then the QCoreApplication that every
// other command runs under.
int main(int argc, char* argv[]) {
  // A file-size limit must fail the write that meets it, which is then reported, rather than end
  // the program in the middle of a file.
  std::signal(SIGXFSZ, SIG_IGN);
  // `qm-cli COMMAND --help` needs neither a display nor the command's other arguments.
  if (argc >= 3) {
    // For example, `qm-cli log --count 5 --help` finds the log usage, sees --help among argv[2..]
    // and prints the usage with status 0 without connecting to anything. `qm-cli frob --help` gets
    // an empty usage, falls through and ends as an unknown command with status 2.
    const std::string_view usage = usageOf(argv[1]);
    // --help counts anywhere after the command, including where an option's value would go, as in
    // `log --out --help`.
    if (!usage.empty() && std::any_of(argv + 2, argv + argc, [](const char* arg) { return std::string_view(arg) == "--help"; })) {
      std::cout << usage;
      return 0;
    }
  }
  // The chart draws with widgets, which need an application object of another kind.
  if (argc >= 2 && std::string_view(argv[1]) == "snapshot") {
    // Returns before the QCoreApplication below is made, because a process holds one Qt
    // application object; snapshotMain gets the raw argc and argv and parses them itself.
    return qm::cli::snapshotMain(argc, argv);
  }
  // Fonts and PDF need an application object with a GUI platform (offscreen does).
  if (argc >= 2 && std::string_view(argv[1]) == "report") {
    // Like snapshot, report returns before QCoreApplication is made, so that reportMain can make
    // its own application object.
    return qm::cli::reportMain(argc, argv);
  }
  // The locale's decimal separator comes from Qt, which needs its application object.
  QCoreApplication app(argc, argv);
  // Detaches the C++ streams from C stdio to speed up output; after this, C stdio output mixed
  // with std::cout may come out in another order.
  std::ios::sync_with_stdio(false);

  // No command at all is a command-line error: the usage goes to standard error and the status is
  // 2.
  if (argc < 2) {
    std::cerr << kUsage;
    return 2;
  }
  const std::string command = argv[1];
  // The command's arguments, without the program name and the command itself.
  const std::vector<std::string> args(argv + 2, argv + argc);
  if (command == "analyse") {
    // Each run function gets the arguments and the streams it writes to, and its return value
    // becomes the exit status (0, 1 or 2 as kHelpEnd states).
    return qm::cli::runAnalyse(args, std::cout, std::cerr);
  }
  if (command == "convert") {
    return qm::cli::runConvert(args, std::cerr);
  }
  if (command == "decode") {
    // decode and replay also get standard input, to read from when no file is named.
    return qm::cli::runDecode(args, std::cin, std::cout, std::cerr);
  }
  if (command == "list") {
    return qm::cli::runList(args, std::cout, std::cerr);
  }
  if (command == "log") {
    return qm::cli::runLog(args, std::cout, std::cerr);
  }
  if (command == "record") {
    return qm::cli::runRecord(args, std::cout, std::cerr);
  }
  if (command == "recover") {
    return qm::cli::runRecover(args, std::cout, std::cerr);
  }
  if (command == "replay") {
    return qm::cli::runReplay(args, std::cin, std::cout, std::cerr);
  }
  if (command == "simulate") {
    return qm::cli::runSimulate(args, std::cout, std::cerr);
  }
  using RecordsCommand = int (*)(const std::vector<std::string>&, std::ostream&, std::ostream&);
  // The records commands share one signature, so a table lookup replaces six separate branches.
  const std::pair<std::string_view, RecordsCommand> recordsCommands[] = {
      {"assets", qm::cli::runAssets},
      {"history", qm::cli::runHistory},
      {"approve", qm::cli::runApprove},
      {"export-records", qm::cli::runExportRecords},
      {"import-records", qm::cli::runImportRecords},
      {"backup", qm::cli::runBackup},
  };
  for (const auto& [name, run] : recordsCommands) {
    if (command == name) {
      return run(args, std::cout, std::cerr);
    }
  }
  // The help words are checked only after every command name, so they cannot shadow a command.
  if (command == "--help" || command == "-h" || command == "help") {
    std::cout << kUsage << kHelpEnd;
    return 0;
  }
  if (command == "--version") {
    // versionText builds the whole text from the program name given here.
    std::cout << qm::versionText("qm-cli");
    return 0;
  }
  // Anything else is a command-line error: the name is echoed, the usage follows on standard
  // error, and the status is 2.
  std::cerr << "qm-cli: unknown command '" << command << "'\n" << kUsage;
  return 2;
}
