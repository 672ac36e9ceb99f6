#pragma once

#include <QDialog>
#include <memory>

class AppContext;
namespace Ui {
class TFrmSetPass;
}

// The logged-in operator sets a new password for the own user row, after typing the current one.
class TFrmSetPass : public QDialog {
    Q_OBJECT
public:
    explicit TFrmSetPass(AppContext& ctx, QWidget* parent = nullptr);
    ~TFrmSetPass() override;

public slots:
    // Checks the current password against the first row carrying the operator's name, then the two new edits,
    // stores the new password and says so. When no row carries the name any more (deleted meanwhile) nothing is
    // stored and the dialog closes; a wrong current password or a refused write keeps it open.
    void BtnOkClick();

private:
    AppContext& m_ctx;
    std::unique_ptr<Ui::TFrmSetPass> ui;
};

// The password change, modal, for one use (the caller has checked "P12").
void ShowSetPass(AppContext& ctx, QWidget* parent = nullptr);
