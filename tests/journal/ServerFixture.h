#pragma once

// A journal on a private PostgreSQL server: the database "clinic", owned by the role
// clinic_owner (who sets the journal up), and the working role clinic_staff (who uses it, with
// a password over TCP). Tests skip where PostgreSQL or Qt's driver for it is not installed.

#include "JournalFixture.h"
#include "journal/store/JournalLocation.h"
#include "journal/store/ServerJournal.h"
#include "support/PrivateCluster.h"

#include <memory>

class ServerTest : public JournalTest {
protected:
    void SetUp() override {
        JournalTest::SetUp();
        const QString missing = kelvora::test::PrivateCluster::missing();
        if (!missing.isEmpty()) {
            GTEST_SKIP() << "no PostgreSQL to test with: " << missing.toStdString();
        }
        // No password from a file of the machine's user.
        qputenv("PGPASSFILE", folder.filePath(QStringLiteral("no-pgpass")).toUtf8());
        qputenv("PGSERVICEFILE", folder.filePath(QStringLiteral("no-service")).toUtf8());
        cluster = std::make_unique<kelvora::test::PrivateCluster>(tcp);
        ASSERT_TRUE(cluster->ok()) << cluster->error().toStdString();
        for (const char* sql : {"CREATE ROLE clinic_owner LOGIN",
                                "CREATE ROLE clinic_staff LOGIN PASSWORD 'staff-secret'",
                                "CREATE DATABASE clinic OWNER clinic_owner"}) {
            ASSERT_EQ(cluster->exec(QString::fromLatin1(sql)), QString()) << sql;
        }
    }

    kelvora::journal::JournalLocation location(const QString& user,
                                               const QString& database = QStringLiteral("clinic"),
                                               const QString& more = QString()) const {
        QString error;
        const kelvora::journal::JournalLocation l = kelvora::journal::JournalLocation::parse(
            cluster->socketUri(user, database, more), &error);
        EXPECT_TRUE(l.isValid()) << error.toStdString();
        return l;
    }
    kelvora::journal::JournalLocation owner() const {
        return location(QStringLiteral("clinic_owner"));
    }
    kelvora::journal::JournalLocation staff() const {
        return location(QStringLiteral("clinic_staff"));
    }

    // The journal set up by its owner, the staff granted their rights.
    void setUpJournal() {
        const kelvora::journal::ServerSetup setup =
            kelvora::journal::setupServer(owner(), QStringLiteral("clinic_staff"));
        ASSERT_TRUE(setup.ok) << setup.message.toStdString();
    }

    // Every entry of the journal as lines, by person, and every person's details.
    static QStringList contents(const kelvora::journal::Journal& journal) {
        QStringList lines;
        for (const QString& person : journal.people()) {
            const kelvora::journal::PersonDetails d = journal.details(person);
            lines << QStringLiteral("%1: %2 %3")
                         .arg(person, d.birthDate.toString(Qt::ISODate), d.recordNumber);
            lines << entryLines(journal.entries(person));
        }
        return lines;
    }

    // What the server asks of clients over TCP; a fixture sets it before SetUp().
    kelvora::test::PrivateCluster::Tcp tcp = kelvora::test::PrivateCluster::Tcp::Plain;
    std::unique_ptr<kelvora::test::PrivateCluster> cluster;
};
