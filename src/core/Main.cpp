#include "Main.h"

#include "AppContext.h"
#include "AppSettings.h"
#include "Login.h"
#include "ui/Prompt.h"
#include "ui/Skin.h"

#include <QCloseEvent>
#include <QDate>
#include <QStatusBar>

bool ShowLogin(AppContext& ctx) {
    TFrmLogin login(ctx);
    login.exec();
    return !login.exitRequested();
}

TFrmMain::TFrmMain(AppContext& ctx, QWidget* parent) : QMainWindow(parent), m_ctx(ctx) {
    setObjectName(QStringLiteral("FrmMain"));
    FormCreate();
}

TFrmMain::~TFrmMain() = default;

void TFrmMain::FormCreate() {
    setWindowTitle(QStringLiteral("栎川介绍信管理系统 2011"));
    setFont(Skin::songFont(12));
    resize(963, 686);

    auto panel = [this](const char* name, int width) {
        auto* label = new QLabel(this);
        label->setObjectName(QLatin1String(name));
        label->setFixedWidth(width);
        return label;
    };
    bsSkinStatusPanelItem = panel("bsSkinStatusPanelItem", 300);
    bsSkinStatusPaneLogUser = panel("bsSkinStatusPaneLogUser", 160);
    bsSkinStatusPanelVer = panel("bsSkinStatusPanelVer", 120);
    bsSkinStatusPanel3 = panel("bsSkinStatusPanel3", 264);
    bsSkinStatusPanelDate = panel("bsSkinStatusPanelDate", 120);
    for (QLabel* l : {bsSkinStatusPanelItem, bsSkinStatusPaneLogUser, bsSkinStatusPanelVer, bsSkinStatusPanel3})
        statusBar()->addWidget(l);
    statusBar()->addPermanentWidget(bsSkinStatusPanelDate);
    bsSkinStatusPanelVer->setText(QStringLiteral("内核版本：5.2"));
    bsSkinStatusPanel3->setText(QStringLiteral("栎川服务热线：") + m_ctx.settings.hotline());
    bsSkinStatusPanelDate->setText(QDate::currentDate().toString(QStringLiteral("yyyy年MM月dd日")));

    connect(&m_ctx, &AppContext::operatorChanged, this, &TFrmMain::ShowOperator);
    TimerItem.setSingleShot(true);
    TimerItem.setInterval(200);
    connect(&TimerItem, &QTimer::timeout, this, &TFrmMain::TimerItemTimer);
}

bool TFrmMain::FormShow() {
    if (!ShowLogin(m_ctx)) {
        m_leaving = true;
        return false;
    }
    TimerItem.start();
    return true;
}

void TFrmMain::ShowOperator(const QString& name) { bsSkinStatusPaneLogUser->setText(QStringLiteral("操作员：") + name); }

void TFrmMain::TimerItemTimer() {
    TimerItem.stop();
    // The account-set dialog opens here once the account sets are built.
}

void TFrmMain::closeEvent(QCloseEvent* event) {
    if (m_leaving) {
        event->accept();
        return;
    }
    const Prompt::Button answer =
        m_ctx.prompt.show({QStringLiteral("询问"), QStringLiteral("你真的要退出\"栎川介绍信管理系统\"吗？"),
                           Prompt::Information, Prompt::Buttons(Prompt::Yes) | Prompt::No, Prompt::Yes, this});
    if (answer != Prompt::Yes) {
        event->ignore();
        return;
    }
    event->accept();
}
