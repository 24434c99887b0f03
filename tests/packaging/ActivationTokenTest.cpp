// The activation token a later start leaves for the running instance.

#include "platform/ActivationToken.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

using kelvora::platform::ActivationToken;

// Each case gets its own temporary folder and a cleared XDG_ACTIVATION_TOKEN, so one
// ActivationToken can play both starts. The later start sets the variable and calls leave(), which
// puts the value in a file; the running instance calls take(), which moves it back into the
// variable and removes the file. withdraw() is checked against a file whose content was replaced
// meanwhile. The variable belongs to the whole process, so TearDown puts the earlier value back.
class ActivationTokenTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(folder.isValid());
        saved = qgetenv("XDG_ACTIVATION_TOKEN");
        qunsetenv("XDG_ACTIVATION_TOKEN");
    }
    void TearDown() override {
        // qgetenv gives an empty array for an unset and for an empty variable alike; both end up
        // unset.
        if (saved.isEmpty()) {
            qunsetenv("XDG_ACTIVATION_TOKEN");
        } else {
            qputenv("XDG_ACTIVATION_TOKEN", saved);
        }
    }
    void writeFile(const QByteArray& content) const {
        QFile file(token.filePath());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        // The file is closed, and so flushed, when it goes out of scope, before the case goes on
        // to read it.
        file.write(content);
    }

    QTemporaryDir folder;
    QByteArray saved;
    // Stays below folder: members are initialised in the order of declaration, and this path is
    // built from the folder's.
    ActivationToken token{folder.filePath(QStringLiteral("Quelt Kelvora.lock"))};
};

TEST_F(ActivationTokenTest, LaterStartHandsItsTokenToTheRunningInstance) {
    EXPECT_EQ(token.filePath(), folder.filePath(QStringLiteral("Quelt Kelvora.activation-token")));

    // Without a token of its own a later start leaves nothing.
    token.leave();
    EXPECT_FALSE(QFile::exists(token.filePath()));

    qputenv("XDG_ACTIVATION_TOKEN", "later-start_1234");
    token.leave();
    EXPECT_EQ(QFile(token.filePath()).permissions() & (QFile::ReadOther | QFile::ReadGroup),
              QFile::Permissions());

    // The running instance takes it once.
    qunsetenv("XDG_ACTIVATION_TOKEN");
    EXPECT_TRUE(token.take());
    // The variable was cleared before take(), so this value can only come from the file.
    EXPECT_EQ(qgetenv("XDG_ACTIVATION_TOKEN"), QByteArray("later-start_1234"));
    EXPECT_FALSE(QFile::exists(token.filePath()));
    EXPECT_FALSE(token.take());
}

TEST_F(ActivationTokenTest, RunningInstanceWithdrawsOnlyItsOwnToken) {
    qputenv("XDG_ACTIVATION_TOKEN", "own");
    token.leave();
    token.withdraw();
    EXPECT_FALSE(QFile::exists(token.filePath()));

    // A token another start left in the meantime stays for the running instance.
    writeFile("another");
    // The variable still holds "own" while the file holds "another", so the two differ.
    token.withdraw();
    EXPECT_TRUE(QFile::exists(token.filePath()));
}

TEST_F(ActivationTokenTest, WhatIsNoTokenChangesNothing) {
    const struct {
        const char* what;
        QByteArray content;
    } cases[] = {
        {"empty", ""},
        {"blank inside", "two words"},
        {"line break", "token\nXDG_OTHER=1"},
        {"control character", QByteArray("tok\0en", 6)},
        {"not ASCII", "\xd1\x82\xd0\xbe\xd0\xba\xd0\xb5\xd0\xbd"},
        {"too long", QByteArray(513, 'a')},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // A known value shows whether a refused token overwrites or clears the variable.
        qputenv("XDG_ACTIVATION_TOKEN", "before");
        writeFile(c.content);
        EXPECT_FALSE(token.take());
        EXPECT_EQ(qgetenv("XDG_ACTIVATION_TOKEN"), QByteArray("before"));
        // A refused file is used up too, not left for the next take().
        EXPECT_FALSE(QFile::exists(token.filePath()));
    }
    // The longest accepted token.
    writeFile(QByteArray(512, 'a'));
    EXPECT_TRUE(token.take());
    EXPECT_EQ(qgetenv("XDG_ACTIVATION_TOKEN"), QByteArray(512, 'a'));
}

} // namespace
