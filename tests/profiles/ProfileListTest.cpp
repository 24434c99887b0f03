// The list of stored profiles comes right after the main window's first frame, yet it is
// complete before any input reaches the window: the earliest click or key a user could send
// once the window is there finds every profile in the list. A real shown window, its real
// first frame and the real event loop, over a store of a thousand profiles.

#include "ProfileFixture.h"

#include <QAbstractItemView>
#include <QStyle>
#include <QStyleOptionComboBox>

#include <functional>

using kelvora::shell::Form1;

namespace {

constexpr int kProfiles = 1000;

QString nameOf(int n) {
    return QStringLiteral("Профиль %1").arg(n);
}

// Runs `act` from the event loop as early as input can come after the window's first
// frame: queued from within the frame's paint, ahead of everything else queued there.
class AtFirstFrame : public QObject {
public:
    AtFirstFrame(QWidget* window, std::function<void()> act)
        : window_(window), act_(std::move(act)) {
        // The application's filters see an event before the window's own, the newest
        // first: so this one sees the frame's paint before the window's parts do.
        qApp->installEventFilter(this);
    }
    ~AtFirstFrame() override { qApp->removeEventFilter(this); }

    bool done() const { return done_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == window_ && event->type() == QEvent::Paint && !queued_) {
            queued_ = true;
            QMetaObject::invokeMethod(
                this,
                [this] {
                    act_();
                    done_ = true;
                },
                Qt::QueuedConnection);
        }
        return QObject::eventFilter(watched, event);
    }

private:
    QWidget* window_;
    std::function<void()> act_;
    bool queued_ = false;
    bool done_ = false;
};

// The middle of the name box's arrow.
QPoint arrowOf(QComboBox* box) {
    QStyleOptionComboBox option;
    option.initFrom(box);
    option.editable = true;
    option.subControls = QStyle::SC_All;
    return box->style()
        ->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxArrow, box)
        .center();
}

class ProfileListTest : public StoreFolderTest {
protected:
    static void SetUpTestSuite() { kelvora::platform::InitVisualStyles(*qApp); }

    void SetUp() override {
        StoreFolderTest::SetUp();
        auto s = raw();
        s->beginGroup(QStringLiteral("Kelvora2/Presets"));
        for (int n = 1; n <= kProfiles; ++n) {
            s->setValue(QStringLiteral("_%1_").arg(n), nameOf(n));
            for (const QString& key : storedValueKeys()) {
                s->setValue(nameOf(n) + QLatin1Char('/') + key, QStringLiteral("1"));
            }
        }
        s->setValue(QStringLiteral("LastIndex"), QString::number(kProfiles));
        s->endGroup();
    }

    kelvora::platform::MessageScript script;
};

} // namespace

TEST_F(ProfileListTest, TheEarliestClickOrKeyAfterTheFirstFrameFindsTheListFull) {
    struct Case {
        const char* input;
        std::function<void(QComboBox*)> send;
        std::function<void(QComboBox*)> expect; // right after the input was handled
    };
    const Case cases[] = {
        {"a click on the list's arrow",
         [](QComboBox* box) { QTest::mousePress(box, Qt::LeftButton, {}, arrowOf(box)); },
         [](QComboBox* box) {
             EXPECT_TRUE(box->view()->isVisible()) << "the list did not open";
             EXPECT_EQ(box->view()->model()->rowCount(), kProfiles);
             box->hidePopup();
             QTest::mouseRelease(box, Qt::LeftButton, {}, arrowOf(box));
         }},
        {"the down arrow key in the name box",
         [](QComboBox* box) { QTest::keyClick(box, Qt::Key_Down); },
         [](QComboBox* box) {
             EXPECT_EQ(box->count(), kProfiles);
             EXPECT_EQ(box->currentIndex(), 0) << "the first stored profile was not chosen";
             EXPECT_EQ(box->currentText(), nameOf(1));
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.input);
        Form1 form;
        QComboBox* box = form.profiles().nameBox();
        bool listedBeforeInput = true;
        AtFirstFrame first(&form, [&] {
            listedBeforeInput = form.profiles().presetsLoaded();
            c.send(box);
            c.expect(box);
        });
        form.show();
        ASSERT_TRUE(QTest::qWaitFor([&first] { return first.done(); }, 60000))
            << "the window showed no first frame";
        EXPECT_FALSE(listedBeforeInput)
            << "the list was filled before the input came, so the input proved nothing";
        EXPECT_TRUE(script.shown().isEmpty());
    }
}
