#pragma once

#include <QDialog>
#include <memory>

class AppContext;
class TADOClass;
namespace Ui {
class TFrmAddRefItem;
}

// The account-set editor. It writes through the account-set list's own result set, so the list shows the
// new or changed row at once: mode 1 appends a set (this year, the company of R_Corp as defaults), mode 2
// changes the list's current row.
class TFrmAddRefItem : public QDialog {
    Q_OBJECT
public:
    TFrmAddRefItem(AppContext& ctx, TADOClass& itemQuery, int mode, QWidget* parent = nullptr);
    ~TFrmAddRefItem() override;

    int mode() const { return m_mode; }
    // The year a new account set proposes: this calendar year, 2010 should the date not read as one.
    static int DefaultYear();

public slots:
    // Writes Year, YearText and CorpName and posts; the dialog ends only when the row reached the database.
    // A set needs its company's name, and a year that company has no other set for.
    void BtnOKClick();

private:
    bool inputIsValid();
    void FormCreate();
    void FormShow();

    AppContext& m_ctx;
    TADOClass& m_itemQuery;
    const int m_mode;
    std::unique_ptr<Ui::TFrmAddRefItem> ui;
    std::unique_ptr<TADOClass> m_corpQuery;
};

// Shows the editor modally for one use. True when a row was posted.
bool ShowAddRefItem(AppContext& ctx, TADOClass& itemQuery, int mode, QWidget* parent = nullptr);
