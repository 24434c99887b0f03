// The program on an X11 display (run_under_xvfb.sh): a second start launched with a startup
// id shows no window, so the launcher's busy feedback for it must be ended by a "remove"
// message, which the running instance sends once it has come forward. The test watches the
// root window for the startup notification messages as a launcher does.

#include <QDeadlineTimer>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <xcb/xcb.h>

namespace {

// Plays the launcher's side of startup notification on a real X server. Launcher selects events on
// the root window and joins the pieces of each message into one text; the test then runs the
// program twice with a shared runtime directory and waits for the text that ends the second
// start's feedback. The Launcher has to exist before the second start, since the server delivers
// messages only to clients already listening.
xcb_atom_t atom(xcb_connection_t* c, const char* name) {
    // The 0 has the server create a name it does not know yet, so the atoms are valid even before
    // the program has used them.
    const xcb_intern_atom_cookie_t cookie =
        xcb_intern_atom(c, 0, static_cast<uint16_t>(std::strlen(name)), name);
    std::unique_ptr<xcb_intern_atom_reply_t, decltype(&std::free)> reply(
        xcb_intern_atom_reply(c, cookie, nullptr), &std::free);
    return reply ? reply->atom : xcb_atom_t{XCB_ATOM_NONE};
}

// Collects the startup notification messages sent to the root window, each as its text.
class Launcher {
public:
    Launcher() : c_(xcb_connect(nullptr, nullptr)) {
        // xcb_connect returns an object to disconnect even when it fails, so the destructor needs
        // no check; connected() reports the failure.
        if (xcb_connection_has_error(c_) != 0) {
            return;
        }
        root_ = xcb_setup_roots_iterator(xcb_get_setup(c_)).data->root;
        begin_ = atom(c_, "_NET_STARTUP_INFO_BEGIN");
        more_ = atom(c_, "_NET_STARTUP_INFO");
        // Client messages have no mask of their own. They reach the clients that selected the mask
        // named by the sender, here property changes; collect() drops the ordinary property events
        // that come along.
        const uint32_t mask = XCB_EVENT_MASK_PROPERTY_CHANGE;
        xcb_change_window_attributes(c_, root_, XCB_CW_EVENT_MASK, &mask);
        // Polling does not send buffered requests, so without the flush the selection could reach
        // the server too late.
        xcb_flush(c_);
    }
    ~Launcher() { xcb_disconnect(c_); }
    Launcher(const Launcher&) = delete;
    Launcher& operator=(const Launcher&) = delete;

    bool connected() const { return xcb_connection_has_error(c_) == 0; }

    // Reads events until `until` holds for the messages so far, or the time is up.
    template <typename Until> QList<QByteArray> collect(Until until, int ms) {
        const QDeadlineTimer deadline(ms);
        // Messages kept from an earlier call count as well. When the time is up the caller gets
        // what has arrived and must check it itself.
        while (!until(messages_) && !deadline.hasExpired()) {
            xcb_generic_event_t* event = xcb_poll_for_event(c_);
            if (event == nullptr) {
                QThread::msleep(10);
                continue;
            }
            // The top bit marks events sent by another client: 161 & 0x7f gives 33, a client
            // message.
            if ((event->response_type & 0x7f) == XCB_CLIENT_MESSAGE) {
                const auto* message = reinterpret_cast<xcb_client_message_event_t*>(event);
                take(*message);
            }
            std::free(event);
        }
        return messages_;
    }

private:
    void take(const xcb_client_message_event_t& message) {
        if (message.format != 8 || (message.type != begin_ && message.type != more_)) {
            return;
        }
        // Kept per sending window, so that pieces from two senders do not mix.
        QByteArray& text = partial_[message.window];
        if (message.type == begin_) {
            text.clear();
        }
        const auto* data = reinterpret_cast<const char*>(message.data.data8);
        // A piece without a NUL is full and more follows. The 38 characters awaited below come as
        // 20, then 18 with the NUL at index 18, which completes the text.
        const qsizetype end = QByteArray(data, 20).indexOf('\0');
        text.append(data, end < 0 ? 20 : end);
        if (end >= 0) {
            // Copied before the removal below, which destroys the entry text refers to.
            messages_.append(text);
            partial_.remove(message.window);
        }
    }

    xcb_connection_t* c_;
    xcb_window_t root_ = 0;
    xcb_atom_t begin_ = XCB_ATOM_NONE;
    xcb_atom_t more_ = XCB_ATOM_NONE;
    QHash<xcb_window_t, QByteArray> partial_;
    QList<QByteArray> messages_;
};

TEST(X11, ASecondStartThatShowsNoWindowEndsItsLaunchFeedback) {
    Launcher launcher;
    ASSERT_TRUE(launcher.connected()) << "no X11 display";
    QTemporaryDir runtime;
    ASSERT_TRUE(runtime.isValid());
    QFile::setPermissions(runtime.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // Both starts share this fresh directory, so the second finds the first and not an instance
    // already running on the desktop.
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime.path());
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    env.remove(QStringLiteral("DESKTOP_STARTUP_ID"));
    env.remove(QStringLiteral("XDG_ACTIVATION_TOKEN"));

    QProcess first;
    first.setProcessEnvironment(env);
    first.start(QStringLiteral(KELVORA_PROGRAM), {});
    ASSERT_TRUE(first.waitForStarted(10000));
    const QString lock = runtime.filePath(QStringLiteral("Quelt Kelvora.socket"));
    const QDeadlineTimer started(20000);
    // The socket file is the sign that the first start can be reached. The loop also ends early if
    // that process dies.
    while (!QFile::exists(lock) && !started.hasExpired() && first.state() == QProcess::Running) {
        QThread::msleep(20);
    }
    ASSERT_TRUE(QFile::exists(lock)) << "the first start did not come up";

    const QByteArray id = "kelvora-test-launch_TIME0";
    QProcess second;
    env.insert(QStringLiteral("DESKTOP_STARTUP_ID"), QString::fromLatin1(id));
    second.setProcessEnvironment(env);
    second.start(QStringLiteral(KELVORA_PROGRAM), {});
    EXPECT_TRUE(second.waitForFinished(15000));
    EXPECT_EQ(second.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(second.exitCode(), 0);

    const QByteArray remove = "remove: ID=\"" + id + '"';
    // Messages that arrived while the test waited for the second process are still queued on the
    // connection and are read here.
    const QList<QByteArray> messages =
        launcher.collect([&](const QList<QByteArray>& m) { return m.contains(remove); }, 10000);
    EXPECT_TRUE(messages.contains(remove)) << messages.join(" | ").toStdString();
    EXPECT_EQ(first.state(), QProcess::Running);

    first.kill();
    first.waitForFinished(5000);
    // Still running only if the wait above timed out.
    if (second.state() != QProcess::NotRunning) {
        second.kill();
        second.waitForFinished(5000);
    }
}

} // namespace
