#pragma once

// The reading table's journal: every change to the live table (a logged reading, a deleted row,
// the table emptied, a file opened into it, a save) appended to a file in the user's state folder,
// so that a crash, a power cut or a killed process loses at most the last second of readings.
//
// The GUI thread only puts a record's bytes in a queue. A writer thread of the journal's own
// writes them and syncs the file (fdatasync) at most once a second, and at least once a second
// while records arrive: the window never waits on the disk. Each running program has a journal of
// its own, locked (flock) for as long as it runs, so that a journal whose lock is free belongs to a
// program that is gone, and journal_recovery.h can offer it back. A save makes the journal start
// afresh from the saved file; a clean end with nothing unsaved removes it.

#include "log/journal_records.h"
#include "log/reading_table.h"

#include <QObject>
#include <QString>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>

namespace qm::log {

class ReadingLogger;

// Where journals live: $XDG_STATE_HOME/qm-interface, else ~/.local/state/qm-interface.
QString journalFolder();

class TableJournal : public QObject {
  Q_OBJECT
public:
  // Creates and locks a new journal in `folder` (made if missing) for `program`; nothing and the
  // reason in `error` when it cannot.
  static std::unique_ptr<TableJournal> start(const QString& folder, const QString& program, QString& error);
  // Takes over, for `program`, the journal at `path` of a program that is gone, once its table was
  // recovered: its first `wholeBytes` (its whole records) are kept, and this program's records
  // follow them. What was recovered is then safe should this program end badly too, without
  // copying it.
  static std::unique_ptr<TableJournal> resume(const QString& path, std::uint64_t wholeBytes, const QString& program,
                                              QString& error);
  ~TableJournal() override;

  const QString& path() const { return path_; }

  // Listens to `table` for deleted rows and resets, and reads the next record number of `logger`.
  void follow(const ReadingTable& table, const ReadingLogger& logger);
  // A reading was logged as visible row `row`, now.
  void noteLogged(std::size_t row);
  // A load changed the table: its rows came, in part or whole, from `fileName`. `rowsBefore` is
  // the table's visible rows before the load.
  void noteOpened(const QString& fileName, bool dataPacket, std::size_t rowsBefore);
  // The table was saved whole to `fileName`: the journal starts afresh from that file.
  void noteSaved(const QString& fileName, bool dataPacket);
  // The program ends and the table holds nothing unsaved: the journal is removed.
  void endCleanly();
  // A warning for the user when the journal's disk has no room for an hour of readings at the
  // cable's full rate; empty when it has.
  QString lowRoomWarning() const;

  // Called on the writer thread each time records reached the disk: how many of them are
  // durable now, counted from the journal's (last) start.
  void setDurableListener(std::function<void(std::uint64_t records)> listener);
  // The writer's first failure, or empty; also told through writeFailed.
  QString writeError() const;
  // How long the writer gathers records before it syncs them (a second; tests shorten it).
  void setSyncInterval(std::chrono::milliseconds interval);

signals:
  // The journal could not be written: readings are no longer safe from a crash. Emitted on the
  // journal's thread (the GUI thread).
  void writeFailed(const QString& why);

private:
  class Writer;
  TableJournal(QString path, std::unique_ptr<Writer> writer, std::string startRecord);

  std::int32_t nextRecordNo() const;
  void queue(std::string bytes, std::uint64_t count);
  journal::OpenedRecord openedRecord(const QString& fileName, bool dataPacket) const;

  QString path_;
  std::unique_ptr<Writer> writer_;
  std::string startRecord_;  // every (re)start of the journal begins with it
  const ReadingTable* table_ = nullptr;
  const ReadingLogger* logger_ = nullptr;
  std::string encoded_;  // reused for each record
};

}  // namespace qm::log
