#include "about/FormAbout.h"

#include "about/BannerArt.h"
#include "about/BannerSurface.h"
#include "about/LinkLabel.h"
#include "controls/Panel3d.h"
#include "platform/look/FlatButton.h"
#include "platform/Identity.h"
#include "platform/look/Layout.h"
#include "platform/look/Shell.h"
#include "platform/look/Vstiles.h"

#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QShortcut>

namespace kelvora::about {

namespace {

using platform::caption;
using platform::place;
using platform::twipsRect;

constexpr int kClientWidth = 5280;
// The band between the author's row and the method note held nothing; the rows below it
// sit that much higher, so its two separator lines become one and the window is shorter.
constexpr int kClosedBand = 1080;
constexpr int kClientHeight = 4545 - kClosedBand;

// Twips down the window, for the rows below the closed band.
constexpr int movedUp(int designedTop) {
    return designedTop - kClosedBand;
}

QLabel* boldCaption(QWidget* parent, const char* name, const QString& text, int x, int y, int w,
                    int h) {
    QLabel* l = caption(parent, name, text, x, y, w, h);
    l->setFont(platform::uiFont(8.25, true));
    return l;
}

// A link's box: its designed width, or wider for a longer text, up to the "Ok" button.
void fitLink(QLabel* link, int maxRightTwips) {
    const int needed = link->sizeHint().width();
    const int room = platform::twipsToPxInt(maxRightTwips) - link->x();
    if (needed > link->width()) {
        link->resize(std::min(needed, room), link->height());
    }
}

} // namespace

QUrl webSiteTarget(const QString& address) {
    return QUrl(address, QUrl::StrictMode);
}

QUrl mailTarget(const QString& displayName, const QString& address) {
    QUrl url;
    url.setScheme(QStringLiteral("mailto"));
    url.setPath(displayName + QLatin1Char('<') + address + QLatin1Char('>'), QUrl::DecodedMode);
    return url;
}

QString addressText(const QUrl& target) {
    if (target.scheme() == QLatin1String("mailto")) {
        return QStringLiteral("mailto:") + target.path(QUrl::FullyDecoded);
    }
    return target.toString();
}

FormAbout::FormAbout(const BannerPictures& pictures, QWidget* parent) : QDialog(parent) {
    platform::setUpFixedWindow(this, "FormAbout", QStringLiteral("О программе \"Quelt Kelvora\""),
                               platform::FixedWindow::Dialog, kClientWidth, kClientHeight);
    platform::centreWhenFirstShown(this);
    setMouseTracking(true);

    QLabel* ground = place(new QLabel(this), "Label6", -15, -30, 1755, 780);
    ground->setAutoFillBackground(true);
    QPalette white = ground->palette();
    white.setColor(QPalette::Window, Qt::white);
    ground->setPalette(white);

    banner_ = place(new BannerSurface(plainBannerPicture(), this), "Picture5", 555, 0, 8775, 750);
    banner_->setSources(&pictures.Image3, &pictures.Image4);
    place(new controls::Panel3d(this), "Panel3d3", -15, 750, 5415, 30);

    boldCaption(this, "Label2", QStringLiteral("Версия:"), 105, 870, 750, 300);
    version_ = boldCaption(this, "Label3", QStringLiteral("X.X.X"), 885, 870, 2895, 300);
    platform::setTextColour(version_, Qt::black);
    place(new controls::Panel3d(this), "Panel3d1", 75, 1245, 5055, 30);

    boldCaption(this, "Label4", QStringLiteral("Автор:"), 120, 1380, 840, 225);
    company_ = caption(this, "Label5", QStringLiteral("Автор"), 120, 1635, 3780, 540);
    company_->setWordWrap(true);
    place(new controls::Panel3d(this), "Panel3d2", 75, 2145, 5055, 30);

    QLabel* note = caption(
        this, "Label1",
        QStringLiteral("Определение биологического возраста производится по методу Войтенко."), 150,
        movedUp(3390), 5130, 315);
    note->setFont(platform::uiFont(6.75));
    place(new controls::Panel3d(this), "Panel3d5", 90, movedUp(3705), 5055, 30);

    // The caption is written with a Latin first letter; a screen reader gets the word.
    QLabel* siteCaption =
        boldCaption(this, "Label11", QStringLiteral("Cайт:"), 150, movedUp(3915), 525, 195);
    siteCaption->setAccessibleName(QStringLiteral("Сайт"));
    QLabel* mailCaption =
        boldCaption(this, "Label12", QStringLiteral("E-mail:"), 150, movedUp(4200), 600, 195);
    mailCaption->setAccessibleName(QStringLiteral("E-mail"));

    links_ = new Links(Links::Style::AboutWindow, this);
    const QUrl mail = mailTarget(platform::MailDisplayName(), platform::MailAddress());
    const QUrl site = webSiteTarget(platform::WebSiteAddress());
    LinkLabel* mailLink =
        links_->add(this, platform::MailAddress(), [mail] { platform::Shell::open(mail); });
    LinkLabel* siteLink =
        links_->add(this, platform::WebSiteHost(), [site] { platform::Shell::open(site); });
    place(siteLink, "Mail(1)", 855, movedUp(3915), 1545, 255);
    place(mailLink, "Mail(0)", 855, movedUp(4200), 1560, 255);
    siteLink->setToolTip(addressText(site));
    mailLink->setToolTip(addressText(mail));
    for (LinkLabel* link : {siteLink, mailLink}) {
        link->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        link->setAccessibleDescription(link->toolTip());
        fitLink(link, 3645 - 60);
    }

    ok_ = place(new QPushButton(QStringLiteral("Ok"), this), "Command2", 3645, movedUp(4050), 1530,
                390);
    ok_->setDefault(false);
    connect(ok_, &QPushButton::clicked, this, &FormAbout::Command2_Click);

    auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    connect(escape, &QShortcut::activated, this, &QDialog::reject);

    setTabOrder(siteLink, mailLink);
    setTabOrder(mailLink, ok_);

    Form_Load();
}

void FormAbout::Form_Load() {
    version_->setText(platform::VersionString());
    company_->setText(platform::CompanyName());
    platform::ApplyFlatStyle(ok_);
}

void FormAbout::DisLink() {
    links_->DisLink();
}

void FormAbout::Command2_Click() {
    reject();
}

// Escape closes the window wherever the focus is (no control of it takes that key, and the
// shortcut set up in the constructor sees it first); every other key is the controls'.
void FormAbout::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape) {
        reject();
        return;
    }
    QWidget::keyPressEvent(event);
}

// Only the window's own background resets the links; its labels, banner and button do not.
void FormAbout::mouseMoveEvent(QMouseEvent* event) {
    if (childAt(event->position().toPoint()) == nullptr) {
        DisLink();
    }
}

// Created afresh for each opening, so every show is its first: "Ok" starts with the focus.
void FormAbout::showEvent(QShowEvent* event) {
    ok_->setFocus();
    QDialog::showEvent(event);
}

} // namespace kelvora::about
