#pragma once

#include "ClientPick.h"

#include <QDialog>
#include <memory>

class AppContext;
class DataGrid;
class QMenu;
class TADOClass;
namespace Ui {
class TFrmClient;
}

// The register of client agents (E_Client). Mode 0 manages it; mode 1 also lets the operator choose an agent
// for the letter being edited: the buttons 选择 and 取消 lie below the managed window's bottom edge and only
// picking makes the window tall enough to uncover them. The agent editor writes through ClientQuery, so the
// grid shows every change without querying again.
class TFrmClient : public QDialog {
    Q_OBJECT
public:
    static constexpr int ClientWidth = 582;
    static constexpr int ClientHeight = 449;
    // The whole window, frame and title bar included, while picking.
    static constexpr int PickingOuterHeight = 509;

    TFrmClient(AppContext& ctx, ClientMode mode, QWidget* parent = nullptr);
    ~TFrmClient() override;

    ClientMode mode() const { return m_mode; }
    TADOClass& ClientQuery() const { return *m_clientQuery; }
    DataGrid* grid() const;
    QMenu* PopupMenu1() const { return m_popup; }

    // Whether a row was chosen, and its seven fields as they stood when it was.
    bool hasChosen() const { return m_chosen; }
    const ClientAgentFields& chosen() const { return m_fields; }

    // The seven fields of the list's current row (all empty when the list has none).
    ClientAgentFields currentFields() const;

public slots:
    // Chooses the current row and closes the dialog; with no row nothing happens and the dialog stays.
    void BtnOKClick();
    void A2Click();
    void M2Click();
    // Deletes the current row after the question; with no row there is nothing to ask about.
    void D2Click();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void FormCreate();
    void FormShow();
    void applyModeHeight();
    // Whether the operator may add, change or delete agents here.
    bool mayMaintain();

    AppContext& m_ctx;
    const ClientMode m_mode;
    std::unique_ptr<Ui::TFrmClient> ui;
    std::unique_ptr<TADOClass> m_clientQuery;
    QMenu* m_popup = nullptr;
    bool m_chosen = false;
    ClientAgentFields m_fields;
};
