#pragma once

#include <QDialog>
#include <memory>

class AppContext;
class AppSettings;
namespace Ui {
class TAboutBox;
}

// 关于: the product, its version and the maker's address.
class TAboutBox : public QDialog {
    Q_OBJECT
public:
    explicit TAboutBox(const AppSettings& settings, QWidget* parent = nullptr);
    ~TAboutBox() override;

private:
    std::unique_ptr<Ui::TAboutBox> ui;
};

void ShowAboutBox(AppContext& ctx, QWidget* parent = nullptr);
