// The activation token of a start: what is taken from the environment, and what the running
// instance does with a later start's token on each window system.

#include "platform/instance/ActivationToken.h"
#include "platform/instance/StartupFeedback.h"

#include <QList>

#include <gtest/gtest.h>

namespace {

using kelvora::platform::ActivationToken;
using kelvora::platform::StartupFeedback;

// Keeps the two variables and records the X11 messages for the length of a case.
class ActivationTokenTest : public ::testing::Test {
protected:
    void SetUp() override {
        savedToken = qgetenv("XDG_ACTIVATION_TOKEN");
        savedStartupId = qgetenv("DESKTOP_STARTUP_ID");
        qunsetenv("XDG_ACTIVATION_TOKEN");
        qunsetenv("DESKTOP_STARTUP_ID");
        StartupFeedback::recordInto(&sent);
    }
    void TearDown() override {
        StartupFeedback::recordInto(nullptr);
        restore("XDG_ACTIVATION_TOKEN", savedToken);
        restore("DESKTOP_STARTUP_ID", savedStartupId);
    }
    static void restore(const char* name, const QByteArray& value) {
        if (value.isEmpty()) {
            qunsetenv(name);
        } else {
            qputenv(name, value);
        }
    }

    QByteArray savedToken;
    QByteArray savedStartupId;
    QList<QByteArray> sent;
};

TEST_F(ActivationTokenTest, OnlyWellFormedValuesAreTakenFromTheEnvironment) {
    EXPECT_EQ(ActivationToken::fromEnvironment().wayland, QByteArray());

    const struct {
        const char* what;
        QByteArray value;
        bool taken;
    } cases[] = {
        {"plain", "later-start_1234", true},
        {"the longest", QByteArray(512, 'a'), true},
        {"empty", "", false},
        {"blank inside", "two words", false},
        {"line break", "token\nXDG_OTHER=1", false},
        {"not ASCII", "\xd1\x82\xd0\xbe\xd0\xba\xd0\xb5\xd0\xbd", false},
        {"too long", QByteArray(513, 'a'), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        qputenv("XDG_ACTIVATION_TOKEN", c.value);
        qputenv("DESKTOP_STARTUP_ID", c.value);
        const ActivationToken token = ActivationToken::fromEnvironment();
        EXPECT_EQ(token.wayland, c.taken ? c.value : QByteArray());
        EXPECT_EQ(token.startupId, c.taken ? c.value : QByteArray());
    }
}

// On Wayland the token goes where Qt looks for it; elsewhere it must not reach the programs
// this one starts (a browser for a link). On X11 the launcher's feedback ends instead.
TEST_F(ActivationTokenTest, TheRunningInstanceUsesATokenOnlyOnItsOwnWindowSystem) {
    const ActivationToken token{"wayland-token", "x11-launch_TIME42"};
    const struct {
        const char* platform;
        QByteArray variable;
        int x11Messages;
    } cases[] = {
        {"wayland", "wayland-token", 0},
        {"wayland-egl", "wayland-token", 0},
        {"xcb", "", 1},
        {"offscreen", "", 0},
        {"windows", "", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.platform);
        qunsetenv("XDG_ACTIVATION_TOKEN");
        sent.clear();
        token.use(QString::fromLatin1(c.platform));
        EXPECT_EQ(qgetenv("XDG_ACTIVATION_TOKEN"), c.variable);
        const qsizetype pieces = StartupFeedback::pieces(token.startupId).size();
        EXPECT_EQ(sent.size(), c.x11Messages * pieces);
    }
    // The token a process was started with stays only where Qt uses it.
    for (const char* platform : {"wayland", "xcb", "offscreen"}) {
        SCOPED_TRACE(platform);
        qputenv("XDG_ACTIVATION_TOKEN", "own");
        ActivationToken::forgetOwn(QString::fromLatin1(platform));
        EXPECT_EQ(qgetenv("XDG_ACTIVATION_TOKEN"),
                  QByteArray(platform == QByteArray("wayland") ? "own" : ""));
    }
    // A start without a startup id leaves the launcher alone.
    sent.clear();
    ActivationToken{"wayland-token", {}}.use(QStringLiteral("xcb"));
    EXPECT_TRUE(sent.isEmpty());
}

// The startup notification protocol carries a message in 20-byte pieces up to its closing
// NUL; a value with quotes or backslashes is quoted.
TEST_F(ActivationTokenTest, TheLaunchFeedbackMessageIsQuotedAndCutInPieces) {
    const QList<QByteArray> pieces = StartupFeedback::pieces(R"(id"with\quote_TIME1)");
    QByteArray joined;
    for (const QByteArray& piece : pieces) {
        EXPECT_EQ(piece.size(), 20);
        joined += piece;
    }
    const QByteArray text = R"(remove: ID="id\"with\\quote_TIME1")";
    ASSERT_EQ(pieces.size(), (text.size() + 1 + 19) / 20);
    EXPECT_EQ(joined.left(text.size() + 1), text + '\0');
    EXPECT_EQ(joined.mid(text.size()), QByteArray(joined.size() - text.size(), '\0'));
}

} // namespace
