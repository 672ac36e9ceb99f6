#include "AmountTyping.h"

#include "Prompt.h"

#include <QLineEdit>
#include <QPointer>
#include <QRegularExpression>
#include <QTimer>
#include <QValidator>
#include <algorithm>

namespace {

// What the user added to `before` to make `after`: the middle that differs once the common start and end
// are set aside.
QString insertedPart(const QString& before, const QString& after) {
    qsizetype head = 0;
    const qsizetype shorter = std::min(before.size(), after.size());
    while (head < shorter && before.at(head) == after.at(head))
        ++head;
    qsizetype tail = 0;
    while (tail < shorter - head && before.at(before.size() - 1 - tail) == after.at(after.size() - 1 - tail))
        ++tail;
    return after.mid(head, after.size() - head - tail);
}

class AmountValidator : public QValidator {
public:
    AmountValidator(QLineEdit* edit, Prompt& prompt, const QString& caption)
        : QValidator(edit), m_edit(edit), m_prompt(prompt), m_caption(caption), m_before(edit->text()) {
        // The field's text already holds the edit while it is checked; what it held before comes from here.
        QObject::connect(edit, &QLineEdit::textChanged, this, [this](const QString& text) { m_before = text; });
        // The box comes after the field has put its text back: a modal box in the middle of a key press or a
        // paste would run the event loop inside the field's own edit.
        QObject::connect(edit, &QLineEdit::inputRejected, this,
                         [this] { QTimer::singleShot(0, this, [this] { tell(); }); });
    }

    State validate(QString& input, int& pos) const override {
        if (IsAmountText(input))
            return Acceptable;
        const QString trimmed = input.trimmed();
        if (trimmed != input && IsAmountText(trimmed)) {
            pos = std::clamp(pos - int(input.indexOf(trimmed)), 0, int(trimmed.size()));
            input = trimmed;
            return Acceptable;
        }
        m_refused = insertedPart(m_before, input).trimmed();
        if (m_refused.isEmpty())
            m_refused = input.trimmed();
        return Invalid;
    }

private:
    void tell() {
        if (m_refused.isEmpty())
            return;
        const QString refused = m_refused;
        m_refused.clear();
        const QString text =
            refused.startsWith(QLatin1Char('-')) || refused.startsWith(QChar(0xFF0D))
                ? QStringLiteral("“%1”不能是负数，“%2”没有填入。").arg(m_caption, refused)
                : QStringLiteral("“%1”只能填写金额（数字和一个小数点），“%2”不是金额，没有填入。")
                      .arg(m_caption, refused);
        QPointer<QLineEdit> edit = m_edit;
        m_prompt.show({QStringLiteral("提示"), text, Prompt::Information, Prompt::Ok, Prompt::Ok, m_edit->window()});
        if (edit)
            edit->setFocus();
    }

    QLineEdit* m_edit;
    Prompt& m_prompt;
    const QString m_caption;
    QString m_before;
    mutable QString m_refused;
};

} // namespace

bool IsAmountText(const QString& text) {
    static const QRegularExpression amount(QStringLiteral("^[0-9]*(?:\\.[0-9]*)?$"));
    return amount.match(text).hasMatch();
}

void TypeAmountsOnly(QLineEdit* edit, Prompt& prompt, const QString& caption) {
    edit->setValidator(new AmountValidator(edit, prompt, caption));
}
