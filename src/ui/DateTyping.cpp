#include "DateTyping.h"

#include <QDateTimeEdit>
#include <QEvent>
#include <QMap>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>

namespace {

const char* const RefusedProperty = "refusedDateTyping";
const char* const TypedProperty = "dateTypingGo";

// Whether the field's text is its date, or a text Qt holds back while it waits for a valid one (2026年02月30日
// keeps the date at the 3rd until the field is left, and then shows the 3rd again).
bool showsItsDate(const QDateTimeEdit* edit) {
    return edit->text() == edit->locale().toString(edit->dateTime(), edit->displayFormat());
}

class SectionTyping : public QObject {
public:
    SectionTyping(QDateTimeEdit* edit, QLineEdit* text) : QObject(edit), m_edit(edit), m_text(text) {
        // A date set any other way than by a typed digit replaces whatever was refused before.
        connect(edit, &QDateTimeEdit::dateTimeChanged, this, [this] {
            if (!m_typing)
                setRefused(QString());
        });
    }

    bool eventFilter(QObject* watched, QEvent* event) override {
        switch (event->type()) {
        case QEvent::KeyPress:
            if (watched == m_edit)
                return keyPressed(static_cast<QKeyEvent*>(event));
            break;
        case QEvent::FocusIn:
            m_entered = true;
            break;
        case QEvent::FocusOut:
            if (watched != m_edit)
                break;
            // Leaving puts back the last valid date; what was typed is kept for the save to refuse.
            if (!m_typed.isEmpty() && !showsItsDate(m_edit)) {
                m_refusedThisGo = true;
                setRefused(m_typed);
            }
            m_typing = true;
            static_cast<QObject*>(m_edit)->event(event);
            m_typing = false;
            return true;
        case QEvent::MouseButtonRelease:
            if (watched == m_text && static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
                m_entered = true;
                selectSectionAtCursor();
            }
            break;
        default:
            break;
        }
        return false;
    }

private:
    // The first digit after the cursor came to a section (focus, a click, an arrow key) types the section
    // over; the digits after it go on typing the same section, as Qt does once a section is selected. A digit
    // is handed to the field here, so that one the field refuses (the 30th of February, a thirteenth month, a
    // digit past the last section) is seen and remembered with the digits typed around it.
    bool keyPressed(QKeyEvent* key) {
        switch (key->key()) {
        case Qt::Key_Home:
        case Qt::Key_End:
        case Qt::Key_Left:
        case Qt::Key_Right:
            m_entered = true;
            return false;
        default:
            break;
        }
        const QString typed = key->text();
        if (typed.isEmpty() || !typed.at(0).isDigit() || m_edit->isReadOnly())
            return false;
        if (m_entered) {
            selectSectionAtCursor();
            m_typed.clear();
            m_sectionDigits.clear();
            m_refusedThisGo = false;
        }
        m_entered = false;
        m_typed += typed;
        m_edit->setProperty(TypedProperty, m_typed);
        const QString before = m_text->text();
        const QDateTimeEdit::Section section = m_edit->currentSection();
        m_sectionDigits[section] += typed;
        m_typing = true;
        static_cast<QObject*>(m_edit)->event(key);
        m_typing = false;
        if (m_text->text() == before || !sectionsAsTyped())
            m_refusedThisGo = true;
        // A go with a refused digit stays wrong through all its digits; a new go typed without one replaces it.
        setRefused(m_refusedThisGo ? m_typed : QString());
        return true;
    }

    void setRefused(const QString& typed) { m_edit->setProperty(RefusedProperty, typed); }

    // Whether every section typed whole in this go holds what was typed: Qt takes the 31st of April as the
    // 30th without a word.
    bool sectionsAsTyped() const {
        const QDate date = m_edit->date();
        for (auto it = m_sectionDigits.cbegin(); it != m_sectionDigits.cend(); ++it) {
            int value = 0, width = 2;
            switch (it.key()) {
            case QDateTimeEdit::YearSection:
                value = date.year();
                width = 4;
                break;
            case QDateTimeEdit::MonthSection:
                value = date.month();
                break;
            case QDateTimeEdit::DaySection:
                value = date.day();
                break;
            default:
                continue;
            }
            const bool whole = it.value().size() >= width || m_edit->currentSection() != it.key();
            if (whole && it.value().toInt() != value)
                return false;
        }
        return true;
    }

    // A selection the user made (a drag, a whole section) is left as it is.
    void selectSectionAtCursor() {
        if (m_text->hasSelectedText() || m_edit->isReadOnly())
            return;
        QDateTimeEdit::Section section = m_edit->currentSection();
        if (section == QDateTimeEdit::NoSection)
            section = m_edit->sectionAt(0);
        m_edit->setSelectedSection(section);
    }

    QDateTimeEdit* m_edit;
    QLineEdit* m_text;
    bool m_entered = true;
    bool m_typing = false;
    bool m_refusedThisGo = false;
    QString m_typed; // the digits of this go
    QMap<QDateTimeEdit::Section, QString> m_sectionDigits; // the same, by the section they were typed into
};

} // namespace

void TypeDatesBySection(QDateTimeEdit* edit) {
    auto* text = edit->findChild<QLineEdit*>();
    if (!text)
        return;
    auto* filter = new SectionTyping(edit, text);
    edit->installEventFilter(filter);
    text->installEventFilter(filter);
}

QString RefusedDateTyping(const QDateTimeEdit* edit) {
    if (!edit)
        return QString();
    const QString refused = edit->property(RefusedProperty).toString();
    if (!refused.isEmpty() || showsItsDate(edit))
        return refused;
    // Still in the field, with a text that is no date yet.
    const QString typed = edit->property(TypedProperty).toString();
    return typed.isEmpty() ? edit->text() : typed;
}
