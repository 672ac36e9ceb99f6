// Renders every screen of the program, with sample data, to PNG files so that anyone can look at the UI
// without running it by hand. Usage: intro-letters-screens DIR
#include "ScreenWorld.h"

#include "core/ADOClass.h"
#include "core/About.h"
#include "core/Login.h"
#include "core/ServerLogin.h"
#include "shell/Main.h"
#include "admin/AddUser.h"
#include "admin/BakData.h"
#include "admin/Purview.h"
#include "admin/SetPass.h"
#include "admin/SysSet.h"
#include "admin/UserMg.h"
#include "attorney/AddClient.h"
#include "attorney/Client.h"
#include "attorney/WTFind.h"
#include "letters/AddEditRef.h"
#include "letters/AddRefItem.h"
#include "letters/RefChart.h"
#include "letters/RefFind.h"
#include "letters/RefItem.h"
#include "refdata/CorpInfo.h"
#include "refdata/EmpInfo.h"
#include "reports/AddReport.h"
#include "reports/ReportDesign.h"
#include "reports/ReportDesignHost.h"
#include "reports/VarConst.h"
#include "reports/engine/ui/designer/PropertyPanel.h"
#include "reports/engine/ui/designer/ReportDesigner.h"
#include "ui/Ribbon.h"
#include "core/Splash.h"
#include "ui/Skin.h"

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QDir>
#include <QWidget>
#include <cstdio>

namespace {

// Count of screens that could not be written, shared by save and the designer block; main turns it
// into the exit code at the end.
int failures = 0;

// Shows the widget, lets Qt handle pending events, grabs it into a pixmap and writes DIR/name.png;
// a failed write is reported on stderr and counted, and rendering continues with the next screen,
// while a written path is printed on stdout.
void save(QWidget& w, const QString& dir, const QString& name) {
    w.show();
    // Pending layout and paint events are handled here, so the grab below sees the widget as it is
    // laid out after the calls made just before save.
    QApplication::processEvents();
    // QDir::filePath joins the directory and file name, so DIR works with or without a trailing
    // separator.
    const QString path = QDir(dir).filePath(name + QStringLiteral(".png"));
    if (!w.grab().save(path)) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
        ++failures;
        return;
    }
    std::printf("%s\n", qPrintable(path));
}

} // namespace

