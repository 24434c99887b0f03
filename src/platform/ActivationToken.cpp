/*
 * Passes one short token between processes through a file named after a lock file. leave() copies
 * it from the environment into the file, take() moves it into the calling process's environment,
 * and withdraw() deletes the file when it holds the caller's own token. File failures are not
 * reported, except that take() returns false when it cannot open the file.
 */
#include "platform/ActivationToken.h"

#include <QFile>
#include <QSaveFile>

#include <algorithm>

namespace kelvora::platform {

namespace {

constexpr char kVariable[] = "XDG_ACTIVATION_TOKEN";

// Tokens are short opaque strings; anything longer or with other than visible ASCII
// characters is not one.
constexpr qint64 kMaxTokenSize = 512;

bool isToken(const QByteArray& text) {
    if (text.isEmpty() || text.size() > kMaxTokenSize) {
        return false;
    }
    // Bytes from 0x80 up fail either way: negative where char is signed, above 0x7f where it is
    // not.
    return std::all_of(text.begin(), text.end(), [](char c) { return c > ' ' && c < 0x7f; });
}

QString tokenFileFor(const QString& lockFilePath) {
    QString stem = lockFilePath;
    if (stem.endsWith(QStringLiteral(".lock"))) {
        stem.chop(5);
    }
    return stem + QStringLiteral(".activation-token");
}

} // namespace

ActivationToken::ActivationToken(const QString& lockFilePath) : path_(tokenFileFor(lockFilePath)) {}

void ActivationToken::leave() const {
    const QByteArray token = qgetenv(kVariable);
    if (!isToken(token)) {
        return;
    }
    QSaveFile file(path_);
    if (!file.open(QIODevice::WriteOnly)) {
        return;
    }
    file.setPermissions(QFile::ReadOwner | QFile::WriteOwner);
    file.write(token);
    file.commit();
}

void ActivationToken::withdraw() const {
    const QByteArray token = qgetenv(kVariable);
    QFile file(path_);
    if (token.isEmpty() || !file.open(QIODevice::ReadOnly)) {
        return;
    }
    const QByteArray left = file.read(kMaxTokenSize + 1);
    file.close();
    // A differing token may come from another start, so it stays for take().
    if (left == token) {
        QFile::remove(path_);
    }
}

bool ActivationToken::take() const {
    QFile file(path_);
    if (!file.open(QIODevice::ReadOnly)) {
        return false;
    }
    // One byte past the limit, so that an oversized file gives 513 bytes and is refused, not cut
    // to a valid length.
    const QByteArray token = file.read(kMaxTokenSize + 1);
    file.close();
    QFile::remove(path_);
    if (!isToken(token)) {
        return false;
    }
    qputenv(kVariable, token);
    return true;
}

} // namespace kelvora::platform
