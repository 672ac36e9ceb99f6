/*
 * Turns a ReportTemplate into .fr3 bytes and saves them to disk. write emits the XML declaration,
 * the root element with its attributes, the Datasets and Variables lists, and then each child
 * node, recursing through writeNode and writeAttributes. A template whose parent is loaded is
 * first reduced to what differs from that parent and is written under an "inherited" root that
 * names the parent. writeFile first asks missingParent whether that parent lies in the target
 * folder, then saves through QSaveFile, gzip-compressing when the template's
 * ReportOptions.Compressed flag is set.
 */
#include "Fr3Writer.h"

#include "GzipCodec.h"
#include "TemplateInheritance.h"
#include "TextCodec.h"

#include <QDir>
#include <QFileInfo>
#include <QSaveFile>

namespace reports::engine {

namespace {

// Bytes kept because they could not be decoded go back as they came; only what would end the attribute
// early is escaped.
QByteArray escapeUndecoded(const QByteArray& bytes) {
    QByteArray out;
    out.reserve(bytes.size());
    for (const char c : bytes) {
        // For example, the bytes a"b<c come out as a&#34;b&#60;c, and every other byte, including
        // non-UTF-8 ones, is copied unchanged.
        if (c == '"')
            out.append("&#34;");
        else if (c == '<')
            out.append("&#60;");
        else
            out.append(c);
    }
    return out;
}

void writeAttributes(const TemplateNode& node, QByteArray* out) {
    // Writes one attribute as ` name="value"`. Undecoded bytes take precedence over the decoded
    // value, so text in the writer's code page goes back byte for byte.
    auto put = [out](const TemplateAttribute& a) {
        out->append(' ');
        out->append(a.name.toUtf8());
        out->append("=\"");
        if (!a.undecoded.isEmpty())
            out->append(escapeUndecoded(a.undecoded));
        else
            out->append(TextCodec::escapeAttribute(a.value).toUtf8());
        out->append('"');
    };
    const TemplateAttribute* text = nullptr;
    // Attribute order comes from separate passes, not from the stored order: Name matches first,
    // then the rest as stored, then Text.
    for (const TemplateAttribute& a : node.attributes())
        if (a.name.compare(QLatin1String("Name"), Qt::CaseInsensitive) == 0)
            put(a);
    for (const TemplateAttribute& a : node.attributes()) {
        if (a.name.compare(QLatin1String("Name"), Qt::CaseInsensitive) == 0)
            continue;
        if (a.name.compare(QLatin1String("Text"), Qt::CaseInsensitive) == 0) {
            text = &a;
            continue;
        }
        put(a);
    }
    if (text)
        put(*text);
}

void writeNode(const TemplateNode& node, int depth, QByteArray* out) {
    // Each depth level indents by two spaces, so a node at depth 2 starts after four.
    out->append(QByteArray(depth * 2, ' '));
    out->append('<');
    out->append(node.className().toUtf8());
    writeAttributes(node, out);
    // A node without children is written as a self-closing element.
    if (node.children().isEmpty()) {
        out->append("/>\r\n");
        return;
    }
    out->append(">\r\n");
    for (const TemplateNode& c : node.children())
        writeNode(c, depth + 1, out);
    out->append(QByteArray(depth * 2, ' '));
    out->append("</");
    out->append(node.className().toUtf8());
    out->append(">\r\n");
}

void writeList(const QString& name, const QList<TemplateNode>& items, QByteArray* out) {
    // An empty list produces no element at all.
    if (items.isEmpty())
        return;
    TemplateNode list(name);
    list.children() = items;
    // Depth 1 because the lists sit directly inside the root element.
    writeNode(list, 1, out);
}

} // namespace

QByteArray Fr3Writer::write(const ReportTemplate& report) {
    // Both are needed: a parent name without a loaded parent falls through and the template is
    // written in full.
    if (!report.parentReport().isEmpty() && report.parent()) {
        // Inherited it was read, inherited it is saved: the parent's name and what this template changes.
        const ReportTemplate& parent = *report.parent();
        ReportTemplate own;
        TemplateInheritance::difference(report.root(), parent.root(), &own.root());
        own.root().setClassName(QStringLiteral("inherited"));
        auto& attributes = own.root().attributes();
        const bool named = !attributes.isEmpty() &&
                           attributes.first().name.compare(QLatin1String("Name"), Qt::CaseInsensitive) == 0;
        // ParentReport goes right after a leading Name, otherwise at the front.
        attributes.insert(named ? 1 : 0, {QStringLiteral("ParentReport"), report.parentReport()});
        own.datasets() = TemplateInheritance::ownItems(report.datasets(), parent.datasets());
        own.variables() = TemplateInheritance::ownItems(report.variables(), parent.variables());
        return write(own);
    }
    QByteArray out;
    // The reserve avoids repeated growth while a typical template is appended.
    out.reserve(64 * 1024);
    out.append("<?xml version=\"1.0\" encoding=\"utf-8\" standalone=\"no\"?>\r\n");
    const TemplateNode& root = report.root();
    out.append('<');
    out.append(root.className().toUtf8());
    writeAttributes(root, &out);
    out.append(">\r\n");
    // The lists are written before the root's own children, as the reader expects them first.
    writeList(QStringLiteral("Datasets"), report.datasets(), &out);
    writeList(QStringLiteral("Variables"), report.variables(), &out);
    for (const TemplateNode& c : root.children())
        writeNode(c, 1, &out);
    out.append("</");
    out.append(root.className().toUtf8());
    out.append(">\r\n");
    return out;
}

QString Fr3Writer::missingParent(const ReportTemplate& report, const QString& path) {
    if (report.parentReport().isEmpty() || !report.parent())
        return {};
    // The reader looks for the parent beside the child, by the name the child gives it.
    const QString name = QDir::cleanPath(QString(report.parentReport()).replace(QLatin1Char('\\'), QLatin1Char('/')).trimmed());
    const QDir folder = QFileInfo(path).absoluteDir();
    if (QFileInfo(folder.absoluteFilePath(name)).isFile())
        return {};
    return QStringLiteral("模板继承自“%1”，但保存的文件夹“%2”中没有该模板，保存后的模板将无法打开。"
                          "请先把“%1”复制到该文件夹，或保存到原模板所在的文件夹。")
        .arg(report.parentReport(), QDir::toNativeSeparators(folder.absolutePath()));
}

bool Fr3Writer::writeFile(const ReportTemplate& report, const QString& path, QString* error) {
    // An inherited template holds only what differs from its parent: saved where the parent is not, it could
    // not be read back. Nothing is written then.
    if (const QString missing = missingParent(report, path); !missing.isEmpty()) {
        if (error)
            *error = missing;
        return false;
    }
    // QSaveFile writes to a temporary file, and only commit replaces the target.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        if (error)
            *error = QStringLiteral("无法保存模板“%1”：%2").arg(path, file.errorString());
        return false;
    }
    QByteArray data = write(report);
    // A template saved compressed stays compressed, as its author chose.
    if (report.root().flag(QStringLiteral("ReportOptions.Compressed"), false))
        data = GzipCodec::compress(data);
    // A short write and a failed commit are both failures; without a commit the old file stays as
    // it was.
    if (file.write(data) != data.size() || !file.commit()) {
        if (error)
            *error = QStringLiteral("无法保存模板“%1”：%2").arg(path, file.errorString());
        return false;
    }
    return true;
}

} // namespace reports::engine
