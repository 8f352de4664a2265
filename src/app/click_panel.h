#pragma once

// A raised panel with a caption that acts on a click, like the "CONNECT" and "EXIT" panels: a
// button in function, a panel in look. Like a button it takes the keyboard's focus, shows it with
// a focus frame, and acts on Space and Enter.

#include <QLabel>

namespace qm::app {

class ClickPanel : public QLabel {
  Q_OBJECT
public:
  ClickPanel(const QString& caption, QWidget* parent);

signals:
  void clicked();

protected:
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
};

}  // namespace qm::app
