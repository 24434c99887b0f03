/*
 * Builds the window's header from a banner and a white link panel, both children of the window
 * itself, while this object keeps the pictures they share. The constructor fills Image3 and hands
 * the banner the addresses of both holders; prepareBanner fills Image4 later, from the banner
 * itself. showAbout passes the same pictures to the About window.
 */
#include "about/MainHeader.h"

#include "about/BannerArt.h"
#include "about/BannerSurface.h"
#include "about/FormAbout.h"
#include "about/LinkLabel.h"
#include "platform/art/Artwork.h"
#include "platform/look/Layout.h"

#include <QLabel>

namespace kelvora::about {

using platform::place;

HeaderPanel::HeaderPanel(QWidget* parent) : QWidget(parent) {
    setAutoFillBackground(true);
    QPalette white = palette();
    white.setColor(QPalette::Window, Qt::white);
    setPalette(white);
    // Without tracking, Qt delivers moves only while a mouse button is held, so MouseMove would
    // miss plain hovering.
    setMouseTracking(true);
}

void HeaderPanel::mouseMoveEvent(QMouseEvent*) {
    emit MouseMove();
}

MainHeader::MainHeader(QWidget* window) : QObject(window), window_(window) {
    pictures_.Image3 = litBannerPicture();

    banner_ = place(new BannerSurface(plainBannerPicture(), window), "Picture5", 0, -15, 8775, 750);
    banner_->setSources(&pictures_.Image3, &pictures_.Image4);

    // The panel lies above the banner where the two overlap.
    panel_ = place(new HeaderPanel(window), "Picture6", 6495, 0, 4440, 735);
    auto* icon = place(new QLabel(panel_), "Image1(1)", 1125, 105, 480, 480);
    icon->setPixmap(platform::pictureIcon(platform::Picture::Info)
                        .pixmap(QSize(32, 32), window->devicePixelRatioF()));

    links_ = new Links(Links::Style::MainWindow, this);
    LinkLabel* about = links_->add(panel_, QStringLiteral("О программе"), [this] { showAbout(); });
    // Positions count from the panel's corner: the sign spans 1125 to 1605 twips, so the link,
    // created later and stacked above it, overlaps its last 360.
    place(about, "Mail(0)", 1245, 225, 1365, 345);
    // The text ends at the box's right edge; the sign shows through on its left.
    about->setAlignment(Qt::AlignRight | Qt::AlignTop);
    about->setToolTip(QStringLiteral("Сведения о версии программы"));
    about->setAccessibleDescription(about->toolTip());
}

void MainHeader::prepareBanner() {
    pictures_.Image4 = banner_->designPicture();
}

void MainHeader::DisLink() {
    links_->DisLink();
}

void MainHeader::showAbout() {
    FormAbout about(pictures_, window_);
    about.exec();
}

} // namespace kelvora::about
