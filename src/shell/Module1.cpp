/*
 * Runs the program from its arguments to the end of the event loop. Main() first settles the
 * journal options, which may end the run without a window, then creates the application, claims
 * the single instance and shows the form. A later start that reaches the claimed instance arrives
 * as a signal carrying an activation token, and BringForward() answers it.
 */
#include "shell/Module1.h"

#include "journal/store/ServerJournal.h"
#include "platform/art/Artwork.h"
#include "platform/instance/ActivationToken.h"
#include "platform/instance/SingleInstance.h"
#include "platform/look/Translation.h"
#include "platform/look/Vstiles.h"
#include "shell/Form1.h"

#include <QApplication>
#include <QTextStream>

#include <cstdio>

namespace kelvora::shell {

void BringForward(QWidget* mainWindow) {
    QWidget* target = QApplication::activeModalWidget();
    if (!target) {
        target = mainWindow;
    }
    // Clears the minimised bit alone, so a window that was maximised before comes back maximised.
    if (mainWindow->isMinimized()) {
        mainWindow->setWindowState(mainWindow->windowState() & ~Qt::WindowMinimized);
        mainWindow->show();
    }
    target->raise();
    target->activateWindow();
}

int Main(int argc, char** argv, const MainOptions& options) {
    // The journal's options: --journal <where> for this run, and --setup-server, which sets a
    // server's journal up without opening a window.
    QStringList arguments;
    for (int i = 1; i < argc; ++i) {
        arguments << QString::fromLocal8Bit(argv[i]);
    }
    const journal::JournalOptions journalOptions = journal::readJournalOptions(arguments);
    // Bad options take this path too, with the output going to stderr. A QCoreApplication is
    // enough here, so the setup also runs on a machine without a display.
    if (journalOptions.setupServer || !journalOptions.error.isEmpty()) {
        QCoreApplication core(argc, argv);
        QTextStream out(journalOptions.error.isEmpty() ? stdout : stderr);
        return journal::runServerSetup(journalOptions, out);
    }
    if (journalOptions.given) {
        journal::JournalLocation::choose(journalOptions.location);
    }
    // Read before Qt's X11 support takes the startup id out of the environment.
    const platform::ActivationToken ownToken = platform::ActivationToken::fromEnvironment();
    QApplication app(argc, argv);
    platform::ActivationToken::forgetOwn(QGuiApplication::platformName());
    QApplication::setApplicationName(QString::fromLatin1(kApplicationTitle));
    QApplication::setApplicationVersion(VersionString());
    QGuiApplication::setDesktopFileName(QString::fromLatin1(platform::kDesktopId));
    QApplication::setWindowIcon(platform::pictureIcon(platform::Picture::Program));

    platform::SingleInstance instance(QString::fromLatin1(kApplicationTitle));
    if (!instance.claim(ownToken)) {
        return 0;
    }

    platform::InitVisualStyles(app);
    platform::InstallRussianTranslation(app);

    Form1 form;
    // With the form as context object the connection ends when the form is destroyed, which
    // happens before the instance goes, as locals are destroyed in reverse order.
    QObject::connect(&instance, &platform::SingleInstance::activationRequested, &form,
                     [&form](const platform::ActivationToken& token) {
                         // The token is applied before the window is raised, so that the
                         // activation request can make use of it.
                         token.use(QGuiApplication::platformName());
                         BringForward(&form);
                     });
    form.show();
    if (options.mainWindowShown) {
        options.mainWindowShown(form);
    }
    return QApplication::exec();
}

} // namespace kelvora::shell
