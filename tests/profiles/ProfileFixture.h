#pragma once

#include "assessment/InputDoor.h"
#include "controls/Slider.h"
#include "platform/look/MessageBox.h"
#include "platform/look/Vstiles.h"
#include "profiles/ProfileToolbar.h"
#include "profiles/store/ProfileFile.h"
#include "profiles/store/ProfileStore.h"
#include "shell/Form1.h"
#include "support/SmallDisk.h"
#include "support/TestKit.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QSettings>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

#include <memory>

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

// The profiles' store file read and written directly, as another writer would, with keys
// named by paths as the settings of earlier versions named them ("Kelvora2/Presets/_1_").
class RawStore {
public:
    explicit RawStore(const QString& file) : connection_(QStringLiteral("raw-%1").arg(++count())) {
        // Made (with its tables) by the store itself when it does not exist yet.
        {
            kelvora::profiles::ProfileFile made;
            if (made.begin()) {
                made.commit();
            }
        }
        db_ = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), connection_);
        db_.setDatabaseName(file);
        db_.open();
        // A test's own writes need not wait for the disk.
        QSqlQuery(db_).exec(QStringLiteral("PRAGMA synchronous=OFF"));
    }
    ~RawStore() {
        db_.close();
        db_ = QSqlDatabase();
        QSqlDatabase::removeDatabase(connection_);
    }
    RawStore(const RawStore&) = delete;
    RawStore& operator=(const RawStore&) = delete;

    QVariant value(const QString& path) const {
        const auto [section, key] = split(path);
        QSqlQuery q(db_);
        q.prepare(QStringLiteral("SELECT value FROM records WHERE section = ? AND key = ?"));
        q.addBindValue(section);
        q.addBindValue(key);
        return q.exec() && q.next() ? q.value(0) : QVariant();
    }
    bool contains(const QString& path) const { return value(path).isValid(); }
    void setValue(const QString& path, const QString& value) {
        const auto [section, key] = split(path);
        QSqlQuery q(db_);
        q.prepare(QStringLiteral("INSERT OR REPLACE INTO records VALUES (?, ?, ?)"));
        q.addBindValue(section);
        q.addBindValue(key);
        q.addBindValue(value);
        EXPECT_TRUE(q.exec()) << q.lastError().text().toStdString();
    }
    void clear() { QSqlQuery(db_).exec(QStringLiteral("DELETE FROM records")); }
    // Holds the store as another copy of the program in the middle of its change does, until
    // this object goes.
    bool beginChange() { return QSqlQuery(db_).exec(QStringLiteral("BEGIN IMMEDIATE")); }
    void sync() {}
    void beginGroup(const QString& group) { groups_ << group; }
    void endGroup() { groups_.removeLast(); }

    // Every key as a path below the current group.
    QStringList allKeys() const {
        QStringList keys;
        const QString prefix = groupSection();
        QSqlQuery q(db_);
        q.exec(QStringLiteral("SELECT section, key FROM records ORDER BY section, key"));
        while (q.next()) {
            QString path = q.value(0).toString();
            path.replace(QLatin1Char('\\'), QLatin1Char('/'));
            path += QLatin1Char('/') + q.value(1).toString();
            if (prefix.isEmpty()) {
                keys << path;
            } else if (path.startsWith(prefix + QLatin1Char('/'))) {
                keys << path.mid(prefix.size() + 1);
            }
        }
        return keys;
    }
    QStringList childKeys() const {
        QStringList keys;
        for (const QString& k : allKeys()) {
            if (!k.contains(QLatin1Char('/'))) {
                keys << k;
            }
        }
        return keys;
    }
    QStringList childGroups() const {
        QStringList groups;
        for (const QString& k : allKeys()) {
            const qsizetype cut = k.indexOf(QLatin1Char('/'));
            if (cut > 0 && !groups.contains(k.left(cut))) {
                groups << k.left(cut);
            }
        }
        return groups;
    }

private:
    static int& count() {
        static int n = 0;
        return n;
    }
    QString groupSection() const { return groups_.join(QLatin1Char('/')); }
    std::pair<QString, QString> split(const QString& path) const {
        QString full = groupSection().isEmpty() ? path : groupSection() + QLatin1Char('/') + path;
        const qsizetype cut = full.lastIndexOf(QLatin1Char('/'));
        QString section = full.left(cut);
        section.replace(QLatin1Char('/'), QLatin1Char('\\'));
        return {section, full.mid(cut + 1)};
    }

    QString connection_;
    QSqlDatabase db_;
    QStringList groups_;
};

// A profiles' store of its own in a temporary folder, where the settings file of earlier
// versions is looked for too.
class StoreFolderTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(folder.isValid());
        kelvora::profiles::ProfileFile::useFolder(folder.path());
    }
    void TearDown() override { kelvora::profiles::ProfileFile::useFolder(QString()); }

    QString storeFile() const { return folder.filePath(QStringLiteral("profiles.sqlite")); }
    QString legacyFile() const { return folder.filePath(QStringLiteral("Quelt_Programming.conf")); }

    // The store's file as another writer reads and writes it.
    std::unique_ptr<RawStore> raw() const { return std::make_unique<RawStore>(storeFile()); }

    // Every record of the store, one "section|key=value" line each, sorted.
    QStringList dump() const {
        QStringList lines;
        const QString connection = QStringLiteral("dump");
        {
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), connection);
            db.setDatabaseName(storeFile());
            db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY"));
            if (db.open()) {
                QSqlQuery q(db);
                q.exec(QStringLiteral("SELECT section, key, value FROM records"));
                while (q.next()) {
                    lines << q.value(0).toString() + QLatin1Char('|') + q.value(1).toString() +
                                 QLatin1Char('=') + q.value(2).toString();
                }
            }
            db.close();
        }
        QSqlDatabase::removeDatabase(connection);
        lines.sort();
        return lines;
    }

    static void writeBytes(const QString& file, const QByteArray& bytes) {
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(bytes);
    }
    void writeFile(const QByteArray& bytes) const { writeBytes(storeFile(), bytes); }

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
