/*
 * Builds FR3 template XML as strings. px turns millimetres into pixel text at 96 per inch, and esc
 * escapes text for a quoted attribute. memo and band each produce one element. report wraps a page
 * body in the root element and a 210 by 297 page with 10 mm margins, then returns the result as
 * UTF-8 bytes. Memos go into a band's objects, and bands go into the report's pageBody.
 */
#pragma once

// Small builders for template text in tests: sizes in millimetres, written the way the designer writes them.

#include <QString>

namespace templatetext {

// Five decimals, as stored templates spell them: 10 mm gives 37.79528 and 5 mm gives 18.89764.
inline QString px(double mm) {
    return QString::number(mm * 96.0 / 25.4, 'f', 5);
}

// The ampersand is replaced first, so the ampersands of the references added after it are not
// escaped a second time. A newline becomes a CR LF pair of references.
inline QString esc(QString s) {
    s.replace(QLatin1Char('&'), QLatin1String("&#38;"));
    s.replace(QLatin1Char('"'), QLatin1String("&#34;"));
    s.replace(QLatin1Char('<'), QLatin1String("&#60;"));
    s.replace(QLatin1Char('>'), QLatin1String("&#62;"));
    s.replace(QLatin1Char('\n'), QLatin1String("&#13;&#10;"));
    return s;
}

inline QString memo(const QString& name, double left, double top, double width, double height,
                    const QString& text, const QString& attrs = QString()) {
    // Only the text is escaped; name and attrs go in as given. An empty attrs leaves a double
    // space, which XML accepts.
    return QStringLiteral(
               "<TfrxMemoView Name=\"%1\" Left=\"%2\" Top=\"%3\" Width=\"%4\" Height=\"%5\" %6 Text=\"%7\"/>")
        .arg(name, px(left), px(top), px(width), px(height), attrs, esc(text));
}

// designTop orders the bands as the designer shows them; it is not where they print.
inline QString band(const QString& cls, const QString& name, double designTop, double height,
                    const QString& attrs, const QString& objects) {
    // %1 fills both the opening and the closing tag. The width is fixed and not taken from a
    // parameter.
    return QStringLiteral("<%1 Name=\"%2\" Left=\"0\" Top=\"%3\" Width=\"718.1107\" Height=\"%4\" %5>%6</%1>")
        .arg(cls, name, px(designTop), px(height), attrs, objects);
}

inline QByteArray report(const QString& pageBody, const QString& pageAttrs = QString(),
                         const QString& rootChildren = QString()) {
    // rootChildren go ahead of the page inside the root. pageAttrs are appended inside the page's
    // opening tag, after the fixed paper and margin attributes.
    return (QStringLiteral("<?xml version=\"1.0\" encoding=\"utf-8\" standalone=\"no\"?>\n<TfrxReport "
                           "Version=\"6.0\">") +
            rootChildren +
            QStringLiteral(
                "<TfrxReportPage Name=\"Page1\" PaperWidth=\"210\" PaperHeight=\"297\" LeftMargin=\"10\" "
                "RightMargin=\"10\" TopMargin=\"10\" BottomMargin=\"10\" ") +
            pageAttrs + QStringLiteral(">") + pageBody + QStringLiteral("</TfrxReportPage></TfrxReport>"))
        .toUtf8();
}

} // namespace templatetext
