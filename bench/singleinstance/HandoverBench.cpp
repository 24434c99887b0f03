// A later start's hand-over to the running instance: connecting, sending the request and
// waiting for the answer, over the system's channel and over Qt's QLocalServer channel, beside
// the bytes alone (connect, send, close: the hand-over as it was before the answer existed).
// The running instance lives on a thread of its own, with its own event loop.

#include "platform/instance/LocalChannel.h"
#include "platform/instance/SingleInstance.h"

#include <QCoreApplication>
#include <QFile>
#include <QSemaphore>
#include <QTemporaryDir>
#include <QThread>

#include <benchmark/benchmark.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

using kelvora::platform::makeQtChannel;
using kelvora::platform::SingleInstance;

const QString kTitle = QStringLiteral("Quelt Kelvora");

std::unique_ptr<kelvora::platform::LocalChannel> channel(bool qt) {
    return qt ? makeQtChannel() : nullptr;
}

class Running {
public:
    Running(const QString& folder, bool qt) {
        context_.moveToThread(&thread_);
        thread_.start();
        QSemaphore done;
        QMetaObject::invokeMethod(&context_, [&] {
            instance_ = new SingleInstance(kTitle, folder, channel(qt));
            claimed_ = instance_->claim();
            done.release();
        });
        done.acquire();
    }
    ~Running() {
        QSemaphore done;
        QMetaObject::invokeMethod(&context_, [&] {
            delete instance_;
            done.release();
        });
        done.acquire();
        thread_.quit();
        thread_.wait();
    }
    Running(const Running&) = delete;
    Running& operator=(const Running&) = delete;

    bool claimed() const { return claimed_; }

private:
    QThread thread_;
    QObject context_;
    SingleInstance* instance_ = nullptr;
    bool claimed_ = false;
};

void BM_Handover(benchmark::State& state) {
    const bool qt = state.range(0) == 1;
    QTemporaryDir folder;
    Running running(folder.path(), qt);
    if (!running.claimed()) {
        state.SkipWithError("no running instance");
        return;
    }
    for (auto _ : state) {
        SingleInstance later(kTitle, folder.path(), channel(qt));
        if (later.claim()) {
            state.SkipWithError("the later start did not hand over");
            break;
        }
    }
}
BENCHMARK(BM_Handover)->ArgName("qt_channel")->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

// The baseline: the request's bytes only, no answer awaited.
void BM_BytesOnly(benchmark::State& state) {
    QTemporaryDir folder;
    Running running(folder.path(), false);
    const QByteArray path = QFile::encodeName(SingleInstance(kTitle, folder.path()).serverPath());
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, path.constData(), std::size_t(path.size()));
    const QByteArray request = SingleInstance::activationRequest();
    for (auto _ : state) {
        for (;;) {
            const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
            if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0) {
                benchmark::DoNotOptimize(
                    ::send(fd, request.constData(), std::size_t(request.size()), MSG_NOSIGNAL));
                ::close(fd);
                break;
            }
            ::close(fd); // the queue is full for a moment: the running instance catches up
        }
    }
}
BENCHMARK(BM_BytesOnly)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
