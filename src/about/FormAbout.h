#pragma once

#include "about/BannerPicture.h"

#include <QDialog>
#include <QUrl>

class QLabel;
class QPushButton;

namespace kelvora::about {

class BannerSurface;
class Links;

// What the About window's links open: the web site's address as it is written, and a new
// mail to "display name<address>" (encoded as an address must be, whatever the name holds).
QUrl webSiteTarget(const QString& address);
QUrl mailTarget(const QString& displayName, const QString& address);

// An address as its link's tooltip shows it, letter for letter what the link opens (a new
// mail's address unencoded: "mailto:display name<address>").
QString addressText(const QUrl& target);

// "О программе": the version, the maker, a note on the method and links to the maker's web
// site and e-mail address, under the program's banner. Shown modally and discarded when
// closed; "Ok", Escape (wherever the focus is) or the title bar close it.
//
//   Label6    white ground left of the banner      Picture5  the banner, with its Timer1
//   Label2/3  "Версия:" and the version            Label4/5  "Автор:" and the company name
//   Label1    the method note                      Label11   "Cайт:" and Mail(1), the web site
//   Label12   "E-mail:" and Mail(0), a new mail    Command2  "Ok"
class FormAbout : public QDialog {
    Q_OBJECT
public:
    // The banner copies its bands from the main window's pictures, which outlive the window.
    explicit FormAbout(const BannerPictures& pictures, QWidget* parent = nullptr);

    BannerSurface* banner() const { return banner_; }

    // Returns the links to their rest look.
    void DisLink();

    // "Ok".
    void Command2_Click();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void Form_Load();

    BannerSurface* banner_ = nullptr;
    Links* links_ = nullptr;
    QLabel* version_ = nullptr;
    QLabel* company_ = nullptr;
    QPushButton* ok_ = nullptr;
};

} // namespace kelvora::about
