#include "AddEditRef.h"

#include "attorney/ClientPick.h"
#include "core/ADOClass.h"
#include "core/AppContext.h"
#include "core/DialogChrome.h"
#include "core/PersonChecks.h"
#include "core/PubModule.h"
#include "core/RowWrites.h"
#include "core/StaffRoles.h"
#include "core/TextLimits.h"
#include "db/Database.h"
#include "db/FieldValue.h"
#include "store/IntroducedCount.h"
#include "store/LetterDates.h"
#include "ui/AmountTyping.h"
#include "ui/DateTyping.h"
#include "ui/Prompt.h"
#include "ui_AddEditRef.h"

#include <QAbstractSpinBox>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLocale>
#include <QRegularExpression>
#include <QScreen>
#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>

namespace {

const QString RefListTable = QStringLiteral("R_RefList");
const QString DateFormat = QStringLiteral("yyyy-MM-dd");
const QString Title = QStringLiteral("提示");

// A fee as the total reads it: a decimal number, or 0 for anything else.
double amountOf(const QString& text) {
    bool ok = false;
    const double v = QLocale::c().toDouble(text.trimmed(), &ok);
    return ok && std::isfinite(v) ? v : 0.0;
}

// An amount as the editor accepts it: plain decimal digits with at most one point, no sign, no exponent and
// no blanks but at the ends. Kept as its digits, so that the limit is checked on what was typed and not on a
// rounded double.
struct PlainAmount {
    QString whole;    // without leading zeros; empty for 0
    QString fraction; // the digits after the point, as typed

    // Every amount stays below ten trillion yuan (10^13), alone and added up.
    static constexpr int LimitDigits = 13;

    static std::optional<PlainAmount> read(const QString& typed) {
        static const QRegularExpression plain(QStringLiteral("^(?:([0-9]+)(?:\\.([0-9]*))?|\\.([0-9]+))$"));
        const QString t = typed.trimmed();
        if (t.isEmpty())
            return PlainAmount{};
        const QRegularExpressionMatch m = plain.match(t);
        if (!m.hasMatch())
            return std::nullopt;
        PlainAmount a;
        a.whole = m.captured(1);
        while (a.whole.startsWith(QLatin1Char('0')))
            a.whole.remove(0, 1);
        a.fraction = m.captured(2) + m.captured(3); // one of the two is empty
        return a;
    }

    bool belowLimit() const { return whole.size() <= LimitDigits; }

    // Money is kept to the fen: a third decimal that is not 0 names an amount no one can pay.
    bool wholeFen() const {
        for (qsizetype i = 2; i < fraction.size(); ++i)
            if (fraction.at(i) != QLatin1Char('0'))
                return false;
        return true;
    }

    // Exact: the whole parts add up with the carry of the fractions.
    static bool sumBelowLimit(const PlainAmount& a, const PlainAmount& b) {
        if (!a.belowLimit() || !b.belowLimit())
            return false;
        const qsizetype places = std::max(a.fraction.size(), b.fraction.size());
        int carry = 0;
        for (qsizetype i = places - 1; i >= 0; --i) {
            const int da = i < a.fraction.size() ? a.fraction.at(i).digitValue() : 0;
            const int db = i < b.fraction.size() ? b.fraction.at(i).digitValue() : 0;
            carry = (da + db + carry) / 10;
        }
        const qint64 total = a.whole.toLongLong() + b.whole.toLongLong() + carry;
        return total < 10'000'000'000'000LL;
    }
};

const QString LimitText = QStringLiteral("10000000000000（十万亿）");

// A letter or power of attorney is valid from its date of issue for 0 days (that day only) up to ten years.
constexpr int MaxValidityDays = 3650;

// Why the period cannot be saved, or nothing: the end never lies before the start, and the days are the
// distance between the two dates as the paper prints them.
QString periodProblem(const QDate& start, const QDate& end, int days) {
    const QString bounds = QStringLiteral("有效期(天)必须在 0 到 %1 天（十年）之间").arg(MaxValidityDays);
    if (days < 0 || days > MaxValidityDays)
        return QStringLiteral("“有效期(天)”为 %1 天，%2，请改正后再保存。").arg(days).arg(bounds);
    if (!start.isValid() || !end.isValid() || end < start || start.daysTo(end) != days)
        return QStringLiteral("作废日期（%1）与开具日期（%2）加有效期 %3 天不符，%4，请重新输入有效期后再保存。")
            .arg(end.toString(QStringLiteral("yyyy年MM月dd日")), start.toString(QStringLiteral("yyyy年MM月dd日")))
            .arg(days)
            .arg(bounds);
    return {};
}

// A stored memo back into lines: the line break that ends the last line is not an empty line of its own.
QString memoLines(const QString& stored) {
    QString text = stored;
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n")).replace(QLatin1Char('\r'), QLatin1Char('\n'));
    if (text.endsWith(QLatin1Char('\n')))
        text.chop(1);
    return text;
}

} // namespace

