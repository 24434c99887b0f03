#pragma once

#include "about/BannerArt.h"
#include "about/BannerPicture.h"
#include "platform/look/Vstiles.h"

#include <QApplication>
#include <QColor>
#include <QDesktopServices>
#include <QLabel>
#include <QObject>
#include <QUrl>

#include <gtest/gtest.h>

#include <vector>

// Catches every address the program hands to the desktop, instead of a browser or a mail
// program, for as long as it lives.
class UrlCatcher : public QObject {
    Q_OBJECT
public:
    UrlCatcher() {
        for (const char* scheme : kSchemes) {
            QDesktopServices::setUrlHandler(QString::fromLatin1(scheme), this, "open");
        }
    }
    ~UrlCatcher() override {
        for (const char* scheme : kSchemes) {
            QDesktopServices::unsetUrlHandler(QString::fromLatin1(scheme));
        }
    }

    std::vector<QUrl> opened;

public slots:
    void open(const QUrl& url) { opened.push_back(url); }

private:
    static constexpr const char* kSchemes[] = {"http", "https", "mailto", "file"};
};

// The pictures the main window lends its About window.
inline kelvora::about::BannerPictures mainWindowPictures() {
    return {kelvora::about::litBannerPicture(), kelvora::about::plainBannerPicture()};
}

inline QColor textColour(const QWidget* w) {
    return w->palette().color(QPalette::WindowText);
}

inline bool underlined(const QWidget* w) {
    return w->font().underline();
}

class AboutTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { kelvora::platform::InitVisualStyles(*qApp); }
};
