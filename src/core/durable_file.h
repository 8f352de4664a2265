#pragma once

// The one way this program writes a file: the bytes go to a temporary file in the target's
// folder, every write is checked, and only commit() puts the file in place: it syncs the file,
// renames it over the target and syncs the folder, so that after a power cut the name holds
// either the old file or the whole new one. Anything that fails (no space, a file-size limit, an
// I/O error, a folder that vanished) removes the temporary file, leaves the old file byte for
// byte as it was, and keeps the system's reason in errorString().
//
// QSaveFile does most of this, but it buffers, and a write that fails while its buffer is flushed
// at commit is not seen: on a full disk it renamed a cut PDF into place and reported success.

#include <QIODevice>
#include <QString>

#include <optional>

namespace qm {

class DurableFile : public QIODevice {
  Q_OBJECT
public:
  // `fileName` is the target; a symbolic link there is followed, so the file it names is
  // replaced and the link stays.
  explicit DurableFile(const QString& fileName, QObject* parent = nullptr);
  // Discards the temporary file unless commit() succeeded.
  ~DurableFile() override;

  // Creates the temporary file; only QIODevice::WriteOnly is taken.
  bool open(OpenMode mode) override;
  // The temporary file's descriptor, for writers that write to it themselves; they call fail()
  // with the system's error when a write of theirs fails.
  int handle() const { return handle_; }
  // Marks the file as failed by a write made through handle(): commit() will refuse.
  void fail(int error);
  // Puts the file in place (see above); false, with the reason, when anything failed, before or
  // during the commit.
  bool commit();
  // Drops the temporary file; the target stays as it was.
  void discard();

  // Whether a write or the commit failed; errorString() says why.
  bool hasFailed() const { return error_ != 0; }
  QString fileName() const { return fileName_; }
  bool isSequential() const override { return true; }

protected:
  qint64 readData(char* data, qint64 maxSize) override;
  qint64 writeData(const char* data, qint64 size) override;

private:
  bool failWith(int error);

  QString fileName_;     // as given
  QString targetPath_;   // the file to replace, links followed
  QString temporaryPath_;
  int handle_ = -1;
  int error_ = 0;        // the first error met; 0 while all went well
};

// Where a test makes a durable write fail as a failing disk would, at the step a real fault can
// strike that a file-size limit or a small file system cannot reach.
enum class DurableStep { Write, FileSync, Rename, FolderSync };
struct DurableFailure {
  DurableStep step;
  int error;  // an errno value
};
// Every durable write from now on fails so at `failure`'s step, until called with nothing.
void injectDurableFailure(std::optional<DurableFailure> failure);

}  // namespace qm
