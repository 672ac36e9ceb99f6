#include "Fr3Reader.h"

#include "GzipCodec.h"
#include "PropDataStream.h"
#include "TextCodec.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

namespace reports::engine {

namespace {

constexpr int MaxInheritanceDepth = 8;

bool isSpace(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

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
    static const QRegularExpression re(QStringLiteral("([^\\s=\"]+)\\s*=\\s*\"([^\"]*)\""));
    auto it = re.globalMatch(text);
    while (it.hasNext()) {
        const auto m = it.next();
        out.append({m.captured(1), TextCodec::resolveEntities(m.captured(2))});
    }
    return out;
}

// Lays the child template over its parent: an element whose Name exists in the parent takes the child's
// attribute values; a new element is added to the parent element it sits in.
void overlay(TemplateNode* base, const TemplateNode& derived) {
    for (const TemplateAttribute& a : derived.attributes())
        if (a.name.compare(QLatin1String("ParentReport"), Qt::CaseInsensitive) != 0)
            base->setValue(a.name, a.value);
    for (const TemplateNode& c : derived.children()) {
        const QString name = c.name();
        TemplateNode* existing = name.isEmpty() ? nullptr : base->findByName(name);
        if (existing && existing != base)
            overlay(existing, c);
        else
            base->children().append(c);
    }
}

} // namespace

bool Fr3Reader::fail(const QString& message) {
    m_error = message;
    return false;
}

bool Fr3Reader::readFile(const QString& path, ReportTemplate* out) {
    m_error.clear();
    m_warnings.clear();
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return fail(QStringLiteral("Cannot open the template \"%1\": %2").arg(path, file.errorString()));
    const QByteArray data = file.readAll();
    if (!readData(data, out, QFileInfo(path).absolutePath(), 0)) {
        m_error =
            QStringLiteral("The template \"%1\" cannot be read: %2").arg(QFileInfo(path).fileName(), m_error);
        return false;
    }
    out->setFilePath(QFileInfo(path).absoluteFilePath());
    return true;
}

bool Fr3Reader::readData(const QByteArray& data, ReportTemplate* out, const QString& baseDir) {
    m_error.clear();
    m_warnings.clear();
    return readData(data, out, baseDir, 0);
}

bool Fr3Reader::readData(const QByteArray& raw, ReportTemplate* out, const QString& baseDir, int depth) {
    QByteArray data = raw;
    if (GzipCodec::isGzip(data)) {
        QByteArray plain;
        if (!GzipCodec::decompress(data, &plain))
            return fail(QStringLiteral("the compressed template is damaged or incomplete."));
        data = plain;
    }
    if (data.startsWith("\xEF\xBB\xBF"))
        data.remove(0, 3);
    qsizetype start = 0;
    while (start < data.size() && isSpace(data.at(start)))
        ++start;
    if (start >= data.size())
        return fail(QStringLiteral("the file is empty."));
    if (data.at(start) != '<')
        return fail(QStringLiteral("the template is encrypted or is not a report template. "
                                   "Save it without encryption in the designer that made it."));

    TemplateNode root;
    if (!parse(data, &root))
        return false;

    if (root.isClass(QStringLiteral("inherited"))) {
        const QString parentName = root.value(QStringLiteral("ParentReport"));
        if (parentName.isEmpty())
            return fail(QStringLiteral("the template inherits from another one but does not name it."));
        if (baseDir.isEmpty())
            return fail(QStringLiteral("the template inherits from \"%1\", which cannot be looked up "
                                       "because the template was not read from a folder.")
                            .arg(parentName));
        if (depth >= MaxInheritanceDepth)
            return fail(QStringLiteral("the chain of inherited templates is too deep or loops (at \"%1\").")
                            .arg(parentName));
        const QString parentPath = QDir(baseDir).absoluteFilePath(QString(parentName).replace('\\', '/'));
        QFile parentFile(parentPath);
        if (!parentFile.open(QIODevice::ReadOnly))
            return fail(QStringLiteral("the template inherits from \"%1\", which is not found beside it.")
                            .arg(parentName));
        ReportTemplate parent;
        if (!readData(parentFile.readAll(), &parent, QFileInfo(parentPath).absolutePath(), depth + 1)) {
            m_error =
                QStringLiteral("its parent template \"%1\" cannot be read: %2").arg(parentName, m_error);
            return false;
        }
        ReportTemplate derived;
        derived.root() = root;
        derived.root().setClassName(QStringLiteral("TfrxReport"));
        takeLists(&derived);
        overlay(&parent.root(), derived.root());
        if (!derived.datasets().isEmpty())
            parent.datasets() = derived.datasets();
        if (!derived.variables().isEmpty())
            parent.variables() = derived.variables();
        *out = parent;
        return true;
    }
    if (!root.isClass(QStringLiteral("TfrxReport")))
        return fail(QStringLiteral("the file is not a report template (its root element is <%1>).")
                        .arg(root.className()));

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
        result.root().children().prepend(dataPage);
    }
    *out = result;
    return true;
}

