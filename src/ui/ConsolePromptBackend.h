#pragma once

#include "Prompt.h"

// For command-line tools: boxes become lines on standard error, questions are answered with their
// escape button, and nothing is opened or printed.
class ConsolePromptBackend : public PromptBackend {
public:
    Prompt::Button message(const Prompt::Message& message) override;
    QString fileName(const Prompt::FileRequest&) override { return {}; }
    bool choosePrinter(QPrinter&, QWidget*) override { return false; }
    bool openUrl(const QUrl&) override { return false; }
    bool startDetached(const QString&, const QStringList&) override { return false; }
};
