#include "AddEditRef.h"

#include "attorney/ClientPick.h"
#include "core/ADOClass.h"
#include "core/AppContext.h"
#include "core/DialogChrome.h"
#include "core/PersonChecks.h"
#include "core/PubModule.h"
#include "core/StaffRoles.h"
#include "core/TextLimits.h"
#include "db/Database.h"
#include "db/RecordSet.h"
#include "store/IntroducedCount.h"
#include "store/LetterAmounts.h"
#include "store/LetterDates.h"
#include "store/LetterStore.h"
#include "store/NextNumber.h"
#include "db/FieldValue.h"
#include "ui/AmountTyping.h"
#include "ui/DateTyping.h"
#include "ui/Prompt.h"
#include "ui_AddEditRef.h"

#include <QAbstractSpinBox>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLocale>
#include <QScreen>
#include <algorithm>
#include <limits>

namespace {

const QString RefListTable = QStringLiteral("R_RefList");
const QString DateFormat = QStringLiteral("yyyy-MM-dd");
const QString Title = QStringLiteral("提示");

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
    QString next;
    if (const StoreResult numbered = LetterStore(m_ctx.connection()).nextNumber(m_ctx.CurrentItemID, &next);
        !numbered) {
        m_ctx.prompt.information(numbered.reason(), Title, this);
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
    ui->TxtNumber->setText(LetterStore::firstNumber(m_ctx.CurrentItemYear));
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
    QString next;
    const StoreResult numbered = NextNumber::after(ctx.connection(), table, keyField, valueField, keyValue, &next);
    if (ok)
        *ok = numbered.ok();
    return next;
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
    ui->TxtCountCost->setText(LetterAmounts::totalText(ui->TxtSignUpCost->text(), ui->TxtElseCost->text()));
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

LetterDraft TFrmAddEditRef::draft() const {
    LetterDraft letter;
    letter.itemId = m_ctx.CurrentItemID;
    letter.number = ui->TxtNumber->text();
    letter.numberTyped = ui->TxtNumber->isEnabled();
    letter.validDays = ui->cxSpinDateDay->value();
    letter.columns = {{QStringLiteral("BuildUnits"), ui->TxtUnit->text()},
                      {QStringLiteral("ProjectName"), ui->TxtName->text()},
                      {QStringLiteral("Introducer"), ui->TxtMan->text()},
                      {QStringLiteral("IntUserCount"), ui->CBXManCount->currentText()},
                      {QStringLiteral("IntContact"), ui->TxtManTel->text()},
                      {QStringLiteral("Auditing"), ui->CBXAuditing->currentText()},
                      {QStringLiteral("Status"), ui->ComBoxStatus->currentText()},
                      {QStringLiteral("DateStart"), ui->DateRefStart->date().toString(DateFormat)},
                      {QStringLiteral("DateEnd"), ui->DateRefEnd->date().toString(DateFormat)},
                      {QStringLiteral("BuildType"), ui->CBXType->currentText()},
                      {QStringLiteral("XMJL"), ui->CBXXMJL->currentText()},
                      {QStringLiteral("Affiche"), ui->CBXAffiche->currentText()},
                      {QStringLiteral("Supply"), ui->TxtSupply->text()},
                      {QStringLiteral("AppUnit"), ui->TxtAppUnit->text()},
                      {QStringLiteral("Transactor"), ui->CBXTransactor->currentText()},
                      {QStringLiteral("TraTel"), ui->TxtTraTel->text()},
                      {QStringLiteral("SignUpAddres"), ui->TxtSignUpAddres->text()},
                      {QStringLiteral("SignUpCost"), ui->TxtSignUpCost->text()},
                      {QStringLiteral("ElseCost"), ui->TxtElseCost->text()},
                      {QStringLiteral("CountCost"), ui->TxtCountCost->text()},
                      {QStringLiteral("ISZhongbiao"), ui->CBXISZhongbiao->currentText()},
                      {QStringLiteral("ZBCost"), ui->TxtZBCost->text()},
                      {QStringLiteral("JSFZR"), ui->CBXJSFZR->currentText()},
                      {QStringLiteral("SGR"), ui->CBXSGR->currentText()},
                      {QStringLiteral("ZJR"), ui->CBXZJR->currentText()},
                      {QStringLiteral("AQR"), ui->CBXAQR->currentText()},
                      {QStringLiteral("ArtName"), ui->TxtAtrPerson->text()},
                      {QStringLiteral("A_Sex"), ui->CBXA_Sex->currentText()},
                      {QStringLiteral("A_age"), ui->TxtA_age->text()},
                      {QStringLiteral("A_Bumen"), ui->TxtA_Bumen->text()},
                      {QStringLiteral("A_ZhiWu"), ui->TxtA_ZhiWu->text()},
                      {QStringLiteral("A_DW"), ui->TxtA_DW->text()},
                      {QStringLiteral("A_CardCode"), ui->TxtCardCode->text()},
                      {QStringLiteral("A_Memo"), ui->TxtA_Memo->text()},
                      {QStringLiteral("Memo"), memoText()}};
    return letter;
}

void TFrmAddEditRef::showRefusal(const StoreResult& refusal) {
    const QString& field = refusal.field();
    // A rule the input broke is a hint; a write the database refused is an error.
    m_ctx.prompt.show({Title, refusal.reason(), field.isEmpty() ? Prompt::Critical : Prompt::Information, Prompt::Ok,
                       Prompt::Ok, this});
    // The clerk lands on what to correct: an amount selected whole, the days of the period, the number.
    QLineEdit* amount = field == QLatin1String("SignUpCost") ? ui->TxtSignUpCost
                        : field == QLatin1String("ElseCost") ? ui->TxtElseCost
                        : field == QLatin1String("CountCost") ? ui->TxtCountCost
                        : field == QLatin1String("ZBCost")    ? ui->TxtZBCost
                                                              : nullptr;
    if (amount && amount->isEnabled()) {
        amount->setFocus();
        amount->selectAll();
    } else if (field == QLatin1String("DateEnd")) {
        ui->cxSpinDateDay->setFocus();
        ui->cxSpinDateDay->selectAll();
    } else if (field == QLatin1String("RefNumber")) {
        ui->TxtNumber->setFocus();
    }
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

void TFrmAddEditRef::BtnOKClick() {
    const LetterDraft letter = draft();
    // The store's checks and the editor's own meet the clerk in one order: project and builder, the number,
    // the introduced count, the amounts, the issue date as typed, the period.
    const StoreResult checked = LetterStore::check(letter, m_mode);
    const QString& field = checked.field();
    const bool amountField = field == QLatin1String("SignUpCost") || field == QLatin1String("ElseCost") ||
                             field == QLatin1String("CountCost") || field == QLatin1String("ZBCost");
    if (!checked && !amountField && field != QLatin1String("DateEnd")) {
        showRefusal(checked);
        return;
    }
    if (const StoreResult count = IntroducedCount::check(ui->CBXManCount->currentText()); !count) {
        m_ctx.prompt.information(count.reason(), Title, this);
        ui->CBXManCount->setFocus();
        return;
    }
    if (!checked && amountField) {
        showRefusal(checked);
        return;
    }
    if (!startDateAccepted())
        return;
    if (!checked) {
        showRefusal(checked);
        return;
    }
    if (!AcceptPersonData(m_ctx.prompt, this, ui->TxtCardCode->text(), ui->TxtA_age->text()))
        return;
    LetterStore store(m_ctx.connection());
    RecordSet& list = m_refListQuery.Query();
    LetterStore::Outcome outcome;
    StoreResult saved;
    if (m_mode == EditMode::Add) {
        saved = store.add(letter, &list, LetterStore::Duplicate::Ask, &outcome);
        if (saved && outcome.question) {
            if (m_ctx.prompt.show({outcome.question->title, outcome.question->text, Prompt::Information,
                                   Prompt::Yes | Prompt::No, Prompt::NoButton, this}) != Prompt::Yes)
                return;
            saved = store.add(letter, &list, LetterStore::Duplicate::Wanted, &outcome);
        }
    } else {
        saved = store.modify(list, letter, &outcome);
    }
    // The list never shows a letter as saved that the database may not hold.
    if (outcome.listStale)
        m_refListQuery.Reload();
    if (!saved) {
        showRefusal(saved);
        return;
    }
    if (m_mode == EditMode::Add)
        ui->TxtNumber->setText(outcome.number);
    accept();
}

bool ShowAddEditRef(AppContext& ctx, TADOClass& refListQuery, EditMode mode, QWidget* parent) {
    TFrmAddEditRef dialog(ctx, refListQuery, mode, parent);
    if (!dialog.isReady())
        return false;
    return dialog.exec() == QDialog::Accepted;
}
