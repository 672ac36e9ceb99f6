/*
 * A fixed 480 by 260 borderless splash, centred on the primary screen, whose one-second timer
 * bounds how long showAndWait blocks.
 */
#include "Splash.h"

#include "ui/Artwork.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QLabel>
#include <QScreen>

TFrmSplash::TFrmSplash(QWidget* parent)
    : QWidget(parent, Qt::SplashScreen | Qt::FramelessWindowHint), Image1(new QLabel(this)) {
    setObjectName(QStringLiteral("FrmSplash"));
    setFixedSize(480, 260);
    Image1->setObjectName(QStringLiteral("Image1"));
    Image1->setGeometry(rect());
    Image1->setPixmap(Artwork::splash(size()));
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->geometry().center() - rect().center());
    Timer1.setInterval(1000);
    connect(&Timer1, &QTimer::timeout, this, &TFrmSplash::Timer1Timer);
    Timer1.start();
}

void TFrmSplash::Timer1Timer() { Timer1.stop(); }

void TFrmSplash::showAndWait() {
    show();
    // WaitForMoreEvents sleeps until an event arrives, so the wait does not spin; the timeout
    // stops Timer1 and ends the loop.
    while (Timer1.isActive())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
}
