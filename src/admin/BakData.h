#pragma once

#include <QDialog>
#include <functional>
#include <memory>

class AppContext;
namespace Ui {
class TFrmBakData;
}

// Backup of the database (with the report templates) to a file the operator names, and restore from such a
// file followed by a restart of the program.
class TFrmBakData : public QDialog {
    Q_OBJECT
public:
    explicit TFrmBakData(AppContext& ctx, QWidget* parent = nullptr);
    ~TFrmBakData() override;

    // What ends the program after a restore; by default the application's event loops end (no exit question,
    // no automatic backup: the database is no longer the one this run worked on).
    void setQuitHandler(std::function<void()> quit) { m_quit = std::move(quit); }

public slots:
    void BtnBakupClick();
    void BtnRenewClick();

private:
    AppContext& m_ctx;
    std::unique_ptr<Ui::TFrmBakData> ui;
    std::function<void()> m_quit;
};

// The backup dialog, modal, for one use (the caller has checked "P15").
void ShowBakData(AppContext& ctx, QWidget* parent = nullptr);
