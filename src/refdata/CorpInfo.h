#pragma once

#include <QDialog>
#include <memory>

class AppContext;
class QKeyEvent;
class TADOClass;
namespace Ui {
class TFrmCorpInfo;
}

// The company that issues the letters: six values kept in the first row of R_Corp and printed into every
// letter. 确定 checks the two values a letter cannot do without, stores and closes; 关闭 (and Esc) runs the
// same checks and closes without storing; the window's close box leaves at once.
class TFrmCorpInfo : public QDialog {
    Q_OBJECT
public:
    explicit TFrmCorpInfo(AppContext& ctx, QWidget* parent = nullptr);
    ~TFrmCorpInfo() override;

    // The company name, then the number prefix, must hold more than blanks. False after telling the operator
    // and putting the focus into the edit at fault.
    bool CheckEntries();

public slots:
    // Checks, stores the six edits as typed into the first row (creating it in an empty table), closes.
    void BtnOKClick();
    // Checks; closes without storing when they pass.
    void BtnCancelClick();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void FormCreate();
    void FormShow();
    bool store();

    AppContext& m_ctx;
    std::unique_ptr<Ui::TFrmCorpInfo> ui;
    std::unique_ptr<TADOClass> m_query;
};

// The 公司信息 command and the start-up check: the dialog, modal, for one use. The caller checks any right.
void ShowCorpInfo(AppContext& ctx, QWidget* parent = nullptr);
