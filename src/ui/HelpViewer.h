#pragma once

#include <QWidget>

class QListWidget;
class QTextBrowser;
class QToolButton;

// The manual's window: its contents on the left, the page on the right, with back, forward and the contents page
// above. Pages are the HTML files of one folder, listed in its contents.txt (file, tab, title).
class HelpViewer : public QWidget {
    Q_OBJECT
public:
    HelpViewer(const QString& folder, QWidget* parent = nullptr);
    void showPage(const QString& page);
    QString currentPage() const;
    QTextBrowser* browser() const { return m_browser; }

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    void followSource();
    QString m_folder;
    QListWidget* m_contents = nullptr;
    QTextBrowser* m_browser = nullptr;
    QToolButton* m_back = nullptr;
    QToolButton* m_forward = nullptr;
};
