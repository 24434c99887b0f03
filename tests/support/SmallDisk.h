#pragma once

#include <QDir>
#include <QFile>
#include <QStorageInfo>
#include <QString>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <string>

#include <sched.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <unistd.h>

namespace kelvora::test {

// A tmpfs of `kib` KiB at `path`, seen by this process only (a mount namespace of its own) and
// gone with it. Mounting needs root; whyNot() says why there is none.
class SmallDisk {
public:
    SmallDisk(const QString& path, int kib) : path_(path) {
        if (::geteuid() != 0) {
            why_ = "mounting a file system needs root";
            return;
        }
        if (::unshare(CLONE_NEWNS) != 0 ||
            ::mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
            why_ = std::string("no mount namespace of its own: ") + std::strerror(errno);
            return;
        }
        const std::string options = "size=" + std::to_string(kib) + "k,mode=0700";
        if (!QDir().mkpath(path) || ::mount("tmpfs", QFile::encodeName(path).constData(), "tmpfs",
                                            0, options.c_str()) != 0) {
            why_ = std::string("cannot mount a tmpfs: ") + std::strerror(errno);
            return;
        }
        mounted_ = true;
    }
    ~SmallDisk() {
        if (mounted_) {
            ::umount2(QFile::encodeName(path_).constData(), MNT_DETACH);
        }
    }
    SmallDisk(const SmallDisk&) = delete;
    SmallDisk& operator=(const SmallDisk&) = delete;

    // Empty once mounted.
    const std::string& whyNot() const { return why_; }
    bool makeReadOnly() {
        return ::mount(nullptr, QFile::encodeName(path_).constData(), nullptr,
                       MS_REMOUNT | MS_RDONLY, nullptr) == 0;
    }

    // Bytes still free on the disk.
    qint64 freeBytes() const { return QStorageInfo(path_).bytesAvailable(); }

    // Fills the disk with the file "filler" until exactly `bytes` (whole 4 KiB pages) are free.
    bool leaveFree(qint64 bytes) {
        QFile filler(QDir(path_).filePath(QStringLiteral("filler")));
        if (!filler.open(QIODevice::WriteOnly)) {
            return false;
        }
        const QByteArray block(4096, 'x');
        while (filler.write(block) == block.size() && filler.flush()) {
        }
        filler.close();
        return filler.resize(filler.size() / 4096 * 4096 - bytes) && freeBytes() == bytes;
    }

private:
    QString path_;
    std::string why_;
    bool mounted_ = false;
};

// While alive, this process may write no file past `bytes` (RLIMIT_FSIZE, as `ulimit -f`
// sets it), and going past it is no signal but a failed write (EFBIG).
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes) {
        ok_ = ::getrlimit(RLIMIT_FSIZE, &old_) == 0;
        rlimit limit = old_;
        limit.rlim_cur = bytes;
        previous_ = std::signal(SIGXFSZ, SIG_IGN);
        ok_ = ok_ && previous_ != SIG_ERR && ::setrlimit(RLIMIT_FSIZE, &limit) == 0;
    }
    ~FileSizeLimit() {
        ::setrlimit(RLIMIT_FSIZE, &old_);
        if (previous_ != SIG_ERR) {
            std::signal(SIGXFSZ, previous_);
        }
    }
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

    bool ok() const { return ok_; }

private:
    rlimit old_{};
    void (*previous_)(int) = SIG_ERR;
    bool ok_ = false;
};

} // namespace kelvora::test
