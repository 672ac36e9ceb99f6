#include "Localisation.h"

#include "Prompt.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

namespace Localisation {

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
    Prompt::installFileKindTexts(translator, &app);
    return true;
}

} // namespace Localisation
