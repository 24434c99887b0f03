#pragma once

#include <QDir>
#include <QFile>
#include <QString>

#include <cerrno>
#include <cstring>
#include <string>

#include <sched.h>
#include <sys/mount.h>
#include <sys/statvfs.h>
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
    qint64 freeBytes() const {
        struct statvfs s {};
        if (::statvfs(QFile::encodeName(path_).constData(), &s) != 0) {
            return -1;
        }
        return static_cast<qint64>(s.f_bavail) * static_cast<qint64>(s.f_frsize);
    }

    // Fills the disk with the file `name` until only about `leave` bytes are free. False when
    // the disk had less than that free.
    bool fillLeaving(const QString& name, qint64 leave) {
        const qint64 fill = freeBytes() - leave;
        if (fill < 0) {
            return false;
        }
        QFile f(QDir(path_).filePath(name));
        if (!f.open(QIODevice::WriteOnly)) {
            return false;
        }
        const QByteArray block(4096, '\0');
        qint64 written = 0;
        while (written < fill) {
            const qint64 n =
                f.write(block.constData(), std::min<qint64>(block.size(), fill - written));
            if (n <= 0) {
                break;
            }
            written += n;
        }
        return f.flush();
    }

private:
    QString path_;
    std::string why_;
    bool mounted_ = false;
};

} // namespace kelvora::test
