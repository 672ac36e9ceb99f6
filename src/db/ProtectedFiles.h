#pragma once

#include <QList>
#include <QString>

// The files the program lives on, which no save dialog and no command's output may ever write: the live
// database with the files kept beside it (the engine's journal, our lock, a copy on its way in), the settings,
// the kept backups. A name is judged by the file it reaches, not by how it is spelled: where the file exists,
// by device and inode (a second hard link, a symbolic link, "..", another case on a folder that ignores it);
// where it does not, by the real folder it would be made in and its name. QtCore and the standard library
// only, so that both the dialogs and the command-line tool use this one rule.
class ProtectedFiles {
public:
    // What the file is about to receive. A backup may go into the backup folder; nothing else may.
    enum class Purpose { Output, Backup };

    // path and every file in the same folder whose name starts with path's name (compared without case):
    // "Data.mdb" covers "Data.mdb-journal", "Data.mdb.lock", "Data.mdb.new" … what names the file, in the
    // clerk's words, goes into the refusal.
    void addFamily(const QString& path, const QString& what);
    // Every file below folder, at any depth. backups: a backup may still be written there.
    void addFolder(const QString& folder, const QString& what, bool backups);

    bool isEmpty() const { return m_families.isEmpty() && m_folders.isEmpty(); }

    // Empty when target may be written for purpose; otherwise the reason, in Chinese, naming target.
    QString refusal(const QString& target, Purpose purpose = Purpose::Output) const;

private:
    struct Entry {
        QString path;
        QString what;
        bool backups = false;
    };
    QList<Entry> m_families;
    QList<Entry> m_folders;
};
