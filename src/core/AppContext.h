#pragma once

#include <QObject>
#include <QStringList>

class AppSettings;
class Database;
class Prompt;
class QWidget;
class TDataFrmCon;

// The session of one run: who is logged in with which rights, which account set is open, and the services
// every window needs (the data module's connection, Prompt, the settings, the program folder). main() makes
// one and hands it down by reference, so a test can build a fresh world.
class AppContext : public QObject {
    Q_OBJECT
public:
    AppContext(TDataFrmCon& dataModule, Prompt& prompt, AppSettings& settings, const QString& programFolder);

    TDataFrmCon& DataFrmCon;
    Prompt& prompt;
    AppSettings& settings;
    const QString programFolder;
    Database& connection() const;

    QString CurrentOperator;
    int CurrentItemID = 0;
    int CurrentItemYear = 0;
    int AutoBackupOnExit = 0;

    // Replaces the rights by the lines of text (line breaks CR LF, CR or LF).
    void LoadRights(const QString& text);
    const QStringList& OperatorRights() const { return m_rights; }
    // "0" when no line is named key (names compare without case); else the value of the first such line.
    QString GetRight(const QString& key) const;
    // True when GetRight(key) is exactly "1"; otherwise tells the operator, once, and returns false: the
    // caller stops at once (`if (!ctx.CheckRight("P1")) return;`).
    bool CheckRight(const QString& key, QWidget* parent = nullptr);

    // A successful login: the operator and the rights change together and the main window is told.
    void SetOperator(const QString& name, const QString& rightsText);

signals:
    void operatorChanged(const QString& name);

private:
    QStringList m_rights;
};
