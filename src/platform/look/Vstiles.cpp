#include "platform/look/Vstiles.h"

#include "platform/look/AppStyle.h"

#include <QApplication>
#include <QFontDatabase>
#include <QPalette>
#include <QResource>
#include <QStyleFactory>

#include <cmath>

// The font resource is compiled into the static library; nothing references it there, so
// it is initialised by hand (outside any namespace, as the resource system requires) or
// the linker would leave it out of the program.
static void initFontResource() {
    Q_INIT_RESOURCE(fonts);
}

namespace kelvora::platform {

namespace {

// Registers one face of the program's own. A face stored unpacked is read in place, without
// a copy; any other is read (and unpacked) the usual way.
int registerFace(const QString& path) {
    const QResource resource(path);
    if (resource.isValid() && resource.compressionAlgorithm() == QResource::NoCompression) {
        return QFontDatabase::addApplicationFontFromData(
            QByteArray::fromRawData(reinterpret_cast<const char*>(resource.data()),
                                    static_cast<qsizetype>(resource.size())));
    }
    return QFontDatabase::addApplicationFont(path);
}

void registerFonts() {
    (void)registerUiFonts();
}

// Classic desktop colours: grey faces, white fields, dark blue selection.
QPalette fixedPalette() {
    const QColor face(240, 240, 240);
    const QColor text(0, 0, 0);
    QPalette p(face);
    for (auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        p.setColor(group, QPalette::Window, face);
        p.setColor(group, QPalette::Button, face);
        p.setColor(group, QPalette::Base, Qt::white);
        p.setColor(group, QPalette::AlternateBase, QColor(246, 246, 246));
        p.setColor(group, QPalette::Light, Qt::white);
        p.setColor(group, QPalette::Midlight, QColor(227, 227, 227));
        p.setColor(group, QPalette::Mid, QColor(200, 200, 200));
        p.setColor(group, QPalette::Dark, QColor(160, 160, 160));
        p.setColor(group, QPalette::Shadow, QColor(105, 105, 105));
        p.setColor(group, QPalette::WindowText, text);
        p.setColor(group, QPalette::ButtonText, text);
        p.setColor(group, QPalette::Text, text);
        p.setColor(group, QPalette::Highlight, QColor(0, 120, 215));
        p.setColor(group, QPalette::HighlightedText, Qt::white);
        p.setColor(group, QPalette::ToolTipBase, QColor(255, 255, 225));
        p.setColor(group, QPalette::ToolTipText, text);
        p.setColor(group, QPalette::Link, QColor(0, 0, 255));
        p.setColor(group, QPalette::PlaceholderText, QColor(109, 109, 109));
    }
    p.setColor(QPalette::Inactive, QPalette::Highlight, QColor(191, 205, 219));
    p.setColor(QPalette::Inactive, QPalette::HighlightedText, text);
    const QColor grey(109, 109, 109);
    p.setColor(QPalette::Disabled, QPalette::WindowText, grey);
    p.setColor(QPalette::Disabled, QPalette::ButtonText, grey);
    p.setColor(QPalette::Disabled, QPalette::Text, grey);
    p.setColor(QPalette::Disabled, QPalette::Base, face);
    return p;
}

} // namespace

const UiFontRegistration& registerUiFonts() {
    static const UiFontRegistration ids = [] {
        initFontResource();
        UiFontRegistration r;
        r.regular = registerFace(QStringLiteral(":/fonts/LiberationSans-Regular.ttf"));
        r.bold = registerFace(QStringLiteral(":/fonts/LiberationSans-Bold.ttf"));
        return r;
    }();
    return ids;
}

QFont uiFont(double points, bool bold) {
    registerFonts();
    QFont f(QString::fromLatin1(kUiFontFamily));
    f.setPixelSize(static_cast<int>(std::lround(points * 96.0 / 72.0)));
    f.setBold(bold);
    f.setStyleStrategy(QFont::PreferAntialias);
    f.setHintingPreference(QFont::PreferFullHinting);
    return f;
}

void InitVisualStyles(QApplication& app) {
    registerFonts();
    if (QStyle* fusion = QStyleFactory::create(QStringLiteral("Fusion"))) {
        app.setStyle(new AppStyle(fusion));
    }
    app.setPalette(fixedPalette());
    app.setFont(uiFont());
}

} // namespace kelvora::platform
