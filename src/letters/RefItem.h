#pragma once

#include <QDialog>
#include <memory>

class AppContext;
class DataGrid;
class MainHost;
class QMenu;
class TADOClass;
namespace Ui {
class TFrmRefItem;
}

// The account-set list: new, change, delete and open the sets of R_Item. Opening one makes it the program's
// open account set: the main window loads its letters, names it in the status bar and enables the letter
// commands.
class TFrmRefItem : public QDialog {
    Q_OBJECT
public:
    TFrmRefItem(AppContext& ctx, MainHost& host, QWidget* parent = nullptr);
    ~TFrmRefItem() override;

    // The list's own query; the account-set editor writes through its result set.
    TADOClass& ItemQuery() const { return *m_itemQuery; }
    DataGrid* grid() const;
    QMenu* PopupMenu1() const { return m_popup; }

    // Opens the current account set and closes the dialog. With no set in the list it says so and returns
    // false, leaving the dialog open (the 打开 button closes it all the same).
    bool BtnOKClick();
    // New (right P5, then the editor in mode 1).
    void N1Click();
    // Modify the current set (right P5; the editor in mode 2).
    void M1Click();
    // Delete the current set and all its letters after the question (right P5).
    void D1Click();

public slots:
    // However the dialog ends: with no account set open, the letter commands are (still) disabled.
    void done(int result) override;

private:
    void FormCreate();
    bool checkNotEmpty();
    bool deleteCurrentItem();

    AppContext& m_ctx;
    MainHost& m_host;
    std::unique_ptr<Ui::TFrmRefItem> ui;
    std::unique_ptr<TADOClass> m_itemQuery;
    QMenu* m_popup = nullptr;
};

// The 介绍信帐套 command and the first prompt after login: the list, modal, for one use. No right is checked.
void ShowRefItem(AppContext& ctx, MainHost& host, QWidget* parent = nullptr);

// The open account set is gone (deleted here or by another clerk): the letter list empties, the status panel
// names no set and the letter commands are disabled.
void CloseOpenSet(AppContext& ctx, MainHost& host);
