#pragma once

#include "assessment/InputDoor.h"
#include "controls/Slider.h"
#include "platform/MessageBox.h"
#include "platform/SettingsStore.h"
#include "platform/Vstiles.h"
#include "profiles/ProfileStore.h"
#include "profiles/ProfileToolbar.h"
#include "shell/Form1.h"
#include "support/TestKit.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

#include <memory>

#include <csignal>
#include <sys/resource.h>

// Texts read as text in failure messages.
inline void PrintTo(const QString& s, std::ostream* os) {
    *os << '"' << s.toStdString() << '"';
}
inline void PrintTo(const QStringList& l, std::ostream* os) {
    *os << '{' << l.join(QStringLiteral("|")).toStdString() << '}';
}

// The value keys of a stored profile in stored order, written out as the layout has them:
// the 27 statements, the health level, the two sex options, the six sliders.
inline QStringList storedValueKeys() {
    QStringList keys;
    for (int k = 16; k <= 43; ++k) {
        keys << QStringLiteral("C%1").arg(k);
    }
    keys << "C47"
         << "C48"
         << "C50"
         << "C51"
         << "C67"
         << "C68"
         << "C69"
         << "C70";
    return keys;
}

// While one is alive no file of this process can grow past a few bytes, as on a full
// disk; unlike folder permissions this binds the superuser too.
class FullDisk {
public:
    FullDisk() {
        ::signal(SIGXFSZ, SIG_IGN);
        ::getrlimit(RLIMIT_FSIZE, &saved_);
        rlimit tight = saved_;
        tight.rlim_cur = 16;
        ::setrlimit(RLIMIT_FSIZE, &tight);
    }
    ~FullDisk() { ::setrlimit(RLIMIT_FSIZE, &saved_); }
    FullDisk(const FullDisk&) = delete;
    FullDisk& operator=(const FullDisk&) = delete;

private:
    rlimit saved_{};
};

// A settings store of its own in a temporary folder, read and written through the real
// QSettings.
class StoreFolderTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(folder.isValid());
        kelvora::platform::SettingsStore::useFolder(folder.path());
    }

    QString storeFile() const { return folder.filePath(QStringLiteral("Quelt_Programming.conf")); }

    // The store's file as QSettings reads it afresh.
    std::unique_ptr<QSettings> raw() const {
        return std::make_unique<QSettings>(storeFile(), QSettings::IniFormat);
    }

    void writeFile(const QByteArray& bytes) const {
        QFile f(storeFile());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(bytes);
    }

    QByteArray fileBytes() const {
        QFile f(storeFile());
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

    QTemporaryDir folder;
};

// The main window over that store, with every message recorded and answered by script.
class ProfileWindowTest : public StoreFolderTest {
protected:
    static void SetUpTestSuite() { kelvora::platform::InitVisualStyles(*qApp); }

    void SetUp() override {
        StoreFolderTest::SetUp();
        script = std::make_unique<kelvora::platform::MessageScript>();
        start();
    }

    void TearDown() override {
        form.reset();
        script.reset();
    }

    // Closes the window (if any) and starts a new one, as a restart of the program does, up
    // to its list of profiles, which comes right after the window's first frame.
    void start() {
        form.reset();
        form = std::make_unique<kelvora::shell::Form1>();
        form->show();
        ASSERT_TRUE(QTest::qWaitFor([this] { return form->profiles().presetsLoaded(); }, 60000))
            << "the list of profiles was not filled after the window's first frame";
    }

    template <typename W = QWidget> W* find(const char* name) const {
        return kelvora::test::child<W>(form.get(), name);
    }

    QComboBox* nameBox() const { return find<QComboBox>("Combo2"); }
    QToolButton* saveButton() const { return find<QToolButton>("Toolbar1Button1"); }
    QToolButton* deleteButton() const { return find<QToolButton>("Toolbar1Button2"); }
    kelvora::controls::Slider* slider(const char* name) const {
        return find<kelvora::controls::Slider>(name);
    }
    QString label(const char* name) const { return find<QLabel>(name)->text(); }

    QStringList listed() const {
        QStringList names;
        for (int i = 0; i < nameBox()->count(); ++i) {
            names << nameBox()->itemText(i);
        }
        return names;
    }

    // Key presses carrying each character of `text` (any script, unlike QTest::keyClicks).
    static void typeText(QWidget* target, const QString& text) {
        for (QChar c : text) {
            QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(c));
            QKeyEvent release(QEvent::KeyRelease, Qt::Key_unknown, Qt::NoModifier, QString(c));
            QApplication::sendEvent(target, &press);
            QApplication::sendEvent(target, &release);
        }
    }

    // Types into the name box as a user does, after clearing it with the keyboard.
    void typeName(const QString& text) {
        QLineEdit* edit = nameBox()->lineEdit();
        edit->setFocus();
        QTest::keyClick(edit, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClick(edit, Qt::Key_Delete);
        typeText(edit, text);
    }

    void click(QToolButton* button) { QTest::mouseClick(button, Qt::LeftButton); }

    // Types the name and presses the save button, answering a question with `answer`.
    void saveAs(const QString& name,
                kelvora::platform::MessageAnswer answer = kelvora::platform::MessageAnswer::Yes) {
        typeName(name);
        script->answerNext(answer);
        click(saveButton());
    }

    QString lastMessage() const {
        return script->shown().isEmpty() ? QString() : script->shown().last().text;
    }

    std::unique_ptr<kelvora::platform::MessageScript> script;
    std::unique_ptr<kelvora::shell::Form1> form;
};
