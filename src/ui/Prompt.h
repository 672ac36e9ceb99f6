#pragma once

#include <QFlags>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <memory>

class QCoreApplication;
class QPrinter;
class QTranslator;
class QWidget;
class PromptBackend;

// The one door to message boxes, file dialogs and the shell. Everything the program tells or asks the user
// in a standard box goes through here, so that tests can answer and read it (see PromptBackend).
class Prompt {
public:
    enum Icon { Information, Question, Warning, Critical };
    enum Button { NoButton = 0, Ok = 1, Yes = 2, No = 4, Cancel = 8 };
    Q_DECLARE_FLAGS(Buttons, Button)

    struct Message {
        QString title;
        QString text;
        Icon icon = Information;
        Buttons buttons = Ok;
        Button defaultButton = NoButton;
        QWidget* parent = nullptr;
        QString details = {}; // behind the box's 详细信息 button: lines for whoever looks closer (an engine's report)
    };
    struct FileRequest {
        enum Kind { Open, Save, Directory };
        Kind kind = Open;
        QString caption;
        QString directory; // folder or proposed file
        QString filter;
        QWidget* parent = nullptr;
    };

    Prompt();
    // The file dialog's kinds of file (文件夹 …) from Qt's Chinese catalogue, which files them under another
    // name than Qt 6 asks for them; the translator belongs to app.
    static void installFileKindTexts(const QTranslator* catalogue, QCoreApplication* app);
    ~Prompt();
    Prompt(const Prompt&) = delete;
    Prompt& operator=(const Prompt&) = delete;
    // Tests put a scripted backend in place, which stays theirs; nullptr restores the real one.
    void setBackend(PromptBackend* backend);

    // The backend gets the text as the program wrote it (tests compare the program's own words); a box shows it
    // as plain text, never as markup, with CR, LF and CR LF all breaking the line. The program's messages
    // have always broken lines with CR alone, which Qt would otherwise run together.
    Button show(const Message& message);
    // Every line break in text as LF: what a backend that shows text puts on screen.
    static QString normalizeLineBreaks(const QString& text);
    // Title "提示" with the information icon and an OK button: the program's usual notice.
    void information(const QString& text, const QString& title = QStringLiteral("提示"), QWidget* parent = nullptr);
    // Yes and No with the information icon, as the program's questions have always looked. True for Yes.
    bool askYesNo(const QString& text, const QString& title = QStringLiteral("提示"), QWidget* parent = nullptr);
    // The same question where Yes destroys something (a delete, thrown-away input): No is the default, so
    // Enter, or a key meant for the list behind, keeps everything. True only for an explicit Yes.
    bool askYesNoDefaultNo(const QString& text, const QString& title = QStringLiteral("提示"),
                           QWidget* parent = nullptr);

    QString getOpenFileName(QWidget* parent, const QString& caption, const QString& dir, const QString& filter);
    QString getSaveFileName(QWidget* parent, const QString& caption, const QString& proposed,
                            const QString& filter);
    QString getExistingDirectory(QWidget* parent, const QString& caption, const QString& dir);

    // The print dialog: the user picks a printer and pages for printer. False when cancelled.
    bool choosePrinter(QPrinter& printer, QWidget* parent);

    // The shell's default action on an address or file, and starting a program of ours apart from this one.
    bool openUrl(const QUrl& url);
    bool openFile(const QString& path);
    bool startDetached(const QString& program, const QStringList& arguments);

private:
    PromptBackend& backend();
    PromptBackend* m_backend = nullptr; // a test's, not owned
    std::unique_ptr<PromptBackend> m_real;
};
Q_DECLARE_OPERATORS_FOR_FLAGS(Prompt::Buttons)

class PromptBackend {
public:
    virtual ~PromptBackend() = default;
    virtual Prompt::Button message(const Prompt::Message& message) = 0;
    virtual QString fileName(const Prompt::FileRequest& request) = 0;
    virtual bool choosePrinter(QPrinter& printer, QWidget* parent) = 0;
    virtual bool openUrl(const QUrl& url) = 0;
    virtual bool startDetached(const QString& program, const QStringList& arguments) = 0;
};
