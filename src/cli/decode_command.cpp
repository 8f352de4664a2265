/*
 * Decodes frame texts from files or standard input and prints one line per decoded frame through a
 * single DecodingPrinter. The decoder's remembered state therefore carries across lines and across
 * files. A line that is not a frame text is reported with its source and line number, then
 * skipped. A skipped line or an unreadable file makes the exit status 1, while decoding goes on
 * with the rest.
 */
#include "cli/decode_command.h"

#include "cli/command_usage.h"
#include "cli/reading_output.h"
#include "core/meter_frame.h"

#include <algorithm>
#include <fstream>
#include <istream>
#include <optional>
#include <ostream>

namespace qm::cli {
namespace {

bool isHexDigit(char c) { return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f'); }

// Why a line is not a frame text, or nothing when it starts with 44 hex digits. A shorter line
// would decode as a frame that has lost its end and show the decoder's remembered look as if the
// meter had sent it.
std::optional<std::string> refusal(std::string_view line) {
  if (line.size() < kFrameTextLength) {
    return "the line has " + std::to_string(line.size()) + " characters, a frame text has " +
           std::to_string(kFrameTextLength);
  }
  // Only the first kFrameTextLength characters are checked; anything after them is allowed and
  // left to the decoder.
  for (std::size_t i = 0; i < kFrameTextLength; ++i) {
    if (!isHexDigit(line[i])) {
      // Positions are counted from 1 in the message, so a 'G' at index 4 is reported as character
      // 5.
      return "character " + std::to_string(i + 1) + " ('" + describeByte(line[i]) + "') is not a hex digit";
    }
  }
  return std::nullopt;
}

}  // namespace

int runDecode(const std::vector<std::string>& args, std::istream& in, std::ostream& out, std::ostream& err) {
  OutputOptions options;
  std::vector<std::string> files;
  const bool parsed = parseArguments(args, "decode", usage::synopsis(usage::kDecode), options, err,
                                     [&](const std::vector<std::string>& all, std::size_t& i) -> std::optional<std::string> {
                                       // After "--", every remaining argument is a file name, even
                                       // one starting with '-'. Setting i to all.size() ends the
                                       // parse.
                                       if (all[i] == "--") {
                                         files.insert(files.end(), all.begin() + static_cast<std::ptrdiff_t>(i) + 1, all.end());
                                         i = all.size();
                                         return std::nullopt;
                                       }
                                       // A single "-" is not an option; it names standard input.
                                       if (all[i].size() > 1 && all[i][0] == '-') {
                                         return "unknown option '" + all[i] + "'";
                                       }
                                       files.push_back(all[i]);
                                       return std::nullopt;
                                     });
  if (!parsed) {
    return 2;
  }

  DecodingPrinter printer(options);
  bool failed = false;
  auto decodeStream = [&](std::istream& stream, std::string_view sourceName) {
    forEachLine(stream, [&](std::string& line, std::size_t number) {
      if (const std::optional<std::string> why = refusal(line)) {
        err << "qm-cli decode: " << sourceName << ':' << number << ": " << *why << ", line skipped\n";
        failed = true;
        return;
      }
      // The decoder reads upper-case hex; the characters after the 44th it ignores anyway.
      std::transform(line.begin(), line.begin() + static_cast<std::ptrdiff_t>(kFrameTextLength), line.begin(),
                     [](char c) { return c >= 'a' && c <= 'f' ? static_cast<char>(c - 'a' + 'A') : c; });
      printer.decodeAndPrint(line, out);
    });
  };

  // With no file names, standard input is read. A "-" among the names reads it at that position
  // instead.
  if (files.empty()) {
    decodeStream(in, "-");
  }
  for (const std::string& file : files) {
    if (file == "-") {
      decodeStream(in, "-");
      continue;
    }
    std::ifstream stream(file, std::ios::binary);
    if (!stream) {
      err << "qm-cli decode: cannot read '" << file << "'\n";
      failed = true;
      continue;
    }
    decodeStream(stream, file);
    // bad() separates a read error from the normal end of file, which sets only eof and fail.
    if (stream.bad()) {
      err << "qm-cli decode: reading '" << file << "' failed\n";
      failed = true;
    }
  }
  out.flush();
  return failed ? 1 : 0;
}

}  // namespace qm::cli
