#include "ProgressWindow.h"

#include "WorkControl.h"

#include <QCloseEvent>
#include <QKeyEvent>
#include <QPushButton>

ProgressWindow::ProgressWindow(QWidget* parent, const QString& title, const QString& text, bool cancellable)
    : QProgressDialog(parent), m_cancellable(cancellable) {
    setObjectName(QStringLiteral("BackgroundProgress"));
    setWindowTitle(title);
    setLabelText(text);
    setWindowModality(Qt::ApplicationModal);
    setAutoClose(false);
    setAutoReset(false);
    // The helper decides when the window appears; the dialog's own timer must not show it first.
    setMinimumDuration(24 * 60 * 60 * 1000);
    setMinimumWidth(420);
    // 取消 asks the work to stop; the window stays, modal, until the work has stopped.
    disconnect(this, &QProgressDialog::canceled, this, &QProgressDialog::cancel);
    if (cancellable) {
        auto* cancel = new QPushButton(QStringLiteral("取消"), this);
        cancel->setObjectName(QStringLiteral("BtnCancel"));
        setCancelButton(cancel);
        connect(this, &QProgressDialog::canceled, cancel, [cancel] { cancel->setEnabled(false); });
    } else {
        setCancelButton(nullptr);
    }
    setRange(0, 0);
}

void ProgressWindow::follow(WorkControl& control) {
    const QString text = control.takeText();
    if (!text.isNull() && text != labelText())
        setLabelText(text);
    const qint64 total = control.total();
    if (total <= 0) {
        if (maximum() != 0)
            setRange(0, 0);
        return;
    }
    // A thousand steps: a bar of a few hundred pixels shows no finer, and counts beyond an int fit.
    constexpr int steps = 1000;
    if (maximum() != steps)
        setRange(0, steps);
    const int at = int(qBound<qint64>(0, control.done() * steps / total, qint64(steps)));
    if (at != value())
        setValue(at);
}

void ProgressWindow::reject() {
    if (m_cancellable)
        QProgressDialog::reject();
}

void ProgressWindow::closeEvent(QCloseEvent* event) {
    if (!m_cancellable) {
        event->ignore();
        return;
    }
    QProgressDialog::closeEvent(event);
}

void ProgressWindow::keyPressEvent(QKeyEvent* event) {
    if (!m_cancellable && event->matches(QKeySequence::Cancel)) {
        event->accept();
        return;
    }
    QProgressDialog::keyPressEvent(event);
}
