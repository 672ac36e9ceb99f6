#include "ReportRunner.h"

#include "ReportMacros.h"
#include "ReportSettings.h"
#include "core/ADOClass.h"
#include "core/AppContext.h"
#include "db/Database.h"
#include "reports/engine/PageStamp.h"
#include "reports/engine/ReportExporter.h"
#include "reports/engine/ui/PageSetupDialog.h"
#include "reports/engine/ui/ReportPreviewWindow.h"
#include "reports/engine/ui/ReportPrinter.h"
#include "ui/BackgroundTask.h"
#include "ui/BusyCursor.h"
#include "ui/Prompt.h"

#include <QDir>
#include <QFileInfo>
#include <QPrinter>
#include <QRegularExpression>
#include <QStandardPaths>

#include <algorithm>

ReportRunner::ReportRunner(AppContext& ctx, TADOClass& refList)
    : m_ctx(ctx), m_refList(refList), m_reportList(ctx.connection(), ctx.prompt), m_group(ctx.connection(), ctx.prompt),
      m_corp(ctx.connection(), ctx.prompt), m_wonBid(ctx.connection(), ctx.prompt), m_refDataset(refList.Query()),
      m_groupDataset(m_group.Query()), m_wonBidDataset(m_wonBid.Query()) {
    // The settings file may have changed since start-up; its message was shown then.
    ReportSettings::apply(ctx.settings);
    m_engine.setDataset(QStringLiteral("frxDBDatasetRef"), &m_refDataset);
    m_engine.setDataset(QStringLiteral("frxDBDatasetGroup"), &m_groupDataset);
    m_engine.setDataset(QStringLiteral("frxDBDatasetZB"), &m_wonBidDataset);
    m_engine.setValueCallback([this](const QString& name, QString* error) { return frxReportRefGetValue(name, error); });
}

void ReportRunner::PrepareReportData() {
    m_corp.Search(QStringLiteral("Select * From R_Corp"));
    m_group.Search(QStringLiteral("Select * From R_RefList Where ItemID=? Order BY Transactor COLLATE PINYIN,DateStart"),
                     {m_ctx.CurrentItemID});
    m_wonBid.Search(QStringLiteral("Select * From R_RefList Where ItemID=? and ISZhongbiao=?"),
                      {m_ctx.CurrentItemID, QStringLiteral("中标")});
    m_refDataset.setRecordSet(m_refList.Query());
    m_groupDataset.setRecordSet(m_group.Query());
    m_wonBidDataset.setRecordSet(m_wonBid.Query());
}

QVariant ReportRunner::frxReportRefGetValue(const QString& name, QString* error) {
    QString why;
    const QVariant v = ReportMacros::frxReportRefGetValue(name, &m_corp.Query(), &m_refList.Query(),
                                                          m_ctx.CurrentItemYear, &why);
    if (why.isEmpty())
        return v;
    if (!m_layoutProof) {
        // The clerk is told which letter holds the value, not which box of the template asked for it.
        RecordSet& letter = m_refList.Query();
        const QString line = QStringLiteral("介绍信 %1（%2）的%3")
                                 .arg(letter.fieldByName(QStringLiteral("RefNumber")).asString(),
                                      letter.fieldByName(QStringLiteral("ProjectName")).asString(), why);
        if (!m_letterErrors.contains(line))
            m_letterErrors << line;
        m_letterErrorCauses << why;
        if (error)
            *error = why;
        return v;
    }
    if (!m_proofWarnings.contains(why))
        m_proofWarnings << why;
    return QString();
}

void ReportRunner::setLayoutProof(bool on) {
    m_layoutProof = on;
    m_engine.setUnresolvedNamesAreWarnings(on);
}

void ReportRunner::startRun() {
    m_engine.clear();
    m_noLetter = false;
    m_proofWarnings.clear();
    m_letterErrors.clear();
    m_letterErrorCauses.clear();
}

namespace {

const QString NoLetterText = QStringLiteral("当前帐套中还没有介绍信，没有可以打印的介绍信。请先新增一张介绍信，再预览或打印。");

} // namespace

QStringList ReportRunner::errors() const {
    return m_noLetter ? QStringList{NoLetterText} : m_engine.errors();
}

