// A stand-in for the program's start-up, started as a real process by SingleInstanceTest.
//
// It claims the single instance for "Quelt Kelvora" in $XDG_RUNTIME_DIR. A later start prints
// nothing and exits 0. The running instance prints one line per event on stdout:
//   locked     it holds the lock and is about to listen
//   window     its window is shown
//   modal      a modal dialog is up over the window (with --modal)
//   activated  a later start asked it to come forward
//   token T, startup-id I   that start's activation token, if it had one
// and quits when its stdin closes or reads a "quit" line. A later start hands over the
// activation token from its environment (XDG_ACTIVATION_TOKEN, DESKTOP_STARTUP_ID).
//
// Options: --listen-delay MS   stay that long between taking the lock and listening
//          --startup-delay MS  stay that long between listening and showing the window
//          --modal             open a modal dialog over the window and keep it up
//          --max-files N       lower its own limit of open files to N first, so that a peer
//                              flooding it with connections runs it out of them quickly
//          --closing MS        once the window is shown, act on nothing for that long and end,
//                              as an instance does that the user has just closed
//          --qt-channel        talk over the QLocalServer channel instead of the system's own
//          --reach-factor N    stretch the later start's reach windows N times

#include "platform/instance/LocalChannel.h"
#include "platform/instance/SingleInstance.h"

#include <QApplication>
#include <QDialog>
#include <QSocketNotifier>
#include <QStandardPaths>
#include <QStringList>
#include <QThread>
#include <QTimer>
#include <QWidget>

#include <cstdio>
#include <string>
#include <sys/resource.h>
#include <unistd.h>

namespace {

void say(const char* line) {
    std::printf("%s\n", line);
    std::fflush(stdout);
}

class ProbeInstance : public kelvora::platform::SingleInstance {
public:
    ProbeInstance(unsigned long listenDelayMs, bool qtChannel)
        : SingleInstance(QStringLiteral("Quelt Kelvora"),
                         QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation),
                         qtChannel ? kelvora::platform::makeQtChannel() : nullptr),
          listenDelayMs_(listenDelayMs) {}

protected:
    void beforeListening() override {
        say("locked");
        QThread::msleep(listenDelayMs_);
    }

private:
    unsigned long listenDelayMs_;
};

unsigned long optionValue(const QStringList& args, const QString& name) {
    const qsizetype at = args.indexOf(name);
    return at >= 0 && at + 1 < args.size() ? args.at(at + 1).toULong() : 0;
}

// Before the QApplication exists, so that the whole process runs under the limit.
bool lowerFileLimit(int argc, char** argv) {
    for (int i = 1; i + 1 < argc; ++i) {
        if (std::string(argv[i]) == "--max-files") {
            rlimit limit{};
            if (::getrlimit(RLIMIT_NOFILE, &limit) != 0) {
                return false;
            }
            limit.rlim_cur = std::stoul(argv[i + 1]);
            return ::setrlimit(RLIMIT_NOFILE, &limit) == 0;
        }
    }
    return true;
}

} // namespace

int main(int argc, char** argv) {
    if (!lowerFileLimit(argc, argv)) {
        std::perror("setrlimit");
        return 2;
    }
    const kelvora::platform::ActivationToken token =
        kelvora::platform::ActivationToken::fromEnvironment();
    QApplication app(argc, argv);
    const QStringList args = QApplication::arguments();

    ProbeInstance instance(optionValue(args, QStringLiteral("--listen-delay")),
                           args.contains(QStringLiteral("--qt-channel")));
    if (const unsigned long factor = optionValue(args, QStringLiteral("--reach-factor"))) {
        instance.stretchReachWindows(static_cast<int>(factor));
    }
    if (!instance.claim(token)) {
        return 0;
    }
    QObject::connect(&instance, &kelvora::platform::SingleInstance::activationRequested,
                     [](const kelvora::platform::ActivationToken& given) {
                         say("activated");
                         if (!given.wayland.isEmpty()) {
                             say(("token " + given.wayland).constData());
                         }
                         if (!given.startupId.isEmpty()) {
                             say(("startup-id " + given.startupId).constData());
                         }
                     });

    QThread::msleep(optionValue(args, QStringLiteral("--startup-delay")));

    QWidget window;
    window.setWindowTitle(QStringLiteral("Quelt Kelvora"));
    window.resize(320, 200);
    window.show();
    say("window");

    if (const unsigned long closing = optionValue(args, QStringLiteral("--closing"))) {
        QThread::msleep(closing);
        return 0;
    }

    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    std::string received;
    QObject::connect(&input, &QSocketNotifier::activated, &app, [&] {
        char buffer[256];
        const ssize_t n = ::read(STDIN_FILENO, buffer, sizeof buffer);
        if (n > 0) {
            received.append(buffer, static_cast<std::size_t>(n));
        }
        if (n <= 0 || received.find("quit\n") != std::string::npos) {
            input.setEnabled(false);
            QApplication::quit();
        }
    });

    if (args.contains(QStringLiteral("--modal"))) {
        QTimer::singleShot(0, &window, [&window] {
            QDialog dialog(&window);
            dialog.setModal(true);
            QTimer::singleShot(0, &dialog, [] { say("modal"); });
            dialog.exec();
        });
    }

    return app.exec();
}
