#pragma once

// The equipment records from the command line: assets, an asset's history with its trend and
// forecast, approving a test, export and import between databases, and a backup. Every command
// takes --database URL (default: the SQLite file in the user's data folder).

#include <ostream>
#include <string>
#include <vector>

namespace qm::cli {

int runAssets(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);
int runHistory(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);
int runApprove(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);
int runExportRecords(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);
int runImportRecords(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);
int runBackup(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

}  // namespace qm::cli