TFrmAddEditRef::TFrmAddEditRef(AppContext& ctx, TADOClass& refListQuery, EditMode mode, QWidget* parent)
    : QDialog(parent, FixedDialogFlags), m_ctx(ctx), m_refListQuery(refListQuery), m_mode(mode),
      ui(std::make_unique<Ui::TFrmAddEditRef>()) {
    SetUpDialog(*this, *ui);
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());

    for (QDateEdit* date : {ui->DateRefStart, ui->DateRefEnd}) {
        date->setMaximumDate(QDate(9999, 12, 31));
        TypeDatesBySection(date);
    }
    const std::pair<QLineEdit*, QString> amounts[] = {{ui->TxtSignUpCost, QStringLiteral("报名费用(元)")},
                                                      {ui->TxtElseCost, QStringLiteral("其它费用(元)")},
                                                      {ui->TxtZBCost, QStringLiteral("中标造价")}};
    for (const auto& [amount, caption] : amounts) {
        TypeAmountsOnly(amount, m_ctx.prompt, caption);
        amount->installEventFilter(this);
    }

    connect(ui->BtnOK, &QPushButton::clicked, this, &TFrmAddEditRef::BtnOKClick);
    connect(ui->BtnCancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(ui->DateRefStart, &QDateEdit::dateChanged, this, &TFrmAddEditRef::cxSpinDateDayPropertiesChange);
    connect(ui->cxSpinDateDay, &QSpinBox::valueChanged, this, &TFrmAddEditRef::cxSpinDateDayPropertiesChange);
    // Text pasted or dropped with the mouse changes the fee as much as typed text does, so it moves the
    // total too; a stale total would be stored beside the fees it no longer matches.
    connect(ui->TxtSignUpCost, &QLineEdit::textEdited, this, &TFrmAddEditRef::TxtSignUpCostKeyUp);
    connect(ui->TxtElseCost, &QLineEdit::textEdited, this, &TFrmAddEditRef::TxtSignUpCostKeyUp);
    connect(ui->TxtAtrPersonButton, &QToolButton::clicked, this, &TFrmAddEditRef::TxtAtrPersonButtonClick);

    FormCreate();
    FormShow();
    // Every text field takes what its column holds, no more: a letter too long to store whole is not stored.
    LimitTextFields(m_refListQuery.Query(), RefListTable,
                    {{ui->TxtNumber, QStringLiteral("RefNumber")},        {ui->TxtName, QStringLiteral("ProjectName")},
                     {ui->TxtUnit, QStringLiteral("BuildUnits")},         {ui->TxtMan, QStringLiteral("Introducer")},
                     {ui->CBXManCount, QStringLiteral("IntUserCount")},   {ui->TxtManTel, QStringLiteral("IntContact")},
                     {ui->CBXAuditing, QStringLiteral("Auditing")},       {ui->TxtAppUnit, QStringLiteral("AppUnit")},
                     {ui->TxtSupply, QStringLiteral("Supply")},           {ui->TxtSignUpAddres, QStringLiteral("SignUpAddres")},
                     {ui->CBXType, QStringLiteral("BuildType")},          {ui->CBXXMJL, QStringLiteral("XMJL")},
                     {ui->CBXAffiche, QStringLiteral("Affiche")},         {ui->ComBoxStatus, QStringLiteral("Status")},
                     {ui->CBXISZhongbiao, QStringLiteral("ISZhongbiao")}, {ui->CBXTransactor, QStringLiteral("Transactor")},
                     {ui->TxtTraTel, QStringLiteral("TraTel")},           {ui->CBXJSFZR, QStringLiteral("JSFZR")},
                     {ui->CBXSGR, QStringLiteral("SGR")},                 {ui->CBXZJR, QStringLiteral("ZJR")},
                     {ui->CBXAQR, QStringLiteral("AQR")},                 {ui->TxtAtrPerson, QStringLiteral("ArtName")},
                     {ui->CBXA_Sex, QStringLiteral("A_Sex")},             {ui->TxtA_age, QStringLiteral("A_age")},
                     {ui->TxtA_Bumen, QStringLiteral("A_Bumen")},         {ui->TxtA_ZhiWu, QStringLiteral("A_ZhiWu")},
                     {ui->TxtA_DW, QStringLiteral("A_DW")},               {ui->TxtCardCode, QStringLiteral("A_CardCode")},
                     {ui->TxtA_Memo, QStringLiteral("A_Memo")}});
    m_shownInput = inputSnapshot();
}

