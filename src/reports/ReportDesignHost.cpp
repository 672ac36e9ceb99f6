/*
 * Implements the designer's callbacks for this program. Questions and file dialogs go through the
 * context's Prompt. The catalog offers the letter table's columns under three dataset names, plus
 * the macro categories. A preview runs a ReportRunner over a letter list. design() is the entry
 * point: it builds a host and a designer for one call, opens the file, and tells whether anything
 * was saved.
 */
#include "ReportDesignHost.h"

#include "ReportMacros.h"
#include "ReportRunner.h"
#include "core/ADOClass.h"
#include "core/AppContext.h"
#include "db/Database.h"
#include "reports/engine/ui/designer/ReportDesigner.h"
#include "ui/Prompt.h"

#include <QDir>
#include <QFileInfo>
#include <memory>

using reports::engine::DesignCatalog;

ReportDesignHost::ReportDesignHost(AppContext& ctx, TADOClass* letters) : m_ctx(ctx), m_letters(letters) {}

ReportDesignHost::~ReportDesignHost() = default;

DesignCatalog ReportDesignHost::catalog(AppContext& ctx) {
    DesignCatalog c;
    // All three datasets are rows of the letter table.
    const QStringList fields = ctx.connection().columns(QStringLiteral("R_RefList"));
    for (const char* name : {"frxDBDatasetRef", "frxDBDatasetGroup", "frxDBDatasetZB"})
        c.datasets.append({QLatin1String(name), fields});
    // Every macro that prints, the unregistered ones included.
    for (const auto& [title, names] : ReportMacros::designerCategories())
        c.categories.append({title, names});
    return c;
}

ReportDesignHost::Answer ReportDesignHost::askSaveChanges(QWidget* parent, const QString& reportName) {
    const Prompt::Button b =
        m_ctx.prompt.show({QStringLiteral("提示"), QStringLiteral("报表“%1”已经修改，要保存吗？").arg(reportName),
                           Prompt::Question, Prompt::Yes | Prompt::No | Prompt::Cancel, Prompt::Yes, parent});
    // Any answer other than Yes or No, including closing the box, counts as Cancel.
    return b == Prompt::Yes ? Answer::Yes : (b == Prompt::No ? Answer::No : Answer::Cancel);
}

void ReportDesignHost::tell(QWidget* parent, const QString& text) {
    m_ctx.prompt.information(text, QStringLiteral("提示"), parent);
}

QString ReportDesignHost::choosePicture(QWidget* parent) {
    return m_ctx.prompt.getOpenFileName(parent, QStringLiteral("选择图片"), m_ctx.programFolder,
                                        QStringLiteral("图片文件(*.png *.jpg *.jpeg *.bmp *.gif)"));
}

QString ReportDesignHost::chooseSaveAs(QWidget* parent, const QString& proposed) {
    // With no proposed name, the dialog starts at a file named Report in the program folder.
    const QString start = proposed.isEmpty() ? QDir(m_ctx.programFolder).filePath(QStringLiteral("Report")) : proposed;
    QString path = m_ctx.prompt.getSaveFileName(parent, QStringLiteral("另存为"), start,
                                                QStringLiteral("栎川报表文件(*.FR3 *.fr3)"));
    // A name typed without a suffix gets .fr3, so "letter" becomes "letter.fr3"; a name with any
    // suffix is kept as typed.
    if (!path.isEmpty() && QFileInfo(path).suffix().isEmpty())
        path += QStringLiteral(".fr3");
    return path;
}

void ReportDesignHost::preview(const reports::engine::ReportTemplate& report, QWidget* parent) {
    std::unique_ptr<TADOClass> own;
    TADOClass* letters = m_letters;
    // With no list from the caller, the open account set's letters are read (ItemID equal to
    // CurrentItemID); own keeps that query alive until the preview returns.
    if (!letters) {
        own = std::make_unique<TADOClass>(m_ctx.connection(), m_ctx.prompt);
        own->Search(QStringLiteral("Select * From R_RefList where ItemID=?"), {m_ctx.CurrentItemID});
        letters = own.get();
    }
    ReportRunner runner(m_ctx, *letters);
    // Without letters the template is still shown, its macros printing empty, rather than refused.
    runner.setLayoutProof(letters->Query().recordCount() == 0);
    runner.previewTemplate(report, parent);
}

bool ReportDesignHost::design(AppContext& ctx, TADOClass* letters, const QString& path, const QString& reportName,
                              QWidget* parent) {
    ReportDesignHost host(ctx, letters);
    reports::engine::ReportDesigner designer(host, catalog(ctx), parent);
    // A file that cannot be opened shows nothing and returns false, so the caller records no
    // change.
    if (!designer.open(path, reportName))
        return false;
    designer.setWindowModality(Qt::ApplicationModal);
    designer.exec();
    return designer.savedOnce();
}
