/*
 * Identifies the operator of a command before it changes or exports data. identify takes the name
 * from --operator or a terminal question, and the password from --password-file or a hidden
 * terminal prompt. It then opens the users' database through openUsers, reads the first I_SysUser
 * row of that name, and checks both the password and the rights. Each refusal goes to standard
 * error through refuse. askTerminal gives a null string when there is no terminal and an empty one
 * for an empty line, and identify relies on that difference.
 */
#include "CliOperator.h"

#include "core/AppSettings.h"
#include "core/DbMessages.h"
#include "core/EncPass.h"
#include "core/ProgramFolder.h"
#include "core/PubModule.h"
#include "db/Database.h"
#include "db/RecordSet.h"

#include <QCommandLineParser>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringList>
#include <cstdio>

#ifdef Q_OS_UNIX
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>
#endif

namespace CliOperator {

namespace {

const QString OperatorOption = QStringLiteral("operator");
const QString PasswordFileOption = QStringLiteral("password-file");

// Prints the reason after the error prefix and always returns false, so a check can end with
// return refuse(...).
bool refuse(const QString& text) {
    std::fprintf(stderr, "错误：%s\n", qPrintable(text));
    return false;
}

#ifdef Q_OS_UNIX
// A line typed on the terminal; without echo for a password. Null when there is no terminal to ask on.
QString askTerminal(const QString& question, bool secret) {
    // A script's command (input from a pipe or a file) is never held up by a question nobody sees.
    if (!::isatty(STDIN_FILENO))
        return QString();
    // The question goes to /dev/tty rather than standard output, so a command whose output is
    // redirected keeps only its own output there.
    std::FILE* tty = std::fopen("/dev/tty", "r+");
    if (!tty)
        return QString();
    std::fprintf(tty, "%s", question.toLocal8Bit().constData());
    std::fflush(tty);
    termios before{};
    // Echo is turned off only when the terminal's settings could be read; otherwise the line is
    // read with echo and nothing needs restoring afterwards.
    const bool hide = secret && tcgetattr(fileno(tty), &before) == 0;
    if (hide) {
        termios quiet = before;
        quiet.c_lflag &= ~tcflag_t(ECHO);
        // TCSAFLUSH discards input typed before the prompt, so an early keystroke does not become
        // part of the answer.
        tcsetattr(fileno(tty), TCSAFLUSH, &quiet);
    }
    // A line longer than the buffer is cut to its first 1023 bytes.
    char line[1024];
    const bool read = std::fgets(line, sizeof line, tty) != nullptr;
    if (hide) {
        // The saved settings are put back whether or not a line was read, so echo always returns;
        // the newline replaces the one the hidden Enter did not show.
        tcsetattr(fileno(tty), TCSAFLUSH, &before);
        std::fprintf(tty, "\n");
    }
    std::fclose(tty);
    if (!read)
        return QString();
    QString text = QString::fromLocal8Bit(line);
    while (text.endsWith(QLatin1Char('\n')) || text.endsWith(QLatin1Char('\r')))
        text.chop(1);
    // An empty line must come back as an empty, non-null string, because identify takes a null
    // password to mean no terminal and refuses with another message.
    return text.isNull() ? QStringLiteral("") : text;
}
#else
// Without Unix terminal control there is never a terminal to ask, so the name must come from
// --operator and the password from --password-file.
QString askTerminal(const QString&, bool) { return QString(); }
#endif

// The first line of a file that only its owner may read and write.
bool readPasswordFile(const QString& path, QString* password) {
    const QString shown = QDir::toNativeSeparators(path);
#ifdef Q_OS_UNIX
    struct stat st {};
    // A missing file and one that stat cannot reach both end with the not-found message.
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return refuse(QStringLiteral("找不到密码文件“%1”。").arg(shown));
    if (!S_ISREG(st.st_mode))
        return refuse(QStringLiteral("密码文件“%1”不是普通文件。").arg(shown));
    if (st.st_uid != ::geteuid())
        return refuse(QStringLiteral("密码文件“%1”不属于当前用户，不能使用。").arg(shown));
    // Any group or other permission bit refuses the file. A mode of 0644 is reported as 644; only
    // modes with those six bits clear, such as 600 or 700, pass.
    if (st.st_mode & (S_IRWXG | S_IRWXO))
        return refuse(QStringLiteral("密码文件“%1”其他用户也可以读写（权限 %2），不能使用；"
                                     "请改为只有本人可以读写（chmod 600）。")
                          .arg(shown, QString::number(st.st_mode & 0777, 8)));
#endif
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return refuse(QStringLiteral("无法读取密码文件“%1”：%2").arg(shown, file.errorString()));
    // A password is one short line: a huge file is not one, and must not be read whole.
    QString line = QString::fromUtf8(file.readLine(4096));
    // Only line endings are removed: blanks stay in the password, and an empty first line gives an
    // empty password.
    while (line.endsWith(QLatin1Char('\n')) || line.endsWith(QLatin1Char('\r')))
        line.chop(1);
    *password = line;
    return true;
}

// Opens the database that holds I_SysUser. That is a server when Source::Server is asked, or when
// Source::Configured is asked and the settings use a server; otherwise it is the folder's database
// file, opened read-only. A server password comes only from PGPASSWORD, and a missing file is
// reported with its path.
bool openUsers(Database& db, Source source, QString* error) {
    const QString folder = ProgramFolder::path();
    const AppSettings settings(folder);
    db.setDescriber(&DbMessages::describe);
    const bool server = source == Source::Server || (source == Source::Configured && settings.usesServer());
    if (server) {
        ServerSettings s = settings.serverSettings();
        s.password = qEnvironmentVariable("PGPASSWORD");
        return db.openServer(s, error);
    }
    const QString path = ProgramFolder::databasePath(folder);
    if (!QFileInfo(path).isFile()) {
        *error = QStringLiteral("%1 处没有数据库").arg(QDir::toNativeSeparators(path));
        return false;
    }
    return db.open(path, settings.databaseKey(), error, Database::Access::ReadOnly);
}

} // namespace

// Both options take a value and neither is required here; identify decides what is missing.
void addOptions(QCommandLineParser& parser) {
    parser.addOption(QCommandLineOption(OperatorOption, QStringLiteral("执行命令的操作员（用户名）。"),
                                        QStringLiteral("NAME")));
    parser.addOption(QCommandLineOption(PasswordFileOption,
                                        QStringLiteral("从只有本人可读的文件中读取操作员的密码（第一行）；"
                                                       "不给出时在终端上输入。"),
                                        QStringLiteral("FILE")));
}

// The captions of the rights are joined with 、 and that mark becomes 或, because holding any one
// right is enough; two rights A and B read as needing A或B. An empty list means logging in alone.
QString rightsOf(const QList<Right>& anyOf) {
    if (anyOf.isEmpty())
        return QStringLiteral("需要操作员登录");
    return QStringLiteral("需要操作员拥有%1权限").arg(RightSet::captions(anyOf).replace(QStringLiteral("、"), QStringLiteral("或")));
}

bool identify(const QCommandLineParser& parser, const QString& command, const QList<Right>& anyOf, Operator* who,
              Source source) {
    // The terminal is asked only when --operator is absent; an --operator given with an empty
    // value trims to empty and is refused below without asking.
    QString name = parser.value(OperatorOption);
    if (!parser.isSet(OperatorOption))
        name = askTerminal(QStringLiteral("操作员："), false);
    name = TrimBlanks(name);
    if (name.isEmpty())
        return refuse(QStringLiteral("%1 %2：请用 --operator NAME 给出操作员，并在终端上输入密码或用 "
                                     "--password-file FILE 给出只有本人可读的密码文件。")
                          .arg(command, rightsOf(anyOf)));
    QString password;
    // A password file, when given, wins over the terminal, and its failure ends identify with the
    // reason already printed.
    if (parser.isSet(PasswordFileOption)) {
        if (!readPasswordFile(parser.value(PasswordFileOption), &password))
            return false;
    } else {
        password = askTerminal(QStringLiteral("操作员“%1”的密码：").arg(name), true);
        // Null means there was no terminal; an empty typed password still goes on to the check.
        if (password.isNull())
            return refuse(QStringLiteral("%1 需要操作员“%2”的密码：没有可以输入密码的终端，请用 --password-file FILE "
                                         "给出只有本人可读的密码文件。")
                              .arg(command, name));
    }

    Database db;
    QString error;
    if (!openUsers(db, source, &error))
        return refuse(QStringLiteral("无法核对操作员：") + error);
    RecordSet rows(db);
    if (!rows.open(QStringLiteral("Select Pass, Pur From I_SysUser Where Name=?"), {name}, nullptr))
        return refuse(QStringLiteral("无法核对操作员：") + rows.lastError());
    const AppSettings settings(ProgramFolder::path());
    // Like the login: the first row of the name decides.
    if (rows.recordCount() == 0 || CheckPassword(rows.text(0, 0), password, settings.passwordCodecKey()) == PasswordMatch::No)
        return refuse(QStringLiteral("操作员“%1”不存在或密码不正确。").arg(name));
    // The rights come from the Pur column of the same first row whose password was checked.
    const RightSet rights = RightSet::fromText(rows.text(0, 1));
    // With no required rights any checked user passes; otherwise holding one right of anyOf is
    // enough.
    bool allowed = anyOf.isEmpty();
    for (Right r : anyOf)
        allowed = allowed || rights.has(r);
    if (!allowed)
        return refuse(QStringLiteral("当前操作员：“%1”  您没有操作此功能的权限?（%2 %3）")
                          .arg(name, command, rightsOf(anyOf)));
    *who = {name, rights};
    return true;
}

} // namespace CliOperator
