#pragma once

#include <QList>
#include <QString>
#include <QStringList>

class QWidget;

namespace reports::engine {

class ReportTemplate;

// What the designer offers to insert: the host's datasets with their fields, and its variables in
// categories (the macros a template may print). The designer knows nothing of where they come from.
struct DesignCatalog {
    struct Dataset {
        QString name; // as templates address it (DataSetName)
        QStringList fields;
    };
    struct Category {
        QString title;
        QStringList variables; // as written inside the brackets, e.g. {工程名称}
    };
    QList<Dataset> datasets;
    QList<Category> categories;
};

// Everything the designer must ask of the program around it: questions and file choices go through the
// host's own dialogs, and a preview runs the template with the host's data.
class DesignerHost {
public:
    enum class Answer { Yes, No, Cancel };
    virtual ~DesignerHost() = default;

    // "Save the changes?" before the window closes: Yes saves, No discards, Cancel keeps it open.
    virtual Answer askSaveChanges(QWidget* parent, const QString& reportName) = 0;
    virtual void tell(QWidget* parent, const QString& text) = 0;
    // An image file to place (empty when cancelled) and a file to save a copy as.
    virtual QString choosePicture(QWidget* parent) = 0;
    virtual QString chooseSaveAs(QWidget* parent, const QString& proposed) = 0;
    // Prepares and shows the template as it stands, unsaved changes included.
    virtual void preview(const ReportTemplate& report, QWidget* parent) = 0;
};

} // namespace reports::engine
