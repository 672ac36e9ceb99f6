#pragma once

#include <QToolButton>

// A large ribbon button: a 32-pixel picture over its caption, a second line that carries the drop-down mark
// of a menu button, and the warm highlight of the office suites of around 2010 when the mouse is over it or
// it is pressed. It stays out of the focus chain, as toolbar buttons do, so a click never takes focus off the
// grid.
class RibbonButton : public QToolButton {
    Q_OBJECT
public:
    explicit RibbonButton(QWidget* parent = nullptr);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

    static constexpr int IconExtent = 32;

protected:
    void paintEvent(QPaintEvent* event) override;
};
