#pragma once

#include "ReportRegister.h"
#include "ReportRunner.h"

#include <QDialog>
#include <memory>

class AppContext;
namespace Ui {
class TFrmAddReport;
}

// Adds a template to a register: an existing file chosen from disk (copied into Report when it lies
// elsewhere) or, with no file, a blank one. The dialog stays open on a refusal so nothing typed is lost.
class TFrmAddReport : public QDialog {
    Q_OBJECT
public:
    TFrmAddReport(AppContext& ctx, ReportRunner::Register reg, QWidget* parent = nullptr);
    ~TFrmAddReport() override;

    // What the last successful BtnOKClick wrote.
    ReportRegister::Added added() const { return m_added; }

    // The file chooser: 选择报表文件 through Prompt. Fills the name from the file when none was typed.
    void BtnBrowseClick();
    // Adds the report and closes; on a refusal tells why and stays open. True when the row was written.
    bool BtnOKClick();

    static QString FileFilter() { return QStringLiteral("栎川报表文件(*.FR3 *.fr3)"); }

private:
    AppContext& m_ctx;
    ReportRunner::Register m_register;
    std::unique_ptr<Ui::TFrmAddReport> ui;
    ReportRegister::Added m_added;
};
