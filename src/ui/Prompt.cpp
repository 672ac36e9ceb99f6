/*
 * Routes every message box, file or folder choice, printer choice, URL opening and program start
 * through a PromptBackend. backend() returns the one set by setBackend when there is one,
 * otherwise the widget backend made with the Prompt; the convenience calls only pack their
 * arguments into a Message or FileRequest. The widget backend builds QMessageBox and QFileDialog
 * with Chinese captions. Two helpers serve Qt's file dialog in Chinese: a translator that answers
 * the icon provider's questions from the file dialog's catalogue, and a proxy model that writes
 * the size and date columns in the program's locale.
 */
#include "Prompt.h"

#include <QDesktopServices>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QIdentityProxyModel>
#include <QCoreApplication>
#include <QLocale>
#include <QTranslator>
#include <QMessageBox>
#include <QPrintDialog>
#include <QPrinter>
#include <QProcess>
#include <QPushButton>
#include <cstdio>

namespace {

// Qt 6 asks for the file dialog's kinds of file ("Folder", "%1 File", "Drive" …) under the context of its
// icon provider, while the Chinese catalogue still files them under the file dialog's, as Qt 5 asked: this
// translator passes the one question on under the other name.
class IconProviderTexts : public QTranslator {
public:
    // The catalogue is not owned and must live as long as this translator.
    IconProviderTexts(const QTranslator* catalogue, QObject* parent) : QTranslator(parent), m_catalogue(catalogue) {}
    // An empty answer for any other context lets Qt go on to the other installed translators.
    QString translate(const char* context, const char* source, const char* disambiguation, int n) const override {
        if (qstrcmp(context, "QAbstractFileIconProvider") != 0 && qstrcmp(context, "QFileIconProvider") != 0)
            return {};
        return m_catalogue->translate("QFileDialog", source, disambiguation, n);
    }
    // Reports itself as holding translations although it loads no file of its own.
    bool isEmpty() const override { return false; }

private:
    const QTranslator* m_catalogue;
};

// Qt's file dialog writes sizes and dates in the system's locale, which on a system set to English or to C
// is English ("4.88 KiB", "13 Dec 2026"); the program's own locale (Chinese) writes them here instead.
class LocalisedFileColumns : public QIdentityProxyModel {
public:
    using QIdentityProxyModel::QIdentityProxyModel;
    QVariant data(const QModelIndex& index, int role) const override {
        // In QFileSystemModel, column 1 is the size and column 3 the modification date; only their
        // display text is replaced.
        if (role == Qt::DisplayRole && (index.column() == 1 || index.column() == 3))
            if (auto* files = qobject_cast<QFileSystemModel*>(sourceModel())) {
                const QModelIndex source = mapToSource(index);
                // A 5000-byte file gives 5000/1024 = 4.88, written with one decimal as 4.9 KB;
                // folders show no size.
                if (index.column() == 1)
                    return files->isDir(source) ? QString()
                                                : QLocale().formattedDataSize(files->size(source), 1,
                                                                              QLocale::DataSizeTraditionalFormat);
                return QLocale().toString(files->lastModified(source), QStringLiteral("yyyy-MM-dd HH:mm"));
            }
        // Other columns and roles, and any source that is not a QFileSystemModel, pass through
        // unchanged.
        return QIdentityProxyModel::data(index, role);
    }
};


// The real thing: standard boxes with Chinese button captions, native dialogs and the desktop's shell.
class WidgetPromptBackend final : public PromptBackend {
public:
    Prompt::Button message(const Prompt::Message& m) override {
        QMessageBox box(m.parent);
        box.setWindowTitle(m.title);
        // Names from the user's data ("<b>x</b>", "Table") must read as typed, never as markup.
        box.setTextFormat(Qt::PlainText);
        box.setText(Prompt::normalizeLineBreaks(m.text));
        if (!m.details.isEmpty())
            box.setDetailedText(Prompt::normalizeLineBreaks(m.details));
        switch (m.icon) {
        case Prompt::Information: box.setIcon(QMessageBox::Information); break;
        case Prompt::Question: box.setIcon(QMessageBox::Question); break;
        case Prompt::Warning: box.setIcon(QMessageBox::Warning); break;
        case Prompt::Critical: box.setIcon(QMessageBox::Critical); break;
        }
        struct Pair {
            Prompt::Button ours;
            QMessageBox::StandardButton theirs;
            const char* caption;
        };
        // Buttons are added in this table's order, each with its Chinese caption; the default is
        // set only when it is also among the buttons asked for.
        static const Pair pairs[] = {{Prompt::Ok, QMessageBox::Ok, "确定"},
                                     {Prompt::Yes, QMessageBox::Yes, "是(&Y)"},
                                     {Prompt::No, QMessageBox::No, "否(&N)"},
                                     {Prompt::Cancel, QMessageBox::Cancel, "取消"}};
        for (const Pair& p : pairs) {
            if (!m.buttons.testFlag(p.ours))
                continue;
            QAbstractButton* b = box.addButton(p.theirs);
            b->setText(QString::fromUtf8(p.caption));
            if (m.defaultButton == p.ours)
                box.setDefaultButton(p.theirs);
        }
        const int result = box.exec();
        // exec returns the standard button that was pressed, which is mapped back to ours.
        for (const Pair& p : pairs)
            if (result == p.theirs)
                return p.ours;
        // A result matching none of the four falls back to Cancel when it was offered, else No,
        // else Ok, so a yes-or-no question closed any other way reads as no.
        return m.buttons.testFlag(Prompt::Cancel) ? Prompt::Cancel
               : m.buttons.testFlag(Prompt::No)   ? Prompt::No
                                                  : Prompt::Ok;
    }

