/*
 * Builds the modal about dialog at a fixed size and fills it with fixed product, version and
 * notice texts, plus the home page read from the settings. ShowAboutBox creates it on the stack
 * and returns once it is closed.
 */
#include "About.h"

#include "AppContext.h"
#include "AppSettings.h"
#include "DialogChrome.h"
#include "ui/Artwork.h"
#include "ui/Skin.h"
#include "ui_About.h"

#include <QPalette>

TAboutBox::TAboutBox(const AppSettings& settings, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint), ui(std::make_unique<Ui::TAboutBox>()) {
    SetUpDialog(*this, *ui, QSize(419, 291));
    ui->ProgramIcon->setPixmap(Artwork::aboutSide(ui->ProgramIcon->size()));
    ui->ProductName->setText(QStringLiteral("栎川介绍信管理系统 2011"));
    QFont bold = Skin::songFont(14);
    bold.setBold(true);
    ui->ProductName->setFont(bold);
    ui->Version->setText(QStringLiteral("版本 5.2（内核版本：5.2）"));
    ui->LabelWeb->setText(settings.homePage());
    ui->LabelWeb->setVisible(true);
    // The memo's Base colour is set to the dialog's Button colour, so the notice text sits on the
    // dialog face rather than on the usual edit-box background.
    QPalette face = ui->MemoInfo->palette();
    face.setColor(QPalette::Base, palette().color(QPalette::Button));
    ui->MemoInfo->setPalette(face);
    ui->MemoInfo->setPlainText(QStringLiteral("\n软件版本：2011\n"));
    ui->Label1->setText(QStringLiteral("警告：本软件受著作权法保护。\n未经栎川软件书面许可，不得复制、修改、\n传播本软件的全部或任何部分。"));
    connect(ui->Btnclose, &QPushButton::clicked, this, &QDialog::accept);
}

TAboutBox::~TAboutBox() = default;

void ShowAboutBox(AppContext& ctx, QWidget* parent) {
    TAboutBox box(ctx.settings, parent);
    box.exec();
}
