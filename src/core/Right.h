#pragma once

#include <QList>
#include <QString>
#include <array>
#include <cstdint>

// The sixteen rights a user may hold. Stored as the rights text of I_SysUser.Pur: one line per right, "P" and
// its number, "=", "1" when granted ("P3=1"); the number is the enumerator's value.
enum class Right : std::uint8_t {
    LetterEdit = 1,     // 介绍信修改
    LetterPrint,        // 介绍信打印
    LetterFind,         // 介绍信查找
    LetterChart,        // 介绍信分析
    Staff,              // 介绍信人员维护 (also the account sets)
    AccountSets,        // 介绍信帐套维护 (asked by no command)
    LetterDesign,       // 介绍信报表设计
    AttorneyPrint,      // 委托书打印
    AttorneyFind,       // 委托书查找
    AttorneyDesign,     // 委托书报表设计
    CompanyInfo,        // 公司信息修改
    ChangePassword,     // 更改密码
    UserManagement,     // 用户管理
    RightsManagement,   // 权限管理
    BackupRestore,      // 备份与恢复
    SystemSettings,     // 系统设置
};

namespace Rights {

constexpr int kCount = 16;

// All sixteen in the order of their numbers, which is the order of the rights dialog's list.
const std::array<Right, kCount>& all();
// The right of item i (0 to 15) of that list.
inline Right at(int item) { return Right(item + 1); }
inline int number(Right right) { return int(right); }
// "P1" … "P16": the name of the right's line in the rights text.
QString key(Right right);
// The caption of the rights dialog: "介绍信修改" … "系统设置".
QString caption(Right right);
// The right whose line is named key (without regard to case), or false.
bool fromKey(const QString& key, Right* right);

} // namespace Rights

// The rights a rights text grants, read the way the login reads it: a line's name is the text before its first
// "=", names compare without case, the first line of a name counts, and only the value "1" grants.
class RightSet {
public:
    RightSet() = default;
    static RightSet all();
    static RightSet fromText(const QString& text);
    // Sixteen lines "Pn=1" or "Pn=0", in order, each ended by CR LF.
    QString text() const;

    bool has(Right right) const { return m_bits & bit(right); }
    void set(Right right, bool granted);
    bool isEmpty() const { return m_bits == 0; }
    // What this set holds that other does not, in the order of their numbers.
    QList<Right> beyond(const RightSet& other) const;
    // The captions of rights, joined with "、".
    static QString captions(const QList<Right>& rights);
    bool operator==(const RightSet&) const = default;

private:
    static std::uint32_t bit(Right right) { return 1u << int(right); }
    std::uint32_t m_bits = 0;
};