int main(int argc, char* argv[]) {
    // The application object must exist before any widget is built, and the skin is applied here
    // so that every screen below is rendered with it.
    QApplication app(argc, argv);
    Skin::apply(app);
    // A missing DIR exits with 2, which keeps it apart from the 1 returned for a broken sample
    // world or failed screens.
    if (argc < 2) {
        std::fprintf(stderr, "usage: intro-letters-screens DIR\n");
        return 2;
    }
    const QString dir = QString::fromLocal8Bit(argv[1]);
    // mkpath also creates missing parent directories; its result is not checked, so an unusable
    // DIR shows up as each save failing and being counted.
    QDir().mkpath(dir);

    ScreenWorld world;
    // Every screen below reads the sample world's context, so nothing is rendered when it could
    // not be built.
    if (!world.ok()) {
        std::fprintf(stderr, "cannot make the sample world: %s\n", qPrintable(world.error()));
        return 1;
    }

    {
        TFrmSplash splash;
        // The splash's own timer is stopped so it cannot act while save shows and grabs the
        // splash.
        splash.Timer1.stop();
        save(splash, dir, QStringLiteral("splash"));
    }
    {
        TFrmLogin login(world.ctx());
        save(login, dir, QStringLiteral("login"));
    }
    {
        TFrmMain main(world.ctx());
        // Fills the main window's letter list for the sample item, whose id is bound to the single
        // placeholder.
        main.OpenRefList(QStringLiteral("Select * From R_RefList where ItemID=?"), {world.sampleItemId()});
        main.SetItemStatus(QStringLiteral("帐套名称：2010年 - 湖南栎川建设工程有限公司"));
        main.SetRefCommandsEnabled(1);
        main.ShowOperator(world.ctx().CurrentOperator);
        // The ribbon is found by its object name; the pages list below must follow the ribbon's
        // page order, since page i is saved under the i-th name, for example page 1 as
        // main-attorney.
        auto* ribbon = main.findChild<Ribbon*>(QStringLiteral("bsRibbonMain"));
        const QStringList pages = {QStringLiteral("letters"), QStringLiteral("attorney"), QStringLiteral("data"),
                                   QStringLiteral("system"), QStringLiteral("help")};
        for (int i = 0; i < pages.size(); ++i) {
            ribbon->setCurrentPage(i);
            save(main, dir, QStringLiteral("main-") + pages.at(i));
        }
        // Back to the first page, so the windows opened below sit over the main window as it first
        // appears.
        ribbon->setCurrentPage(0);
        {
            TFrmRefItem items(world.ctx(), main);
            save(items, dir, QStringLiteral("account-sets"));
            // Both forms use the account-set list's query; the third argument is 1 for the form
            // saved as new and 2 for the one saved as modify.
            TFrmAddRefItem add(world.ctx(), items.ItemQuery(), 1);
            save(add, dir, QStringLiteral("account-set-new"));
            TFrmAddRefItem change(world.ctx(), items.ItemQuery(), 2);
            save(change, dir, QStringLiteral("account-set-modify"));
        }
        {
            // The current item and year are set on the context before the letter dialogs are built
            // from it.
            world.ctx().CurrentItemID = world.sampleItemId();
            world.ctx().CurrentItemYear = world.sampleYear();
            TFrmAddEditRef add(world.ctx(), main.RefListQuery(), EditMode::Add);
            save(add, dir, QStringLiteral("letter-new"));
            // Row 1 is made current, so the modify dialog opens on that letter.
            main.RefListQuery().Query().moveTo(1); // a letter with every field filled
            TFrmAddEditRef modify(world.ctx(), main.RefListQuery(), EditMode::Modify);
            save(modify, dir, QStringLiteral("letter-modify"));
        }
        {
            // The two searches with hits, and after a search that found nothing.
            auto search = [&](LetterSearchDialog& d, int field, const QString& keyword, const QString& name) {
                d.findChild<QComboBox*>(QStringLiteral("ComBoxZD"))->setCurrentIndex(field);
                d.findChild<QLineEdit*>(QStringLiteral("TxtFindtext"))->setText(keyword);
                d.findChild<QPushButton*>(QStringLiteral("BtnOK"))->click();
                save(d, dir, name);
            };
            TFrmRefFind letters(world.ctx(), main.RefListQuery());
            search(letters, 0, QStringLiteral("工程"), QStringLiteral("letter-search"));
            search(letters, 0, QStringLiteral("没有这个工程"), QStringLiteral("letter-search-none"));
            TFrmWTFind attorney(world.ctx(), main.RefListQuery());
            search(attorney, 0, QStringLiteral("工程"), QStringLiteral("attorney-search"));
            // The attorney search with no hits searches the field at index 2 rather than index 0.
            search(attorney, 2, QStringLiteral("没有这个人"), QStringLiteral("attorney-search-none"));
        }
        {
            TFrmRefChart chart(world.ctx());
            const QStringList statistics = {QStringLiteral("count"), QStringLiteral("fees"),
                                            QStringLiteral("transactors")};
            const QStringList kinds = {QStringLiteral("RadioBar"), QStringLiteral("RadioLine"),
                                       QStringLiteral("RadioPie")};
            const QStringList kindNames = {QStringLiteral("bars"), QStringLiteral("line"), QStringLiteral("pie")};
            // Three statistics times three chart kinds give nine images, for example
            // chart-fees-pie for s = 1, k = 2.
            for (int s = 0; s < statistics.size(); ++s) {
                chart.findChild<QComboBox*>(QStringLiteral("CBXSumIF"))->setCurrentIndex(s);
                for (int k = 0; k < kinds.size(); ++k) {
                    // The radio button is clicked rather than set, so its click signals run as
                    // they would for a user.
                    chart.findChild<QRadioButton*>(kinds.at(k))->click();
                    save(chart, dir, QStringLiteral("chart-%1-%2").arg(statistics.at(s), kindNames.at(k)));
                }
            }
        }
        {
            TFrmSysSet settings(world.ctx(), main);
            save(settings, dir, QStringLiteral("system-settings"));
            // The first tab widget found in the dialog is switched to its second tab for the
            // column settings image.
            settings.findChild<QTabWidget*>()->setCurrentIndex(1);
            save(settings, dir, QStringLiteral("system-settings-columns"));
        }
        // Closing the list, disabling the letter commands and clearing the status line show the
        // main window as it looks with no account set open.
        main.CloseRefList();
        main.SetRefCommandsEnabled(0);
        main.SetItemStatus(QString());
        save(main, dir, QStringLiteral("main-no-account-set"));
    }
    {
        TFrmCorpInfo corp(world.ctx());
        save(corp, dir, QStringLiteral("company"));
    }
    {
        ServerSettings server;
        // Sample server settings; the message given to the dialog is shown with them, giving the
        // screen after a refused login.
        server.host = QStringLiteral("db1.office.lan,db2.office.lan");
        server.name = QStringLiteral("intro_letters");
        server.user = QStringLiteral("intro_clerk");
        TFrmServerLogin login(server, QStringLiteral("数据库服务器拒绝登录：用户名或密码不正确"));
        save(login, dir, QStringLiteral("server-password"));
    }
    {
        TFrmEmpInfo staff(world.ctx(), 3);
        save(staff, dir, QStringLiteral("staff-list"));
        TFrmClient manage(world.ctx(), ClientMode::Manage);
        save(manage, dir, QStringLiteral("client-agents"));
        TFrmClient pick(world.ctx(), ClientMode::Pick);
        save(pick, dir, QStringLiteral("client-agents-pick"));
        // The modify form works on the client list query of the manage window above.
        TFrmAddClient agent(world.ctx(), manage.ClientQuery(), 2);
        save(agent, dir, QStringLiteral("client-agent-modify"));
    }
    {
        TFrmVarConst macros(world.ctx());
        save(macros, dir, QStringLiteral("macro-list"));
    }
    {
        TFrmUserMg users(world.ctx());
        save(users, dir, QStringLiteral("users"));
        TFrmAddUser add(world.ctx(), users.UserQuery(), 1);
        save(add, dir, QStringLiteral("user-new"));
        TFrmAddUser modify(world.ctx(), users.UserQuery(), 2);
        save(modify, dir, QStringLiteral("user-modify"));
    }
    {
        TFrmPurview rights(world.ctx());
        save(rights, dir, QStringLiteral("user-rights"));
    }
    {
        TFrmSetPass password(world.ctx());
        save(password, dir, QStringLiteral("password"));
    }
    {
        TFrmBakData backup(world.ctx());
        save(backup, dir, QStringLiteral("backup-restore"));
    }
    {
        TFrmReportDesign list(world.ctx(), ReportRunner::Register::Letters);
        save(list, dir, QStringLiteral("report-design"));
        TFrmReportDesign attorney(world.ctx(), ReportRunner::Register::Attorney);
        save(attorney, dir, QStringLiteral("report-design-attorney"));
        TFrmAddReport add(world.ctx(), ReportRunner::Register::Letters);
        // The path and name fields are found by object name and filled before the add-report
        // dialog is saved.
        add.findChild<QLineEdit*>(QStringLiteral("TxtPath"))->setText(QStringLiteral("D:\\报表\\投标介绍信.fr3"));
        add.findChild<QLineEdit*>(QStringLiteral("TxtName"))->setText(QStringLiteral("投标介绍信"));
        save(add, dir, QStringLiteral("report-add"));
    }
    {
        // The letter template open in the designer, one memo chosen, its properties in the panel.
        ReportDesignHost host(world.ctx(), nullptr);
        // The designer is sized up front, so both designer images have the same 1280 by 820 frame.
        reports::engine::ReportDesigner designer(host, ReportDesignHost::catalog(world.ctx()));
        designer.resize(1280, 820);
        // SCREENS_SOURCE_ROOT is joined to the literal at compile time, so the template is read
        // from the source tree; if it cannot be opened no designer image is written and one
        // failure is counted.
        if (designer.open(QStringLiteral(SCREENS_SOURCE_ROOT "/data/Report/介绍信.fr3"), QStringLiteral("介绍信"))) {
            const reports::engine::TemplateNode* page = designer.document().page();
            // Searches each child of each page child for the memo named Memo5 and selects it by
            // its {i, j} position; if no memo has that name nothing is selected, and if several do
            // the last one found stays selected.
            for (int i = 0; i < page->children().size(); ++i)
                for (int j = 0; j < page->children().at(i).children().size(); ++j)
                    if (page->children().at(i).children().at(j).name() == QLatin1String("Memo5"))
                        designer.document().setSelection({{i, j}});
            // Shown first so that the view has its size when the zoom is set: first 100, then
            // fitted to the view for the second image.
            designer.show();
            designer.view()->setZoom(100);
            save(designer, dir, QStringLiteral("report-designer"));
            designer.view()->zoomFit();
            save(designer, dir, QStringLiteral("report-designer-fit"));
        } else {
            ++failures;
        }
    }
    {
        TAboutBox about(world.ctx().settings);
        save(about, dir, QStringLiteral("about"));
    }
    // Exits with 1 if any screen could not be written, otherwise 0.
    return failures == 0 ? 0 : 1;
}
