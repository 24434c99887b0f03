#pragma once

#include "about/BannerPicture.h"

#include <QObject>
#include <QWidget>

namespace kelvora::about {

class BannerSurface;
class Links;

// A plain white panel of a window header that reports the mouse moving over it.
class HeaderPanel : public QWidget {
    Q_OBJECT
public:
    explicit HeaderPanel(QWidget* parent = nullptr);

signals:
    void MouseMove();

protected:
    void mouseMoveEvent(QMouseEvent* event) override;
};

// The main window's header: the banner `Picture5` with the image holders it copies from
// (`Image3`, the brighter logo; `Image4`, the plain logo once the window has loaded), and
// the link panel `Picture6` with the information sign `Image1(1)` and the About link
// `Mail(0)`, which shows the About window.
class MainHeader : public QObject {
    Q_OBJECT
public:
    // Builds the banner and the link panel on the main window, in its twips.
    explicit MainHeader(QWidget* window);

    BannerSurface* banner() const { return banner_; }
    HeaderPanel* linkPanel() const { return panel_; }

    // The main window's load: the plain logo's holder gets the banner's design picture.
    void prepareBanner();

    // Returns the About link to its rest look.
    void DisLink();

    // The About link's action: shows the About window over the main window and returns once
    // it is closed.
    void showAbout();

private:
    QWidget* window_;
    BannerPictures pictures_;
    BannerSurface* banner_ = nullptr;
    HeaderPanel* panel_ = nullptr;
    Links* links_ = nullptr;
};

} // namespace kelvora::about