// Moves the dataset and variable lists out of the element tree, from either form.
void Fr3Reader::takeLists(ReportTemplate* out) {
    TemplateNode& root = out->root();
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

    const QString hex = root.value(QStringLiteral("PropData"));
    if (hex.isEmpty())
        return;
    QList<PropDataStream::Entry> entries;
    if (!PropDataStream::decodeHex(hex, &entries)) {
        m_warnings.append(QStringLiteral("The report's binary property data could not be decoded; it is kept "
                                         "as it is and its datasets and variables are not listed."));
        return;
    }
    QList<PropDataStream::Entry> rest;
    for (const PropDataStream::Entry& e : entries) {
        const bool isDatasets = e.first.compare("Datasets", Qt::CaseInsensitive) == 0;
        const bool isVariables = e.first.compare("Variables", Qt::CaseInsensitive) == 0;
        if ((!isDatasets && !isVariables) || e.second.tag != PropValue::List) {
            rest.append(e);
            continue;
        }
        QList<TemplateNode>& target = isDatasets ? out->datasets() : out->variables();
        for (const PropValue& item : e.second.items) {
            // Each item is a list holding one string of attributes.
            const PropValue& text =
                (item.tag == PropValue::List && !item.items.isEmpty()) ? item.items.first() : item;
            TemplateNode node(QStringLiteral("item"));
            node.attributes() = parseAttributeString(text.text());
            target.append(node);
        }
    }
    if (rest.isEmpty())
        root.remove(QStringLiteral("PropData"));
    else
        root.setValue(QStringLiteral("PropData"), PropDataStream::encodeHex(rest));
}

