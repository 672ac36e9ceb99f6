#include "Localisation.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

namespace Localisation {

namespace {

// Qt 6 asks for the file dialog's kinds of file ("Folder", "%1 File", "Drive" …) under the context of its
// icon provider, while the Chinese catalogue still files them under the file dialog's, as Qt 5 asked: this
// translator passes the one question on under the other name.
class IconProviderTexts : public QTranslator {
public:
    IconProviderTexts(const QTranslator* catalogue, QObject* parent) : QTranslator(parent), m_catalogue(catalogue) {}
    QString translate(const char* context, const char* source, const char* disambiguation, int n) const override {
        if (qstrcmp(context, "QAbstractFileIconProvider") != 0 && qstrcmp(context, "QFileIconProvider") != 0)
            return {};
        return m_catalogue->translate("QFileDialog", source, disambiguation, n);
    }
    bool isEmpty() const override { return false; }

private:
    const QTranslator* m_catalogue;
};

} // namespace

bool install(QCoreApplication& app) {
    // Month and day names of the calendars come from the locale, not from the translation.
    QLocale::setDefault(QLocale(QLocale::Chinese, QLocale::China));

    const QString name = QStringLiteral("qtbase_zh_CN");
    if (app.findChild<QTranslator*>(name, Qt::FindDirectChildrenOnly))
        return true;
    auto* translator = new QTranslator(&app);
    translator->setObjectName(name);
    if (!translator->load(name, QLibraryInfo::path(QLibraryInfo::TranslationsPath)) ||
        !QCoreApplication::installTranslator(translator)) {
        delete translator;
        return false;
    }
    auto* kinds = new IconProviderTexts(translator, &app);
    kinds->setObjectName(QStringLiteral("qtbase_zh_CN_file_kinds"));
    QCoreApplication::installTranslator(kinds);
    return true;
}

} // namespace Localisation
