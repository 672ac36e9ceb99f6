#pragma once

#include <QDialog>
#include <QList>
#include <memory>

class AppContext;
class DataGrid;
class QListWidget;
class TADOClass;
namespace Ui {
class TFrmPurview;
}

// The sixteen rights of each user: the users on the left, the rights as a check list on the right, written
// back into the focused user's Pur by 授权. The check list follows the focused user however the focus moves
// (mouse or keyboard); ticking changes nothing stored until 授权.
class TFrmPurview : public QDialog {
    Q_OBJECT
public:
    explicit TFrmPurview(AppContext& ctx, QWidget* parent = nullptr);
    ~TFrmPurview() override;

    TADOClass& UserQuery() const { return *m_userQuery; }
    DataGrid* grid() const;
    QListWidget* CkListBox() const;
    // The ticks of the sixteen items, item i for key P(i + 1).
    QList<bool> checkedItems() const;

    // Shows the focused user's stored rights (all clear when there is no user).
    void LoadUserRights();

public slots:
    void BtnSelAllClick();
    void BtnUnSelAllClick();
    // Stores all sixteen keys for the focused user and says so; the dialog stays open for the next user.
    void BtnOKClick();

private:
    void FormCreate();
    void setAll(bool ticked);

    AppContext& m_ctx;
    std::unique_ptr<Ui::TFrmPurview> ui;
    std::unique_ptr<TADOClass> m_userQuery;
};

// The rights dialog, modal, for one use (the caller has checked "P14").
void ShowPurview(AppContext& ctx, QWidget* parent = nullptr);