bool ReportRunner::printsCurrentLetter() const {
    const QStringList walked = reports::engine::PageStamp::iteratedDatasets(m_engine.reportTemplate());
    for (const char* letters : {"frxDBDatasetRef", "frxDBDatasetGroup", "frxDBDatasetZB"})
        if (walked.contains(QLatin1String(letters), Qt::CaseInsensitive))
            return false;
    return true;
}

bool ReportRunner::refuseWithoutLetter() {
    // A list over no letters is an empty list and prints as one; a letter over none would only fail on
    // every date it prints. A layout proof has no account set on purpose.
    if (m_layoutProof || m_engine.reportTemplate().isEmpty() || !printsCurrentLetter())
        return false;
    const RecordSet& letters = m_refList.Query();
    if (letters.isOpen() && letters.recordCount() > 0 && letters.currentRow() >= 0)
        return false;
    m_noLetter = true;
    return true;
}

void ReportRunner::showNoLetter(QWidget* parent) const {
    m_ctx.prompt.information(NoLetterText, QStringLiteral("提示"), parent);
}

QStringList ReportRunner::previewNotes() const {
    QStringList notes;
    if (!printsCurrentLetter())
        return notes;
    const int designed = int(m_engine.reportTemplate().pages().size());
    const int printed = m_engine.pageCount();
    if (designed > 0 && printed > designed)
        notes << QStringLiteral("这份介绍信的内容较长，一页印不下，已接着印在第 %1 页（共 %2 页），打印时请备足纸张。")
                     .arg(designed + 1)
                     .arg(printed);
    return notes;
}

bool ReportRunner::prepareLoaded() {
    if (refuseWithoutLetter())
        return false;
    ReportMacros::RegisterReportVariables(m_engine.reportTemplate());
    bool ok = false;
    {
        const BusyCursor busy;
        ok = m_engine.prepare();
    }
    if (ok && printsVoidedLetter())
        m_engine.stampEveryPage(QStringLiteral("作废"), QColor(220, 0, 0, 150));
    return ok;
}

void ReportRunner::showPreview(QWidget* parent) {
    if (m_previewHandler) {
        m_previewHandler(m_engine);
        return;
    }
    reports::engine::ReportPreviewWindow preview(m_engine, this, parent);
    preview.setNotes(previewNotes());
    preview.exec();
}

bool ReportRunner::prepareTemplate(const QString& path) {
    startRun();
    // A register row that names no file gives an empty report, without a word, as it always has.
    if (QFileInfo::exists(path) && !m_engine.loadFromFile(path))
        return false;
    return prepareLoaded();
}

bool ReportRunner::previewTemplate(const reports::engine::ReportTemplate& report, QWidget* parent) {
    m_parent = parent;
    m_reportName.clear();
    PrepareReportData();
    startRun();
    m_engine.setTemplate(report);
    if (!prepareLoaded()) {
        if (m_noLetter)
            showNoLetter(parent);
        else
            showErrors(parent);
        return false;
    }
    showPreview(parent);
    return true;
}

bool ReportRunner::printsVoidedLetter() const {
    // A list walks the letters itself and shows the voided ones as rows among the others; only a template
    // that prints the current letter alone would pass a voided letter off as a valid one.
    const QStringList walked = reports::engine::PageStamp::iteratedDatasets(m_engine.reportTemplate());
    if (walked.contains(QStringLiteral("frxDBDatasetRef"), Qt::CaseInsensitive))
        return false;
    const RecordSet& letters = m_refList.Query();
    if (!letters.isOpen() || letters.currentRow() < 0)
        return false;
    const FieldValue blankOut = letters.fieldByName(QStringLiteral("BlankOut"));
    return !blankOut.isNull() && blankOut.asInteger() == 1;
}

QString ReportRunner::templatePath(const QString& programFolder, const QString& reportPath) {
    // Registers made on Windows hold "Report\介绍信.fr3"; on this system a backslash is no separator.
    QString relative = reportPath.trimmed();
    relative.replace(QLatin1Char('\\'), QLatin1Char('/'));
    return QDir(programFolder).filePath(QDir::cleanPath(relative));
}

