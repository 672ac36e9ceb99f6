// Writes the legacy tests' office fixture to a file, for a look with other readers and for bench_import:
//   make_office_mdb OUT.mdb [SETS LETTERS_PER_SET]
#include "JetWriter.h"
#include "OfficeFixture.h"

#include <QCoreApplication>
#include <cstdio>

int main(int argc, char* argv[]) {
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() != 2 && args.size() != 4) {
        std::fprintf(stderr, "usage: make_office_mdb OUT.mdb [SETS LETTERS_PER_SET]\n");
        return 2;
    }
    const int sets = args.size() == 4 ? args[2].toInt() : 2;
    const int per = args.size() == 4 ? args[3].toInt() : 3;
    QString error;
    if (!JetWriter::write(OfficeFixture::emptyJet4(), args[1], OfficeFixture::tables(sets, per), &error)) {
        std::fprintf(stderr, "%s\n", qPrintable(error));
        return 1;
    }
    return 0;
}
