#include "shell/Module1.h"

#include "platform/ActivationToken.h"
#include "platform/Artwork.h"
#include "platform/SingleInstance.h"
#include "platform/Translation.h"
#include "platform/Vstiles.h"
#include "shell/Form1.h"

#include <QApplication>

namespace kelvora::shell {

void BringForward(QWidget* mainWindow) {
    QWidget* target = QApplication::activeModalWidget();
    if (!target) {
        target = mainWindow;
    }
    if (mainWindow->isMinimized()) {
        mainWindow->setWindowState(mainWindow->windowState() & ~Qt::WindowMinimized);
        mainWindow->show();
    }
    target->raise();
    target->activateWindow();
}

int Main(int argc, char** argv, const MainOptions& options) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(QString::fromLatin1(kApplicationTitle));
    QApplication::setApplicationVersion(VersionString());
    QGuiApplication::setDesktopFileName(QString::fromLatin1(platform::kDesktopId));
    QApplication::setWindowIcon(platform::pictureIcon(platform::Picture::Program));

    platform::SingleInstance instance(QString::fromLatin1(kApplicationTitle));
    const platform::ActivationToken token(instance.lockFilePath());
    token.leave();
    if (!instance.claim()) {
        return 0;
    }
    token.withdraw();

    platform::InitVisualStyles(app);
    platform::InstallRussianTranslation(app);

    Form1 form;
    QObject::connect(&instance, &platform::SingleInstance::activationRequested, &form,
                     [&form, &token] {
                         token.take();
                         BringForward(&form);
                     });
    form.show();
    if (options.mainWindowShown) {
        options.mainWindowShown(form);
    }
    return QApplication::exec();
}

} // namespace kelvora::shell