TFrmAddEditRef::~TFrmAddEditRef() = default;

void TFrmAddEditRef::FormCreate() {
    // Designer files cannot keep a carriage return, and these two hints break their lines with one.
    ui->TxtNumber->setToolTip(
        QStringLiteral("说明：介绍信编号只有在帐套第一张介绍信输入时需要\r    录入初始编号，"
                       "如：2010001,以后软件将自动累加编号"));
    const QString agentHint = QStringLiteral("代理人姓名\r\n\r\n点击按钮，可以选择所有委托代理人资料");
    ui->TxtAtrPerson->setToolTip(agentHint);
    ui->TxtAtrPersonButton->setToolTip(agentHint);
    DupCheckQuery = std::make_unique<TADOClass>(m_ctx.connection(), m_ctx.prompt);
    const std::pair<QComboBox*, StaffRole> staff[] = {{ui->CBXAuditing, StaffRole::Auditing},
                                                      {ui->CBXXMJL, StaffRole::XMJL},
                                                      {ui->CBXTransactor, StaffRole::Transactor},
                                                      {ui->CBXJSFZR, StaffRole::JSFZR},
                                                      {ui->CBXSGR, StaffRole::SGR},
                                                      {ui->CBXZJR, StaffRole::ZJR},
                                                      {ui->CBXAQR, StaffRole::AQR}};
    for (const auto& [combo, role] : staff) {
        FillComboFromTable(m_ctx, combo, StaffTable(role), QStringLiteral("Name"));
        combo->setCurrentIndex(-1);
    }
}

void TFrmAddEditRef::FormShow() {
    if (m_mode == EditMode::Modify) {
        setWindowTitle(QStringLiteral("修改介绍信"));
        // An empty list has no letter to change; an editor on nothing would only fail on save.
        if (m_refListQuery.Query().currentRow() < 0) {
            m_ready = false;
            return;
        }
        loadCurrentLetter();
        return;
    }
    setWindowTitle(QStringLiteral("新增介绍信"));
    bool ok = false;
    const QString next =
        GetNextNumber(m_ctx, RefListTable, QStringLiteral("ItemID"), QStringLiteral("RefNumber"),
                      QString::number(m_ctx.CurrentItemID), &ok);
    if (!ok) {
        m_ready = false;
        return;
    }
    ui->DateRefStart->setDate(QDate::currentDate());
    cxSpinDateDayPropertiesChange();
    if (!next.isEmpty()) {
        ui->TxtNumber->setText(next);
        return;
    }
    // The account set's first letter: the operator may start the numbering anywhere.
    ui->LblCreateNum->setVisible(true);
    ui->TxtNumber->setEnabled(true);
    ui->TxtNumber->setText(QString::number(m_ctx.CurrentItemYear) + QStringLiteral("001"));
}

