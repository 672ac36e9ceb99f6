#pragma once

#include "ReportTemplate.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace reports::engine {

// Reads .fr3 templates. The dialect is looser than XML (raw bytes of the writer's code page in attributes,
// element names in any case, stray text), so this is a small tolerant reader of its own. It refuses, with a
// message a user can act on, what it cannot read faithfully: encrypted files, files cut short or mangled,
// and inherited templates whose parent cannot be found.
class Fr3Reader {
public:
    // The code page of text that is neither UTF-8 nor in an object whose font names its character set: the
    // one of the Windows the templates were written on (936, GBK, on Chinese Windows). The host sets it
    // from its settings once; a reader may be given another one. False, and nothing changed, for a code
    // page this program cannot convert.
    static bool setDefaultLegacyCodePage(int codePage);
    static int defaultLegacyCodePage();
    bool setLegacyCodePage(int codePage);
    int legacyCodePage() const { return m_codePage; }

    // Reads a file; an inherited template's parent is looked up beside it, never outside its folder.
    bool readFile(const QString& path, ReportTemplate* out);
    // Reads bytes (plain or gzip). baseDir is where a parent template is looked for; without one, an
    // inherited template is refused.
    bool readData(const QByteArray& data, ReportTemplate* out, const QString& baseDir = QString());

    QString errorString() const { return m_error; }
    // Things that were read but may not look as intended (an undecodable property stream kept as it is …).
    QStringList warnings() const { return m_warnings; }

private:
    bool readData(const QByteArray& data, ReportTemplate* out, const QString& baseDir, int depth);
    // unicode: the bytes were converted from UTF-16, so no attribute holds the writer's code page.
    bool parse(const QByteArray& data, TemplateNode* root, bool unicode);
    bool resolveParent(const QString& parentName, const QString& baseDir, QString* path);
    bool fail(const QString& message);
    void takeLists(ReportTemplate* out);

    QString m_error;
    QStringList m_warnings;
    QString m_rootDir; // the opened template's folder: parents must lie inside it
    int m_codePage = defaultLegacyCodePage();
    QStringList
        m_chain; // the files of the inheritance being read, to refuse a template that is its own parent
};

} // namespace reports::engine
