#pragma once

#include <QDialog>
#include <memory>

class AppContext;
class ColConfigGrid;
class ColConfigModel;
class MainHost;
class QCheckBox;
class TADOClass;
namespace Ui {
class TFrmSysSet;
}

// The program's settings: the automatic backup on exit (RAZConfig.ini [System] BakData and the switch of this
// run) and the letter grid's columns (S_ColConfig: shown or not, and width).
class TFrmSysSet : public QDialog {
    Q_OBJECT
public:
    TFrmSysSet(AppContext& ctx, MainHost& host, QWidget* parent = nullptr);
    ~TFrmSysSet() override;

    TADOClass& ColQuery() const { return *m_colQuery; }
    ColConfigGrid* grid() const;
    ColConfigModel* model() const { return m_model; }
    QCheckBox* CheckBoxBakData() const;

public slots:
    // Stores the focused row's unfinished edit, the switch (file and this run), has the main window apply the
    // layout, and closes. A row the table refuses keeps the dialog open with the edit.
    void BtnOKClick();
    // Closes; an edit of the focused row not yet stored is dropped, rows already stored stay.
    void reject() override;

private:
    void FormCreate();
    void tellRowRefused(const QString& reason);

    AppContext& m_ctx;
    MainHost& m_host;
    std::unique_ptr<Ui::TFrmSysSet> ui;
    std::unique_ptr<TADOClass> m_colQuery;
    ColConfigModel* m_model = nullptr;
};

// The settings dialog, modal, for one use (the caller has checked "P16").
void ShowSysSet(AppContext& ctx, MainHost& host, QWidget* parent = nullptr);
