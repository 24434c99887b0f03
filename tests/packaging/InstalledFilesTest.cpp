// The files `cmake --install` puts into a prefix, read the way a desktop reads them: the
// menu entry, the icon theme and the AppStream data must name one another and the program,
// and the icon must be the program's own drawing.

#include "platform/art/Artwork.h"
#include "platform/Identity.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QMap>
#include <QPainter>
#include <QProcess>
#include <QSvgRenderer>
#include <QUrl>
#include <QXmlStreamReader>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

namespace {

using kelvora::platform::kApplicationTitle;
using kelvora::platform::kDesktopId;
using kelvora::platform::Picture;

QString prefix() {
    return qEnvironmentVariable("KELVORA_TEST_PREFIX");
}

QString installed(const QString& relative) {
    return prefix() + QLatin1Char('/') + relative;
}

QString desktopId() {
    return QString::fromLatin1(kDesktopId);
}

// The keys of the [Desktop Entry] group.
QMap<QString, QString> desktopEntry() {
    QMap<QString, QString> keys;
    QFile file(installed(QStringLiteral("share/applications/%1.desktop").arg(desktopId())));
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) {
        ADD_FAILURE() << "no menu entry at " << file.fileName().toStdString();
        return keys;
    }
    bool inEntry = false;
    while (!file.atEnd()) {
        const QString line = QString::fromUtf8(file.readLine()).trimmed();
        if (line.startsWith(QLatin1Char('['))) {
            inEntry = line == QStringLiteral("[Desktop Entry]");
        } else if (inEntry && line.contains(QLatin1Char('='))) {
            const qsizetype eq = line.indexOf(QLatin1Char('='));
            keys.insert(line.left(eq), line.mid(eq + 1));
        }
    }
    return keys;
}

class InstalledFiles : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_FALSE(prefix().isEmpty()) << "KELVORA_TEST_PREFIX names the install prefix";
        ASSERT_TRUE(QDir(prefix()).exists()) << prefix().toStdString();
    }
};

TEST_F(InstalledFiles, MenuEntryStartsTheInstalledProgramWithItsIconAndWindowClass) {
    const auto entry = desktopEntry();
    // The menu runs the command found on PATH: the program installed in bin/.
    const QFileInfo program(
        installed(QStringLiteral("bin/") + entry.value(QStringLiteral("Exec"))));
    EXPECT_TRUE(program.isFile() && program.isExecutable()) << program.filePath().toStdString();
    EXPECT_EQ(entry.value(QStringLiteral("TryExec")), entry.value(QStringLiteral("Exec")));
    EXPECT_EQ(entry.value(QStringLiteral("Icon")), desktopId());
    // Qt gives X11 windows the application name as their WM_CLASS class.
    EXPECT_EQ(entry.value(QStringLiteral("StartupWMClass")),
              QString::fromLatin1(kApplicationTitle));
    EXPECT_EQ(entry.value(QStringLiteral("SingleMainWindow")), QStringLiteral("true"));
    for (const char* key : {"Name", "Comment", "GenericName"}) {
        const QString english = entry.value(QString::fromLatin1(key));
        const QString russian = entry.value(QString::fromLatin1(key) + QStringLiteral("[ru]"));
        EXPECT_FALSE(english.isEmpty()) << key;
        EXPECT_FALSE(russian.isEmpty()) << key;
    }
    EXPECT_TRUE(entry.value(QStringLiteral("Comment[ru]")).contains(QStringLiteral("Войтенко")));
}

// The program's icon at `size` pixels, as its windows draw it.
QImage programIcon(int size) {
    QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    kelvora::platform::paintPicture(p, Picture::Program, QRectF(0, 0, size, size));
    return image;
}

struct Difference {
    int largest = 0;   // of one colour channel at one pixel
    double mean = 0.0; // over all channels of all pixels
};

// How far apart two images of one size are.
Difference difference(const QImage& a, const QImage& b) {
    const QImage x = a.convertToFormat(QImage::Format_ARGB32);
    const QImage y = b.convertToFormat(QImage::Format_ARGB32);
    Difference result;
    long long total = 0;
    for (int row = 0; row < x.height(); ++row) {
        for (int col = 0; col < x.width(); ++col) {
            const QRgb p = x.pixel(col, row);
            const QRgb q = y.pixel(col, row);
            for (int d : {qRed(p) - qRed(q), qGreen(p) - qGreen(q), qBlue(p) - qBlue(q),
                          qAlpha(p) - qAlpha(q)}) {
                result.largest = std::max(result.largest, std::abs(d));
                total += std::abs(d);
            }
        }
    }
    result.mean = static_cast<double>(total) / (4.0 * x.width() * x.height());
    return result;
}

