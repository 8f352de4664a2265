#pragma once

// qm-cli recover: the journals that programs which ended without saving left behind, listed, read
// back into a table file, or removed.

#include <ostream>
#include <string>
#include <vector>

namespace qm::cli {

int runRecover(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

}  // namespace qm::cli
