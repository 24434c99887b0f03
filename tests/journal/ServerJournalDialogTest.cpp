#include "support/TestKit.h"

#include "journal/ServerJournalDialog.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTest>

#include <gtest/gtest.h>

using kelvora::journal::ServerFields;
using kelvora::journal::serverFields;
using kelvora::journal::ServerJournalDialog;
using kelvora::journal::serverUri;
using kelvora::test::child;

namespace {

// Fields and the URI libpq is given for them; the URI reads back to the same fields.
TEST(ServerUriTest, FieldsAndUriGoBothWays) {
    struct Case {
        ServerFields fields;
        const char* uri;
    };
    const Case cases[] = {
        {{"db.local", 5432, "clinic", "nurse", ""}, "postgresql://nurse@db.local/clinic"},
        {{"10.0.0.7", 6543, "clinic", "", "sslmode=require"},
         "postgresql://10.0.0.7:6543/clinic?sslmode=require"},
        // A socket folder is no host name: it goes into the query.
        {{"/run/postgresql", 5432, "clinic", "", ""}, "postgresql:///clinic?host=/run/postgresql"},
        // Names with characters a URI reserves arrive whole.
        {{"db.local", 5432, "клиника №1", "d@ctor", "application_name=a b"},
         "postgresql://d%40ctor@db.local/%D0%BA%D0%BB%D0%B8%D0%BD%D0%B8%D0%BA%D0%B0%20%E2%84%961"
         "?application_name=a%20b"},
    };
    for (const Case& c : cases) {
        const QString uri = serverUri(c.fields);
        EXPECT_EQ(uri.toStdString(), c.uri);
        const auto back = serverFields(uri);
        ASSERT_TRUE(back.has_value()) << c.uri;
        EXPECT_TRUE(*back == c.fields) << c.uri << " reads back as " << back->host.toStdString()
                                       << " " << back->database.toStdString();
    }
}

TEST(ServerUriTest, WhatIsNoServerJournalIsRefused) {
    for (const char* text : {"", "/home/anna/journal.sqlite", "http://db.local/clinic",
                             "postgresql://db.local", "postgresql://db.local/a/b"}) {
        EXPECT_FALSE(serverFields(QString::fromUtf8(text)).has_value()) << text;
    }
    EXPECT_EQ(serverFields(QStringLiteral("postgres://db.local:5433/clinic"))->port, 5433);
}

// "Проверить" asks the probe about the URI the fields make and shows its answer; the
// buttons wait for a server and a database, and an edit clears an answer that no longer holds.
TEST(ServerJournalDialogTest, CheckShowsWhatTheServerHolds) {
    QStringList asked;
    ServerJournalDialog dialog(nullptr, {}, [&](const QString& uri) {
        asked << uri;
        return ServerJournalDialog::Finding{true, QStringLiteral("PostgreSQL 15.8: 3 человека")};
    });
    dialog.show();
    auto* check = child<QPushButton>(&dialog, "Command1");
    auto* ok = child<QPushButton>(&dialog, "Command2");
    EXPECT_FALSE(check->isEnabled());
    EXPECT_FALSE(ok->isEnabled());

    QTest::keyClicks(child<QLineEdit>(&dialog, "Text1"), QStringLiteral("db.local"));
    EXPECT_FALSE(ok->isEnabled());
    QTest::keyClicks(child<QLineEdit>(&dialog, "Text3"), QStringLiteral("clinic"));
    auto* port = child<QSpinBox>(&dialog, "Text2");
    port->setValue(6000);
    ASSERT_TRUE(check->isEnabled());
    QTest::mouseClick(check, Qt::LeftButton);
    ASSERT_EQ(asked, QStringList{QStringLiteral("postgresql://db.local:6000/clinic")});
    auto* finding = child<QLabel>(&dialog, "Label1");
    EXPECT_EQ(finding->text(), QStringLiteral("PostgreSQL 15.8: 3 человека"));
    EXPECT_EQ(dialog.uri(), asked.front());

    QTest::keyClicks(child<QLineEdit>(&dialog, "Text4"), QStringLiteral("nurse"));
    EXPECT_TRUE(finding->text().isEmpty());
    EXPECT_EQ(port->accessibleName(), QStringLiteral("Порт"));
    EXPECT_EQ(child<QLineEdit>(&dialog, "Text3")->accessibleName(), QStringLiteral("База данных"));
}

} // namespace