void TFrmAddEditRef::showStartOfTexts() {
    for (QLineEdit* edit : findChildren<QLineEdit*>()) {
        // The date and day fields keep their own cursor: it marks the section being typed.
        if (!qobject_cast<QAbstractSpinBox*>(edit->parentWidget()))
            edit->setCursorPosition(0);
    }
}

void TFrmAddEditRef::loadCurrentLetter() {
    const RecordSet& letters = m_refListQuery.Query();
    auto text = [&letters](const char* column) {
        return letters.fieldByName(QString::fromLatin1(column)).asString();
    };
    // Amounts in plain decimals: a winning bid of a million is typed and read as 1000000, never 1e+06.
    auto amount = [&letters](const char* column) {
        const FieldValue v = letters.fieldByName(QString::fromLatin1(column));
        if (v.value().typeId() == QMetaType::Double)
            return QString::number(v.asFloat(), 'f', QLocale::FloatingPointShortest);
        return v.asString();
    };
    ui->TxtNumber->setText(text("RefNumber"));
    ui->TxtName->setText(text("ProjectName"));
    ui->TxtUnit->setText(text("BuildUnits"));
    ui->TxtMan->setText(text("Introducer"));
    ui->CBXManCount->setCurrentText(text("IntUserCount"));
    ui->TxtManTel->setText(text("IntContact"));
    ui->CBXAuditing->setCurrentText(text("Auditing"));
    ui->TxtAppUnit->setText(text("AppUnit"));
    ui->TxtSupply->setText(text("Supply"));
    ui->TxtSignUpAddres->setText(text("SignUpAddres"));
    ui->CBXType->setCurrentText(text("BuildType"));
    ui->CBXXMJL->setCurrentText(text("XMJL"));
    ui->CBXAffiche->setCurrentText(text("Affiche"));
    ui->ComBoxStatus->setCurrentText(text("Status"));
    ui->CBXISZhongbiao->setCurrentText(text("ISZhongbiao"));
    ui->TxtZBCost->setText(amount("ZBCost"));
    ui->CBXTransactor->setCurrentText(text("Transactor"));
    ui->TxtTraTel->setText(text("TraTel"));
    ui->CBXJSFZR->setCurrentText(text("JSFZR"));
    ui->CBXSGR->setCurrentText(text("SGR"));
    ui->CBXZJR->setCurrentText(text("ZJR"));
    ui->CBXAQR->setCurrentText(text("AQR"));
    ui->TxtSignUpCost->setText(amount("SignUpCost"));
    ui->TxtElseCost->setText(amount("ElseCost"));
    ui->TxtCountCost->setText(amount("CountCost"));
    ui->RefMemo->setPlainText(memoLines(text("Memo")));
    ui->TxtAtrPerson->setText(text("ArtName"));
    ui->CBXA_Sex->setCurrentText(text("A_Sex"));
    ui->TxtA_age->setText(text("A_age"));
    ui->TxtA_Bumen->setText(text("A_Bumen"));
    ui->TxtA_ZhiWu->setText(text("A_ZhiWu"));
    ui->TxtA_DW->setText(text("A_DW"));
    ui->TxtCardCode->setText(text("A_CardCode"));
    ui->TxtA_Memo->setText(text("A_Memo"));
    showStartOfTexts();

    // A letter without dates (typed in elsewhere) opens on today and the usual period rather than on a date
    // that cannot be shown; saving then stores what the operator sees.
    QDate start = FieldValue::parseDate(text("DateStart"));
    if (!start.isValid())
        start = QDate::currentDate();
    QDate end = FieldValue::parseDate(text("DateEnd"));
    const QSignalBlocker blockStart(ui->DateRefStart);
    const QSignalBlocker blockDays(ui->cxSpinDateDay);
    ui->DateRefStart->setDate(start);
    m_loadedStart = start;
    if (end.isValid()) {
        const qint64 days = start.daysTo(end);
        ui->cxSpinDateDay->setValue(
            int(std::clamp<qint64>(days, std::numeric_limits<int>::min(), std::numeric_limits<int>::max())));
        ui->DateRefEnd->setDate(end);
    } else {
        cxSpinDateDayPropertiesChange();
    }
}

