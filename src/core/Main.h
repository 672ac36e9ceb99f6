#pragma once

#include <QLabel>
#include <QMainWindow>
#include <QTimer>

class AppContext;

// The main window: the shell through which every command is reached.
class TFrmMain : public QMainWindow {
    Q_OBJECT
public:
    explicit TFrmMain(AppContext& ctx, QWidget* parent = nullptr);
    ~TFrmMain() override;

    // What happens when the window is first shown: the login, then the account-set dialog a moment later.
    // False when the operator chose to leave at the login: the program ends without the exit question.
    bool FormShow();
    void ShowOperator(const QString& name);

    QLabel* bsSkinStatusPanelItem;
    QLabel* bsSkinStatusPaneLogUser;
    QLabel* bsSkinStatusPanelVer;
    QLabel* bsSkinStatusPanel3;
    QLabel* bsSkinStatusPanelDate;
    QTimer TimerItem;

protected:
    void closeEvent(QCloseEvent* event) override;

private slots:
    void TimerItemTimer();

private:
    void FormCreate();

    AppContext& m_ctx;
    bool m_leaving = false;
};

// Shows the login modally. False when the operator chose 退出.
bool ShowLogin(AppContext& ctx);
