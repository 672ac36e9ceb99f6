#pragma once

#include <QDialog>
#include <memory>

class AppContext;
class TADOClass;
namespace Ui {
class TFrmAddClient;
}

// The client-agent editor. It owns no rows: it writes through the agent list's result set, so the list shows
// the new or changed agent at once. Mode 1 appends an agent, mode 2 changes the list's current one.
class TFrmAddClient : public QDialog {
    Q_OBJECT
public:
    TFrmAddClient(AppContext& ctx, TADOClass& clientQuery, int mode, QWidget* parent = nullptr);
    ~TFrmAddClient() override;

    int mode() const { return m_mode; }

public slots:
    // Refuses a name of blanks only; otherwise stores the seven texts as typed and closes once the row is in
    // the database. A refused post is told to the user and the dialog stays open with everything typed.
    void BtnOKClick();

private:
    void FormShow();

    AppContext& m_ctx;
    TADOClass& m_clientQuery;
    const int m_mode;
    std::unique_ptr<Ui::TFrmAddClient> ui;
};

// Shows the editor modally for one use (mode 1 add, 2 modify; any other mode shows nothing). True when a row
// was posted.
bool ShowAddClient(AppContext& ctx, TADOClass& clientQuery, int mode, QWidget* parent = nullptr);