QString TFrmAddEditRef::GetNextNumber(AppContext& ctx, const QString& table, const QString& keyField,
                                      const QString& valueField, const QString& keyValue, bool* ok) {
    if (ok)
        *ok = false;
    Database& db = ctx.connection();
    const QString exactTable = db.tableName(table);
    const QString exactKey = exactTable.isEmpty() ? QString() : db.columnName(exactTable, keyField);
    const QString exactValue = exactTable.isEmpty() ? QString() : db.columnName(exactTable, valueField);
    if (exactKey.isEmpty() || exactValue.isEmpty())
        return {};
    TADOClass query(db, ctx.prompt);
    const QString sql = QStringLiteral("Select %2 from %3 where %1=?")
                            .arg(Database::quoteIdentifier(exactKey), Database::quoteIdentifier(exactValue),
                                 Database::quoteIdentifier(exactTable));
    // Numbers of different widths sort as text (9 after 10), so the last row is not the highest number; and a
    // number someone typed as text must not stop the numbering of the whole account set. One pass over the
    // values, none of them kept: a set may hold a hundred thousand letters.
    bool found = false;
    qint64 highest = 0;
    const bool read = query.ForEachValue(sql, {keyValue}, [&](const QVariant& value) {
        bool whole = false;
        const qint64 n = value.toString().trimmed().toLongLong(&whole, 10);
        if (!whole || n == std::numeric_limits<qint64>::max())
            return;
        if (!found || n > highest)
            highest = n;
        found = true;
    });
    if (!read)
        return {};
    if (ok)
        *ok = true;
    return found ? QString::number(highest + 1) : QString();
}

void TFrmAddEditRef::cxSpinDateDayPropertiesChange() {
    const QDate start = ui->DateRefStart->date();
    const QDate end = start.addDays(ui->cxSpinDateDay->value());
    // A period that runs off the calendar leaves the end date as it was.
    if (!end.isValid() || end < ui->DateRefEnd->minimumDate() || end > ui->DateRefEnd->maximumDate())
        return;
    ui->DateRefEnd->setDate(end);
}

void TFrmAddEditRef::TxtSignUpCostKeyUp() {
    const double total = amountOf(ui->TxtSignUpCost->text()) + amountOf(ui->TxtElseCost->text());
    ui->TxtCountCost->setText(QString::number(total, 'f', 2));
}

bool TFrmAddEditRef::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::KeyRelease) {
        if (watched == ui->TxtSignUpCost || watched == ui->TxtElseCost)
            TxtSignUpCostKeyUp();
    }
    return QDialog::eventFilter(watched, event);
}

QStringList TFrmAddEditRef::inputSnapshot() const {
    // Every field's text as the clerk sees it: the line edits include those inside the drop-downs, the date
    // pickers and the day count.
    QStringList texts;
    for (const QLineEdit* edit : findChildren<QLineEdit*>())
        texts << edit->text();
    texts << ui->RefMemo->toPlainText();
    return texts;
}

void TFrmAddEditRef::reject() {
    // Esc, 关闭 and the window's close button all end here; typed work goes only when the clerk says so.
    if (m_ready && inputSnapshot() != m_shownInput &&
        !m_ctx.prompt.askYesNoDefaultNo(QStringLiteral("介绍信资料已经修改，是否放弃修改？"), Title, this))
        return;
    QDialog::reject();
}

