/*
 * Writes a text report of a loaded template, one line per item. It opens with the path and
 * version, then covers each page with its paper and margins, its loose objects, and its bands
 * sorted by Top with their objects. The datasets, variables and given warnings come last. Object
 * and band sizes are shown in millimetres through TemplateStyle::toMm, while page sizes and
 * margins are printed as stored, with A4 and 10 mm defaults.
 */
#include "TemplateOutline.h"

#include "TemplateStyle.h"

#include <algorithm>

namespace reports::engine {

namespace {

// One decimal place, so a toMm result of 12.34 prints as 12.3.
QString mm(double px) {
    return QString::number(TemplateStyle::toMm(px), 'f', 1);
}

// CRLF is replaced before a lone LF, so a Windows line end becomes one \n, not two. Text longer
// than max keeps its first max characters plus an ellipsis.
QString oneLine(QString text, int max = 60) {
    text.replace(QLatin1String("\r\n"), QLatin1String("\\n"));
    text.replace(QLatin1Char('\n'), QLatin1String("\\n"));
    return text.size() > max ? text.left(max) + QStringLiteral("…") : text;
}

// A band is recognised by its class name alone. In describe, anything else whose class starts with
// Tfrx is listed as an object.
bool isBand(const TemplateNode& n) {
    const QString c = n.className();
    return c.startsWith(QLatin1String("Tfrx")) &&
           (c.endsWith(QLatin1String("Data")) || c.endsWith(QLatin1String("Header")) ||
            c.endsWith(QLatin1String("Footer")) || c.endsWith(QLatin1String("Title")) ||
            c.endsWith(QLatin1String("Summary")) || c == QLatin1String("TfrxChild") ||
            c == QLatin1String("TfrxOverlay") || c.startsWith(QLatin1String("TfrxDataBand")));
}

// Missing geometry reads as 0 mm, and an object with no Visible attribute counts as visible. Text
// is shown whenever the attribute exists, even when it is empty.
void describeObject(const TemplateNode& o, const QString& indent, QStringList* out) {
    QString line = indent + o.className() + QLatin1Char(' ') + o.name();
    line += QStringLiteral(" at %1,%2 mm, %3 x %4 mm")
                .arg(mm(o.number(QStringLiteral("Left"))), mm(o.number(QStringLiteral("Top"))),
                     mm(o.number(QStringLiteral("Width"))), mm(o.number(QStringLiteral("Height"))));
    const QString field = o.value(QStringLiteral("DataField"));
    if (!field.isEmpty())
        line += QStringLiteral(", field %1.\"%2\"").arg(o.value(QStringLiteral("DataSetName")), field);
    if (!o.flag(QStringLiteral("Visible"), true))
        line += QStringLiteral(", hidden");
    if (o.has(QStringLiteral("Text")))
        line += QStringLiteral(": ") + oneLine(o.value(QStringLiteral("Text")));
    out->append(line);
}

} // namespace

QString TemplateOutline::describe(const ReportTemplate& report, const QStringList& warnings) {
    QStringList out;
    const TemplateNode& root = report.root();
    out << QStringLiteral("Template %1 (version %2)")
               .arg(report.filePath().isEmpty() ? QStringLiteral("(in memory)") : report.filePath(),
                    root.value(QStringLiteral("Version"), QStringLiteral("unknown")));
    if (!report.parentReport().isEmpty())
        out << QStringLiteral("Inherits from %1").arg(report.parentReport());
    for (const TemplateNode* page : report.pages()) {
        out << QStringLiteral("Page %1: %2 x %3 mm, margins %4/%5/%6/%7 mm%8")
                   .arg(page->name())
                   .arg(page->number(QStringLiteral("PaperWidth"), 210))
                   .arg(page->number(QStringLiteral("PaperHeight"), 297))
                   .arg(page->number(QStringLiteral("LeftMargin"), 10))
                   .arg(page->number(QStringLiteral("TopMargin"), 10))
                   .arg(page->number(QStringLiteral("RightMargin"), 10))
                   .arg(page->number(QStringLiteral("BottomMargin"), 10))
                   .arg(page->value(QStringLiteral("DataSetName")).isEmpty()
                            ? QString()
                            : QStringLiteral(", once per record of ") +
                                  page->value(QStringLiteral("DataSetName")));
        QList<const TemplateNode*> bands;
        // Page children whose class does not start with Tfrx are not listed at all.
        for (const TemplateNode& c : page->children()) {
            if (isBand(c))
                bands.append(&c);
            else if (c.className().startsWith(QLatin1String("Tfrx")))
                describeObject(c, QStringLiteral("  on the page: "), &out);
        }
        // stable_sort keeps bands with equal Top, or with no Top (read as 0), in file order.
        std::stable_sort(bands.begin(), bands.end(), [](const TemplateNode* a, const TemplateNode* b) {
            return a->number(QStringLiteral("Top")) < b->number(QStringLiteral("Top"));
        });
        for (const TemplateNode* b : bands) {
            QString line = QStringLiteral("  %1 %2, %3 mm high")
                               .arg(b->className(), b->name(), mm(b->number(QStringLiteral("Height"))));
            // DataSet is used only when DataSetName is absent. A DataSetName that is present but
            // empty hides the dataset.
            const QString ds = b->value(QStringLiteral("DataSetName"), b->value(QStringLiteral("DataSet")));
            if (!ds.isEmpty())
                line += QStringLiteral(", over ") + ds;
            if (b->has(QStringLiteral("Condition")))
                line += QStringLiteral(", grouped by ") + b->value(QStringLiteral("Condition"));
            if (!b->flag(QStringLiteral("Visible"), true))
                line += QStringLiteral(", hidden");
            out << line;
            for (const TemplateNode& o : b->children())
                if (o.className().startsWith(QLatin1String("Tfrx")))
                    describeObject(o, QStringLiteral("    "), &out);
        }
    }
    out << QStringLiteral("Datasets: %1").arg(report.datasets().size());
    for (const TemplateNode& d : report.datasets())
        out << QStringLiteral("  %1 (%2)")
                   .arg(d.value(QStringLiteral("DataSetName")), d.value(QStringLiteral("DataSet")));
    out << QStringLiteral("Variables: %1").arg(report.variables().size());
    // Names beginning with a space are category headings, shown bracketed and trimmed. The
    // variables listed after them are indented further.
    for (const TemplateNode& v : report.variables()) {
        const QString name = v.name();
        if (name.startsWith(QLatin1Char(' ')))
            out << QStringLiteral("  [%1]").arg(name.trimmed());
        else
            out << QStringLiteral("    %1 = %2").arg(name, v.value(QStringLiteral("Value")));
    }
    out << QStringLiteral("Warnings: %1").arg(warnings.size());
    for (const QString& w : warnings)
        out << QStringLiteral("  ") + w;
    // The lines are joined with newlines and end with one, so the outline always ends in a line
    // break.
    return out.join(QLatin1Char('\n')) + QLatin1Char('\n');
}

} // namespace reports::engine