bool Fr3Reader::parse(const QByteArray& data, TemplateNode* rootOut) {
    struct Open {
        TemplateNode node;
        qsizetype pos;
    };
    QList<Open> stack;
    bool haveRoot = false;
    const qsizetype n = data.size();
    qsizetype p = 0;

    // Files whose header lacks standalone= keep the writer's ANSI code page (GBK) in every attribute but the
    // memo text; files with it are UTF-8 throughout.
    bool ansiAttributes = false;
    auto decode = [&ansiAttributes](const QString& name, const QByteArray& bytes) {
        const bool isText = name.compare(QLatin1String("Text"), Qt::CaseInsensitive) == 0 ||
                            name.compare(QLatin1String("Memo.Text"), Qt::CaseInsensitive) == 0;
        return TextCodec::resolveEntities(TextCodec::decodeLegacy(bytes, ansiAttributes && !isText));
    };

    while (p < n) {
        const char c = data.at(p);
        if (c != '<') {
            ++p; // text between elements carries nothing in this format
            continue;
        }
        if (p + 3 < n && data.at(p + 1) == '!' && data.at(p + 2) == '-' && data.at(p + 3) == '-') {
            const qsizetype end = data.indexOf("-->", p + 4);
            if (end < 0)
                return fail(
                    QStringLiteral("a comment opened on line %1 is never closed.").arg(lineAt(data, p)));
            p = end + 3;
            continue;
        }
        if (p + 1 < n && (data.at(p + 1) == '?' || data.at(p + 1) == '!')) {
            const qsizetype end = data.indexOf('>', p);
            if (end < 0)
                return fail(QStringLiteral("a declaration on line %1 is never closed.").arg(lineAt(data, p)));
            const QByteArray declaration = data.mid(p, end - p);
            if (declaration.startsWith("<?xml"))
                ansiAttributes = !declaration.contains("standalone");
            p = end + 1;
            continue;
        }
        if (p + 1 < n && data.at(p + 1) == '/') {
            qsizetype q = p + 2;
            while (q < n && isNameChar(data.at(q)))
                ++q;
            const QString name = QString::fromLatin1(data.mid(p + 2, q - p - 2));
            while (q < n && isSpace(data.at(q)))
                ++q;
            if (q >= n || data.at(q) != '>')
                return fail(QStringLiteral("the closing tag on line %1 is malformed.").arg(lineAt(data, p)));
            if (stack.isEmpty())
                return fail(QStringLiteral("the closing tag </%1> on line %2 has no opening tag.")
                                .arg(name)
                                .arg(lineAt(data, p)));
            if (!stack.last().node.isClass(name))
                return fail(
                    QStringLiteral("the closing tag </%1> on line %2 does not match <%3> opened on line %4.")
                        .arg(name)
                        .arg(lineAt(data, p))
                        .arg(stack.last().node.className())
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
        if (haveRoot)
            return fail(QStringLiteral("there is content after the end of the template, on line %1.")
                            .arg(lineAt(data, p)));
        qsizetype q = p + 1;
        while (q < n && isNameChar(data.at(q)))
            ++q;
        if (q == p + 1)
            return fail(QStringLiteral("a stray '<' on line %1.").arg(lineAt(data, p)));
        TemplateNode node(QString::fromLatin1(data.mid(p + 1, q - p - 1)));
        bool selfClosing = false;
        for (;;) {
            while (q < n && isSpace(data.at(q)))
                ++q;
            if (q >= n)
                return fail(QStringLiteral("the file ends inside the tag <%1> opened on line %2; "
                                           "it is incomplete.")
                                .arg(node.className())
                                .arg(lineAt(data, tagStart)));
            if (data.at(q) == '>') {
                ++q;
                break;
            }
            if (data.at(q) == '/' && q + 1 < n && data.at(q + 1) == '>') {
                selfClosing = true;
                q += 2;
                break;
            }
            const qsizetype nameStart = q;
            while (q < n && isNameChar(data.at(q)))
                ++q;
            if (q == nameStart)
                return fail(QStringLiteral("unexpected '%1' in the tag <%2> on line %3.")
                                .arg(QChar::fromLatin1(data.at(q)))
                                .arg(node.className())
                                .arg(lineAt(data, q)));
            const QString attrName = QString::fromLatin1(data.mid(nameStart, q - nameStart));
            while (q < n && isSpace(data.at(q)))
                ++q;
            if (q >= n || data.at(q) != '=')
                return fail(QStringLiteral("the attribute %1 on line %2 has no value.")
                                .arg(attrName)
                                .arg(lineAt(data, q)));
            ++q;
            while (q < n && isSpace(data.at(q)))
                ++q;
            // Double quotes as the format has it; single quotes too, as hand-edited files sometimes have.
            if (q >= n || (data.at(q) != '"' && data.at(q) != '\''))
                return fail(QStringLiteral("the value of %1 on line %2 is not in quotes.")
                                .arg(attrName)
                                .arg(lineAt(data, q)));
            const qsizetype valueStart = q + 1;
            const qsizetype valueEnd = data.indexOf(data.at(q), valueStart);
            if (valueEnd < 0)
                return fail(
                    QStringLiteral("the value of %1 on line %2 is never closed; the file is incomplete.")
                        .arg(attrName)
                        .arg(lineAt(data, q)));
            const QString value = decode(attrName, data.mid(valueStart, valueEnd - valueStart));
            node.attributes().append({attrName, normaliseDecimal(attrName, value)});
            q = valueEnd + 1;
        }
        p = q;
        // The model holds attributes in the order the writer puts them (Name first, Text last, the rest as
        // read), so that a template read back after saving compares equal.
        auto& attrs = node.attributes();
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
            if (stack.size() >= 256)
                return fail(
                    QStringLiteral("elements are nested too deeply on line %1.").arg(lineAt(data, tagStart)));
            stack.append({node, tagStart});
        }
    }
    if (!stack.isEmpty())
        return fail(
            QStringLiteral("the file ends before <%1>, opened on line %2, is closed; it is incomplete.")
                .arg(stack.last().node.className())
                .arg(lineAt(data, stack.last().pos)));
    if (!haveRoot)
        return fail(QStringLiteral("the file holds no template element."));
    return true;
}

} // namespace reports::engine
