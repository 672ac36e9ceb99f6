#pragma once

#include <QObject>
#include <QString>
#include <QtGlobal>

// A window's part by its object name, as a clerk's script would find it; a missing part ends the test
// program at once with the name, rather than failing later on a null pointer.
template <class T>
T* part(const QObject& owner, const char* name) {
    T* found = owner.findChild<T*>(QLatin1String(name));
    if (!found)
        qFatal("no %s named %s in %s", T::staticMetaObject.className(), name, qPrintable(owner.objectName()));
    return found;
}
