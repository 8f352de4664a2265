/*
 * Checks an output path before a command writes to it, and tells whether two names lead to one
 * file. whyNotWritableLater opens an existing file for reading and writing without truncating it,
 * and otherwise only inspects the folder it would go in. isSameFile compares the device and inode
 * numbers from stat, so a name that does not exist yet never counts as the same file.
 */
#include "cli/output_file.h"

#include <QFile>
#include <QFileInfo>

#include <sys/stat.h>

namespace qm::cli {

QString whyNotWritableLater(const QString& fileName) {
  const QFileInfo file(fileName);
  if (file.isDir()) {
    return QStringLiteral("it is a folder");
  }
  if (file.exists()) {
    QFile probe(fileName);
    return probe.open(QIODevice::ReadWrite) ? QString() : probe.errorString();
  }
  const QFileInfo folder(file.absolutePath());
  if (folder.exists() && !folder.isDir()) {
    return QStringLiteral("%1 is not a folder").arg(folder.filePath());
  }
  if (!folder.isDir()) {
    return QStringLiteral("the folder %1 does not exist").arg(folder.filePath());
  }
  return folder.isWritable() ? QString() : QStringLiteral("the folder %1 cannot be written to").arg(folder.filePath());
}

bool isSameFile(const QString& input, const QString& output) {
  struct stat in {};
  struct stat out {};
  return ::stat(QFile::encodeName(input).constData(), &in) == 0 &&
         ::stat(QFile::encodeName(output).constData(), &out) == 0 && in.st_dev == out.st_dev && in.st_ino == out.st_ino;
}

}  // namespace qm::cli
