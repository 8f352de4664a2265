#pragma once

// Which runs the insulation test report prints: a ticked list of the table's runs, the run the
// analysis window shows ticked at first.

#include <QDialog>
#include <QStringList>

#include <cstddef>
#include <vector>

QT_BEGIN_NAMESPACE
class QLabel;
class QListWidget;
QT_END_NAMESPACE

namespace qm::app {

class ReportRunsDialog : public QDialog {
  Q_OBJECT
public:
  // `captions`: a line per run, in run order; `shown`: the run ticked at first.
  ReportRunsDialog(const QStringList& captions, std::size_t shown, QWidget* parent);

  // The ticked runs, counted from 0, in run order.
  std::vector<std::size_t> chosenRuns() const;
  void setAllChosen(bool chosen);

  void accept() override;

private:
  QListWidget* runs_;
  QLabel* error_;
};

}  // namespace qm::app