bool ReportRunner::run(Register reg, int templateId, Mode mode, QWidget* parent) {
    m_parent = parent;
    m_reportList.Search(reg == Register::Letters ? QStringLiteral("Select * From R_Report") : QStringLiteral("Select * From W_Report"));
    m_engine.clear();
    RecordSet& templates = m_reportList.Query();
    if (!templates.locate(QStringLiteral("ID"), templateId))
        return false;
    const QString path =
        templatePath(m_ctx.programFolder, templates.fieldByName(QStringLiteral("ReportPath")).asString());
    m_reportName = templates.fieldByName(QStringLiteral("ReportName")).asString().trimmed();
    // On a server every seat lists the same formats, but each keeps the files in its own Report folder: a
    // format made on another seat has none here, and an empty report would look like a fault of the letter.
    if (m_ctx.connection().isServer() && !QFileInfo(path).isFile()) {
        m_ctx.prompt.show({QStringLiteral("提示"),
                           QStringLiteral("报表格式“%1”的文件不在这台电脑上：%2\n\n报表格式登记在数据库服务器上，各台电脑共用；"
                                          "报表文件却保存在每台电脑自己的程序文件夹的 Report 文件夹中。请从建立这个报表格式的"
                                          "电脑把该文件复制到本机的同一位置后再试。")
                               .arg(templates.fieldByName(QStringLiteral("ReportName")).asString(),
                                    QDir::toNativeSeparators(path)),
                           Prompt::Warning, Prompt::Ok, Prompt::Ok, parent});
        return false;
    }
    if (!prepareTemplate(path)) {
        if (m_noLetter)
            showNoLetter(parent);
        else
            showErrors(parent);
        return false;
    }
    if (mode == Mode::Print)
        return printPrepared(parent);
    showPreview(parent);
    return true;
}

void ReportRunner::warnCutOff(const QString& action, QWidget* parent) const {
    const QStringList boxes = reports::engine::ReportPreviewWindow::cutBoxes(m_engine);
    if (boxes.isEmpty())
        return;
    QStringList shown = boxes.mid(0, 10);
    if (boxes.size() > shown.size())
        shown << QStringLiteral("……另有 %1 个").arg(boxes.size() - shown.size());
    m_ctx.prompt.show({QStringLiteral("提示"),
                       QStringLiteral("以下 %1 个文本框的文字超出框外，%2出来会缺字，请改短文字或在报表设计中放大文本框：\n\n%3")
                           .arg(boxes.size())
                           .arg(action, shown.join(QLatin1Char('\n'))),
                       Prompt::Warning, Prompt::Ok, Prompt::Ok, parent});
}

bool ReportRunner::printPrepared(QWidget* parent) {
    // Told before the printer is chosen, so that the clerk may still turn back there.
    warnCutOff(QStringLiteral("打印"), parent);
    QPrinter printer(QPrinter::HighResolution);
    // The dialog opens on the template's paper; each page takes its own again when it is printed.
    reports::engine::ReportPrinter::prepareLayout(m_engine, printer);
    if (!m_ctx.prompt.choosePrinter(printer, parent))
        return false;
    QString error;
    const int from = printer.fromPage();
    const int to = printer.toPage();
    if (!reports::engine::ReportPrinter::print(m_engine, printer, &error, from, to)) {
        m_ctx.prompt.information(QStringLiteral("打印没有完成：") + error, QStringLiteral("提示"), parent);
        return false;
    }
    return true;
}

void ReportRunner::print(const reports::engine::ReportEngine&) { printPrepared(m_parent); }

QString ReportRunner::proposedExport(const QString& suffix) const {
    // The clerk's own documents, never the program folder (or a hidden one) where nobody looks for a file.
    QString folder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    if (folder.isEmpty() || !QFileInfo(folder).isDir())
        folder = QDir::homePath();
    QString name = m_reportName;
    if (name.isEmpty())
        name = QFileInfo(m_engine.reportTemplate().filePath()).completeBaseName();
    if (name.isEmpty())
        name = QStringLiteral("报表");
    // A letter printed alone is named by its number too, so that two exports do not take one name.
    const RecordSet& letter = m_refList.Query();
    if (printsCurrentLetter() && letter.isOpen() && letter.currentRow() >= 0) {
        const QString number = letter.fieldByName(QStringLiteral("RefNumber")).asString().trimmed();
        if (!number.isEmpty())
            name += QLatin1Char('-') + number;
    }
    static const QRegularExpression unfit(QStringLiteral("[\\\\/:*?\"<>|\\x00-\\x1f]"));
    name.replace(unfit, QStringLiteral("_"));
    if (name.startsWith(QLatin1Char('.')))
        name.replace(0, 1, QLatin1Char('_'));
    return QDir(folder).filePath(name + QLatin1Char('.') + suffix);
}

