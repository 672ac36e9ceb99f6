#pragma once

#include <QTimer>
#include <QWidget>

class QLabel;

// The borderless picture shown for about a second while the program starts. Its timer's first tick stops
// the timer; start-up waits for that before it touches the database.
class TFrmSplash : public QWidget {
    Q_OBJECT
public:
    explicit TFrmSplash(QWidget* parent = nullptr);

    QLabel* Image1;
    QTimer Timer1;

    // Shows the splash and processes events until Timer1 has ticked.
    void showAndWait();

private slots:
    void Timer1Timer();
};
