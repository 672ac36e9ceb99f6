#pragma once

#include <QProgressDialog>

class WorkControl;

// The window long work shows while it runs: the work's text, a bar when the end is known (a moving one when it
// is not) and 取消 (BtnCancel) only when stopping is safe. Without 取消 neither Esc nor the title bar's close
// button ends it: the work ends it.
class ProgressWindow : public QProgressDialog {
    Q_OBJECT
public:
    ProgressWindow(QWidget* parent, const QString& title, const QString& text, bool cancellable);

    // Takes over what the work has said since the last look.
    void follow(WorkControl& control);

public slots:
    void reject() override;

protected:
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    bool m_cancellable;
};