TEST_F(InstalledFiles, IconThemeHoldsEverySizeOfTheProgramsOwnDrawing) {
    for (int size : {16, 24, 32, 48, 64, 128, 256}) {
        SCOPED_TRACE(size);
        const QImage png(installed(
            QStringLiteral("share/icons/hicolor/%1x%1/apps/%2.png").arg(size).arg(desktopId())));
        ASSERT_FALSE(png.isNull());
        EXPECT_EQ(png.size(), QSize(size, size));
        EXPECT_LE(difference(png, programIcon(size)).largest, 1);
    }

    // The scalable icon is vector drawing of the same picture: rendered at 64 pixels it
    // matches the drawing up to anti-aliasing.
    QSvgRenderer svg(
        installed(QStringLiteral("share/icons/hicolor/scalable/apps/%1.svg").arg(desktopId())));
    ASSERT_TRUE(svg.isValid());
    QImage rendered(64, 64, QImage::Format_ARGB32_Premultiplied);
    rendered.fill(Qt::transparent);
    {
        QPainter p(&rendered);
        svg.render(&p, QRectF(0, 0, 64, 64));
    }
    EXPECT_LE(difference(rendered, programIcon(64)).mean, 2.0);
    // Its top-left corner stays clear (the tile's corner is rounded) and its middle is not.
    EXPECT_EQ(qAlpha(rendered.pixel(0, 0)), 0);
    EXPECT_EQ(qAlpha(rendered.pixel(32, 40)), 255);
}

struct Metainfo {
    QString id, launchable, release;
    QStringList screenshots;
    bool hasRussianSummary = false;
    bool hasContentRating = false;
};

Metainfo readMetainfo() {
    Metainfo info;
    QFile file(installed(QStringLiteral("share/metainfo/%1.metainfo.xml").arg(desktopId())));
    if (!file.open(QIODevice::ReadOnly)) {
        ADD_FAILURE() << "no AppStream data at " << file.fileName().toStdString();
        return info;
    }
    QXmlStreamReader xml(&file);
    while (!xml.atEnd()) {
        if (xml.readNext() != QXmlStreamReader::StartElement) {
            continue;
        }
        const auto name = xml.name();
        const auto lang = xml.attributes().value(QStringLiteral("xml:lang"));
        if (name == QStringLiteral("id")) {
            info.id = xml.readElementText();
        } else if (name == QStringLiteral("launchable")) {
            info.launchable = xml.readElementText();
        } else if (name == QStringLiteral("release")) {
            info.release = xml.attributes().value(QStringLiteral("version")).toString();
        } else if (name == QStringLiteral("image")) {
            info.screenshots << xml.readElementText();
        } else if (name == QStringLiteral("summary") && lang == QStringLiteral("ru")) {
            info.hasRussianSummary = !xml.readElementText().isEmpty();
        } else if (name == QStringLiteral("content_rating")) {
            info.hasContentRating = true;
        }
    }
    EXPECT_FALSE(xml.hasError()) << xml.errorString().toStdString();
    return info;
}

TEST_F(InstalledFiles, AppStreamDataNamesTheMenuEntryTheReleaseAndShippedScreenshots) {
    const Metainfo info = readMetainfo();
    EXPECT_EQ(info.id, desktopId());
    EXPECT_EQ(info.launchable, desktopId() + QStringLiteral(".desktop"));
    EXPECT_EQ(info.release, kelvora::platform::VersionString());
    EXPECT_TRUE(info.hasRussianSummary);
    EXPECT_TRUE(info.hasContentRating);
    // Every screenshot is one of docs/, published under one address and installed with the
    // program's documentation.
    ASSERT_FALSE(info.screenshots.isEmpty());
    const QString base = QStringLiteral(KELVORA_SCREENSHOT_URL) + QLatin1Char('/');
    for (const QString& url : info.screenshots) {
        SCOPED_TRACE(url.toStdString());
        ASSERT_TRUE(url.startsWith(base));
        const QString shipped =
            installed(QStringLiteral("share/doc/%1/screenshots/%2")
                          .arg(QStringLiteral(KELVORA_PACKAGE_NAME), url.mid(base.size())));
        EXPECT_FALSE(QImage(shipped).isNull()) << shipped.toStdString();
    }
}

} // namespace

namespace {

// The journal is linked into the program: nothing is installed beside it for it, and the
// program exports none of its own symbols.
TEST_F(InstalledFiles, ProgramIsOneFileThatExportsNothingOfItsOwn) {
    EXPECT_FALSE(QFileInfo::exists(installed(QStringLiteral("lib/kelvora"))));
    QProcess nm;
    nm.start(QStringLiteral("nm"), {QStringLiteral("-D"), QStringLiteral("--defined-only"),
                                    installed(QStringLiteral("bin/kelvora"))});
    ASSERT_TRUE(nm.waitForFinished());
    ASSERT_EQ(nm.exitCode(), 0) << nm.readAllStandardError().toStdString();
    const QString exported = QString::fromLatin1(nm.readAllStandardOutput());
    EXPECT_FALSE(exported.isEmpty());
    EXPECT_FALSE(exported.contains(QStringLiteral("7kelvora"))) << exported.toStdString();
}

} // namespace