void ReportRunner::exportPdf(const reports::engine::ReportEngine& report) {
    if (&report == &m_engine)
        warnCutOff(QStringLiteral("导出"), m_parent);
    const QString proposed = proposedExport(QStringLiteral("pdf"));
    const QString path = m_ctx.prompt.getSaveFileName(m_parent, QStringLiteral("导出 PDF"), proposed,
                                                      QStringLiteral("PDF 文件 (*.pdf)"));
    if (path.isEmpty())
        return;
    // Thousands of pages take a while to write; the prepared pages are only read meanwhile.
    QString error;
    if (!BackgroundTask::run({m_parent, QStringLiteral("提示"), QStringLiteral("正在导出 PDF……")},
                             [&](WorkControl&) { return report.exportPdf(path, &error); }))
        m_ctx.prompt.information(QStringLiteral("导出 PDF 失败：") + error, QStringLiteral("提示"), m_parent);
}

void ReportRunner::exportExcel(const reports::engine::ReportEngine& report) {
    const QString proposed = proposedExport(QStringLiteral("xlsx"));
    const QString path = m_ctx.prompt.getSaveFileName(m_parent, QStringLiteral("导出 Excel"), proposed,
                                                      QStringLiteral("Excel 工作簿 (*.xlsx)"));
    if (path.isEmpty())
        return;
    QString error;
    if (!reports::engine::ReportExporter::exportXlsx(report.pages(), path, &error))
        m_ctx.prompt.information(QStringLiteral("导出 Excel 失败：") + error, QStringLiteral("提示"), m_parent);
}

void ReportRunner::exportRtf(const reports::engine::ReportEngine& report) {
    const QString proposed = proposedExport(QStringLiteral("rtf"));
    const QString path = m_ctx.prompt.getSaveFileName(m_parent, QStringLiteral("导出 RTF"), proposed,
                                                      QStringLiteral("RTF 文档 (*.rtf)"));
    if (path.isEmpty())
        return;
    QString error;
    if (!reports::engine::ReportExporter::exportRtf(report.pages(), path, &error))
        m_ctx.prompt.information(QStringLiteral("导出 RTF 失败：") + error, QStringLiteral("提示"), m_parent);
}

bool ReportRunner::pageSetup(const reports::engine::ReportEngine& report, QWidget* parent) {
    // The preview shows this runner's own pages; another report's setup is not ours to change.
    if (&report != &m_engine)
        return false;
    reports::engine::PageSetupDialog dialog(m_engine.reportTemplate(), parent);
    if (dialog.exec() != QDialog::Accepted || !dialog.apply(&m_engine.reportTemplate()))
        return false;
    if (!prepareLoaded())
        showErrors(parent);
    return true;
}

void ReportRunner::showErrors(QWidget* parent) const {
    // A letter's own value that cannot be printed is told by the letter; the engine's line for the same cause
    // names only the template's box.
    QStringList lines = m_letterErrors;
    for (const QString& e : m_engine.errors())
        if (std::none_of(m_letterErrorCauses.begin(), m_letterErrorCauses.end(),
                         [&e](const QString& why) { return e.contains(why); }))
            lines << e;
    if (lines.size() > 20) {
        const int more = int(lines.size()) - 20;
        lines = lines.mid(0, 20);
        lines << QStringLiteral("……另有 %1 条错误").arg(more);
    }
    m_ctx.prompt.show({QStringLiteral("提示"), QStringLiteral("报表不能生成：\n\n") + lines.join(QLatin1Char('\n')),
                       Prompt::Warning, Prompt::Ok, Prompt::Ok, parent});
}
