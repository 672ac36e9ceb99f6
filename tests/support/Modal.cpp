#include "Modal.h"

#include <QDeadlineTimer>
#include <QDialog>
#include <QTimer>

namespace {

// Every waiting watch is a timer under this one parent, so that closeLeftovers() can drop them all.
QObject& watches() {
    static QObject* parent = new QObject(qApp);
    return *parent;
}

} // namespace

void whenModal(std::function<void(QWidget*)> act, int patience) {
    auto* timer = new QTimer(&watches());
    const QDeadlineTimer deadline(patience);
    QObject::connect(timer, &QTimer::timeout, timer, [timer, deadline, act = std::move(act)] {
        QWidget* w = QApplication::activeModalWidget();
        if (!w && !deadline.hasExpired())
            return;
        // Gone before acting: the act may open the next dialog and spin a loop of its own.
        timer->stop();
        timer->deleteLater();
        if (w)
            act(w);
    });
    timer->start(10);
}

void closeLeftovers() {
    // A watch that has fired is stopped and already on its way out.
    for (QTimer* watch : watches().findChildren<QTimer*>(Qt::FindDirectChildrenOnly))
        if (watch->isActive())
            delete watch;
    // A dialog that refuses to close must not keep the test program spinning here.
    for (int tries = 0; tries < 50; ++tries) {
        QWidget* w = QApplication::activeModalWidget();
        if (!w)
            break;
        w->close();
    }
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* d = qobject_cast<QDialog*>(w); d && d->isVisible())
            d->reject();
}