void TFrmAddEditRef::TxtAtrPersonButtonClick() {
    ClientAgentFields agent;
    if (!ShowClient(m_ctx, ClientMode::Pick, &agent, this))
        return;
    ui->TxtAtrPerson->setText(agent.name);
    ui->CBXA_Sex->setCurrentText(agent.sex);
    ui->TxtA_age->setText(agent.age);
    ui->TxtA_Bumen->setText(agent.branch);
    ui->TxtA_ZhiWu->setText(agent.duty);
    ui->TxtA_DW->setText(agent.company);
    ui->TxtCardCode->setText(agent.cardId);
    showStartOfTexts();
}

bool TFrmAddEditRef::refuseAmount(QLineEdit* edit, const QString& message) {
    m_ctx.prompt.information(message, Title, this);
    if (edit->isEnabled()) {
        edit->setFocus();
        edit->selectAll();
    }
    return false;
}

bool TFrmAddEditRef::amountsAreValid() {
    const std::pair<QLineEdit*, QString> amounts[] = {{ui->TxtSignUpCost, QStringLiteral("报名费用(元)")},
                                                      {ui->TxtElseCost, QStringLiteral("其它费用(元)")},
                                                      {ui->TxtCountCost, QStringLiteral("金额合计(元)")},
                                                      {ui->TxtZBCost, QStringLiteral("中标造价")}};
    for (const auto& [edit, caption] : amounts) {
        const QString text = edit->text();
        const std::optional<PlainAmount> amount = PlainAmount::read(text);
        if (!amount && text.trimmed().startsWith(QLatin1Char('-')) &&
            PlainAmount::read(text.trimmed().mid(1)))
            return refuseAmount(edit, QStringLiteral("“%1”不能是负数（“%2”），请改为正确的金额后再保存。")
                                          .arg(caption, text.trimmed()));
        if (!amount)
            return refuseAmount(
                edit,
                QStringLiteral("“%1”中的“%2”不是有效的金额，金额只能由数字和一个小数点组成，请改正后再保存。")
                    .arg(caption, text));
        if (!amount->belowLimit())
            return refuseAmount(edit, QStringLiteral("“%1”中的“%2”太大，金额必须小于%3元，请改正后再保存。")
                                          .arg(caption, text.trimmed(), LimitText));
        if (!amount->wholeFen())
            return refuseAmount(edit, QStringLiteral("“%1”中的“%2”超过两位小数，金额只能精确到分（如 12.50），"
                                                     "请改正后再保存。")
                                          .arg(caption, text.trimmed()));
    }
    // The total is the fees' own sum, whatever the total field last showed.
    const PlainAmount signUp = *PlainAmount::read(ui->TxtSignUpCost->text());
    const PlainAmount other = *PlainAmount::read(ui->TxtElseCost->text());
    if (!PlainAmount::sumBelowLimit(signUp, other))
        return refuseAmount(other.whole.size() > signUp.whole.size() ? ui->TxtElseCost : ui->TxtSignUpCost,
                            QStringLiteral("“金额合计(元)”（“报名费用(元)”加“其它费用(元)”）必须小于%1元，"
                                           "请改正后再保存。")
                                .arg(LimitText));
    return true;
}

// The issue date must be the one typed, and one of the open set's year unless the clerk confirms it: a letter
// dated in another year would count in this set's lists and chart. A modified letter that keeps its date is
// not asked about again.
bool TFrmAddEditRef::startDateAccepted() {
    const QString what = QStringLiteral("开具日期");
    const QString typed = RefusedDateTyping(ui->DateRefStart);
    if (!typed.isEmpty()) {
        const StoreResult read = LetterDates::check(what, typed);
        m_ctx.prompt.information(read.ok() ? QStringLiteral("开具日期没有按输入的“%1”填写，请重新输入开具日期。").arg(typed)
                                           : read.reason(),
                                 Title, this);
        ui->DateRefStart->setFocus();
        return false;
    }
    const QDate start = ui->DateRefStart->date();
    if (LetterDates::inSetYear(start, m_ctx.CurrentItemYear) || (m_mode != EditMode::Add && start == m_loadedStart))
        return true;
    if (m_ctx.prompt.show({Title, LetterDates::outsideSetYearQuestion(start, m_ctx.CurrentItemYear),
                           Prompt::Question, Prompt::Yes | Prompt::No, Prompt::No, this}) == Prompt::Yes)
        return true;
    ui->DateRefStart->setFocus();
    return false;
}

