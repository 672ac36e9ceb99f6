/*
 * Reads a report template, from a file or a byte buffer, into a ReportTemplate. readData unwraps
 * gzip, converts UTF-16 to UTF-8, drops a byte-order mark and requires a '<'. parse then scans the
 * tags by hand into a TemplateNode tree, decoding each element's attribute bytes by the code page
 * of its font's character set. A root of class inherited is resolved by reading the parent
 * template recursively from within the opened folder and laying the derived tree over it;
 * otherwise takeLists moves the dataset and variable lists out of the tree. Fatal errors go to
 * m_error through fail and other findings to m_warnings, while m_chain and m_rootDir hold the
 * parent-lookup state of one read.
 */
#include "Fr3Reader.h"

#include "GzipCodec.h"
#include "PropDataStream.h"
#include "TemplateFolder.h"
#include "TemplateInheritance.h"
#include "TextCodec.h"
#include "TextExcerpt.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStringDecoder>
#include <atomic>

namespace reports::engine {

namespace {

// Depth 0 is the file that was opened. A template at depth 8 that inherits again is refused, so at
// most eight ancestors are read.
constexpr int MaxInheritanceDepth = 8;
// Warnings beyond this count are only counted, and one summary line at the end of parse reports
// the rest.
constexpr int MaxUndecodableWarnings = 20;
// A template is a few hundred kilobytes; what is much larger is no template, and reading it whole would only
// fill memory. The same bound as for a compressed template's content.
constexpr qsizetype MaxFileSize = GzipCodec::MaxUnpacked;

// Reads one byte past the limit at most, so that a device or an endless file cannot fill memory. Only
// regular files are opened: a pipe would block the program on the first read.
bool readLimited(const QString& path, QByteArray* out, QString* error) {
    // A path that does not exist passes this test and then fails at open with the system's
    // message.
    const QFileInfo info(path);
    if (info.exists() && !info.isFile()) {
        *error = QStringLiteral("它不是普通文件");
        return false;
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        *error = file.errorString();
        return false;
    }
    *out = file.read(MaxFileSize + 1);
    // Exactly MaxFileSize bytes is accepted; reading one extra byte is what shows that a file is
    // larger.
    if (out->size() > MaxFileSize) {
        out->clear();
        *error = QStringLiteral("文件超过 %1 MB，不是报表模板").arg(MaxFileSize / (1024 * 1024));
        return false;
    }
    return true;
}

// Editors on Windows sometimes save a template as UTF-16. The content is the same, so it is read as UTF-8;
// recognised by its byte-order mark, or without one by the first character, which is always '<'.
enum class Utf16 { No, Little, Big };
// Without a byte-order mark, a '<' followed by a zero byte means little-endian and a zero byte
// followed by '<' means big-endian.
Utf16 utf16Kind(const QByteArray& d) {
    if (d.size() < 2)
        return Utf16::No;
    const auto b0 = quint8(d.at(0)), b1 = quint8(d.at(1));
    if ((b0 == 0xFF && b1 == 0xFE) || (b0 == '<' && b1 == 0))
        return Utf16::Little;
    if ((b0 == 0xFE && b1 == 0xFF) || (b0 == 0 && b1 == '<'))
        return Utf16::Big;
    return Utf16::No;
}

bool isSpace(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

// Single quotes count as name characters here; of the quotes, only the double quote ends a name.
bool isNameChar(char c) {
    return !isSpace(c) && c != '=' && c != '>' && c != '/' && c != '<' && c != '"' && c != '\0';
}

// Attributes whose values are text that may legitimately hold a comma between digits.
bool isTextProperty(const QString& name) {
    static const QStringList names = {
        QStringLiteral("Name"),       QStringLiteral("Condition"),   QStringLiteral("Filter"),
        QStringLiteral("Expression"), QStringLiteral("Value"),       QStringLiteral("DataField"),
        QStringLiteral("DataSet"),    QStringLiteral("DataSetName"), QStringLiteral("Hint"),
        QStringLiteral("TagStr"),     QStringLiteral("Caption"),     QStringLiteral("ExpressionDelimiters"),
        QStringLiteral("FileLink"),   QStringLiteral("URL"),         QStringLiteral("Version")};
    // Besides the listed names, any name ending in Text, FormatStr or Name counts, such as
    // Memo.Text.
    if (name.endsWith(QLatin1String("Text"), Qt::CaseInsensitive) ||
        name.endsWith(QLatin1String("FormatStr"), Qt::CaseInsensitive) ||
        name.endsWith(QLatin1String("Name"), Qt::CaseInsensitive))
        return true;
    for (const QString& n : names)
        if (n.compare(name, Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

// Files saved under a locale with a decimal comma write "22,67718"; the model keeps one spelling.
QString normaliseDecimal(const QString& name, const QString& value) {
    // Matches a lone decimal comma: "22,67718" becomes "22.67718" and ",5" becomes ".5", while
    // "1,234,5" and "a,1" stay as written.
    static const QRegularExpression commaNumber(QStringLiteral("^-?\\d*,\\d+$"));
    if (!value.contains(QLatin1Char(',')) || isTextProperty(name))
        return value;
    if (!commaNumber.match(value).hasMatch())
        return value;
    return QString(value).replace(QLatin1Char(','), QLatin1Char('.'));
}

int lineAt(const QByteArray& data, qsizetype pos) {
    return int(std::count(data.constBegin(), data.constBegin() + std::min(pos, data.size()), '\n')) + 1;
}

// Parses ` A="x" B="y"` as found in version-4 dataset and variable strings.
QList<TemplateAttribute> parseAttributeString(const QString& text) {
    QList<TemplateAttribute> out;
    // Values cannot hold a double quote; entities in them are resolved, as for ordinary
    // attributes.
    static const QRegularExpression re(QStringLiteral("([^\\s=\"]+)\\s*=\\s*\"([^\"]*)\""));
    auto it = re.globalMatch(text);
    while (it.hasNext()) {
        const auto m = it.next();
        out.append({m.captured(1), TextCodec::resolveEntities(m.captured(2))});
    }
    return out;
}

// How a message names an element: by its Name when it has one, else by its class.
QString objectLabel(const TemplateNode& node, const QList<QPair<QString, QByteArray>>& raw) {
    // Uses the first 80 raw bytes of a non-empty Name, read as UTF-8.
    for (const auto& [name, bytes] : raw)
        if (name.compare(QLatin1String("Name"), Qt::CaseInsensitive) == 0 && !bytes.isEmpty())
            return QStringLiteral("对象“%1”").arg(QString::fromUtf8(bytes.left(80)));
    return QStringLiteral("元素 <%1>").arg(node.className());
}

} // namespace

namespace {
// Shared by every reader. It is atomic, so a change made from one thread is seen by reads in
// another.
std::atomic<int> defaultCodePage{936};
} // namespace

// An unknown code page is refused, and the current default stays.
bool Fr3Reader::setDefaultLegacyCodePage(int codePage) {
    if (!TextCodec::isKnownCodePage(codePage))
        return false;
    defaultCodePage = codePage;
    return true;
}

int Fr3Reader::defaultLegacyCodePage() {
    return defaultCodePage;
}

bool Fr3Reader::setLegacyCodePage(int codePage) {
    if (!TextCodec::isKnownCodePage(codePage))
        return false;
    m_codePage = codePage;
    return true;
}

// Returns false so that callers can write return fail(...).
bool Fr3Reader::fail(const QString& message) {
    m_error = boundedMessage(message);
    return false;
}

bool Fr3Reader::readFile(const QString& path, ReportTemplate* out) {
    // Each call starts with no error and no warnings. m_rootDir, the opened file's folder, bounds
    // the parent lookup at every level, and m_chain starts with this file's canonical path so that
    // a parent leading back to it is caught.
    m_error.clear();
    m_warnings.clear();
    QByteArray data;
    QString error;
    if (!readLimited(path, &data, &error))
        return fail(QStringLiteral("无法打开模板“%1”：%2").arg(path, error));
    m_rootDir = QFileInfo(path).absolutePath();
    m_chain = {QFileInfo(path).canonicalFilePath()};
    // The message names only the file name, not its folder, and the file path is set only on
    // success.
    if (!readData(data, out, m_rootDir, 0)) {
        m_error =
            boundedMessage(QStringLiteral("无法读取模板“%1”：%2").arg(QFileInfo(path).fileName(), m_error));
        return false;
    }
    out->setFilePath(QFileInfo(path).absoluteFilePath());
    return true;
}

bool Fr3Reader::readData(const QByteArray& data, ReportTemplate* out, const QString& baseDir) {
    m_error.clear();
    m_warnings.clear();
    m_rootDir = baseDir;
    // With an empty chain, the buffer itself is not in the cycle check, though a loop among its
    // parents still is; an empty baseDir makes any inherited template fail.
    m_chain.clear();
    return readData(data, out, baseDir, 0);
}

bool Fr3Reader::readData(const QByteArray& raw, ReportTemplate* out, const QString& baseDir, int depth) {
    QByteArray data = raw;
    // The checks run in this order: gzip first, then UTF-16 within the unpacked bytes, then the
    // UTF-8 mark, then leading whitespace and the '<'.
    if (GzipCodec::isGzip(data)) {
        QByteArray plain;
        switch (GzipCodec::decompress(data, &plain)) {
        case GzipCodec::Result::Ok:
            break;
        case GzipCodec::Result::TooLarge:
            return fail(QStringLiteral("压缩的模板解压后超过 %1 MB，不是报表模板。")
                            .arg(GzipCodec::MaxUnpacked / (1024 * 1024)));
        case GzipCodec::Result::Damaged:
            return fail(QStringLiteral("压缩的模板已损坏或不完整。"));
        }
        data = plain;
    }
    bool unicode = false;
    if (const Utf16 kind = utf16Kind(data); kind != Utf16::No) {
        QStringDecoder decoder(kind == Utf16::Little ? QStringConverter::Utf16LE : QStringConverter::Utf16BE,
                               QStringConverter::Flag::Stateless);
        const QString text = decoder.decode(data);
        // An odd byte count cannot be whole UTF-16 characters, so it counts as damage, like an
        // invalid sequence does.
        if (decoder.hasError() || data.size() % 2 != 0)
            return fail(QStringLiteral("文件以 UTF-16 编码保存，但其中有无效的字符，已损坏。"));
        data = text.toUtf8();
        // unicode keeps parse from turning on ANSI attribute decoding, whatever the XML
        // declaration says.
        unicode = true;
    }
    if (data.startsWith("\xEF\xBB\xBF"))
        data.remove(0, 3);
    qsizetype start = 0;
    while (start < data.size() && isSpace(data.at(start)))
        ++start;
    if (start >= data.size())
        return fail(QStringLiteral("文件是空的。"));
    // Any first character other than '<', as in an encrypted file, is reported as an encrypted
    // template or not a template at all.
    if (data.at(start) != '<')
        return fail(QStringLiteral("模板已加密，或者不是报表模板。请在制作它的设计器中另存为不加密的模板。"));

    TemplateNode root;
    if (!parse(data, &root, unicode))
        return false;

    // The parent is resolved within the opened folder, refused if it is already on the chain, read
    // recursively one level deeper, and then has the derived tree and lists laid over it.
    if (root.isClass(QStringLiteral("inherited"))) {
        const QString parentName = root.value(QStringLiteral("ParentReport"));
        if (parentName.isEmpty())
            return fail(QStringLiteral("模板继承自另一个模板，但没有写明是哪一个。"));
        if (baseDir.isEmpty())
            return fail(
                QStringLiteral("模板继承自“%1”，但它不是从文件夹中读取的，无法查找该模板。").arg(parentName));
        if (depth >= MaxInheritanceDepth)
            return fail(QStringLiteral("继承的模板超过 %1 层（在“%2”处），不予读取。")
                            .arg(MaxInheritanceDepth)
                            .arg(parentName));
        QString parentPath;
        if (!resolveParent(parentName, baseDir, &parentPath))
            return false;
        // m_chain holds the path of each file on the way down from the opened one, so A inheriting
        // B inheriting A fails here instead of recursing until the depth limit.
        if (m_chain.contains(parentPath))
            return fail(
                QStringLiteral(
                    "模板继承自“%1”，而它又（直接或经由其他模板）继承自本模板：模板互相继承，无法读取。")
                    .arg(parentName));
        m_chain.append(parentPath);
        QByteArray parentData;
        QString error;
        if (!readLimited(parentPath, &parentData, &error))
            return fail(QStringLiteral("它继承的模板“%1”无法打开：%2。").arg(parentName, error));
        ReportTemplate parent;
        // The parent's own folder becomes the baseDir for its parent, while m_rootDir still bounds
        // where any of them may be.
        if (!readData(parentData, &parent, QFileInfo(parentPath).absolutePath(), depth + 1)) {
            m_error = boundedMessage(QStringLiteral("它继承的模板“%1”无法读取：%2").arg(parentName, m_error));
            return false;
        }
        ReportTemplate derived;
        derived.root() = root;
        // Renamed to TfrxReport, the class a non-inherited root must have, before it is laid over
        // the parent.
        derived.root().setClassName(QStringLiteral("TfrxReport"));
        takeLists(&derived);
        // base is a copy of the parent as read, taken before the overlay changes parent, and it
        // stays with the result through setParent.
        auto base = std::make_shared<const ReportTemplate>(parent);
        TemplateInheritance::overlay(&parent.root(), derived.root());
        parent.datasets() = TemplateInheritance::mergeItems(parent.datasets(), derived.datasets());
        parent.variables() = TemplateInheritance::mergeItems(parent.variables(), derived.variables());
        parent.setParent(parentName, base);
        *out = parent;
        // The chain entry is popped only on success; after a failure the whole read fails, and the
        // next readFile or readData resets the chain.
        m_chain.removeLast();
        return true;
    }
    // Any root other than inherited or TfrxReport is refused, with its class shown only as an
    // excerpt.
    if (!root.isClass(QStringLiteral("TfrxReport")))
        return fail(QStringLiteral("文件不是报表模板（根元素是 <%1>）。").arg(excerpt(root.className())));

    ReportTemplate result;
    result.root() = root;
    takeLists(&result);
    // Every file this system writes has the data page; adding it on reading keeps a reread equal.
    if (!result.root().child(QStringLiteral("TfrxDataPage"))) {
        TemplateNode dataPage(QStringLiteral("TfrxDataPage"));
        dataPage.attributes() = {{QStringLiteral("Name"), QStringLiteral("Data")},
                                 {QStringLiteral("Height"), QStringLiteral("1000")},
                                 {QStringLiteral("Left"), QStringLiteral("0")},
                                 {QStringLiteral("Top"), QStringLiteral("0")},
                                 {QStringLiteral("Width"), QStringLiteral("1000")}};
        // Prepended, so the data page comes before the report pages.
        result.root().children().prepend(dataPage);
    }
    *out = result;
    return true;
}

// A parent is looked up only in the folder of the template that was opened, or below it: a template from
// elsewhere must not make the program read whatever the machine holds. Messages name the parent as the
// template writes it, never a path of this machine.
bool Fr3Reader::resolveParent(const QString& parentName, const QString& baseDir, QString* path) {
    switch (TemplateFolder::resolve(parentName, baseDir, m_rootDir, path)) {
    case TemplateFolder::Verdict::Inside:
        return true;
    case TemplateFolder::Verdict::Missing:
        return fail(QStringLiteral("模板继承自“%1”，但在它所在的文件夹中找不到该文件。").arg(parentName));
    case TemplateFolder::Verdict::NotFile:
        return fail(QStringLiteral("模板继承自“%1”，但它不是普通文件。").arg(parentName));
    default: // absolute, a way up, a link that leads out of the folder
        return fail(QStringLiteral("模板继承自“%1”，该文件不在本模板所在的文件夹内，不予读取。").arg(parentName));
    }
}

// Moves the dataset and variable lists out of the element tree, from either form.
void Fr3Reader::takeLists(ReportTemplate* out) {
    TemplateNode& root = out->root();
    // Walks backwards so that removeAt does not shift elements not yet visited. Prepending each
    // list keeps document order: with Datasets elements A then B, B is taken first, then A is put
    // in front of it.
    for (int i = root.children().size() - 1; i >= 0; --i) {
        const TemplateNode& c = root.children().at(i);
        QList<TemplateNode>* target = c.isClass(QStringLiteral("Datasets"))    ? &out->datasets()
                                      : c.isClass(QStringLiteral("Variables")) ? &out->variables()
                                                                               : nullptr;
        if (!target)
            continue;
        QList<TemplateNode> items;
        for (const TemplateNode& item : c.children())
            items.append(item);
        *target = items + *target;
        root.children().removeAt(i);
    }

    // Lists stored in the binary PropData attribute are appended after those taken from elements.
    const QString hex = root.value(QStringLiteral("PropData"));
    if (hex.isEmpty())
        return;
    QList<PropDataStream::Entry> entries;
    // On a failed decode, PropData stays untouched and the lists already taken from elements are
    // kept.
    if (!PropDataStream::decodeHex(hex, &entries)) {
        m_warnings.append(QStringLiteral(
            "报表的二进制属性数据（PropData）无法解码，已原样保留，其中的数据集和变量未列出。"));
        return;
    }
    QList<PropDataStream::Entry> rest;
    for (const PropDataStream::Entry& e : entries) {
        const bool isDatasets = e.first.compare("Datasets", Qt::CaseInsensitive) == 0;
        const bool isVariables = e.first.compare("Variables", Qt::CaseInsensitive) == 0;
        // Only list-valued Datasets and Variables entries are taken out; every other entry is kept
        // for writing back.
        if ((!isDatasets && !isVariables) || e.second.tag != PropValue::List) {
            rest.append(e);
            continue;
        }
        QList<TemplateNode>& target = isDatasets ? out->datasets() : out->variables();
        // An item that is not a list, or is an empty list, is read as the attribute string itself.
        for (const PropValue& item : e.second.items) {
            // Each item is a list holding one string of attributes.
            const PropValue& text =
                (item.tag == PropValue::List && !item.items.isEmpty()) ? item.items.first() : item;
            TemplateNode node(QStringLiteral("item"));
            node.attributes() = parseAttributeString(text.text());
            target.append(node);
        }
    }
    // PropData is removed when nothing else was in it; otherwise it is re-encoded with the
    // remaining entries.
    if (rest.isEmpty())
        root.remove(QStringLiteral("PropData"));
    else
        root.setValue(QStringLiteral("PropData"), PropDataStream::encodeHex(rest));
}

// Scans tags by hand rather than with an XML parser. Text between elements, comments and
// declarations are skipped, and each element waits on a stack until its closing tag attaches it to
// its parent or makes it the root.
bool Fr3Reader::parse(const QByteArray& data, TemplateNode* rootOut, bool unicode) {
    struct Open {
        TemplateNode node;
        qsizetype pos;
        int codePage; // of the element's font, which its children without a font of their own share
    };
    QList<Open> stack;
    bool haveRoot = false;
    const qsizetype n = data.size();
    qsizetype p = 0;

    // Files whose header lacks standalone= keep the writer's ANSI code page in every attribute but the memo
    // text; files with it are UTF-8 throughout, though older writers left code-page bytes in them too.
    // Which code page is the object's font's character set, else the one the host set for its templates.
    bool ansiAttributes = false;
    // Counts every undecodable attribute, including those past the warning limit.
    int undecodable = 0;
    // Runs only after all of a tag's attributes are read, because Font.Charset may come after the
    // attributes it governs. It returns the code page for the element's children to inherit.
    auto finishAttributes = [&](TemplateNode* node, const QList<QPair<QString, QByteArray>>& raw,
                                int inheritedCodePage) {
        int codePage = inheritedCodePage;
        for (const auto& [name, bytes] : raw)
            if (name.compare(QLatin1String("Font.Charset"), Qt::CaseInsensitive) == 0) {
                bool ok = false;
                const int own = TextCodec::codePageOfCharset(bytes.trimmed().toInt(&ok));
                // An own charset that cannot be read, maps to 0 or is unknown falls back to the
                // reader's code page, not to the inherited one.
                codePage = ok && own != 0 && TextCodec::isKnownCodePage(own) ? own : m_codePage;
            }
        for (const auto& [name, bytes] : raw) {
            const bool isText = name.compare(QLatin1String("Text"), Qt::CaseInsensitive) == 0 ||
                                name.compare(QLatin1String("Memo.Text"), Qt::CaseInsensitive) == 0;
            bool failed = false;
            // Text and Memo.Text are never decoded as ANSI attributes, following the rule stated
            // above.
            const QString decoded =
                TextCodec::decodeLegacy(bytes, ansiAttributes && !isText, codePage, &failed);
            TemplateAttribute attribute{name, normaliseDecimal(name, TextCodec::resolveEntities(decoded))};
            // The raw bytes are kept beside the decoded value whenever decoding failed.
            if (failed)
                attribute.undecoded = bytes;
            // A file of nothing but such bytes would otherwise bury every other warning.
            if (failed && ++undecodable <= MaxUndecodableWarnings) {
                m_warnings.append(QStringLiteral("%1的属性 %2 有按代码页 %3 无法识别的字节；已按原样保留，"
                                                 "保存时照原样写回。")
                                      .arg(objectLabel(*node, raw), excerpt(name))
                                      .arg(codePage));
            }
            node->attributes().append(attribute);
        }
        return codePage;
    };

    while (p < n) {
        const char c = data.at(p);
        if (c != '<') {
            ++p; // text between elements carries nothing in this format
            continue;
        }
        // A comment ends at the first "-->" after it, and a file in which it never ends is
        // refused.
        if (p + 3 < n && data.at(p + 1) == '!' && data.at(p + 2) == '-' && data.at(p + 3) == '-') {
            const qsizetype end = data.indexOf("-->", p + 4);
            if (end < 0)
                return fail(QStringLiteral("第 %1 行开始的注释没有结束。").arg(lineAt(data, p)));
            p = end + 3;
            continue;
        }
        // The <?xml header sets ansiAttributes, which is on only for a file not converted from
        // UTF-16 whose header lacks standalone. Other <? and <! forms end at the first >.
        if (p + 1 < n && (data.at(p + 1) == '?' || data.at(p + 1) == '!')) {
            const qsizetype end = data.indexOf('>', p);
            if (end < 0)
                return fail(QStringLiteral("第 %1 行的声明没有结束。").arg(lineAt(data, p)));
            const QByteArray declaration = data.mid(p, end - p);
            if (declaration.startsWith("<?xml"))
                ansiAttributes = !unicode && !declaration.contains("standalone");
            p = end + 1;
            continue;
        }
        // A closing tag must match the innermost open element; popping the last open element makes
        // it the root.
        if (p + 1 < n && data.at(p + 1) == '/') {
            qsizetype q = p + 2;
            while (q < n && isNameChar(data.at(q)))
                ++q;
            const QString name = QString::fromLatin1(data.mid(p + 2, q - p - 2));
            while (q < n && isSpace(data.at(q)))
                ++q;
            if (q >= n || data.at(q) != '>')
                return fail(QStringLiteral("第 %1 行的结束标记格式错误。").arg(lineAt(data, p)));
            if (stack.isEmpty())
                return fail(QStringLiteral("第 %2 行的结束标记 </%1> 没有对应的开始标记。")
                                .arg(excerpt(name))
                                .arg(lineAt(data, p)));
            if (!stack.last().node.isClass(name))
                return fail(QStringLiteral("第 %2 行的结束标记 </%1> 与第 %4 行的 <%3> 不匹配。")
                                .arg(excerpt(name))
                                .arg(lineAt(data, p))
                                .arg(excerpt(stack.last().node.className()))
                                .arg(lineAt(data, stack.last().pos)));
            Open done = stack.takeLast();
            if (stack.isEmpty()) {
                *rootOut = done.node;
                haveRoot = true;
            } else {
                stack.last().node.children().append(done.node);
            }
            p = q + 1;
            continue;
        }

        // An opening tag.
        const qsizetype tagStart = p;
        // Only one root is allowed: any opening tag after it is refused, while text and comments
        // are still skipped.
        if (haveRoot)
            return fail(QStringLiteral("第 %1 行：模板结束之后还有内容。").arg(lineAt(data, p)));
        qsizetype q = p + 1;
        while (q < n && isNameChar(data.at(q)))
            ++q;
        // A < followed by no name character, as in "< " or "<=", is a stray <.
        if (q == p + 1)
            return fail(QStringLiteral("第 %1 行有多余的“<”。").arg(lineAt(data, p)));
        TemplateNode node(QString::fromLatin1(data.mid(p + 1, q - p - 1)));
        QList<QPair<QString, QByteArray>> rawAttributes;
        bool selfClosing = false;
        for (;;) {
            while (q < n && isSpace(data.at(q)))
                ++q;
            if (q >= n)
                return fail(QStringLiteral("文件在第 %2 行开始的标记 <%1> 中就结束了，不完整。")
                                .arg(excerpt(node.className()))
                                .arg(lineAt(data, tagStart)));
            if (data.at(q) == '>') {
                ++q;
                break;
            }
            // A / not followed by > is neither a tag end nor a name, so it fails below as an
            // unexpected character.
            if (data.at(q) == '/' && q + 1 < n && data.at(q + 1) == '>') {
                selfClosing = true;
                q += 2;
                break;
            }
            const qsizetype nameStart = q;
            while (q < n && isNameChar(data.at(q)))
                ++q;
            // q < n holds here, since the loop's top has already checked it.
            if (q == nameStart)
                return fail(QStringLiteral("第 %3 行的标记 <%2> 中有意外的字符“%1”。")
                                .arg(QChar::fromLatin1(data.at(q)))
                                .arg(excerpt(node.className()))
                                .arg(lineAt(data, q)));
            const QString attrName = QString::fromLatin1(data.mid(nameStart, q - nameStart));
            while (q < n && isSpace(data.at(q)))
                ++q;
            if (q >= n || data.at(q) != '=')
                return fail(
                    QStringLiteral("第 %2 行的属性 %1 没有值。").arg(excerpt(attrName)).arg(lineAt(data, q)));
            ++q;
            while (q < n && isSpace(data.at(q)))
                ++q;
            // Double quotes as the format has it; single quotes too, as hand-edited files sometimes have.
            if (q >= n || (data.at(q) != '"' && data.at(q) != '\''))
                return fail(QStringLiteral("第 %2 行的属性 %1 的值没有加引号。")
                                .arg(excerpt(attrName))
                                .arg(lineAt(data, q)));
            // The value runs to the next quote of the same kind, with no escaping: an apostrophe
            // inside double quotes is fine, but a double quote ends a double-quoted value.
            // Entities are resolved later, in finishAttributes.
            const qsizetype valueStart = q + 1;
            const qsizetype valueEnd = data.indexOf(data.at(q), valueStart);
            if (valueEnd < 0)
                return fail(QStringLiteral("第 %2 行的属性 %1 的值没有结束，文件不完整。")
                                .arg(excerpt(attrName))
                                .arg(lineAt(data, q)));
            rawAttributes.append({attrName, data.mid(valueStart, valueEnd - valueStart)});
            q = valueEnd + 1;
        }
        p = q;
        // The root inherits the reader's code page, and every other element inherits its parent's.
        const int codePage =
            finishAttributes(&node, rawAttributes, stack.isEmpty() ? m_codePage : stack.last().codePage);
        // The model holds attributes in the order the writer puts them (Name first, Text last, the rest as
        // read), so that a template read back after saving compares equal.
        auto& attrs = node.attributes();
        // Reorders as the writer does: [Left, Text, Name, Top] becomes [Name, Left, Text, Top] and
        // then [Name, Left, Top, Text]. Only the first Name and the first Text found are moved.
        for (qsizetype i = 1; i < attrs.size(); ++i)
            if (attrs.at(i).name.compare(QLatin1String("Name"), Qt::CaseInsensitive) == 0) {
                attrs.move(i, 0);
                break;
            }
        for (qsizetype i = 0; i + 1 < attrs.size(); ++i)
            if (attrs.at(i).name.compare(QLatin1String("Text"), Qt::CaseInsensitive) == 0) {
                attrs.move(i, attrs.size() - 1);
                break;
            }
        if (selfClosing) {
            if (stack.isEmpty()) {
                *rootOut = node;
                haveRoot = true;
            } else {
                stack.last().node.children().append(node);
            }
        } else {
            // At most 256 elements may be open at once; self-closing elements never enter the
            // stack.
            if (stack.size() >= 256)
                return fail(QStringLiteral("第 %1 行的元素嵌套过深。").arg(lineAt(data, tagStart)));
            stack.append({node, tagStart, codePage});
        }
    }
    // A file that ends with elements still open is refused, naming the innermost one and the line
    // where it starts.
    if (!stack.isEmpty())
        return fail(QStringLiteral("文件在第 %2 行开始的 <%1> 结束之前就结束了，不完整。")
                        .arg(excerpt(stack.last().node.className()))
                        .arg(lineAt(data, stack.last().pos)));
    if (!haveRoot)
        return fail(QStringLiteral("文件中没有模板元素。"));
    // One line covers every undecodable attribute that got no warning of its own.
    if (undecodable > MaxUndecodableWarnings)
        m_warnings.append(QStringLiteral("另有 %1 个属性有无法识别的字节，同样按原样保留。")
                              .arg(undecodable - MaxUndecodableWarnings));
    return true;
}

} // namespace reports::engine
