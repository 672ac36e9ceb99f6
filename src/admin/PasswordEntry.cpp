#include "PasswordEntry.h"

#include "core/EncPass.h"
#include "core/PubModule.h"
#include "ui/Prompt.h"

bool AcceptNewPassword(Prompt& prompt, QWidget* parent, const QString& newPass, const QString& confirm,
                       QString* hash) {
    const QString typed = TrimBlanks(newPass);
    const QString again = TrimBlanks(confirm);
    if (typed.isEmpty() || again.isEmpty()) {
        prompt.information(QStringLiteral("密码不能为空，请检查后重新输入。"), QStringLiteral("提示"), parent);
        return false;
    }
    if (typed != again) {
        prompt.information(QStringLiteral("\"新密码\"与\"确认密码\"不一致，请检查后重新输入。"), QStringLiteral("提示"),
                           parent);
        return false;
    }
    // The login checks what is typed against this string, so the blanks at the ends must be left out then too.
    *hash = HashPassword(typed);
    if (hash->isEmpty()) {
        prompt.show({QStringLiteral("提示"), QStringLiteral("无法生成密码摘要，密码没有保存。"), Prompt::Critical,
                     Prompt::Ok, Prompt::Ok, parent});
        return false;
    }
    return true;
}
