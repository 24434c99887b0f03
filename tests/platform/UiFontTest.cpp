// Runs with fontconfig seeing no font folder (its set-up is written by CMakeLists.txt), so
// every face found here comes from the program's own resources.
#include "platform/look/Vstiles.h"

#include <QApplication>
#include <QFile>
#include <QFontDatabase>
#include <QFontInfo>
#include <QResource>

#include <gtest/gtest.h>

namespace {

// Set before main creates the application and with it the font database.
const bool systemFontsHidden = [] {
    return qputenv("FONTCONFIG_FILE", QByteArrayLiteral(KELVORA_NO_FONTS_CONF));
}();

using kelvora::platform::kUiFontFamily;
using kelvora::platform::registerUiFonts;
using kelvora::platform::uiFont;

TEST(UiFont, TravelsInsideTheProgram) {
    for (const char* file :
         {":/fonts/LiberationSans-Regular.ttf", ":/fonts/LiberationSans-Bold.ttf"}) {
        EXPECT_TRUE(QFile::exists(QString::fromLatin1(file))) << file;
        // Stored unpacked, so the faces are read in place rather than copied to the heap.
        EXPECT_EQ(QResource(QString::fromLatin1(file)).compressionAlgorithm(),
                  QResource::NoCompression)
            << file;
    }
    const auto& ids = registerUiFonts();
    ASSERT_TRUE(ids.ok()) << ids.regular << " " << ids.bold;
    for (int id : {ids.regular, ids.bold}) {
        EXPECT_EQ(QFontDatabase::applicationFontFamilies(id),
                  QStringList{QString::fromLatin1(kUiFontFamily)});
    }
    // Registering twice hands out the same faces, not new copies.
    EXPECT_EQ(registerUiFonts().regular, ids.regular);
}

TEST(UiFont, BothWeightsResolveToTheProgramsFaces) {
    ASSERT_TRUE(systemFontsHidden);
    ASSERT_FALSE(QFontDatabase::families().contains(QStringLiteral("DejaVu Sans")))
        << "the system's fonts are visible; the test cannot tell where a face comes from";
    kelvora::platform::InitVisualStyles(*qApp);
    for (bool bold : {false, true}) {
        const QFontInfo info(uiFont(8.25, bold));
        EXPECT_EQ(info.family(), QString::fromLatin1(kUiFontFamily)) << "bold " << bold;
        EXPECT_EQ(info.bold(), bold);
        EXPECT_EQ(info.pixelSize(), 11);
    }
}

} // namespace
