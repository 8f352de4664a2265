#pragma once

// Output files that the commands fill only once there is something to write, so that a command
// which ends early leaves an old file as it was.

#include <QFile>
#include <QString>

#include <string>

namespace qm::cli {

// A file named on the command line, in the system's encoding of file names.
inline QString fileNameArgument(const std::string& argument) {
  return QFile::decodeName(QByteArray::fromStdString(argument));
}

// Why `fileName` cannot be written later, or nothing when it can, found out without changing it:
// an existing file must open for writing, a new one must be creatable in its folder.
QString whyNotWritableLater(const QString& fileName);

// Whether writing `output` would replace `input`: the same file under another name, a symbolic
// link or a hard link. A command reads its input whole before it writes, so without this check it
// would put its output where its input was, and the input would be gone.
bool isSameFile(const QString& input, const QString& output);

}  // namespace qm::cli