bool TFrmAddEditRef::isDuplicateWanted() {
    const QString name = ui->TxtName->text();
    // "Tower A" and "tower a" are one project; lower() folds Latin letters only, Chinese compares as typed.
    if (!DupCheckQuery->Search(
            QStringLiteral("Select * From R_RefList where ItemID=? and lower(ProjectName)=lower(?)"),
            {m_ctx.CurrentItemID, name}))
        return false;
    const RecordSet& found = DupCheckQuery->Query();
    if (found.recordCount() == 0)
        return true;
    const QString question = QStringLiteral("工程名称：") + name + QStringLiteral("\r\r此介绍信于：") +
                             found.text(0, found.fieldIndex(QStringLiteral("DateStart"))) +
                             QStringLiteral(" 兹介绍人：") +
                             found.text(0, found.fieldIndex(QStringLiteral("Introducer"))) +
                             QStringLiteral("\n\n已经开具？您真的想开具一张重复的介绍信吗？");
    return m_ctx.prompt.show({QStringLiteral("提示：您所开具的介绍信重复"), question, Prompt::Information,
                              Prompt::Yes | Prompt::No, Prompt::NoButton, this}) == Prompt::Yes;
}

QString TFrmAddEditRef::memoText() const {
    const QString text = ui->RefMemo->toPlainText();
    if (text.isEmpty())
        return {};
    QStringList lines = text.split(QLatin1Char('\n'));
    if (text.endsWith(QLatin1Char('\n')))
        lines.removeLast();
    QString stored;
    for (const QString& line : lines)
        stored += line + QStringLiteral("\r\n");
    return stored;
}

bool TFrmAddEditRef::writeLetter() {
    QList<RowField> fields;
    // A new letter joins the open account set under its number; a modified one keeps both.
    if (m_mode == EditMode::Add)
        fields = {{QStringLiteral("ItemID"), m_ctx.CurrentItemID},
                  {QStringLiteral("RefNumber"), ui->TxtNumber->text()}};
    const std::pair<const char*, QString> columns[] = {
        {"BuildUnits", ui->TxtUnit->text()},
        {"ProjectName", ui->TxtName->text()},
        {"Introducer", ui->TxtMan->text()},
        {"IntUserCount", ui->CBXManCount->currentText()},
        {"IntContact", ui->TxtManTel->text()},
        {"Auditing", ui->CBXAuditing->currentText()},
        {"Status", ui->ComBoxStatus->currentText()},
        {"DateStart", ui->DateRefStart->date().toString(DateFormat)},
        {"DateEnd", ui->DateRefEnd->date().toString(DateFormat)},
        {"BuildType", ui->CBXType->currentText()},
        {"XMJL", ui->CBXXMJL->currentText()},
        {"Affiche", ui->CBXAffiche->currentText()},
        {"Supply", ui->TxtSupply->text()},
        {"AppUnit", ui->TxtAppUnit->text()},
        {"Transactor", ui->CBXTransactor->currentText()},
        {"TraTel", ui->TxtTraTel->text()},
        {"SignUpAddres", ui->TxtSignUpAddres->text()},
        {"SignUpCost", ui->TxtSignUpCost->text()},
        {"ElseCost", ui->TxtElseCost->text()},
        {"CountCost", ui->TxtCountCost->text()},
        {"ISZhongbiao", ui->CBXISZhongbiao->currentText()},
        {"ZBCost", ui->TxtZBCost->text()},
        {"JSFZR", ui->CBXJSFZR->currentText()},
        {"SGR", ui->CBXSGR->currentText()},
        {"ZJR", ui->CBXZJR->currentText()},
        {"AQR", ui->CBXAQR->currentText()},
        {"ArtName", ui->TxtAtrPerson->text()},
        {"A_Sex", ui->CBXA_Sex->currentText()},
        {"A_age", ui->TxtA_age->text()},
        {"A_Bumen", ui->TxtA_Bumen->text()},
        {"A_ZhiWu", ui->TxtA_ZhiWu->text()},
        {"A_DW", ui->TxtA_DW->text()},
        {"A_CardCode", ui->TxtCardCode->text()},
        {"A_Memo", ui->TxtA_Memo->text()},
        {"Memo", memoText()}};
    for (const auto& [column, value] : columns)
        fields.append({QString::fromLatin1(column), value});

    // On a database server other clerks add to the same account set: the number the editor showed may have
    // been taken since. It is taken again, under the set's lock, in the transaction that adds the letter.
    Database& db = m_ctx.connection();
    const bool shared = m_mode == EditMode::Add && db.isServer();
    Transaction adding(db);
    if (shared) {
        QString why;
        if (!adding.begin(&why) || !db.lockKey(RefListTable, m_ctx.CurrentItemID, &why)) {
            m_ctx.prompt.information(QStringLiteral("介绍信资料没有保存：") + why, Title, this);
            return false;
        }
        if (!ui->TxtNumber->isEnabled()) {
            bool ok = false;
            const QString next = GetNextNumber(m_ctx, RefListTable, QStringLiteral("ItemID"),
                                               QStringLiteral("RefNumber"), QString::number(m_ctx.CurrentItemID), &ok);
            if (!ok)
                return false;
            if (!next.isEmpty() && next != ui->TxtNumber->text()) {
                ui->TxtNumber->setText(next);
                fields[1].value = next;
            }
        }
    }
    if (!PostRow(m_ctx.prompt, m_refListQuery.Query(), m_mode == EditMode::Add ? RowWrite::Append : RowWrite::Edit,
                 fields, QStringLiteral("介绍信资料没有保存："), this))
        return false;
    if (shared) {
        QString why;
        if (!adding.commit(&why)) {
            // The server did not confirm the letter: the list is read again so that it never shows it as saved.
            m_refListQuery.Reload();
            m_ctx.prompt.information(QStringLiteral("介绍信资料没有保存：") + why, Title, this);
            return false;
        }
    }
    return true;
}

