#include "MemoTextLayout.h"

#include <QFontInfo>
#include <QFontMetricsF>
#include <QHash>
#include <QMutex>
#include <QPainter>
#include <QTextOption>

namespace reports::engine {

namespace {

constexpr double Units = 100.0; // layout units per millimetre

struct HtmlState {
    bool bold = false, italic = false, underline = false, strike = false, sub = false, sup = false;
    QColor color;
    bool operator==(const HtmlState&) const = default;
};

QString decodeHtmlEntities(const QString& s) {
    if (!s.contains(QLatin1Char('&')))
        return s;
    QString out = s;
    out.replace(QLatin1String("&nbsp;"), QString(QChar(0xA0)));
    out.replace(QLatin1String("&lt;"), QLatin1String("<"));
    out.replace(QLatin1String("&gt;"), QLatin1String(">"));
    out.replace(QLatin1String("&quot;"), QLatin1String("\""));
    out.replace(QLatin1String("&amp;"), QLatin1String("&"));
    return out;
}

QColor htmlColor(const QString& value) {
    QString v = value.trimmed();
    if (v.startsWith(QLatin1Char('"')) || v.startsWith(QLatin1Char('\'')))
        v = v.mid(1, v.size() - 2);
    const QColor c = QColor::fromString(v);
    return c.isValid() ? c : QColor();
}

} // namespace

QString MemoTextLayout::resolvedFamily(const QString& family) {
    static QMutex mutex;
    static QHash<QString, QString> resolved;
    QMutexLocker lock(&mutex);
    auto it = resolved.constFind(family);
    if (it == resolved.constEnd())
        it = resolved.insert(family, QFontInfo(QFont(family)).family());
    return it.value();
}

QFont MemoTextLayout::unitFont(const QFont& font) {
    QFont f = font;
    f.setPixelSize(std::max(1, int(std::lround(font.pointSizeF() * 25.4 / 72.0 * Units))));
    f.setHintingPreference(QFont::PreferNoHinting);
    // Chinese text in a Western font falls back to the Song face, as Windows links Arial to SimSun; left to
    // the system, the fallback could be a face whose PDF text cannot be extracted. A family list skips names
    // that are only aliases (Arial on Linux), so the list starts with the face the name resolves to.
    const QString song = QStringLiteral("宋体");
    if (font.family() != song)
        f.setFamilies({resolvedFamily(font.family()), song});
    return f;
}

QString MemoTextLayout::parseHtml(const QString& html, QList<QTextLayout::FormatRange>* formats) {
    QString plain;
    HtmlState state;
    QList<HtmlState> stack;
    QList<QColor> colors;
    qsizetype runStart = 0;
    HtmlState runState;

    auto flush = [&]() {
        if (plain.size() > runStart && !(runState == HtmlState())) {
            QTextCharFormat f;
            if (runState.bold)
                f.setFontWeight(QFont::Bold);
            if (runState.italic)
                f.setFontItalic(true);
            if (runState.underline)
                f.setFontUnderline(true);
            if (runState.strike)
                f.setFontStrikeOut(true);
            if (runState.sub)
                f.setVerticalAlignment(QTextCharFormat::AlignSubScript);
            if (runState.sup)
                f.setVerticalAlignment(QTextCharFormat::AlignSuperScript);
            if (runState.color.isValid())
                f.setForeground(runState.color);
            formats->append({int(runStart), int(plain.size() - runStart), f});
        }
        runStart = plain.size();
        runState = state;
    };

    qsizetype i = 0;
    while (i < html.size()) {
        const QChar c = html.at(i);
        if (c == QLatin1Char('<')) {
            const qsizetype end = html.indexOf(QLatin1Char('>'), i + 1);
            if (end > i) {
                const QString tag = html.mid(i + 1, end - i - 1).trimmed();
                const bool closing = tag.startsWith(QLatin1Char('/'));
                const QString body = closing ? tag.mid(1).trimmed() : tag;
                const QString name = body.section(QLatin1Char(' '), 0, 0).toLower().remove(QLatin1Char('/'));
                bool known = true;
                HtmlState next = state;
                if (name == QLatin1String("b") || name == QLatin1String("strong"))
                    next.bold = !closing;
                else if (name == QLatin1String("i") || name == QLatin1String("em"))
                    next.italic = !closing;
                else if (name == QLatin1String("u"))
                    next.underline = !closing;
                else if (name == QLatin1String("s") || name == QLatin1String("strike"))
                    next.strike = !closing;
                else if (name == QLatin1String("sub"))
                    next.sub = !closing;
                else if (name == QLatin1String("sup"))
                    next.sup = !closing;
                else if (name == QLatin1String("font")) {
                    if (closing) {
                        next.color = colors.isEmpty() ? QColor() : colors.takeLast();
                    } else {
                        colors.append(state.color);
                        const qsizetype at = body.indexOf(QLatin1String("color"), 0, Qt::CaseInsensitive);
                        if (at >= 0) {
                            const qsizetype eq = body.indexOf(QLatin1Char('='), at);
                            if (eq > 0) {
                                QString value = body.mid(eq + 1).trimmed();
                                if (value.startsWith(QLatin1Char('"')) ||
                                    value.startsWith(QLatin1Char('\''))) {
                                    const qsizetype close = value.indexOf(value.at(0), 1);
                                    value = value.mid(1, close < 0 ? -1 : close - 1);
                                } else {
                                    value = value.section(QLatin1Char(' '), 0, 0);
                                }
                                const QColor col = htmlColor(value);
                                if (col.isValid())
                                    next.color = col;
                            }
                        }
                    }
                } else if (name == QLatin1String("br")) {
                    flush();
                    plain.append(QChar::LineSeparator);
                    i = end + 1;
                    continue;
                } else {
                    known = false;
                }
                if (known) {
                    flush();
                    state = next;
                    runState = state;
                    i = end + 1;
                    continue;
                }
            }
        }
        // Text up to the next tag.
        qsizetype j = html.indexOf(QLatin1Char('<'), i + 1);
        if (j < 0)
            j = html.size();
        plain.append(decodeHtmlEntities(html.mid(i, j - i)));
        i = j;
    }
    flush();
    return plain;
}

QString MemoTextLayout::stripHtml(const QString& html) {
    QList<QTextLayout::FormatRange> ignored;
    return parseHtml(html, &ignored);
}

MemoTextLayout::MemoTextLayout(const DrawItem& item) : m_item(item) {
    const bool sideways = (std::abs(item.rotation) % 180) == 90;
    m_boxWidth = (sideways ? item.rect.height() : item.rect.width()) * Units;
    m_boxHeight = (sideways ? item.rect.width() : item.rect.height()) * Units;
    layout(m_boxWidth - 2 * item.gapX * Units);
}

void MemoTextLayout::layout(double widthUnits) {
    QString text;
    QList<QTextLayout::FormatRange> formats;
    if (m_item.html)
        text = parseHtml(m_item.text, &formats);
    else
        text = m_item.text;
    // Forced breaks inside one layout keep the format ranges valid across lines.
    text.replace(QLatin1String("\r\n"), QString(QChar::LineSeparator));
    text.replace(QLatin1Char('\n'), QChar::LineSeparator);
    text.replace(QLatin1Char('\r'), QChar::LineSeparator);

    QTextOption option;
    option.setWrapMode(m_item.wordWrap ? QTextOption::WrapAtWordBoundaryOrAnywhere : QTextOption::NoWrap);
    switch (m_item.hAlign) {
    case DrawItem::Right:
        option.setAlignment(Qt::AlignRight);
        break;
    case DrawItem::Center:
        option.setAlignment(Qt::AlignHCenter);
        break;
    case DrawItem::Justify:
        option.setAlignment(Qt::AlignJustify);
        break;
    default:
        option.setAlignment(Qt::AlignLeft);
        break;
    }
    m_layout.setText(text);
    QFont font = unitFont(m_item.font);
    if (m_item.charSpacing != 0)
        font.setLetterSpacing(QFont::AbsoluteSpacing, m_item.charSpacing * Units);
    m_layout.setFont(font);
    m_layout.setTextOption(option);
    m_layout.setFormats(formats);
    m_layout.setCacheEnabled(true);

    const double spacing = m_item.lineSpacing * Units;
    const double width = std::max(1.0, widthUnits);
    const double indent = std::clamp(m_item.firstLineIndent * Units, 0.0, width - 1);
    double y = 0;
    int lines = 0;
    bool paragraphStart = true;
    m_layout.beginLayout();
    for (;;) {
        QTextLine line = m_layout.createLine();
        if (!line.isValid())
            break;
        const double x = paragraphStart ? indent : 0;
        line.setLineWidth(width - x);
        if (lines > 0)
            y += spacing + (paragraphStart ? m_item.paragraphGap * Units : 0);
        line.setPosition(QPointF(x, y));
        y += line.height();
        ++lines;
        const int end = line.textStart() + line.textLength();
        paragraphStart = end > 0 && end <= text.size() && text.at(end - 1) == QChar::LineSeparator;
    }
    m_layout.endLayout();
    m_textHeight = text.isEmpty() ? 0 : y;
}

bool MemoTextLayout::split(double heightMm, QString* head, QString* tail) const {
    if (m_item.html || m_item.rotation % 360 != 0)
        return false;
    const double room = (heightMm - 2 * m_item.gapY) * Units;
    int fitting = 0;
    for (int i = 0; i < m_layout.lineCount(); ++i) {
        const QTextLine line = m_layout.lineAt(i);
        if (line.y() + line.height() > room + 0.5)
            break;
        ++fitting;
    }
    if (fitting == 0 || fitting >= m_layout.lineCount())
        return false;
    const int at = m_layout.lineAt(fitting).textStart();
    QString text = m_layout.text();
    text.replace(QChar::LineSeparator, QLatin1Char('\n'));
    *head = text.left(at);
    if (head->endsWith(QLatin1Char('\n')))
        head->chop(1);
    *tail = text.mid(at);
    return true;
}

void MemoTextLayout::drawUnderlines(QPainter& painter) const {
    if (m_item.rotation % 360 != 0)
        return;
    const QFontMetricsF metrics(m_layout.font());
    const double pitch = (metrics.height() + m_item.lineSpacing * Units) / Units;
    const double first = m_item.gapY + metrics.height() / Units;
    const FrameLine& line = m_item.frame[DrawItem::BottomSide];
    QPen pen(line.color.isValid() ? line.color : QColor(Qt::black));
    pen.setWidthF(std::max(0.05, line.width));
    painter.save();
    painter.setPen(pen);
    const QRectF r = m_item.rect;
    for (double y = r.top() + first; y <= r.bottom() + 0.001 && pitch > 0.1; y += pitch)
        painter.drawLine(QPointF(r.left(), y), QPointF(r.right(), y));
    painter.restore();
}

double MemoTextLayout::requiredHeight() const {
    return (m_textHeight + 2 * m_item.gapY * Units) / Units;
}

void MemoTextLayout::draw(QPainter& painter) const {
    if (m_item.underlines)
        drawUnderlines(painter);
    if (m_layout.text().isEmpty())
        return;
    painter.save();
    const QRectF r = m_item.rect;
    painter.setClipRect(r, Qt::IntersectClip);
    painter.translate(r.center());
    if (m_item.rotation != 0)
        painter.rotate(-m_item.rotation);
    painter.scale(1.0 / Units, 1.0 / Units);
    painter.translate(-m_boxWidth / 2, -m_boxHeight / 2);

    double y = m_item.gapY * Units;
    if (m_item.vAlign == DrawItem::Middle)
        y = (m_boxHeight - m_textHeight) / 2;
    else if (m_item.vAlign == DrawItem::Bottom)
        y = m_boxHeight - m_item.gapY * Units - m_textHeight;
    painter.setPen(m_item.textColor);
    m_layout.draw(&painter, QPointF(m_item.gapX * Units, y));
    painter.restore();
}

} // namespace reports::engine
