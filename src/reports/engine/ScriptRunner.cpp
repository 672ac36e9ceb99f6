/*
 * Lets a template's Pascal script read and change the report while it is laid out. create parses
 * the script once, makes one Target for every page, band and object of the plan, keeps the
 * handlers worth calling and snapshots each target's starting state. startPass must come before
 * any fire: it restores those snapshots, resets the interpreter and runs the main block and
 * OnStartReport. The interpreter calls back into property, setProperty and method by object name,
 * and those read or write the plan's ObjectPlan and BandPlan in place. m_changes counts successful
 * writes, which is how fire tells its caller whether a handler changed anything.
 */
#include "ScriptRunner.h"

#include "MemoTextScanner.h"
#include "ScriptParser.h"
#include "TemplateFolder.h"
#include "TemplateStyle.h"
#include "TextExcerpt.h"
#include "ValueFormatter.h"

#include <QDir>
#include <QFileInfo>
#include <cmath>

namespace reports::engine {

namespace {

// The first three are per-object events and fill Target::handlers by their position; OnStartReport
// is read only from the report's root node.
const char* const EventNames[] = {"OnBeforePrint", "OnAfterData", "OnAfterPrint", "OnStartReport"};

// Maps lower-case names to nodes, skipping nameless ones. When several nodes share a name, the
// first one the stack pops is kept and the later ones are ignored.
void collectNodes(const TemplateNode& node, QHash<QString, const TemplateNode*>* out) {
    // Walked with a list rather than recursion: a hostile file may nest deeply.
    QList<const TemplateNode*> todo{&node};
    while (!todo.isEmpty()) {
        const TemplateNode* n = todo.takeLast();
        const QString name = n->name();
        if (!name.isEmpty() && !out->contains(name.toLower()))
            out->insert(name.toLower(), n);
        for (const TemplateNode& c : n->children())
            todo.append(&c);
    }
}

// True when any node in the tree names a handler for any of the four events, even one that the
// script does not define.
bool hasHandlers(const TemplateNode& node) {
    QList<const TemplateNode*> todo{&node};
    while (!todo.isEmpty()) {
        const TemplateNode* n = todo.takeLast();
        for (const char* e : EventNames)
            if (!n->value(QLatin1String(e)).trimmed().isEmpty())
                return true;
        for (const TemplateNode& c : n->children())
            todo.append(&c);
    }
    return false;
}

// Packs the colour with red in the low byte, then green, then blue: pure red gives 255 and pure
// blue gives 16711680.
qlonglong colorNumber(const QColor& c) {
    if (!c.isValid())
        return 0x1FFFFFFF; // clNone
    return qlonglong(c.red()) | (qlonglong(c.green()) << 8) | (qlonglong(c.blue()) << 16);
}

// Rejects NaN and infinities as well as text that is not a number, so a handler cannot push a
// non-finite size or position into the plan.
bool number(const QVariant& v, double* out, QString* error) {
    if (ValueFormatter::toNumber(v, out) && std::isfinite(*out))
        return true;
    *error = QStringLiteral("“%1”不是数字").arg(excerpt(ValueFormatter::toText(v), 60));
    return false;
}

} // namespace

// Returns null when there is nothing to run. The caller must then treat every target's script
// index as absent, since no plan field is touched on that path.
std::unique_ptr<ScriptRunner> ScriptRunner::create(const ReportTemplate& report, ReportPlan& plan,
                                                   ExpressionContext& data,
                                                   std::function<void(const QString&)> warn) {
    const QString text = report.root().value(QStringLiteral("ScriptText.Text"));
    // Templates may be written in the designer's other script languages; only Pascal is read.
    const QString language = report.root().value(QStringLiteral("ScriptLanguage")).trimmed();
    // An empty ScriptLanguage counts as Pascal. The warning is given only when the template really
    // has script text or handlers.
    if (!language.isEmpty() && language.compare(QLatin1String("PascalScript"), Qt::CaseInsensitive) != 0) {
        if (!text.trimmed().isEmpty() || hasHandlers(report.root()))
            warn(QStringLiteral("脚本语言 %1 不受支持，模板的脚本不运行，报表照常生成。")
                     .arg(excerpt(language, 40)));
        return nullptr;
    }
    // Blank text skips the parser and yields an empty program, so handlers that name routines are
    // then reported as not found.
    auto program = std::make_shared<ScriptProgram>(text.trimmed().isEmpty() ? ScriptProgram()
                                                                            : ScriptParser::parse(text));
    // Any occurrence of the word counts, including one inside a comment or a string, and plain
    // text containment can only make the flag too eager, never too late.
    if (program->isEmpty() && !hasHandlers(report.root()))
        return nullptr;
    // A script that asks for the page count needs it known, as a memo printing it does.
    if (text.contains(QLatin1String("TotalPages"), Qt::CaseInsensitive))
        plan.usesTotalPages = true;

    // The problems are warned about before the interpreter exists, so each of them appears once
    // per report, not once per pass.
    std::unique_ptr<ScriptRunner> runner(new ScriptRunner(data, std::move(warn)));
    for (const auto& problem : std::as_const(program->problems))
        runner->warn(QStringLiteral("脚本第 %1 行：%2。这部分脚本不运行，报表照常生成。")
                         .arg(problem.first)
                         .arg(excerpt(problem.second, 200)));
    // The interpreter gets the runner itself as its context; this is how scripts reach property,
    // setProperty and method.
    runner->m_interpreter = std::make_unique<ScriptInterpreter>(program, *runner);
    // canonicalFilePath resolves links and is empty for a folder that does not exist, so m_folder
    // stays empty both for an unsaved template and for a missing folder.
    if (!report.filePath().isEmpty())
        runner->m_folder = QFileInfo(QFileInfo(report.filePath()).absolutePath()).canonicalFilePath();
    runner->m_reportName = report.root().name();
    const QString start = report.root().value(QStringLiteral("OnStartReport")).trimmed();
    // An unknown routine leaves m_startReport empty, so startPass skips the event instead of
    // failing on every pass.
    if (!start.isEmpty() && !runner->m_interpreter->hasRoutine(start))
        runner->warn(QStringLiteral("报表的 OnStartReport 事件所指的过程 %1 在脚本中找不到，该事件不运行。")
                         .arg(excerpt(start, 80)));
    else
        runner->m_startReport = start;

    QHash<QString, const TemplateNode*> nodes;
    collectNodes(report.root(), &nodes);
    // Every page, band and object becomes a target even without handlers, so that a script can
    // still read and set it by name. Its index in m_targets is written to the plan's script field
    // only when at least one handler was kept, and -1 otherwise.
    auto add = [&](const QString& name, ObjectPlan* o, BandPlan* b, PagePlan* p) {
        Target t;
        t.name = name;
        t.node = nodes.value(name.toLower());
        t.object = o;
        t.band = b;
        t.page = p;
        bool any = false;
        for (int e = 0; e < 3 && t.node; ++e) {
            const QString handler = t.node->value(QLatin1String(EventNames[e])).trimmed();
            if (handler.isEmpty())
                continue;
            if (!runner->m_interpreter->hasRoutine(handler)) {
                runner->warn(QStringLiteral("%1 的 %2 事件所指的过程 %3 在脚本中找不到，该事件不运行。")
                                 .arg(name, QLatin1String(EventNames[e]), excerpt(handler, 80)));
                continue;
            }
            // A handler without statements is not worth a call per record.
            const auto routine = program->routines.value(handler.toLower());
            // Only a clean routine with an empty body and no initialised locals is dropped; a
            // routine carrying a parse error is kept so that calling it surfaces that error.
            if (routine->error.isEmpty() && routine->body && routine->body->body.empty() &&
                std::none_of(routine->locals.begin(), routine->locals.end(),
                             [](const ScriptVariable& v) { return bool(v.init); }))
                continue;
            t.handlers[e] = handler;
            any = true;
        }
        // Snapshots are taken before any script runs; startPass restores them at the start of each
        // pass.
        const int index = int(runner->m_targets.size());
        if (o) {
            o->script = any ? index : -1;
            t.original = *o;
        }
        if (b) {
            b->script = any ? index : -1;
            t.originalVisible = b->visible;
            t.originalHeight = b->height;
        }
        if (p)
            p->script = any ? index : -1;
        // Names are not unique: several targets can share one list here, and pages without a node
        // all share the empty name.
        runner->m_byName[name.toLower()].append(index);
        runner->m_targets.push_back(std::move(t));
    };
    for (auto& page : plan.pages) {
        add(page->node ? page->node->name() : QString(), nullptr, nullptr, page.get());
        for (auto& band : page->bands) {
            add(band->name, nullptr, band.get(), nullptr);
            for (ObjectPlan& o : band->objects)
                add(o.name, &o, nullptr, nullptr);
        }
        for (ObjectPlan& o : page->pageObjects)
            add(o.name, &o, nullptr, nullptr);
    }
    return runner;
}

// Restoring first means a pass never sees changes made by handlers in an earlier pass; main then
// runs before OnStartReport, so globals are set before the event uses them.
void ScriptRunner::startPass() {
    for (Target& t : m_targets) {
        if (t.object)
            *t.object = t.original;
        if (t.band) {
            t.band->visible = t.originalVisible;
            t.band->height = t.originalHeight;
        }
        t.shown.clear();
        t.hasShown = false;
    }
    m_interpreter->reset();
    m_interpreter->runMain();
    if (!m_startReport.isEmpty())
        m_interpreter->runHandler(m_startReport, m_reportName);
}

// An out-of-range index, such as the -1 written for targets without handlers, or an event with no
// handler returns false without running anything.
bool ScriptRunner::fire(int target, Event event, const QString& shown) {
    if (target < 0 || target >= int(m_targets.size()))
        return false;
    Target& t = m_targets[size_t(target)];
    const QString& handler = t.handlers[int(event)];
    if (handler.isEmpty())
        return false;
    t.shown = shown;
    // The printed text is offered to Text only during AfterData, and it is cleared again
    // afterwards so that later reads fall back to the source.
    t.hasShown = event == Event::AfterData;
    const int before = m_changes;
    m_interpreter->runHandler(handler, t.name);
    t.hasShown = false;
    t.shown.clear();
    // Any successful setProperty during the handler, even one writing the same value, makes this
    // true.
    return m_changes != before;
}

// Text with expressions is scanned again using the template's own delimiters, so bracketed fields
// in script-set text are evaluated like the designer's; other memos take the text literally as one
// segment.
void ScriptRunner::setText(Target& t, const QString& text) {
    ObjectPlan& o = *t.object;
    o.source = text;
    if (o.expressions) {
        const QString delimiters =
            t.node ? t.node->value(QStringLiteral("ExpressionDelimiters"), QStringLiteral("[,]"))
                   : QStringLiteral("[,]");
        o.segments = MemoTextScanner::scan(text, delimiters);
    } else {
        o.segments = {MemoSegment{false, text, QChar(), QString()}};
    }
}

// A picture's file may come from the data; only a file inside the template's own folder is taken, so that a
// value in the database cannot make the report read any file the clerk's account can.
bool ScriptRunner::linkPicture(Target& t, const QVariant& value, QString* error) {
    // An empty value clears the link, so a record without a picture prints none.
    QString path = ValueFormatter::toText(value).trimmed();
    if (path.isEmpty()) {
        t.object->fileLink.clear();
        return true;
    }
    QString why;
    QString canonical;
    switch (TemplateFolder::resolve(path, m_folder, m_folder, &canonical)) {
    case TemplateFolder::Verdict::Inside:
        break;
    case TemplateFolder::Verdict::NoFolder:
        why = QStringLiteral("模板不在文件夹中，不能使用图片文件");
        break;
    case TemplateFolder::Verdict::Absolute:
        why = QStringLiteral("只能使用模板文件夹中的文件，不能用绝对路径");
        break;
    case TemplateFolder::Verdict::ParentStep:
        why = QStringLiteral("只能使用模板文件夹中的文件，不能用“..”");
        break;
    case TemplateFolder::Verdict::Missing:
        why = QStringLiteral("文件不存在");
        break;
    case TemplateFolder::Verdict::Outside:
        why = QStringLiteral("文件链接指向模板文件夹之外");
        break;
    case TemplateFolder::Verdict::NotFile:
        why = QStringLiteral("不是普通文件");
        break;
    }
    if (!why.isEmpty()) {
        // Without a picture rather than with the previous record's; the report goes on.
        t.object->fileLink.clear();
        warn(QStringLiteral("图片 %1 不使用文件“%2”：%3。").arg(t.name, excerpt(path, 120), why));
        *error = QString();
        // A refused file is reported through warn and never through error, so the handler keeps
        // running.
        return true;
    }
    // Handed on as a name inside the folder: printing checks it by the same rule as a FileLink of the template.
    t.object->fileLink = {MemoSegment{false, QDir(m_folder).relativeFilePath(canonical), QChar(), QString()}};
    return true;
}

// Reads come from the first target of that name only. The path is compared with lower-case
// spellings, so it must already arrive lower-cased.
ExpressionContext::Lookup ScriptRunner::property(const QString& object, const QString& path, QVariant* value,
                                                 QString* error) {
    const QList<int> found = m_byName.value(object.toLower());
    if (found.isEmpty())
        return Lookup::NotFound;
    const Target& t = m_targets[size_t(found.first())];
    // Every kind of target answers Name, pages included; pages answer nothing else.
    if (path == QLatin1String("name")) {
        *value = t.name;
        return Lookup::Found;
    }
    // Plan sizes are kept in millimetres; scripts see pixels, multiplied by PixelsPerMm.
    if (t.band) {
        if (path == QLatin1String("visible"))
            *value = t.band->visible;
        else if (path == QLatin1String("height"))
            *value = t.band->height * TemplateStyle::PixelsPerMm;
        else {
            *error = QStringLiteral("未知的属性 %1.%2").arg(t.name, path);
            return Lookup::Failed;
        }
        return Lookup::Found;
    }
    if (!t.object) {
        *error = QStringLiteral("未知的属性 %1.%2").arg(t.name, path);
        return Lookup::Failed;
    }
    const ObjectPlan& o = *t.object;
    const DrawItem& d = o.proto;
    // Font and text properties exist only for memos; colour, position, size and Visible work for
    // every object type.
    const bool memo = o.type == ObjectPlan::Type::Memo;
    if (path == QLatin1String("visible"))
        *value = o.visible;
    else if (memo && (path == QLatin1String("text") || path == QLatin1String("memo") ||
                      path == QLatin1String("memo.text") || path == QLatin1String("lines") ||
                      path == QLatin1String("lines.text")))
        *value = t.hasShown ? t.shown : o.source;
    else if (memo && path == QLatin1String("font.color"))
        *value = colorNumber(d.textColor);
    else if (memo && path == QLatin1String("font.size"))
        *value = qlonglong(std::lround(d.font.pointSizeF()));
    else if (memo && path == QLatin1String("font.name"))
        *value = d.font.family();
    else if (memo && path == QLatin1String("font.style"))
        *value = qlonglong((d.font.bold() ? 1 : 0) | (d.font.italic() ? 2 : 0) |
                           (d.font.underline() ? 4 : 0) | (d.font.strikeOut() ? 8 : 0));
    else if (path == QLatin1String("color") || path == QLatin1String("fill.backcolor"))
        *value = colorNumber(d.fill);
    else if (path == QLatin1String("left"))
        *value = d.rect.left() * TemplateStyle::PixelsPerMm;
    else if (path == QLatin1String("top"))
        *value = d.rect.top() * TemplateStyle::PixelsPerMm;
    else if (path == QLatin1String("width"))
        *value = d.rect.width() * TemplateStyle::PixelsPerMm;
    else if (path == QLatin1String("height"))
        *value = d.rect.height() * TemplateStyle::PixelsPerMm;
    else if (o.type == ObjectPlan::Type::Picture && path == QLatin1String("filelink")) {
        // The link is rebuilt with square brackets around expression parts whatever delimiters the
        // template uses.
        QString link;
        for (const MemoSegment& s : o.fileLink)
            link += s.isExpression ? QLatin1Char('[') + s.text + QLatin1Char(']') : s.text;
        *value = link;
    } else {
        *error = QStringLiteral("未知的属性 %1.%2").arg(t.name, path);
        return Lookup::Failed;
    }
    return Lookup::Found;
}

// A write goes to every target with that name. When a later target refuses the write, the earlier
// ones keep the new value and m_changes is not counted.
ExpressionContext::Lookup ScriptRunner::setProperty(const QString& object, const QString& path,
                                                    const QVariant& value, QString* error) {
    const QList<int> found = m_byName.value(object.toLower());
    if (found.isEmpty())
        return Lookup::NotFound;
    for (int index : found) {
        Target& t = m_targets[size_t(index)];
        double n = 0;
        if (t.band) {
            if (path == QLatin1String("visible"))
                t.band->visible = ExpressionEvaluator::truth(value);
            else if (path == QLatin1String("height")) {
                if (!number(value, &n, error))
                    return Lookup::Failed;
                // Script pixels are turned into millimetres and kept between 0 and 10000.
                t.band->height = std::clamp(TemplateStyle::toMm(n), 0.0, 10000.0);
            } else {
                *error =
                    QStringLiteral("未知的属性 %1.%2（带区只能设置 Visible 和 Height）").arg(t.name, path);
                return Lookup::Failed;
            }
            continue;
        }
        if (!t.object) {
            *error = QStringLiteral("未知的属性 %1.%2").arg(t.name, path);
            return Lookup::Failed;
        }
        ObjectPlan& o = *t.object;
        DrawItem& d = o.proto;
        const bool memo = o.type == ObjectPlan::Type::Memo;
        if (path == QLatin1String("visible")) {
            o.visible = ExpressionEvaluator::truth(value);
        } else if (memo && (path == QLatin1String("text") || path == QLatin1String("memo") ||
                            path == QLatin1String("memo.text") || path == QLatin1String("lines") ||
                            path == QLatin1String("lines.text"))) {
            setText(t, ValueFormatter::toText(value));
        } else if (memo && path == QLatin1String("font.color")) {
            if (!number(value, &n, error))
                return Lookup::Failed;
            // A colour that does not map to a valid QColor falls back to black so the text stays
            // visible; the fill below keeps such a value as it is.
            d.textColor = TemplateStyle::color(qint64(n));
            if (!d.textColor.isValid())
                d.textColor = Qt::black;
        } else if (memo && path == QLatin1String("font.size")) {
            if (!number(value, &n, error))
                return Lookup::Failed;
            if (n < 1 || n > 500) {
                *error = QStringLiteral("字号 %1 不在 1 到 500 之间").arg(n);
                return Lookup::Failed;
            }
            d.font.setPointSizeF(n);
        } else if (memo && path == QLatin1String("font.name")) {
            d.font.setFamily(ValueFormatter::toText(value));
        } else if (memo && path == QLatin1String("font.style")) {
            if (!number(value, &n, error))
                return Lookup::Failed;
            // The number is truncated before its bits are read, so 3.7 becomes 3, bold and italic.
            const qlonglong bits = qlonglong(n);
            d.font.setBold(bits & 1);
            d.font.setItalic(bits & 2);
            d.font.setUnderline(bits & 4);
            d.font.setStrikeOut(bits & 8);
        } else if (path == QLatin1String("color") || path == QLatin1String("fill.backcolor")) {
            if (!number(value, &n, error))
                return Lookup::Failed;
            d.fill = TemplateStyle::color(qint64(n));
        } else if (path == QLatin1String("left") || path == QLatin1String("top") ||
                   path == QLatin1String("width") || path == QLatin1String("height")) {
            if (!number(value, &n, error))
                return Lookup::Failed;
            // Left and top may be negative; width and height are also kept from going below zero.
            const double mm = std::clamp(TemplateStyle::toMm(n), -10000.0, 10000.0);
            const QRectF before = d.rect;
            if (path == QLatin1String("left"))
                d.rect.moveLeft(mm);
            else if (path == QLatin1String("top"))
                d.rect.moveTop(mm);
            else if (path == QLatin1String("width"))
                d.rect.setWidth(std::max(0.0, mm));
            else
                d.rect.setHeight(std::max(0.0, mm));
            // A line runs along its box: it moves and stretches with it.
            auto map = [&](QPointF p) {
                // Each line end keeps its fraction across the box. For a box from 10 with width 20
                // and a point at 20, the fraction is 0.5; with the width set to 40 the point moves
                // to 30. A box of zero width puts the point at the left edge.
                const double fx = before.width() != 0 ? (p.x() - before.left()) / before.width() : 0;
                const double fy = before.height() != 0 ? (p.y() - before.top()) / before.height() : 0;
                return QPointF(d.rect.left() + fx * d.rect.width(), d.rect.top() + fy * d.rect.height());
            };
            d.line = QLineF(map(d.line.p1()), map(d.line.p2()));
        } else if (o.type == ObjectPlan::Type::Picture && path == QLatin1String("filelink")) {
            if (!linkPicture(t, value, error))
                return Lookup::Failed;
        } else {
            *error = QStringLiteral("未知的属性 %1.%2").arg(t.name, path);
            return Lookup::Failed;
        }
    }
    ++m_changes;
    return Lookup::Found;
}

// Each method is a shorthand for a setProperty call, so it updates every same-named target and
// counts as a change. A known name with the wrong number of arguments is reported as an unknown
// method.
ExpressionContext::Lookup ScriptRunner::method(const QString& object, const QString& path,
                                               const QVariantList& args, QString* error) {
    const QList<int> found = m_byName.value(object.toLower());
    if (found.isEmpty())
        return Lookup::NotFound;
    const Target& first = m_targets[size_t(found.first())];
    const bool memo = first.object && first.object->type == ObjectPlan::Type::Memo;
    const bool picture = first.object && first.object->type == ObjectPlan::Type::Picture;
    if (memo && (path == QLatin1String("memo.clear") || path == QLatin1String("lines.clear")) &&
        args.isEmpty())
        return setProperty(object, QStringLiteral("text"), QString(), error);
    if (memo && (path == QLatin1String("memo.add") || path == QLatin1String("lines.add")) &&
        args.size() == 1) {
        // The new line is added after the first target's source text with CRLF, and the joined
        // result is then written to every target with that name.
        const QString text = first.object->source;
        return setProperty(object, QStringLiteral("text"),
                           text.isEmpty()
                               ? ValueFormatter::toText(args.front())
                               : text + QStringLiteral("\r\n") + ValueFormatter::toText(args.front()),
                           error);
    }
    if (picture && path == QLatin1String("picture.loadfromfile") && args.size() == 1)
        return setProperty(object, QStringLiteral("filelink"), args.front(), error);
    *error = QStringLiteral("未知的方法 %1.%2").arg(first.name, path);
    return Lookup::Failed;
}

} // namespace reports::engine
