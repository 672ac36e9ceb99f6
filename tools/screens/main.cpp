// Renders every screen of the program, with sample data, to PNG files so that anyone can look at the UI
// without running it by hand. Usage: intro-letters-screens DIR
#include "ScreenWorld.h"

#include "core/Login.h"
#include "core/Splash.h"
#include "ui/Skin.h"

#include <QApplication>
#include <QDir>
#include <QWidget>
#include <cstdio>

namespace {

int failures = 0;

void save(QWidget& w, const QString& dir, const QString& name) {
    w.show();
    QApplication::processEvents();
    const QString path = QDir(dir).filePath(name + QStringLiteral(".png"));
    if (!w.grab().save(path)) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
        ++failures;
        return;
    }
    std::printf("%s\n", qPrintable(path));
}

} // namespace

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    Skin::apply(app);
    if (argc < 2) {
        std::fprintf(stderr, "usage: intro-letters-screens DIR\n");
        return 2;
    }
    const QString dir = QString::fromLocal8Bit(argv[1]);
    QDir().mkpath(dir);

    ScreenWorld world;
    if (!world.ok()) {
        std::fprintf(stderr, "cannot make the sample world: %s\n", qPrintable(world.error()));
        return 1;
    }

    {
        TFrmSplash splash;
        splash.Timer1.stop();
        save(splash, dir, QStringLiteral("splash"));
    }
    {
        TFrmLogin login(world.ctx());
        save(login, dir, QStringLiteral("login"));
    }
    return failures == 0 ? 0 : 1;
}
