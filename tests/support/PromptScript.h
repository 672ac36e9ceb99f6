#pragma once

#include "ui/Prompt.h"

#include <QList>
#include <QQueue>
#include <QStringList>
#include <QUrl>

// Answers and records what the program shows through Prompt. Queue answers before the step that asks;
// a box that finds no queued answer gets OK when it only has OK, and otherwise No/Cancel, and is counted
// in unanswered so a test can tell a question it did not expect.
class PromptScript : public PromptBackend {
public:
    struct Shown {
        QString title;
        QString text;
        Prompt::Icon icon;
        Prompt::Buttons buttons;
        QString details;
        Prompt::Button defaultButton = Prompt::NoButton;
    };

    QList<Shown> shown;
    QQueue<Prompt::Button> answers;
    QQueue<QString> files; // answers for file dialogs; empty means cancelled
    QList<Prompt::FileRequest> fileRequests;
    QList<QUrl> openedUrls;
    // The print dialog: when set, it is accepted with the printer writing a PDF to this file.
    QString printToPdf;
    int printDialogs = 0;
    QList<QStringList> started; // program followed by its arguments
    bool startSucceeds = true;
    bool openSucceeds = true;
    int unanswered = 0;

    void answer(Prompt::Button b) { answers.enqueue(b); }
    void answerFile(const QString& path) { files.enqueue(path); }
    QStringList texts() const;
    QString lastText() const { return shown.isEmpty() ? QString() : shown.last().text; }
    void clear();

    Prompt::Button message(const Prompt::Message& m) override;
    QString fileName(const Prompt::FileRequest& request) override;
    bool choosePrinter(QPrinter& printer, QWidget* parent) override;
    bool openUrl(const QUrl& url) override;
    bool startDetached(const QString& program, const QStringList& arguments) override;
};