void TFrmAddEditRef::BtnOKClick() {
    const QString name = ui->TxtName->text();
    const QString unit = ui->TxtUnit->text();
    if (name.isEmpty() || unit.isEmpty() || name == unit) {
        m_ctx.prompt.information(
            QStringLiteral("错误：\r1：建设单位和工程名称不能为空。\r2：建设单位和工程名称不能相同。"), Title,
            this);
        return;
    }
    if (m_mode == EditMode::Add && ui->TxtNumber->text().trimmed().isEmpty()) {
        m_ctx.prompt.information(QStringLiteral("请输入介绍信编号，如：2010001。"), Title, this);
        ui->TxtNumber->setFocus();
        return;
    }
    if (const StoreResult count = IntroducedCount::check(ui->CBXManCount->currentText()); !count) {
        m_ctx.prompt.information(count.reason(), Title, this);
        ui->CBXManCount->setFocus();
        return;
    }
    if (!amountsAreValid() || !startDateAccepted())
        return;
    const QString period =
        periodProblem(ui->DateRefStart->date(), ui->DateRefEnd->date(), ui->cxSpinDateDay->value());
    if (!period.isEmpty()) {
        m_ctx.prompt.information(period, Title, this);
        ui->cxSpinDateDay->setFocus();
        ui->cxSpinDateDay->selectAll();
        return;
    }
    if (!AcceptPersonData(m_ctx.prompt, this, ui->TxtCardCode->text(), ui->TxtA_age->text()))
        return;
    if (m_mode == EditMode::Add && !isDuplicateWanted())
        return;
    if (!writeLetter())
        return;
    accept();
}

bool ShowAddEditRef(AppContext& ctx, TADOClass& refListQuery, EditMode mode, QWidget* parent) {
    TFrmAddEditRef dialog(ctx, refListQuery, mode, parent);
    if (!dialog.isReady())
        return false;
    return dialog.exec() == QDialog::Accepted;
}
