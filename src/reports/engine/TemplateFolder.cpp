/*
 * Turns a file name written in a template into a real file path inside the template's folder, or
 * into a verdict saying why not; `path` is set only when the verdict is Inside.
 */
#include "TemplateFolder.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>

namespace reports::engine::TemplateFolder {

bool isAbsoluteName(const QString& name) {
    static const QRegularExpression drive(QStringLiteral("^[A-Za-z]:"));
    return name.startsWith(QLatin1Char('/')) || name.startsWith(QLatin1Char('\\')) || QDir::isAbsolutePath(name) ||
           drive.match(name).hasMatch();
}

Verdict resolve(const QString& name, const QString& baseDir, const QString& rootDir, QString* path) {
    if (baseDir.isEmpty())
        return Verdict::NoFolder;
    const QString written = QString(name).replace(QLatin1Char('\\'), QLatin1Char('/')).trimmed();
    // Both spellings are checked, so "C:\x" and "\\host\x" count as absolute before or after the
    // backslashes become slashes.
    if (isAbsoluteName(name.trimmed()) || isAbsoluteName(written))
        return Verdict::Absolute;
    const QString cleaned = QDir::cleanPath(written);
    // cleanPath folds inner steps, so "a/../../x" becomes "../x" and is refused here.
    if (cleaned == QLatin1String("..") || cleaned.startsWith(QLatin1String("../")))
        return Verdict::ParentStep;
    const QFileInfo info(QDir(baseDir).absoluteFilePath(cleaned));
    if (!info.exists())
        return Verdict::Missing;
    const QString root = QFileInfo(rootDir.isEmpty() ? baseDir : rootDir).canonicalFilePath();
    const QString real = info.canonicalFilePath();
    // Canonical paths follow links. The added slash keeps "/tpl2/x" from passing for root "/tpl",
    // and it also refuses the root itself.
    if (root.isEmpty() || !real.startsWith(root + QLatin1Char('/')))
        return Verdict::Outside;
    if (!QFileInfo(real).isFile())
        return Verdict::NotFile;
    *path = real;
    return Verdict::Inside;
}

} // namespace reports::engine::TemplateFolder
