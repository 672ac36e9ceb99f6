#include "Fr3Writer.h"

#include "GzipCodec.h"
#include "TextCodec.h"

#include <QSaveFile>

namespace reports::engine {

namespace {

void writeAttributes(const TemplateNode& node, QString* out) {
    auto put = [out](const TemplateAttribute& a) {
        out->append(QLatin1Char(' '));
        out->append(a.name);
        out->append(QLatin1String("=\""));
        out->append(TextCodec::escapeAttribute(a.value));
        out->append(QLatin1Char('"'));
    };
    const TemplateAttribute* text = nullptr;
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

void writeNode(const TemplateNode& node, int depth, QString* out) {
    out->append(QString(depth * 2, QLatin1Char(' ')));
    out->append(QLatin1Char('<'));
    out->append(node.className());
    writeAttributes(node, out);
    if (node.children().isEmpty()) {
        out->append(QLatin1String("/>\r\n"));
        return;
    }
    out->append(QLatin1String(">\r\n"));
    for (const TemplateNode& c : node.children())
        writeNode(c, depth + 1, out);
    out->append(QString(depth * 2, QLatin1Char(' ')));
    out->append(QLatin1String("</"));
    out->append(node.className());
    out->append(QLatin1String(">\r\n"));
}

void writeList(const QString& name, const QList<TemplateNode>& items, QString* out) {
    if (items.isEmpty())
        return;
    TemplateNode list(name);
    list.children() = items;
    writeNode(list, 1, out);
}

} // namespace

QByteArray Fr3Writer::write(const ReportTemplate& report) {
    QString out;
    out.reserve(64 * 1024);
    out.append(QLatin1String("<?xml version=\"1.0\" encoding=\"utf-8\" standalone=\"no\"?>\r\n"));
    const TemplateNode& root = report.root();
    out.append(QLatin1Char('<'));
    out.append(root.className());
    writeAttributes(root, &out);
    out.append(QLatin1String(">\r\n"));
    writeList(QStringLiteral("Datasets"), report.datasets(), &out);
    writeList(QStringLiteral("Variables"), report.variables(), &out);
    for (const TemplateNode& c : root.children())
        writeNode(c, 1, &out);
    out.append(QLatin1String("</"));
    out.append(root.className());
    out.append(QLatin1String(">\r\n"));
    return out.toUtf8();
}

bool Fr3Writer::writeFile(const ReportTemplate& report, const QString& path, QString* error) {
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
    if (file.write(data) != data.size() || !file.commit()) {
        if (error)
            *error = QStringLiteral("无法保存模板“%1”：%2").arg(path, file.errorString());
        return false;
    }
    return true;
}

} // namespace reports::engine
