#include "MemoTextLayout.h"

#include "TemplateStyle.h"

#include <QFontDatabase>
#include <QFontInfo>
#include <QFontMetricsF>
#include <QGlyphRun>
#include <QHash>
#include <QMutex>
#include <QPainter>
#include <QPainterPath>
#include <QRawFont>
#include <QTextOption>
#include <QtMath>
#include <algorithm>
#include <cmath>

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
    // Delphi's names (clBlue) and numbers as templates write them, then #RRGGBB and the HTML names.
    bool known = false;
    const QColor delphi = TemplateStyle::namedColor(v, &known);
    if (known)
        return delphi;
    bool number = false;
    const qint64 bgr = v.toLongLong(&number);
    if (number)
        return TemplateStyle::color(bgr);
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

// Whether a family has a face of bold weight. The Song face has none, and Qt then prints bold Chinese as
// regular, on screen and in PDF alike.
bool MemoTextLayout::hasBoldFace(const QString& family) {
    static QMutex mutex;
    static QHash<QString, bool> known;
    QMutexLocker lock(&mutex);
    auto it = known.constFind(family);
    if (it == known.constEnd()) {
        bool bold = false;
        for (const QString& style : QFontDatabase::styles(family))
            bold = bold || QFontDatabase::weight(family, style) >= QFont::DemiBold;
        it = known.insert(family, bold);
    }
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

QSizeF MemoTextLayout::textBox(const QSizeF& box, int rotation) {
    const int quarter = ((rotation % 360) + 360) % 360;
    if (quarter % 180 == 0)
        return box;
    if (quarter % 180 == 90)
        return box.transposed();
    // At any other angle a line runs through the box's centre along the text's direction and is as long as
    // the box holds it there; the lines stack across that direction by the same rule.
    const double radians = qDegreesToRadians(double(quarter));
    const double c = std::abs(std::cos(radians)), s = std::abs(std::sin(radians));
    return QSizeF(std::min(box.width() / c, box.height() / s), std::min(box.width() / s, box.height() / c));
}

MemoTextLayout::MemoTextLayout(const DrawItem& item) : m_item(item) {
    const QSizeF box = textBox(item.rect.size(), item.rotation);
    m_boxWidth = box.width() * Units;
    m_boxHeight = box.height() * Units;
    // Windows measures a line in whole pixels per glyph at 96 dpi, so a word that just fits there can be a
    // fraction of a pixel wider in exact advances ("Página:" in 9-point bold Arial: 43 px there, 43.3 here)
    // and would wrap, its end cut off. A line gets one pixel more before it wraps.
    layout(m_boxWidth - 2 * item.gapX * Units + WrapSlack);
    const int angle = ((item.rotation % 360) + 360) % 360;
    if (angle % 90 != 0 && !m_text.isEmpty()) {
        // Slanted, the text's block is centred on the box and as long as the box holds a block of its
        // thickness at that angle; laid out again while a narrower line makes the block thicker.
        const double radians = qDegreesToRadians(double(angle));
        const double c = std::abs(std::cos(radians)), sn = std::abs(std::sin(radians));
        const double w = item.rect.width() * Units, h = item.rect.height() * Units;
        for (int round = 0; round < 3; ++round) {
            const double thickness = m_textHeight + 2 * item.gapY * Units;
            const double fits = std::max(1.0, std::min((w - thickness * sn) / c, (h - thickness * c) / sn));
            if (fits >= m_boxWidth - 0.5)
                break;
            const double before = m_boxWidth;
            const size_t linesBefore = m_lines.size();
            m_boxWidth = fits;
            layout(m_boxWidth - 2 * item.gapX * Units + WrapSlack);
            // A narrower line that only wraps into more lines makes the block thicker still, down to a word
            // or a letter a line: then the text is too long for the box either way, and the wider lines,
            // cut by the box, are the readable choice.
            if (m_lines.size() > linesBefore) {
                m_boxWidth = before;
                layout(m_boxWidth - 2 * item.gapX * Units + WrapSlack);
                break;
            }
        }
        m_boxHeight = m_textHeight + 2 * item.gapY * Units;
    }
}

void MemoTextLayout::layout(double widthUnits) {
    m_blocks.clear();
    m_lines.clear();
    QList<QTextLayout::FormatRange> formats;
    if (m_item.html)
        m_text = parseHtml(m_item.text, &formats);
    else
        m_text = m_item.text;
    // Forced breaks inside one layout keep the format ranges valid across lines.
    m_text.replace(QLatin1String("\r\n"), QString(QChar::LineSeparator));
    m_text.replace(QLatin1Char('\n'), QChar::LineSeparator);
    m_text.replace(QLatin1Char('\r'), QChar::LineSeparator);
    const QString& text = m_text;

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
    m_font = unitFont(m_item.font);
    if (m_item.charSpacing != 0)
        m_font.setLetterSpacing(QFont::AbsoluteSpacing, m_item.charSpacing * Units);

    const double spacing = m_item.lineSpacing * Units;
    const double width = std::max(1.0, widthUnits);
    m_lineWidth = width;
    const double indent = std::clamp(m_item.firstLineIndent * Units, 0.0, width - 1);
    double y = 0;
    bool paragraphStart = true;
    qsizetype formatAt = 0;
    const int n = int(text.size());
    int pos = 0;
    do {
        // The block ends at the last paragraph break within reach, else at a blank, else where it must.
        int end = std::min(n, pos + BlockSize);
        int next = end;
        bool paragraphEnds = end == n;
        if (end < n) {
            // Searched within the block only, so that finding no break costs the block, not the text.
            const QStringView window = QStringView(text).mid(pos, end - pos);
            const int sep = int(window.lastIndexOf(QChar::LineSeparator));
            if (sep >= 0) {
                end = pos + sep;
                next = end + 1;
                paragraphEnds = true;
            } else {
                const int blank = int(window.lastIndexOf(QLatin1Char(' ')));
                if (blank > BlockSize / 2)
                    end = pos + blank + 1;
                else if (text.at(end - 1).isHighSurrogate())
                    --end;
                next = end;
            }
        }
        Block block;
        block.offset = pos;
        block.layout = std::make_unique<QTextLayout>(text.mid(pos, end - pos), m_font);
        QTextLayout& layout = *block.layout;
        layout.setTextOption(option);
        QList<QTextLayout::FormatRange> own;
        while (formatAt < formats.size() && formats.at(formatAt).start + formats.at(formatAt).length <= pos)
            ++formatAt;
        for (qsizetype f = formatAt; f < formats.size() && formats.at(f).start < end; ++f) {
            QTextLayout::FormatRange r = formats.at(f);
            const int from = std::max(r.start, pos), to = std::min(r.start + r.length, end);
            if (to > from)
                own.append({from - pos, to - from, r.format});
        }
        layout.setFormats(own);
        layout.setCacheEnabled(true);
        layout.beginLayout();
        for (;;) {
            QTextLine line = layout.createLine();
            if (!line.isValid())
                break;
            const double x = paragraphStart ? indent : 0;
            line.setLineWidth(width - x);
            if (!m_lines.empty())
                y += spacing + (paragraphStart ? m_item.paragraphGap * Units : 0);
            line.setPosition(QPointF(x, y));
            m_lines.push_back({int(m_blocks.size()), line.lineNumber(), pos + line.textStart(), y,
                               line.height(), line.naturalTextWidth() + x});
            y += line.height();
            const int lineEnd = pos + line.textStart() + line.textLength();
            paragraphStart = lineEnd > 0 && lineEnd <= n && text.at(lineEnd - 1) == QChar::LineSeparator;
        }
        layout.endLayout();
        if (layout.lineCount() > 0) {
            block.top = layout.lineAt(0).y();
            block.bottom = y;
        }
        m_blocks.push_back(std::move(block));
        paragraphStart = paragraphStart || paragraphEnds;
        pos = next;
    } while (pos < n);
    m_textHeight = text.isEmpty() ? 0 : y;
}

bool MemoTextLayout::split(double heightMm, QString* head, QString* tail) const {
    int next = 0;
    if (!splitFrom(0, heightMm, &next, head))
        return false;
    *tail = textFrom(next);
    return true;
}

namespace {

QString withNewlines(QString text) {
    text.replace(QChar::LineSeparator, QLatin1Char('\n'));
    return text;
}

} // namespace

QString MemoTextLayout::textBetween(int fromLine, int toLine) const {
    const int from =
        fromLine < int(m_lines.size()) ? m_lines[size_t(fromLine)].textStart : int(m_text.size());
    const int to = toLine < int(m_lines.size()) ? m_lines[size_t(toLine)].textStart : int(m_text.size());
    return withNewlines(m_text.mid(from, to - from));
}

bool MemoTextLayout::splitFrom(int first, double heightMm, int* next, QString* head) const {
    const int count = int(m_lines.size());
    if (m_item.html || m_item.rotation % 360 != 0 || first < 0 || first >= count)
        return false;
    const double room = (heightMm - 2 * m_item.gapY) * Units;
    const double top = m_lines[size_t(first)].y;
    int end = first;
    for (; end < count; ++end) {
        const Line& line = m_lines[size_t(end)];
        if (line.y - top + line.height > room + 0.5)
            break;
    }
    if (end == first || end >= count)
        return false;
    *head = textBetween(first, end);
    if (head->endsWith(QLatin1Char('\n')))
        head->chop(1);
    *next = end;
    return true;
}

QString MemoTextLayout::textFrom(int first) const {
    if (first <= 0)
        return withNewlines(m_text);
    return textBetween(first, int(m_lines.size()));
}

double MemoTextLayout::requiredHeightFrom(int first) const {
    if (first <= 0)
        return requiredHeight();
    if (first >= int(m_lines.size()))
        return 2 * m_item.gapY;
    const Line& last = m_lines.back();
    const double text = last.y + last.height - m_lines[size_t(first)].y;
    return (text + 2 * m_item.gapY * Units) / Units;
}

bool MemoTextLayout::overflows(const QRectF& box) const {
    if (m_text.isEmpty() || !m_item.clipped)
        return false;
    // A fifth of a millimetre of tolerance: glyphs that touch the box's edge are not cut off to the eye.
    const double tolerance = 0.2 * Units;
    const double boxHeight = textBox(box.size(), m_item.rotation).height() * Units;
    const double top = m_item.vAlign == DrawItem::Middle ? 0 : m_item.gapY * Units;
    if (m_textHeight > boxHeight - top + tolerance)
        return true;
    if (m_item.wordWrap)
        return false;
    const double room = m_lineWidth + m_item.gapX * Units + tolerance;
    return std::any_of(m_lines.begin(), m_lines.end(), [&](const Line& l) { return l.naturalWidth > room; });
}

// Bold text whose face has no bold weight is struck a second time a little to the right, as a printer's
// driver emboldens a face without a bold: the strokes grow by a twenty-fourth of the em (what FreeType's
// emboldening adds). The second strike is text like the first, so a PDF stays small and quick to paint; a
// PDF reader takes a character struck twice within a tenth of its size as one, so its text extracts once.
void MemoTextLayout::drawSyntheticBold(QPainter& painter, const Block& block, const QPointF& origin) const {
    QList<QPair<QGlyphRun, QColor>> runs;
    if (m_font.bold()) {
        for (const QGlyphRun& run : block.layout->glyphRuns())
            runs.append({run, m_item.textColor});
    } else {
        for (const QTextLayout::FormatRange& f : block.layout->formats())
            if (f.format.fontWeight() >= QFont::DemiBold) {
                const QColor color = f.format.foreground().style() != Qt::NoBrush
                                         ? f.format.foreground().color()
                                         : m_item.textColor;
                for (const QGlyphRun& run : block.layout->glyphRuns(f.start, f.length))
                    runs.append({run, color});
            }
    }
    if (runs.isEmpty())
        return;
    const QPen pen = painter.pen();
    for (const auto& [run, color] : std::as_const(runs)) {
        const QRawFont raw = run.rawFont();
        if (run.glyphIndexes().isEmpty() || hasBoldFace(raw.familyName()))
            continue;
        painter.setPen(color);
        painter.drawGlyphRun(origin + QPointF(raw.pixelSize() / 24.0, 0), run);
    }
    painter.setPen(pen);
}

void MemoTextLayout::drawUnderlines(QPainter& painter) const {
    if (m_item.rotation % 360 != 0)
        return;
    const QFontMetricsF metrics(m_font);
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
    if (m_text.isEmpty())
        return;
    painter.save();
    const QRectF r = m_item.rect;
    if (m_item.clipped)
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
    // Only the blocks inside the box: a long memo cut off by its box is mostly out of sight.
    const QPointF origin(m_item.gapX * Units, y);
    for (const Block& block : m_blocks)
        if (!m_item.clipped || (block.bottom + y >= 0 && block.top + y <= m_boxHeight)) {
            block.layout->draw(&painter, origin);
            drawSyntheticBold(painter, block, origin);
        }
    painter.restore();
}

struct MemoMeasurer::Face {
    QFont font;     // as the memo names it
    QFont unitFont; // as the layout draws it
    QFontMetricsF metrics;
    QRawFont primary;      // the face itself, without the faces it falls back to
    double lineHeight = 0; // of a line all in this face, layout units
    double margin = 0;     // room a text must leave to its line's end, layout units
    bool usable = false;
    QHash<QString, double> widths; // of texts all in this face; negative: not all in it
    Face(const QFont& f, const QFont& unit)
        : font(f), unitFont(unit), metrics(unit), primary(QRawFont::fromFont(unit)) {}
};

MemoMeasurer::MemoMeasurer() = default;
MemoMeasurer::~MemoMeasurer() = default;

MemoMeasurer::Face* MemoMeasurer::face(const QFont& font) {
    for (const auto& f : m_faces)
        if (f->font == font)
            return f.get();
    auto f = std::make_unique<Face>(font, MemoTextLayout::unitFont(font));
    // The height of a line is taken from the layout itself, once, so that it is the layout's to the bit.
    const QString sample = QStringLiteral("0");
    if (f->primary.isValid() && f->primary.supportsCharacter(sample.at(0))) {
        QTextLayout layout(sample, f->unitFont);
        layout.beginLayout();
        QTextLine line = layout.createLine();
        line.setLineWidth(1e6);
        layout.endLayout();
        f->lineHeight = line.height();
        f->usable = layout.lineCount() == 1 && f->lineHeight > 0;
    }
    // A glyph may reach past its advance (italic overhang); the layout counts that reach when it breaks a
    // line, so a text closer than this to the line's end is left to the layout.
    f->margin = f->unitFont.pixelSize() / 4.0 + 1;
    m_faces.push_back(std::move(f));
    return m_faces.back().get();
}

bool MemoMeasurer::measure(const DrawItem& item, double* heightMm, bool* overflows) {
    if (item.html || item.rotation % 360 != 0 || item.charSpacing != 0)
        return false;
    const QString& text = item.text;
    if (text.isEmpty()) {
        *heightMm = 2 * item.gapY;
        *overflows = false;
        return true;
    }
    // Long texts wrap in most memos, and their widths would fill the store.
    constexpr int LongestText = 256;
    constexpr int MostTexts = 20000;
    if (text.size() > LongestText)
        return false;
    Face* f = face(item.font);
    if (!f->usable)
        return false;
    auto known = f->widths.constFind(text);
    double width = 0;
    if (known != f->widths.constEnd()) {
        width = *known;
    } else {
        // Only printing characters of the face itself: breaks, tabs and controls are the layout's to place,
        // and a character from a fallback face can make the line taller.
        bool plain = true;
        for (const QChar c : text) {
            const char16_t u = c.unicode();
            if (u < 0x20 || (u >= 0x7f && u < 0xa0) || u == 0xad || c.isSurrogate() ||
                c.category() == QChar::Separator_Line || c.category() == QChar::Separator_Paragraph ||
                c.category() == QChar::Other_Format || !f->primary.supportsCharacter(c)) {
                plain = false;
                break;
            }
        }
        width = plain ? f->metrics.horizontalAdvance(text) : -1;
        if (f->widths.size() < MostTexts)
            f->widths.insert(text, width);
    }
    if (width < 0)
        return false;
    // The same arithmetic as MemoTextLayout's constructor, layout() and overflows().
    const double lineWidth = std::max(1.0, item.rect.width() * Units - 2 * item.gapX * Units);
    const double indent = std::clamp(item.firstLineIndent * Units, 0.0, lineWidth - 1);
    if (width + f->margin > lineWidth - indent)
        return false;
    *heightMm = (f->lineHeight + 2 * item.gapY * Units) / Units;
    if (!item.clipped) {
        *overflows = false;
    } else {
        const double tolerance = 0.2 * Units;
        const double boxHeight = item.rect.height() * Units;
        const double top = item.vAlign == DrawItem::Middle ? 0 : item.gapY * Units;
        *overflows = f->lineHeight > boxHeight - top + tolerance;
    }
    return true;
}

} // namespace reports::engine
