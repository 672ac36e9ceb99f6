#pragma once

#include <QString>

// Where the server engine finds its database: the [Database] entries of RAZConfig.ini. Host may name several
// servers separated by commas (a replicated pair); the one that takes writes is chosen at connect time.
// The password never comes from the settings file: it is either in libpq's own password file or asked at
// start-up and held here for the run only.
struct ServerSettings {
    QString host;
    QString port;
    QString name;
    QString user;
    QString sslMode;
    QString sslRootCert; // the file of the certificate authority that signs the server's certificate
    QString password;

    // How the server is named to the user: host (or hosts) and database, without any password.
    QString display() const {
        QString h = host.isEmpty() ? QStringLiteral("localhost") : host;
        if (!port.isEmpty() && !h.startsWith(QLatin1Char('/')))
            h += QLatin1Char(':') + port;
        return name.isEmpty() ? h : h + QLatin1Char('/') + name;
    }
};