    // One request type serves three dialogs; a directory request keeps the default open mode and
    // shows folders only.
    QString fileName(const Prompt::FileRequest& r) override {
        QFileDialog dialog(r.parent, r.caption, r.directory, r.filter);
        switch (r.kind) {
        case Prompt::FileRequest::Open:
            dialog.setFileMode(QFileDialog::ExistingFile);
            dialog.setAcceptMode(QFileDialog::AcceptOpen);
            break;
        case Prompt::FileRequest::Save:
            dialog.setFileMode(QFileDialog::AnyFile);
            dialog.setAcceptMode(QFileDialog::AcceptSave);
            break;
        case Prompt::FileRequest::Directory:
            dialog.setFileMode(QFileDialog::Directory);
            dialog.setOption(QFileDialog::ShowDirsOnly);
            break;
        }
        // Qt's own dialog (where there is no native one) shows sizes and dates in the program's language.
        dialog.setProxyModel(new LocalisedFileColumns(&dialog));
        if (dialog.exec() != QDialog::Accepted)
            return {};
        // Returns an empty string on cancel; otherwise the first selected path.
        return dialog.selectedFiles().value(0);
    }

    bool choosePrinter(QPrinter& printer, QWidget* parent) override {
        QPrintDialog dialog(&printer, parent);
        return dialog.exec() == QDialog::Accepted;
    }

    bool openUrl(const QUrl& url) override { return QDesktopServices::openUrl(url); }

    bool startDetached(const QString& program, const QStringList& arguments) override {
        return QProcess::startDetached(program, arguments);
    }
};

} // namespace

// The widget backend always exists, so backend() has a target whether or not another is set.
Prompt::Prompt() : m_real(std::make_unique<WidgetPromptBackend>()) {}

Prompt::~Prompt() = default;

// The backend is not owned; passing nullptr goes back to the widget backend.
void Prompt::setBackend(PromptBackend* backend) { m_backend = backend; }

PromptBackend& Prompt::backend() { return m_backend ? *m_backend : *m_real; }

// Windows pairs are replaced first so they become one break, not two: "a\r\nb\rc" becomes
// "a\nb\nc".
QString Prompt::normalizeLineBreaks(const QString& text) {
    QString t = text;
    t.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    t.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return t;
}

Prompt::Button Prompt::show(const Message& message) { return backend().message(message); }

void Prompt::information(const QString& text, const QString& title, QWidget* parent) {
    // The braces fill Message in field order: title, text, icon, buttons, default button, parent.
    show({title, text, Information, Ok, Ok, parent});
}

bool Prompt::askYesNo(const QString& text, const QString& title, QWidget* parent) {
    // Only Yes gives true; closing the box any other way yields No through the fallback.
    return show({title, text, Information, Buttons(Yes) | No, Yes, parent}) == Yes;
}

// Same as askYesNo, but No is the default button.
bool Prompt::askYesNoDefaultNo(const QString& text, const QString& title, QWidget* parent) {
    return show({title, text, Information, Buttons(Yes) | No, No, parent}) == Yes;
}

QString Prompt::getOpenFileName(QWidget* parent, const QString& caption, const QString& dir, const QString& filter) {
    return backend().fileName({FileRequest::Open, caption, dir, filter, parent});
}

QString Prompt::getSaveFileName(QWidget* parent, const QString& caption, const QString& proposed,
                                const QString& filter) {
    return backend().fileName({FileRequest::Save, caption, proposed, filter, parent});
}

QString Prompt::getExistingDirectory(QWidget* parent, const QString& caption, const QString& dir) {
    return backend().fileName({FileRequest::Directory, caption, dir, QString(), parent});
}

bool Prompt::choosePrinter(QPrinter& printer, QWidget* parent) { return backend().choosePrinter(printer, parent); }

bool Prompt::openUrl(const QUrl& url) { return backend().openUrl(url); }

// A local path becomes a file URL, so the desktop opens it with its associated program.
bool Prompt::openFile(const QString& path) { return backend().openUrl(QUrl::fromLocalFile(path)); }

bool Prompt::startDetached(const QString& program, const QStringList& arguments) {
    return backend().startDetached(program, arguments);
}

// Qt searches translators newest first, so this one, installed after the catalogue, is asked
// before it and answers only the icon provider's contexts. The application owns it.
void Prompt::installFileKindTexts(const QTranslator* catalogue, QCoreApplication* app) {
    auto* kinds = new IconProviderTexts(catalogue, app);
    kinds->setObjectName(QStringLiteral("qtbase_zh_CN_file_kinds"));
    QCoreApplication::installTranslator(kinds);
}
