/*
 * Turns a DbError from the data layer into the Chinese sentence the user reads. describe() maps
 * each Kind to a fixed text. For bad values, permissions, logins and TLS it hands off to helpers
 * in the anonymous namespace, which choose a wording from e.field and fill in e.value, e.account
 * or e.field. describeConnect() differs from describe() only for NotOurs, which it words as a
 * request to run init. damagedFile() builds the damaged-file text with the path in the platform's
 * separators.
 */
#include "DbMessages.h"

#include <QDir>

namespace DbMessages {

namespace {

// Picks the wording from the field's kind, so the clerk learns which format was expected. Example:
// a Date field DateStart given "2025/1/1" reads “2025/1/1”不是有效的日期（格式为
// yyyy-MM-dd），不能写入字段“DateStart”。 Text and Memo have no format to name and fall through to the
// plain sentence at the end.
QString badValue(const DbError& e) {
    switch (e.fieldKind) {
    case FieldKind::Long:
    case FieldKind::AutoNumber:
        return QStringLiteral("“%1”不是有效的整数，不能写入字段“%2”。").arg(e.value, e.field);
    case FieldKind::Number: return QStringLiteral("“%1”不是有效的数值，不能写入字段“%2”。").arg(e.value, e.field);
    case FieldKind::Date:
        return QStringLiteral("“%1”不是有效的日期（格式为 yyyy-MM-dd），不能写入字段“%2”。").arg(e.value, e.field);
    case FieldKind::YesNo: return QStringLiteral("“%1”不是有效的是/否值，不能写入字段“%2”。").arg(e.value, e.field);
    case FieldKind::Text:
    case FieldKind::Memo: break;
    }
    return QStringLiteral("“%1”不能写入字段“%2”。").arg(e.value, e.field);
}

// The account a refusal concerns, as the clerk reads it.
QString accountOf(const DbError& e) {
    return e.account.isEmpty() ? QStringLiteral("当前帐户") : QStringLiteral("帐户“%1”").arg(e.account);
}

// The role name filled into the GRANT statements. With no account known, the generic 业务员帐户 goes in
// its place, so the sentence still reads whole.
QString role(const DbError& e) { return e.account.isEmpty() ? QStringLiteral("业务员帐户") : e.account; }

QString permission(const DbError& e) {
    const QString who = accountOf(e);
    // The multi-argument QString::arg replaces every occurrence of a marker, so %2 and %3 fill
    // both places where they appear in the text, including the GRANT statement.
    if (e.field == QLatin1String("schema"))
        return QStringLiteral("数据库服务器拒绝了%1：没有在模式“%2”中建立或使用数据表的权限。建立数据表（init）要用数据库的"
                              "所有者帐户；业务员帐户的权限由数据库所有者或服务器管理员授予（GRANT USAGE ON SCHEMA %2 TO %3，"
                              "见说明书“多人同时使用”一节）")
            .arg(who, e.value, role(e));
    if (e.field == QLatin1String("table") || e.field == QLatin1String("sequence"))
        return QStringLiteral("数据库服务器拒绝了%1：没有读写数据表“%2”的权限。请数据库所有者或服务器管理员授权"
                              "（GRANT SELECT, INSERT, UPDATE, DELETE ON ALL TABLES IN SCHEMA public TO %3 及 "
                              "GRANT USAGE, UPDATE ON ALL SEQUENCES IN SCHEMA public TO %3）")
            .arg(who, e.value, role(e));
    if (e.field == QLatin1String("database"))
        return QStringLiteral("数据库服务器拒绝了%1：没有连接数据库“%2”的权限。请服务器管理员授权（GRANT CONNECT ON DATABASE %2 TO %3）")
            .arg(who, e.value, role(e));
    return QStringLiteral("数据库服务器拒绝了%1：没有进行这项操作的权限%2。请数据库所有者或服务器管理员授权")
        .arg(who, e.value.isEmpty() ? QString() : QStringLiteral("（%1）").arg(e.value));
}

// e.field tells where the rejected password came from: a password file, whose path is in e.value,
// or the PGPASSWORD environment variable. Otherwise the refusal is reported without naming a
// source.
QString login(const DbError& e) {
    if (e.field == QLatin1String("password-file"))
        return QStringLiteral("数据库服务器拒绝登录：%1的密码不正确。这个密码取自密码文件 %2，请改正其中这个服务器和用户的"
                              "那一行，或删去它，改为启动时输入密码")
            .arg(accountOf(e), e.value);
    if (e.field == QLatin1String("environment"))
        return QStringLiteral("数据库服务器拒绝登录：%1的密码不正确。这个密码取自环境变量 PGPASSWORD，请改正它").arg(accountOf(e));
    return QStringLiteral("数据库服务器拒绝登录：用户名或密码不正确");
}

// "no-tls" means the server would not encrypt at all. Every other TLS failure is worded as a
// certificate that could not be verified or does not match the host name.
QString tls(const DbError& e) {
    if (e.field == QLatin1String("no-tls"))
        return QStringLiteral("数据库服务器不接受加密连接（TLS），而 RAZConfig.ini 的 SslMode 要求加密。请服务器管理员为服务器"
                              "启用 TLS（ssl = on 并配置证书）");
    return QStringLiteral("无法建立加密连接：数据库服务器的证书无法验证，或与服务器名称不符。请把签发服务器证书的根证书放到"
                          "本机，在 RAZConfig.ini 的 [Database] SslRootCert 中写明它的文件（或放在 libpq 的默认位置 "
                          "~/.postgresql/root.crt），并确认 Host 写的是证书上的服务器名称");
}

} // namespace

// Only NotOurs is worded differently here, because when connecting it means the server database
// lacks the program's tables. Every other kind reads exactly as describe() gives it.
QString describeConnect(const DbError& e) {
    if (e.kind == DbError::Kind::NotOurs)
        return QStringLiteral("服务器上的数据库还没有建立本系统的数据表（请先用数据库的所有者帐户运行 intro-letters-cli init）");
    return describe(e);
}

// Kind::None gives an empty string. The return after the switch covers any value outside the
// listed kinds.
QString describe(const DbError& e) {
    using K = DbError::Kind;
    switch (e.kind) {
    case K::None: return {};
    case K::Missing: return QStringLiteral("文件不存在");
    case K::NotReadable: return QStringLiteral("文件无法读取");
    case K::CannotOpen: return QStringLiteral("文件或它所在的文件夹无法打开或写入");
    case K::WrongKeyOrNotDatabase: return QStringLiteral("数据库密钥不正确，或文件不是本系统的数据库");
    case K::Damaged: return QStringLiteral("数据库文件已损坏");
    case K::NotOurs: return QStringLiteral("文件不是本系统的数据库（没有结构版本记录）");
    case K::AlreadyExists: return QStringLiteral("文件已存在，不会覆盖");
    case K::ReadOnly: return QStringLiteral("数据库文件是只读的，修改无法保存");
    case K::DiskFull: return QStringLiteral("磁盘空间不足，修改无法保存");
    case K::Busy: return QStringLiteral("数据库正被其他程序占用，请稍后再试");
    case K::Constraint: return QStringLiteral("数据与已有记录冲突（重复，或缺少关联的记录），没有保存");
    // Whoever wrote the trigger wrote its words for the user.
    case K::TriggerRefusal: return e.engineText;
    case K::Io: return QStringLiteral("读写数据库文件时出错");
    case K::BadStatement: return QStringLiteral("SQL 语句有误");
    case K::Engine: return QStringLiteral("数据库操作失败");
    case K::NotOpen: return QStringLiteral("数据库未打开");
    case K::EmptyStatement: return QStringLiteral("SQL 语句为空");
    case K::SeveralStatements: return QStringLiteral("一次只能执行一条 SQL 语句");
    case K::ParameterCount:
        // Example: a statement with three placeholders given two values reads 需要 3 个，提供了 2 个.
        return QStringLiteral("SQL 参数个数不符：需要 %1 个，提供了 %2 个。").arg(e.expected).arg(e.given);
    case K::NotAQuery: return QStringLiteral("查询只能执行返回记录的语句");
    case K::SetClosed: return QStringLiteral("数据集没有打开");
    case K::NotUpdatable: return QStringLiteral("这个查询的结果不能修改");
    case K::NotEditing: return QStringLiteral("数据集不在编辑状态");
    case K::NoRecordToEdit: return QStringLiteral("没有可以修改的记录");
    case K::NoRecordToDelete: return QStringLiteral("没有可以删除的记录");
    case K::NoSuchField: return QStringLiteral("没有字段“%1”").arg(e.field);
    case K::AutoNumberField: return QStringLiteral("字段“%1”由数据库自动编号，不能写入").arg(e.field);
    case K::BadValue: return badValue(e);
    case K::RecordGone: return QStringLiteral("记录已不在数据库中");
    case K::RecordGoneNotSaved: return QStringLiteral("记录已不在数据库中，修改没有保存");
    case K::ServerUnreachable:
        return QStringLiteral("无法连接数据库服务器，或连接已中断；刚才的操作没有保存。请检查网络和服务器后重试");
    case K::ServerLogin: return login(e);
    case K::ServerPermission: return permission(e);
    case K::ServerTls: return tls(e);
    case K::ServerTimeout:
        return QStringLiteral("数据库服务器没有在规定时间内完成操作，操作已取消，没有保存。请稍后重试；一直如此时请检查网络和服务器");
    case K::ChangedByOther: return QStringLiteral("此记录已被其他用户修改，请刷新后重试。");
    }
    return QStringLiteral("数据库操作失败");
}

// The path is shown with native separators, so C:/data/raz.db appears as C:\data\raz.db on
// Windows.
QString damagedFile(const QString& path) {
    return QStringLiteral("数据库文件已损坏（%1）……请使用“压缩修复”修复。").arg(QDir::toNativeSeparators(path));
}

} // namespace DbMessages
