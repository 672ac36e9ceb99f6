#pragma once

#include <QDialog>
#include <QString>
#include <memory>

class AppContext;
enum class RowWrite;
class DataGrid;
class QMenu;
class TADOClass;
namespace Ui {
class TFrmEmpInfo;
}

// One staff list of the seven roles a letter names (1 业务主办人 ... 7 安全员): add, rename and delete the
// people of the role's table. Every command is stored when it ends; 确定 and 取消 only close.
class TFrmEmpInfo : public QDialog {
    Q_OBJECT
public:
    TFrmEmpInfo(AppContext& ctx, int role, QWidget* parent = nullptr);
    ~TFrmEmpInfo() override;

    int role() const { return m_role; }
    TADOClass& EmpQuery() const { return *m_empQuery; }
    DataGrid* grid() const;
    QMenu* PopupMenu1() const { return m_popup; }

public slots:
    // Asks for a name; a name that is blank once trimmed is ignored without a word.
    void A2Click();
    // Renames the focused person; nothing happens on an empty list.
    void M2Click();
    // Deletes the focused person after the question; nothing happens on an empty list.
    void D2Click();

private:
    void FormCreate();
    void FormShow();
    bool hasFocusedRow() const;
    // A refused write is told and undone in the list, so the list never shows a name the table does not hold.
    bool storeName(RowWrite how, const QString& name);
    // Whether the list holds the name already (besides the focused row, for a rename).
    bool isListed(const QString& name, bool besidesCurrent) const;

    AppContext& m_ctx;
    const int m_role;
    std::unique_ptr<Ui::TFrmEmpInfo> ui;
    std::unique_ptr<TADOClass> m_empQuery;
    QMenu* m_popup = nullptr;
};

// The staff list of one role, modal, for one use (the caller has checked "P5"). A role outside 1 to 7 opens
// nothing.
void ShowEmpInfo(AppContext& ctx, int role, QWidget* parent = nullptr);
