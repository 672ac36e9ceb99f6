/*
 * Registers the compiled-in resources, once, however often it is called.
 */
#include "Resources.h"

#include <QtCore/qglobal.h>
#include <QDir>

void ensureResources() {
    static const bool once = [] {
        Q_INIT_RESOURCE(resources);
        return true;
    }();
    Q_UNUSED(once);
}
