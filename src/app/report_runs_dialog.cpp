/*
 * Builds one checkable list row per caption, so a row's index is its run's index. Only row `shown`
 * starts ticked, and it is also the current row. "All Runs" ticks every row. OK goes through the
 * accept override, which refuses to close while nothing is ticked and shows a red message instead.
 * A caller reading chosenRuns after Accepted therefore gets at least one run.
 */
#include "app/report_runs_dialog.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

namespace qm::app {

ReportRunsDialog::ReportRunsDialog(const QStringList& captions, std::size_t shown, QWidget* parent)
    : QDialog(parent), runs_(new QListWidget(this)), error_(new QLabel(this)) {
  setObjectName(QStringLiteral("ReportRunsDialog"));
  setWindowTitle(QStringLiteral("Save Report"));
  runs_->setObjectName(QStringLiteral("ReportRuns"));
  error_->setObjectName(QStringLiteral("ReportRunsError"));
  error_->setStyleSheet(QStringLiteral("color: #b00000"));
  for (qsizetype i = 0; i < captions.size(); ++i) {
    auto* item = new QListWidgetItem(captions[i], runs_);
    // Each row's index is compared with `shown`, so a `shown` past the last caption leaves every
    // row unticked.
    item->setCheckState(static_cast<std::size_t>(i) == shown ? Qt::Checked : Qt::Unchecked);
  }
  runs_->setCurrentRow(static_cast<int>(shown));

  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  // The ActionRole button does not close the dialog; clicking it only ticks all rows.
  auto* all = buttons->addButton(QStringLiteral("All Runs"), QDialogButtonBox::ActionRole);
  all->setObjectName(QStringLiteral("AllRuns"));
  connect(all, &QPushButton::clicked, this, [this] { setAllChosen(true); });
  // OK is wired to the override rather than to QDialog::accept, so the empty-selection check runs
  // before the dialog can close.
  connect(buttons, &QDialogButtonBox::accepted, this, &ReportRunsDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(new QLabel(QStringLiteral("Runs to print, a page each:"), this));
  layout->addWidget(runs_, 1);
  layout->addWidget(error_);
  layout->addWidget(buttons);
}

std::vector<std::size_t> ReportRunsDialog::chosenRuns() const {
  std::vector<std::size_t> chosen;
  // Rows are added in caption order and never reordered here, so the row number is the run number.
  for (int i = 0; i < runs_->count(); ++i) {
    if (runs_->item(i)->checkState() == Qt::Checked) {
      chosen.push_back(static_cast<std::size_t>(i));
    }
  }
  return chosen;
}

void ReportRunsDialog::setAllChosen(bool chosen) {
  for (int i = 0; i < runs_->count(); ++i) {
    runs_->item(i)->setCheckState(chosen ? Qt::Checked : Qt::Unchecked);
  }
}

void ReportRunsDialog::accept() {
  // With no row ticked, the dialog stays open and shows the error.
  if (chosenRuns().empty()) {
    error_->setText(QStringLiteral("Tick at least one run to print."));
    return;
  }
  QDialog::accept();
}

}  // namespace qm::app
