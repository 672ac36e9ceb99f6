/*
 * Stands in as the Prompt backend for tests. Every call is logged in a public list and answered
 * from a queue the test fills in advance, or else with a fixed fallback; clear() resets all of it
 * between steps.
 */
#include "PromptScript.h"

#include <QPrinter>

QStringList PromptScript::texts() const {
    QStringList t;
    for (const Shown& s : shown)
        t << s.text;
    return t;
}

void PromptScript::clear() {
    shown.clear();
    answers.clear();
    files.clear();
    fileRequests.clear();
    openedUrls.clear();
    printDialogs = 0;
    started.clear();
    unanswered = 0;
}

Prompt::Button PromptScript::message(const Prompt::Message& m) {
    shown.append({m.title, m.text, m.icon, m.buttons, m.details, m.defaultButton});
    // Queued answers are used in order, whatever buttons the box offers.
    if (!answers.isEmpty())
        return answers.dequeue();
    // Only a box whose buttons are exactly Ok gets Ok without a queued answer, and such a box is
    // not counted as unanswered.
    if (m.buttons == Prompt::Buttons(Prompt::Ok))
        return Prompt::Ok;
    ++unanswered;
    // For example, Yes|No|Cancel gets Cancel, and Yes|No gets No.
    return m.buttons.testFlag(Prompt::Cancel) ? Prompt::Cancel : Prompt::No;
}

QString PromptScript::fileName(const Prompt::FileRequest& request) {
    fileRequests.append(request);
    // An empty queue gives a null string, which the caller sees as a cancelled dialog.
    return files.isEmpty() ? QString() : files.dequeue();
}

bool PromptScript::choosePrinter(QPrinter& printer, QWidget*) {
    ++printDialogs;
    // Every print dialog is counted, even one that is refused because no PDF path is set.
    if (printToPdf.isEmpty())
        return false;
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(printToPdf);
    return true;
}

bool PromptScript::openUrl(const QUrl& url) {
    openedUrls.append(url);
    return openSucceeds;
}

bool PromptScript::startDetached(const QString& program, const QStringList& arguments) {
    started.append(QStringList{program} + arguments);
    return startSucceeds;
}
