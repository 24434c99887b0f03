// A stand-in for the program's start-up, started as a real process by SingleInstanceTest.
//
// It claims the single instance for "Quelt Kelvora" in $XDG_RUNTIME_DIR. A later start prints
// nothing and exits 0. The running instance prints one line per event on stdout:
//   locked     it holds the lock and is about to listen
//   window     its window is shown
//   modal      a modal dialog is up over the window (with --modal)
//   activated  a later start asked it to come forward
// and quits when its stdin closes or reads a "quit" line.
//
// Options: --listen-delay MS   stay that long between taking the lock and listening
//          --startup-delay MS  stay that long between listening and showing the window
//          --modal             open a modal dialog over the window and keep it up
//          --max-files N       lower its own limit of open files to N first, so that a peer
//                              flooding it with connections runs it out of them quickly

#include "platform/SingleInstance.h"

#include <QApplication>
#include <QDialog>
#include <QSocketNotifier>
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
    explicit ProbeInstance(unsigned long listenDelayMs)
        : SingleInstance(QStringLiteral("Quelt Kelvora")), listenDelayMs_(listenDelayMs) {}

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
    QApplication app(argc, argv);
    const QStringList args = QApplication::arguments();

    ProbeInstance instance(optionValue(args, QStringLiteral("--listen-delay")));
    if (!instance.claim()) {
        return 0;
    }
    QObject::connect(&instance, &kelvora::platform::SingleInstance::activationRequested,
                     [] { say("activated"); });

    QThread::msleep(optionValue(args, QStringLiteral("--startup-delay")));

    QWidget window;
    window.setWindowTitle(QStringLiteral("Quelt Kelvora"));
    window.resize(320, 200);
    window.show();
    say("window");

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
