#pragma once

#include <QDate>
#include <QDialog>
#include <QStringList>
#include <memory>

class AppContext;

// Add appends a letter under the next number of the open account set; Modify changes the current letter.
enum class EditMode { Add = 1, Modify = 2 };

class QLineEdit;
class TADOClass;
namespace Ui {
class TFrmAddEditRef;
}

// The letter editor: one row of R_RefList with its project, fees and power-of-attorney data. It writes
// through the letter list's own result set, so the list shows the new or changed letter at once: mode 1
// appends a letter under the next number of the open account set, mode 2 changes the list's current row and
// never its number or account set.
class TFrmAddEditRef : public QDialog {
    Q_OBJECT
public:
    TFrmAddEditRef(AppContext& ctx, TADOClass& refListQuery, EditMode mode, QWidget* parent = nullptr);
    ~TFrmAddEditRef() override;

    EditMode mode() const { return m_mode; }
    // False when the dialog must not be shown: the numbering query failed (the user has been told), or there
    // is no current letter to modify.
    bool isReady() const { return m_ready; }

    // The number after the numerically highest whole number in valueField among the rows of table whose
    // keyField equals keyValue; empty when there is none. Values that are not whole numbers are passed over,
    // so a stray text never blocks numbering. Table and field names are checked against the schema. ok, when
    // given, is false when a name is unknown or the query failed.
    static QString GetNextNumber(AppContext& ctx, const QString& table, const QString& keyField,
                                 const QString& valueField, const QString& keyValue, bool* ok = nullptr);

public slots:
    // Checks the input, asks about a second letter for the same project, writes every column and posts; the
    // dialog ends only when the row reached the database.
    void BtnOKClick();
    void cxSpinDateDayPropertiesChange();
    void TxtSignUpCostKeyUp();
    void TxtAtrPersonButtonClick();

    // Closing with changes (Esc, 关闭, the window's close button) asks 是否放弃修改 first, No the default.
    void reject() override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void FormCreate();
    void FormShow();
    void loadCurrentLetter();
    // Filled texts show their beginning; setText leaves the cursor, and so the view, at the end.
    void showStartOfTexts();
    // Refuses, naming the field, an amount that is not plain decimal digits, a negative one, and one that
    // reaches ten trillion yuan, alone or as the fees' total.
    bool amountsAreValid();
    bool startDateAccepted();
    bool refuseAmount(QLineEdit* edit, const QString& message);
    bool isDuplicateWanted();
    // Writes every column and posts; a refused write is undone in the list and told.
    bool writeLetter();
    QString memoText() const;
    QStringList inputSnapshot() const;

    AppContext& m_ctx;
    TADOClass& m_refListQuery;
    const EditMode m_mode;
    bool m_ready = true;
    QStringList m_shownInput; // what the fields showed when the dialog opened
    QDate m_loadedStart;      // the issue date of the letter being modified
    std::unique_ptr<Ui::TFrmAddEditRef> ui;
    std::unique_ptr<TADOClass> DupCheckQuery;
};

// Shows the editor modally for one use: mode 1 adds a letter to the open account set, mode 2 modifies the
// current letter of refListQuery. True when a row was posted.
bool ShowAddEditRef(AppContext& ctx, TADOClass& refListQuery, EditMode mode, QWidget* parent = nullptr);
