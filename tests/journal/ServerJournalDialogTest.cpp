#include "support/TestKit.h"

#include "journal/ServerJournalDialog.h"
#include "journal/store/JournalLocation.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTest>

#include <gtest/gtest.h>

using kelvora::journal::JournalLocation;
using kelvora::journal::ServerJournalDialog;
using kelvora::test::child;

namespace {

struct Fields {
    QString host;
    int port = 5432;
    QString database;
    QString user;
    QString options;
};

Fields shown(const ServerJournalDialog& d) {
    return {child<QLineEdit>(&d, "Text1")->text(), child<QSpinBox>(&d, "Text2")->value(),
            child<QLineEdit>(&d, "Text3")->text(), child<QLineEdit>(&d, "Text4")->text(),
            child<QLineEdit>(&d, "Text5")->text()};
}

void fill(ServerJournalDialog& d, const Fields& f) {
    child<QLineEdit>(&d, "Text1")->setText(f.host);
    child<QSpinBox>(&d, "Text2")->setValue(f.port);
    child<QLineEdit>(&d, "Text3")->setText(f.database);
    child<QLineEdit>(&d, "Text4")->setText(f.user);
    child<QLineEdit>(&d, "Text5")->setText(f.options);
}

// The fields make the location `--journal` would name, and a location shows in the fields it
// came from: a socket folder goes into the query, names with characters a URI reserves
// arrive whole, the usual port is left to libpq.
TEST(ServerJournalDialogTest, FieldsAndLocationGoBothWays) {
    struct Case {
        Fields fields;
        const char* text;
        const char* title;
    };
    const Case cases[] = {
        {{"db.local", 5432, "clinic", "nurse", ""},
         "postgresql://nurse@db.local/clinic",
         "сервер clinic на db.local"},
        {{"10.0.0.7", 6543, "clinic", "", "sslmode=require&connect_timeout=3"},
         "postgresql://10.0.0.7:6543/clinic?sslmode=require&connect_timeout=3",
         "сервер clinic на 10.0.0.7:6543"},
        {{"/run/postgresql", 5432, "clinic", "", ""},
         "postgresql:///clinic?host=/run/postgresql",
         "сервер clinic на этом компьютере"},
        {{"db.local", 5432, "клиника №1", "d@ctor", "application_name=a b"},
         "postgresql://d%40ctor@db.local/%D0%BA%D0%BB%D0%B8%D0%BD%D0%B8%D0%BA%D0%B0%20%E2%84%961"
         "?application_name=a%20b",
         "сервер клиника №1 на db.local"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        ServerJournalDialog typed(nullptr, JournalLocation(), {});
        fill(typed, c.fields);
        EXPECT_EQ(typed.error(), QString());
        const JournalLocation location = typed.location();
        ASSERT_TRUE(location.isServer());
        EXPECT_EQ(location.text(), QString::fromUtf8(c.text));
        EXPECT_EQ(location.title(), QString::fromUtf8(c.title));
        EXPECT_TRUE(JournalLocation::parse(location.text()) == location);

        ServerJournalDialog again(nullptr, location, {});
        const Fields back = shown(again);
        EXPECT_EQ(back.host, c.fields.host);
        EXPECT_EQ(back.port, c.fields.port);
        EXPECT_EQ(back.database, c.fields.database);
        EXPECT_EQ(back.user, c.fields.user);
        EXPECT_EQ(back.options, c.fields.options);
    }
    // A file's location leaves the fields empty.
    ServerJournalDialog fromFile(nullptr, JournalLocation::file(QStringLiteral("/tmp/j.sqlite")),
                                 {});
    EXPECT_EQ(shown(fromFile).host, QString());
    EXPECT_EQ(shown(fromFile).database, QString());
}

// "Проверить" asks the probe about the location the fields make and shows its answer; the
// buttons wait for a server, a database and settings that can be read (why not is said), and
// an edit clears an answer that no longer holds.
TEST(ServerJournalDialogTest, CheckShowsWhatTheServerHoldsAndBadFieldsAreSaid) {
    QStringList asked;
    ServerJournalDialog dialog(nullptr, {}, [&](QWidget* over, const JournalLocation& location) {
        EXPECT_NE(over, nullptr);
        asked << location.text();
        return ServerJournalDialog::Finding{true, QStringLiteral("PostgreSQL 15.8: 3 человека")};
    });
    dialog.show();
    auto* check = child<QPushButton>(&dialog, "Command1");
    auto* ok = child<QPushButton>(&dialog, "Command2");
    auto* finding = child<QLabel>(&dialog, "Label1");
    EXPECT_FALSE(check->isEnabled());
    EXPECT_FALSE(ok->isEnabled());
    EXPECT_TRUE(finding->text().isEmpty());

    QTest::keyClicks(child<QLineEdit>(&dialog, "Text1"), QStringLiteral("db.local"));
    EXPECT_FALSE(ok->isEnabled());
    EXPECT_EQ(finding->text(), QStringLiteral("Укажите сервер и базу данных."));
    QTest::keyClicks(child<QLineEdit>(&dialog, "Text3"), QStringLiteral("clinic"));
    child<QSpinBox>(&dialog, "Text2")->setValue(6000);
    ASSERT_TRUE(check->isEnabled());
    EXPECT_TRUE(finding->text().isEmpty());
    QTest::mouseClick(check, Qt::LeftButton);
    ASSERT_EQ(asked, QStringList{QStringLiteral("postgresql://db.local:6000/clinic")});
    EXPECT_EQ(finding->text(), QStringLiteral("PostgreSQL 15.8: 3 человека"));

    QTest::keyClicks(child<QLineEdit>(&dialog, "Text4"), QStringLiteral("nurse"));
    EXPECT_TRUE(finding->text().isEmpty());
    EXPECT_EQ(dialog.location().text(), QStringLiteral("postgresql://nurse@db.local:6000/clinic"));

    // Settings that libpq could not be handed as they are.
    for (const char* bad : {"sslmode", "options=-c a=1;b"}) {
        SCOPED_TRACE(bad);
        child<QLineEdit>(&dialog, "Text5")->setText(QString::fromLatin1(bad));
        EXPECT_FALSE(ok->isEnabled());
        EXPECT_FALSE(check->isEnabled());
        EXPECT_FALSE(dialog.location().isValid());
        EXPECT_FALSE(finding->text().isEmpty());
        EXPECT_EQ(finding->text(), dialog.error());
    }
    EXPECT_EQ(child<QSpinBox>(&dialog, "Text2")->accessibleName(), QStringLiteral("Порт"));
    EXPECT_EQ(child<QLineEdit>(&dialog, "Text3")->accessibleName(), QStringLiteral("База данных"));
}

} // namespace
