#pragma once

// The reading log's controls on the main window: the grid over the reading table (current row,
// Ctrl+Delete), the toolbar's repeat box, interval box and interval field, the Record menu's
// limits, Clear All, and File > New. The rules themselves live in the live meter's logger; this
// class connects them to the controls and shows their messages.

#include "app/main_window_layout.h"
#include "log/reading_logger.h"

#include <QObject>

#include <cstddef>
#include <memory>
#include <optional>
#include <string>

namespace qm::log {
class TimeOfDayFormat;
}
namespace qm::meter {
class LiveMeter;
}

namespace qm::app {

class TableFileCommands;

class ReadingLogControls : public QObject {
  Q_OBJECT
public:
  // `timeFormat` shows the grid's Time column; the grid shares it, since it may outlive this.
  // `tableFiles` asks to save unsaved readings before the table is emptied.
  ReadingLogControls(meter::LiveMeter& meter, const MainWindowControls& controls, TableFileCommands& tableFiles,
                     std::shared_ptr<const log::TimeOfDayFormat> timeFormat, QWidget* window);

  // Record > " Clear All" and the toolbar's "Delete Data": offers to save unsaved readings, warns,
  // then empties the table.
  void clearAll();
  // File > "  New": the same, with the chart cleared first.
  void newTable();

private:
  void bindGrid(std::shared_ptr<const log::TimeOfDayFormat> timeFormat);
  void intervalTextEdited(const QString& text);
  void reportUnloggedReading(log::ReadingLogger::Outcome outcome);
  void showRecordLimitStatus(bool keptOut);
  void deleteCurrentRecord();
  void followCurrentRow(std::optional<std::size_t> row);
  void warnAndClear();

  meter::LiveMeter& meter_;
  const MainWindowControls& controls_;
  TableFileCommands& tableFiles_;
  QWidget* window_;
  // The interval text last reported as keeping readings out, so it is said once.
  std::string unloggableIntervalText_;
};

}  // namespace qm::app
