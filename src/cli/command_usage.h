/*
 * Holds the usage text of each qm-cli command as a compile-time string and derives the short
 * synopsis that a usage error prints. Each text starts with one or more usage lines, which may be
 * continued by lines indented more deeply. Explanation lines indented by exactly two blanks follow
 * them. synopsis relies on that layout to find where the explanation begins. runAnalyse,
 * runConvert, runDecode, runList and runLog print such a synopsis after the reason for a usage
 * error.
 */
#pragma once

// What `qm-cli COMMAND --help` prints, and what a usage error shows after its reason: one place
// that says how every command is called, its options and their defaults.

#include <string_view>

namespace qm::cli::usage {

// The synopsis of a usage text, its lines up to the first explanation (a line indented by two
// blanks): what a usage error shows after its reason.
constexpr std::string_view synopsis(std::string_view usage) {
  // When a newline is present, the scan starts at the second line, so the first line is kept
  // whatever its indentation. When usage holds no newline, npos + 1 wraps to 0 and the scan starts
  // at the first character.
  std::size_t end = usage.find('\n') + 1;
  // A line ends the synopsis when it starts with exactly two blanks and then a non-blank; the size
  // check keeps usage[end + 2] in range. Lines indented more deeply are continuations. In kRecover
  // the two lines aligned under "qm-cli" stay, so its synopsis is all three usage lines; kLog's
  // deeply indented second line stays too. kAnalyse stops after its first line, because its second
  // line begins "  finds".
  while (end < usage.size() && !(usage.substr(end, 2) == "  " && usage.size() > end + 2 && usage[end + 2] != ' ')) {
    const std::size_t lineEnd = usage.find('\n', end);
    // No further newline means the last line is unterminated and no explanation line was found, so
    // the whole text is the synopsis.
    if (lineEnd == std::string_view::npos) {
      return usage;
    }
    // Moves end to the start of the next line, just past its newline.
    end = lineEnd + 1;
  }
  // end stands just past the newline before the first explanation line, so the synopsis keeps its
  // trailing newline and can be streamed straight after the reason line.
  return usage.substr(0, end);
}

// Lists the columns in the same order as writeLines prints them. Its synopsis is only the first
// line, since the second line is an explanation indented by two blanks.
inline constexpr std::string_view kAnalyse =
    "usage: qm-cli analyse TABLEFILE [--temperature C] [--json]\n"
    "  finds the insulation test runs of a table file (rows of one IR function in ohms, at most\n"
    "  10 s apart) and prints one TAB-separated line per run: its first and last No, function,\n"
    "  length, R15, R30, R60, R600, DAR (R60/R30), PI (R600/R60), R60 corrected to 40 °C, the\n"
    "  verdict against IEEE 43's limits and its reasons. The ambient temperature and insulation\n"
    "  class come from the table's test record TABLEFILE.test.json when there is one.\n"
    "  --temperature C  the ambient temperature in degrees Celsius (overrides the test record);\n"
    "                   without one there is no corrected R60 and no verdict\n"
    "  --json           one JSON object {\"runs\": [...]}: first_no, last_no, function, seconds,\n"
    "                   r15, r30, r60, r600 (ohms, null when not reached), dar, pi, r60_40c,\n"
    "                   verdict (\"PASS\", \"FAIL\", \"QUESTIONABLE\" or null) and reasons\n";

// runConvert prints this synopsis when an argument looks like an option or when there are not
// exactly two file names.
inline constexpr std::string_view kConvert =
    "usage: qm-cli convert IN OUT\n"
    "  reads the table file IN as the window's Open does and writes it to OUT as Save As does;\n"
    "  the format follows each name's extension: .xml an XML data packet, anything else\n"
    "  TAB-separated text\n";

// runDecode hands this synopsis to parseArguments, which prints it with the reason when an
// argument is refused.
inline constexpr std::string_view kDecode =
    "usage: qm-cli decode [--state] [--decimal-separator SEP] [FILE...]\n"
    "  decodes frame texts (44 hex digits, one frame a line) from the FILEs in order, or from\n"
    "  standard input, with one decoder; prints a TAB-separated line for each: value, unit,\n"
    "  function, mode, and 1 when the reading would be logged, else 0\n"
    "  --state                  add the lit panel elements and the thirteen digits\n"
    "  --decimal-separator SEP  what a decimal point reads as (default: the system locale's)\n";

// runList accepts only --simulate. Any other argument prints this synopsis and returns status 2.
inline constexpr std::string_view kList =
    "usage: qm-cli list [--simulate]\n"
    "  lists the HID devices as the window does, one a line: '*' marks the cable it selects,\n"
    "  then the list index, a TAB and the device's name\n"
    "  --simulate  list the simulated desk (keyboard, mouse and the meter's cable)\n";

// Its synopsis spans two lines, because the second line begins with more than two blanks and so
// counts as a continuation. The --speed range of 1 to 100 is the one runLog enforces through
// kFastestSimulation.
inline constexpr std::string_view kLog =
    "usage: qm-cli log [--simulate [--from S] [--speed N]] [--count N] [--seconds S] [--limit N] [--interval S]\n"
    "                  [--no-repeat] [--out FILE] [--decimal-separator SEP] [--journal-marks]\n"
    "  connects to the cable as CONNECT does and logs its readings by the window's rules; each\n"
    "  logged reading is a line on standard output: number, time, value, unit, function, mode;\n"
    "  a journal keeps them on disk within a second (qm-cli recover reads it back after a crash)\n"
    "  --simulate     read the simulated meter's cable instead of the real one\n"
    "  --from S       start the simulated meter S seconds into its programme (default 0; its\n"
    "                 ten-minute PI test starts at 166)\n"
    "  --speed N      run the simulated meter N times as fast, 1 to 100 (default 1); the readings\n"
    "                 are stamped with the meter's time, which starts at the time of day now\n"
    "  --count N      end after N readings (default: no end but Ctrl+C)\n"
    "  --seconds S    end after S seconds (of the meter's time with --speed)\n"
    "  --limit N      stop logging once N readings were logged (default 10000, at most 10000000)\n"
    "  --interval S   log at most one reading every S seconds, the first at once (default: every reading)\n"
    "  --no-repeat    leave out a reading whose value equals the last one logged\n"
    "  --out FILE     also write the readings to FILE: an XML data packet at the end for .xml,\n"
    "                 else a TAB-separated table file, a line as each reading is logged; FILE is\n"
    "                 left as it was until the first reading\n"
    "  --decimal-separator SEP  what a decimal point reads as (default: the system locale's)\n"
    "  --journal-marks  print 'journal: logged No N at T ms' on standard error for each reading\n"
    "                 and 'journal: durable through No N at T ms' each time the journal has\n"
    "                 synced its readings to disk; T counts from the start of the log\n";

// Three usage forms, the second and third indented to line up under "qm-cli", so synopsis returns
// all three lines before the first two-blank explanation.
inline constexpr std::string_view kRecover =
    "usage: qm-cli recover --list\n"
    "       qm-cli recover JOURNAL OUT\n"
    "       qm-cli recover --discard JOURNAL\n"
    "  reads back the journal of a program that ended without saving its readings; journals\n"
    "  live in $XDG_STATE_HOME/qm-interface (else ~/.local/state/qm-interface)\n"
    "  --list     one TAB-separated line per journal whose program is gone: the journal, the\n"
    "             program, its readings, the first and the last reading's date and time, and\n"
    "             whether it holds changes that were never saved\n"
    "  JOURNAL OUT  rebuild the table the journal describes and write it to OUT as Save As\n"
    "             does (.xml an XML data packet, else TAB-separated text); the journal stays\n"
    "  --discard  remove JOURNAL\n";

// One usage line followed by two-blank explanation lines, so its synopsis is the first line alone.
inline constexpr std::string_view kRecord =
    "usage: qm-cli record [--simulate] [--seconds S] [--count N] OUT\n"
    "  connects to the cable as CONNECT does and writes every input report it delivers to OUT\n"
    "  (- for standard output), one a line as qm-cli replay reads them; OUT is left as it was\n"
    "  until the first report. Ends after S seconds, after N reports, or on Ctrl+C.\n"
    "  --simulate  read the simulated meter's cable instead of the real one\n";

// The explanation's first line is indented by two blanks, so the usage line alone forms the
// synopsis.
inline constexpr std::string_view kReplay =
    "usage: qm-cli replay [--state] [--decimal-separator SEP] [FILE]\n"
    "  feeds recorded HID input reports through reassembly and decoding, without the display's\n"
    "  half-second hold, and prints a line for every decoded frame as qm-cli decode does. One\n"
    "  report a line, from FILE or standard input: the data bytes after the report ID in hex,\n"
    "  with or without blanks between bytes (\"F3 0D 0A 00\" or \"F30D0A00\"); an empty line is a\n"
    "  report without data bytes. qm-cli record writes this form.\n"
    "  --state                  add the lit panel elements and the thirteen digits\n"
    "  --decimal-separator SEP  what a decimal point reads as (default: the system locale's)\n";

inline constexpr std::string_view kSimulate =
    "usage: qm-cli simulate [--from SECONDS] [--count N] [--interval MS]\n"
    "  prints the frame texts of the built-in simulated meter, one a line. Its programme runs in\n"
    "  simulated time and repeats: an insulation test at 500 V, DC and AC volts, timed tests, a\n"
    "  polarisation index in fast motion, a compare test, and from 166 s a ten-minute PI test.\n"
    "  --from SECONDS  start this far into the programme (default 0)\n"
    "  --count N       print N frames (default 1)\n"
    "  --interval MS   simulated milliseconds from one frame to the next (default 500); nothing\n"
    "                  waits: the frames are printed at once\n";

// The usage line is long but unbroken, so the synopsis is that single line.
inline constexpr std::string_view kSnapshot =
    "usage: qm-cli snapshot TABLEFILE OUT.bmp [--page N] [--page-size P] [--whole] [--decimal-separator SEP]\n"
    "  draws the trend chart of a table file as the window's snapshots do and writes it as a BMP\n"
    "  --page N               draw page N (default: the first)\n"
    "  --page-size P          points a page, 0 for all on one page (default 100, as the window starts)\n"
    "  --whole                every point on one page, as the window's \"Save Whole\"\n"
    "  --decimal-separator S  what a decimal point reads as in the table's values (default: the\n"
    "                         system locale's); rows whose value is no number give no point\n";

// The equipment records. Every one of these takes --database URL: a PostgreSQL server as
// postgresql://USER@HOST:PORT/DATABASE or postgresql:///DATABASE?host=SOCKET_FOLDER, or sqlite:FILE;
// without it, the SQLite file in the user's data folder.
inline constexpr std::string_view kAssets =
    "usage: qm-cli assets [--search TEXT] [--json] [--database URL]\n"
    "  lists the assets of the equipment records, one a line: id, kind, site, description\n"
    "  --search TEXT  only those whose id or site holds TEXT (any case)\n"
    "  --json         one JSON object {\"assets\": [...]}, each asset with its fields\n"
    "  --database URL the records' database (default: records.sqlite in the user's data folder)\n";

// As with the other record commands, --database follows the URL forms described in the comment
// above kAssets.
inline constexpr std::string_view kHistory =
    "usage: qm-cli history ASSET [--json] [--database URL]\n"
    "  the tests of an asset in date order (date, UUID, function, R60, R60 at 40 °C, PI, verdict,\n"
    "  approval), the warnings of its trend and the forecast of the day it crosses its minimum\n"
    "  --json         one JSON object: asset, tests (uuid, date, function, r60, r60_corrected, pi,\n"
    "                 dar, verdict, approved, changed_after_approval), warnings and forecast (null,\n"
    "                 or crosses_minimum_on and uncertainty_days)\n"
    "  --database URL the records' database (default: records.sqlite in the user's data folder)\n";

inline constexpr std::string_view kApprove =
    "usage: qm-cli approve UUID --by NAME [--database URL]\n"
    "  approves a stored test: from then on it cannot be changed, and any change of its readings or\n"
    "  record shows as \"changed after approval\"\n"
    "  --by NAME      who approves it\n"
    "  --database URL the records' database (default: records.sqlite in the user's data folder)\n";

inline constexpr std::string_view kExportRecords =
    "usage: qm-cli export-records OUT.jsonl [--database URL]\n"
    "  writes every asset and test as JSON Lines, for import-records into another database\n"
    "  --database URL the records' database (default: records.sqlite in the user's data folder)\n";

// The explanation states the exit status 1 for conflicts, but a usage error shows only the first
// line.
inline constexpr std::string_view kImportRecords =
    "usage: qm-cli import-records IN.jsonl [--database URL]\n"
    "  adds the assets and tests of an export that the database lacks, matched by id and UUID;\n"
    "  one that differs from the stored one is a conflict, reported and left out (status 1); a bad\n"
    "  line imports nothing\n"
    "  --database URL the records' database (default: records.sqlite in the user's data folder)\n";

// Only SQLite databases are copied by this command, as its explanation says.
inline constexpr std::string_view kBackup =
    "usage: qm-cli backup OUT [--database URL]\n"
    "  writes a consistent copy of an SQLite records database to the new file OUT, also while the\n"
    "  window uses it; a server's database is backed up with the server's own tools\n"
    "  --database URL the records' database (default: records.sqlite in the user's data folder)\n";

}  // namespace qm::cli::usage
