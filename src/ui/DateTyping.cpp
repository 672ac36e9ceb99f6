#include "DateTyping.h"

#include <QDateTimeEdit>
#include <QEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>

namespace {

class SectionTyping : public QObject {
public:
    SectionTyping(QDateTimeEdit* edit, QLineEdit* text) : QObject(edit), m_edit(edit), m_text(text) {}

    bool eventFilter(QObject* watched, QEvent* event) override {
        switch (event->type()) {
        case QEvent::KeyPress:
            if (watched == m_edit)
                keyPressed(static_cast<QKeyEvent*>(event));
            break;
        case QEvent::FocusIn:
            m_entered = true;
            break;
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
    // over; the digits after it go on typing the same section, as Qt does once a section is selected.
    void keyPressed(const QKeyEvent* key) {
        switch (key->key()) {
        case Qt::Key_Home:
        case Qt::Key_End:
        case Qt::Key_Left:
        case Qt::Key_Right:
            m_entered = true;
            return;
        default:
            break;
        }
        const QString typed = key->text();
        if (typed.isEmpty() || !typed.at(0).isDigit())
            return;
        if (m_entered)
            selectSectionAtCursor();
        m_entered = false;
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
