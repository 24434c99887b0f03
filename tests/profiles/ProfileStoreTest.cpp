/*
 * Puts profiles into a store file, lists, renames and removes them, and checks what is left on the
 * disk. Most changes go through change(), which opens a fresh ProfileFile, begins, hands the steps
 * a ProfileStore over it and commits. The outcome is then read through another object, such as the
 * one in listed(), or beneath the profile code with the fixture's raw(), dump() and fileBytes().
 * Tests that need the file's state after a refused or failed step, or need it still open, hold the
 * ProfileFile themselves and keep the same order of begin, steps, commit.
 */
#include "ProfileFixture.h"

#include <QFileInfo>

#include <unistd.h>

using kelvora::platform::RecordStore;
using kelvora::profiles::kIndexSection;
using kelvora::profiles::kSavedControls;
using kelvora::profiles::ProfileFile;
using kelvora::profiles::profileSection;
using kelvora::profiles::ProfileStore;

namespace {

// Sections join their parts with a backslash, while keys given to raw() use a slash:
// Kelvora2\Presets here is Kelvora2/Presets there.
const QString kIndex = QString::fromLatin1(kIndexSection);

// Gives every position a text of its own, so a value stored at the wrong position shows:
// valuesFrom(100) runs from "100" at position 0 to "135" at position 35. Seeds at least 36 apart
// share no text, which lets a test with two profiles tell whose values it read.
std::array<QString, kSavedControls> valuesFrom(int seed) {
    std::array<QString, kSavedControls> v;
    for (int i = 0; i < kSavedControls; ++i) {
        v[static_cast<std::size_t>(i)] = QString::number(seed + i);
    }
    return v;
}

// One change of the store: begin, the steps, commit.
template <typename Steps> bool change(Steps steps) {
    ProfileFile store;
    // When begin() fails the steps do not run, so a false result means that the change never
    // started or that its commit failed. A refusal by add(), rename() or DelPreset() does not show
    // in the result; steps that care about it check it themselves.
    if (!store.begin()) {
        return false;
    }
    ProfileStore profiles(store);
    steps(profiles, store);
    return store.commit();
}

// Opens the store anew on each call, so the names come from what was committed and not from the
// object that made the change.
QStringList listed() {
    ProfileFile store;
    return ProfileStore(store).list();
}

} // namespace

class ProfileStoreTest : public StoreFolderTest {};

// The spaces around the name are part of it and must turn up unchanged in both the index entry and
// the section. Comparing the whole sorted key list catches an extra key as well as a missing one.
// C16 is position 0 and C70 position 35, hence 100 and 100 + 35.
TEST_F(ProfileStoreTest, FirstProfileWritesEntryOneCounterAndAllValuesInStoredLayout) {
    EXPECT_TRUE(listed().isEmpty());
    ASSERT_TRUE(change([](ProfileStore& p, RecordStore&) { p.add(" Анна ", valuesFrom(100)); }));

    auto s = raw();
    EXPECT_EQ(s->value("Kelvora2/Presets/LastIndex").toString(), "1");
    EXPECT_EQ(s->value("Kelvora2/Presets/_1_").toString(), " Анна ");
    s->beginGroup("Kelvora2/Presets/ Анна ");
    QStringList keys = s->childKeys();
    keys.sort();
    QStringList expected = storedValueKeys();
    expected.sort();
    EXPECT_EQ(keys, expected);
    EXPECT_EQ(s->value("C16").toString(), "100");
    EXPECT_EQ(s->value("C70").toString(), "135");
}

// Five adds take the numbers 1 to 5; removing b and d leaves holes at 2 and 4 that the walk has to
// step over, up to the counter, which stays at 5.
TEST_F(ProfileStoreTest, ListingWalksIndexNumbersSkippingHolesAndRemovalNeverLowersTheCounter) {
    ASSERT_TRUE(change([](ProfileStore& p, RecordStore&) {
        for (const char* name : {"a", "b", "c", "d", "e"}) {
            p.add(QString::fromLatin1(name), valuesFrom(0));
        }
    }));
    ASSERT_TRUE(change([](ProfileStore& p, RecordStore&) {
        EXPECT_TRUE(p.DelPreset("b"));
        EXPECT_TRUE(p.DelPreset("d"));
        EXPECT_FALSE(p.DelPreset("B")) << "letter case is significant";
        EXPECT_FALSE(p.DelPreset(" a")) << "spaces are significant";
    }));
    EXPECT_EQ(listed(), (QStringList{"a", "c", "e"}));
    EXPECT_EQ(raw()->value("Kelvora2/Presets/LastIndex").toString(), "5");
    EXPECT_FALSE(raw()->childGroups().isEmpty());
    auto s = raw();
    s->beginGroup("Kelvora2/Presets");
    EXPECT_FALSE(s->childGroups().contains("b")) << "the removed profile's values go too";

    // Even with every earlier profile gone the counter still holds 5, so f gets number 6 and not
    // 1.
    ASSERT_TRUE(change([](ProfileStore& p, RecordStore&) {
        for (const char* name : {"a", "c", "e"}) {
            p.DelPreset(QString::fromLatin1(name));
        }
        p.add("f", valuesFrom(0));
    }));
    EXPECT_EQ(raw()->value("Kelvora2/Presets/_6_").toString(), "f");
    EXPECT_EQ(listed(), QStringList{"f"});
}

// The index entry decides whether a profile exists. A section with values but no numbered entry is
// not one, so DelPreset() returns false and must leave those values alone.
TEST_F(ProfileStoreTest, RemovingANameWithoutIndexEntryKeepsAStraySectionOfThatName) {
    auto s = raw();
    s->setValue("Kelvora2/Presets/stray/C16", "1");
    // Written out now, because change() opens the file through another object while s is still
    // alive.
    s->sync();
    ASSERT_TRUE(change([](ProfileStore& p, RecordStore&) { EXPECT_FALSE(p.DelPreset("stray")); }));
    EXPECT_EQ(raw()->value("Kelvora2/Presets/stray/C16").toString(), "1");
}

// Names that hold a section separator, or what looks like one written out, stay one
// section; every other name is its own section exactly as typed.
TEST_F(ProfileStoreTest, EveryNameRoundTripsAsOneSectionAndIsRemovedWhole) {
    const QString longName(1000, QChar(u'Ж'));
    // A name is written out when it holds a separator or already contains %2F or %5C in either
    // letter case, and then its percent signs become %25 as well. So "50%/x" gives "50%25%2Fx",
    // whereas "50%" and "%2" stay as typed.
    const struct {
        QString name;
        QString section; // below Kelvora2\Presets
    } cases[] = {
        {"back\\slash", "back%5Cslash"},
        {"a/b/c", "a%2Fb%2Fc"},
        {"50%/x", "50%25%2Fx"},
        {"50%", "50%"},
        {"%2F", "%252F"},
        {"a%5cb", "a%255cb"},
        {"%2", "%2"},
        {"\"quoted\" 'name'", "\"quoted\" 'name'"},
        {"  spaced  ", "  spaced  "},
        {"Ёлка-ёжик", "Ёлка-ёжик"},
        {"a, b; c = d", "a, b; c = d"},
        {"@Variant", "@Variant"},
        {longName, longName},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name.left(40).toStdString());
        EXPECT_EQ(profileSection(c.name), kIndex + "\\" + c.section);
        ASSERT_TRUE(change([&](ProfileStore& p, RecordStore&) { p.add(c.name, valuesFrom(7)); }));
        {
            ProfileFile store;
            const ProfileStore p(store);
            EXPECT_EQ(p.list().last(), c.name);
            // Position 35 of seed 7 is 7 + 35 = 42; finding the last value shows that the section
            // was written to its end.
            EXPECT_EQ(p.read(c.name, 35, "none"), "42");
            EXPECT_TRUE(store.readable());
        }
        ASSERT_TRUE(
            change([&](ProfileStore& p, RecordStore&) { EXPECT_TRUE(p.DelPreset(c.name)); }));
        auto s = raw();
        s->beginGroup("Kelvora2/Presets");
        // No group at all may remain: if a separator had split the name into nested groups, a
        // removal that missed one would show here.
        EXPECT_TRUE(s->childGroups().isEmpty()) << s->childGroups().join('|').toStdString();
    }
}

// A name with a separator and the name that spells out its written form are two profiles:
// each keeps its own values, and removing one leaves the other whole.
TEST_F(ProfileStoreTest, NamesThatSpellOutAnotherNamesSectionKeepTheirOwn) {
    const struct {
        QString separated;
        QString spelled;
    } pairs[] = {
        {"a/b", "a%2Fb"},  {"a/b", "a%2fb"},       {"a\\b", "a%5Cb"},
        {"a\\b", "a%5cb"}, {"50%/x", "50%25%2Fx"}, {"%/", "%25%2f"},
    };
    for (const auto& pair : pairs) {
        SCOPED_TRACE((pair.separated + " | " + pair.spelled).toStdString());
        // For example, "a/b" is written out as a%2Fb, so the typed name "a%2Fb" has to become
        // a%252Fb to stay apart from it.
        EXPECT_NE(profileSection(pair.separated), profileSection(pair.spelled));
        // Each pair is tried twice, removing one name and then the other, since a clash might harm
        // just one of them. The seeds 100 and 200 tell whose values a read returns.
        for (const QString& removed : {pair.separated, pair.spelled}) {
            const QString kept = removed == pair.separated ? pair.spelled : pair.separated;
            ASSERT_TRUE(change([&](ProfileStore& p, RecordStore&) {
                p.add(pair.separated, valuesFrom(100));
                p.add(pair.spelled, valuesFrom(200));
            }));
            {
                ProfileFile store;
                const ProfileStore p(store);
                EXPECT_EQ(p.read(pair.separated, 0, "none"), "100");
                EXPECT_EQ(p.read(pair.spelled, 0, "none"), "200");
            }
            ASSERT_TRUE(
                change([&](ProfileStore& p, RecordStore&) { EXPECT_TRUE(p.DelPreset(removed)); }));
            ProfileFile store;
            const ProfileStore p(store);
            EXPECT_EQ(p.list(), QStringList{kept});
            EXPECT_EQ(p.read(kept, 0, "none"), kept == pair.separated ? "100" : "200");
            EXPECT_EQ(p.read(kept, 35, "none"), kept == pair.separated ? "135" : "235");
            EXPECT_EQ(p.read(removed, 0, "none"), "none");
            // Empties the store for the next turn, which expects a list of one name after its own
            // removal.
            ASSERT_TRUE(change([&](ProfileStore& q, RecordStore&) { q.DelPreset(kept); }));
        }
    }
}

// A rename keeps the profile's index number (its place in the list) and the counter, and
// moves its values, unknown keys too, whole to the new name's section, written out where the
// name needs it; the old section goes. It refuses, writing nothing, a name that has no index
// entry, and a new name that has one already; removed first in the same change, that one is
// replaced.
TEST_F(ProfileStoreTest, ARenameKeepsTheIndexNumberAndMovesTheValuesWhole) {
    ASSERT_TRUE(change([](ProfileStore& p, RecordStore& r) {
        p.add("Анна", valuesFrom(100));
        p.add("Борис", valuesFrom(200));
        p.add("Вера", valuesFrom(300));
        // Goes past add() to the store itself, so the section holds a key beyond the 36 values. A
        // rename that copied just the known positions would drop it.
        r.SaveSetting(profileSection("Борис"), "C99", "kept");
    }));
    const QStringList before = dump();

    // The three renames are refused, yet the change itself commits and returns true. The equal
    // dump afterwards shows that no refusal left a half-done move behind.
    ASSERT_TRUE(change([](ProfileStore& p, RecordStore&) {
        EXPECT_FALSE(p.rename("Гена", "Дина")) << "no such profile";
        EXPECT_FALSE(p.rename("Борис", "Вера")) << "the new name has a profile";
        EXPECT_FALSE(p.rename("борис", "Дина")) << "letter case is significant";
    }));
    EXPECT_EQ(dump(), before);

    ASSERT_TRUE(
        change([](ProfileStore& p, RecordStore&) { EXPECT_TRUE(p.rename("Борис", "a/b")); }));
    EXPECT_EQ(listed(), (QStringList{"Анна", "a/b", "Вера"}));
    auto s = raw();
    // Number 2 carries over, which keeps the profile between its neighbours. Removing and adding
    // it again would have given it number 4 and the last place.
    EXPECT_EQ(s->value("Kelvora2/Presets/_2_").toString(), "a/b");
    EXPECT_EQ(s->value("Kelvora2/Presets/LastIndex").toString(), "3");
    s->beginGroup("Kelvora2/Presets");
    QStringList groups = s->childGroups();
    groups.sort();
    EXPECT_EQ(groups, (QStringList{"a%2Fb", "Анна", "Вера"}));
    s->endGroup();
    {
        ProfileFile store;
        const ProfileStore p(store);
        EXPECT_EQ(p.read("a/b", 0, "none"), "200");
        EXPECT_EQ(p.read("a/b", 35, "none"), "235");
        EXPECT_EQ(p.read("Борис", 0, "none"), "none");
    }
    EXPECT_EQ(s->value("Kelvora2/Presets/a%2Fb/C99").toString(), "kept");

    // Replacing "Вера": removed, then "Анна" renamed to it, in one change.
    ASSERT_TRUE(change([](ProfileStore& p, RecordStore&) {
        // The removal has to come first, or the rename would be refused because "Вера" still has
        // an entry. Number 3 becomes a hole and the renamed profile keeps number 1, so it leads
        // the list; its first value is 100, from "Анна", and not 300.
        EXPECT_TRUE(p.DelPreset("Вера"));
        EXPECT_TRUE(p.rename("Анна", "Вера"));
    }));
    EXPECT_EQ(listed(), (QStringList{"Вера", "a/b"}));
    ProfileFile store;
    EXPECT_EQ(ProfileStore(store).read("Вера", 0, "none"), "100");
    EXPECT_EQ(raw()->value("Kelvora2/Presets/LastIndex").toString(), "3");
}

TEST_F(ProfileStoreTest, CountersOfEveryFormAreWalkedSafely) {
    const struct {
        const char* counter;
        QStringList entries; // index keys with names
        // An entry numbered above 32767 is not listed, as _32768_ in the last case shows.
        QStringList expectedList;
        // One above the larger of the counter and the highest entry, with an unreadable counter
        // taken as 0: counter 2 with an entry _3_ gives 4. Numbers end at 32767, and 0 means that
        // none is left.
        int expectedNext;
    } cases[] = {
        {nullptr, {}, {}, 1},
        {"3", {"_1_", "_3_"}, {"n1", "n3"}, 4},
        {"abc", {"_1_", "_2_"}, {"n1", "n2"}, 3}, // entries still found, none overwritten
        {"-4", {"_2_"}, {"n2"}, 3},
        {"2", {"_1_", "_3_"}, {"n1", "n3"}, 4}, // an entry above the counter is not reused
        {"32767", {"_32767_"}, {"n32767"}, 0},  // no number left
        {"99999999999", {"_1_"}, {"n1"}, 2},    // not a 32-bit number: counts as 0
        {"40000", {"_1_", "_32767_", "_32768_"}, {"n1", "n32767"}, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.counter ? c.counter : "(none)");
        {
            auto s = raw();
            // Each case starts empty, so that entries of the one before cannot raise the expected
            // number.
            s->clear();
            if (c.counter) {
                s->setValue("Kelvora2/Presets/LastIndex", c.counter);
            }
            for (const QString& key : c.entries) {
                // Takes the number from between the underscores: "_32767_" gets the name n32767.
                s->setValue("Kelvora2/Presets/" + key, "n" + key.mid(1, key.size() - 2));
            }
        }
        ProfileFile store;
        const ProfileStore p(store);
        EXPECT_EQ(p.list(), c.expectedList);
        EXPECT_EQ(p.nextIndex(), c.expectedNext);
    }
}

TEST_F(ProfileStoreTest, AFullIndexRefusesToAddAndWritesNothing) {
    auto s = raw();
    s->setValue("Kelvora2/Presets/LastIndex", "32767");
    s->setValue("Kelvora2/Presets/_32767_", "kept");
    s.reset();
    const QStringList before = dump();
    ProfileFile store;
    ASSERT_TRUE(store.begin());
    // The refusal does not spoil the change: the commit below still succeeds, with nothing to
    // write.
    EXPECT_FALSE(ProfileStore(store).add("new", valuesFrom(0)));
    EXPECT_TRUE(store.commit());
    EXPECT_EQ(dump(), before);
}

TEST_F(ProfileStoreTest, AStoreOfGarbageBytesIsNeverWrittenAndIsKeptAsideBeforeTheFirstChange) {
    // The bytes are the same in every run, so a failure can be repeated. The step 7919 is odd,
    // which makes any 256 bytes in a row hold each byte value once.
    QByteArray garbage;
    for (int i = 0; i < 4096; ++i) {
        garbage.append(static_cast<char>((i * 7919 + 13) % 256));
    }
    writeFile(garbage);

    {
        ProfileFile store;
        EXPECT_FALSE(store.readable());
        EXPECT_TRUE(ProfileStore(store).list().isEmpty());
    }
    EXPECT_EQ(fileBytes(), garbage) << "reading never writes";
    // The change succeeds although the old file was unusable: that file is set aside under a new
    // name and the profile goes into a fresh store.
    ASSERT_TRUE(change([](ProfileStore& p, RecordStore&) { p.add("new", valuesFrom(0)); }));

    const QStringList copies =
        QDir(folder.path()).entryList({"profiles.sqlite.damaged-*"}, QDir::Files);
    // An ASSERT, because copies.first() below needs an entry to exist.
    ASSERT_EQ(copies.size(), 1);
    QFile copy(folder.filePath(copies.first()));
    ASSERT_TRUE(copy.open(QIODevice::ReadOnly));
    EXPECT_EQ(copy.readAll(), garbage) << "the damaged file is kept byte for byte";
    EXPECT_EQ(copy.permissions() & (QFileDevice::ReadOther | QFileDevice::ReadGroup),
              QFileDevice::Permissions());

    ProfileFile store;
    EXPECT_TRUE(store.readable()) << "the store is clean again";
    EXPECT_EQ(ProfileStore(store).list(), QStringList{"new"});
}

// A store that cannot be written reports the failure and keeps nothing of the change. Here
// the disk is full by the time the change is written (it began before).
TEST_F(ProfileStoreTest, AFailedCommitReportsAndUndoesTheChange) {
    ProfileFile store;
    ASSERT_TRUE(store.begin());
    ProfileStore(store).add("lost", valuesFrom(0));
    {
        kelvora::test::FileSizeLimit full(16); // as on a full disk
        EXPECT_FALSE(store.commit());
    }
    EXPECT_EQ(store.problem(), RecordStore::Problem::Unwritable);
    // The object whose commit failed must not go on showing the lost profile either; listed() then
    // asks the same of a fresh one.
    EXPECT_TRUE(ProfileStore(store).list().isEmpty());
    EXPECT_TRUE(listed().isEmpty());
}

// No folder for the store can be made: the change is refused before it begins.
TEST_F(ProfileStoreTest, AStoreWithoutAFolderRefusesTheChange) {
    // A folder below a plain file cannot be created, whoever runs the test.
    QFile blocker(folder.filePath("file"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    ProfileFile::useFolder(folder.filePath("file/config"));

    ProfileFile store;
    EXPECT_FALSE(store.begin());
    EXPECT_EQ(store.problem(), RecordStore::Problem::Unwritable);
    // Reading still answers where no folder can be made, with an empty list.
    EXPECT_TRUE(listed().isEmpty());
}

TEST_F(ProfileStoreTest, AReadOnlyStoreFolderReportsTheFailedWrite) {
    if (::geteuid() == 0) {
        GTEST_SKIP() << "folder permissions do not bind the superuser; the unwritable "
                        "folder case above covers the same path";
    }
    ASSERT_TRUE(change([](ProfileStore& p, RecordStore&) { p.add("kept", valuesFrom(0)); }));
    const QStringList before = dump();
    // Without write permission on the folder no file can be created or deleted in it, even though
    // the store file keeps its own permissions.
    ASSERT_TRUE(
        QFile::setPermissions(folder.path(), QFileDevice::ReadOwner | QFileDevice::ExeOwner));
    EXPECT_FALSE(change([](ProfileStore& p, RecordStore&) { p.add("lost", valuesFrom(0)); }));
    // Given back before the store is read again, and so that the folder's files can be deleted
    // afterwards. The check above is an EXPECT, so the test gets here even when it fails.
    QFile::setPermissions(folder.path(),
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    EXPECT_EQ(dump(), before);
    EXPECT_EQ(listed(), QStringList{"kept"});
}

// The store holds health data: its folders, its file and its log are the user's alone.
TEST_F(ProfileStoreTest, TheStoreItsLogAndTheFoldersMadeForItAreTheUsersAlone) {
    // Neither of the two folders exists yet, so the store has to make both, and both are checked
    // below.
    const QString nested = folder.filePath("data/Quelt_Programming");
    ProfileFile::useFolder(nested);
    // Held open instead of using change(): SQLite removes the -wal and -shm files when the last
    // connection closes, and the loop below needs them to be there.
    ProfileFile store;
    ASSERT_TRUE(store.begin());
    ProfileStore(store).add("a", valuesFrom(0));
    ASSERT_TRUE(store.commit());
    const auto owner = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
    for (const QString& file :
         {store.fileName(), store.fileName() + "-wal", store.fileName() + "-shm"}) {
        SCOPED_TRACE(file.toStdString());
        ASSERT_TRUE(QFileInfo::exists(file));
        // Qt reports the current user's rights in the User flags beside the Owner ones. With those
        // masked out, exactly owner read and write must remain, so any group or other bit fails.
        EXPECT_EQ(QFileInfo(file).permissions() & ~(QFileDevice::ReadUser | QFileDevice::WriteUser),
                  owner);
    }
    for (const QString& made : {folder.filePath("data"), nested}) {
        EXPECT_EQ(QFileInfo(made).permissions() &
                      ~(QFileDevice::ReadUser | QFileDevice::WriteUser | QFileDevice::ExeUser),
                  owner | QFileDevice::ExeOwner);
    }
}

// Reading an empty store makes nothing on the disk: the file comes with the first change.
TEST_F(ProfileStoreTest, NothingIsWrittenUntilTheFirstChange) {
    // The folder does not exist, so even an empty file written by a read would show, as the folder
    // would have to appear first.
    ProfileFile::useFolder(folder.filePath("data"));
    EXPECT_TRUE(listed().isEmpty());
    {
        ProfileFile store;
        // A store that is not there yet counts as readable, unlike one whose file holds damaged
        // bytes.
        EXPECT_TRUE(store.readable());
    }
    EXPECT_FALSE(QFileInfo::exists(folder.filePath("data")));
    ASSERT_TRUE(change([](ProfileStore& p, RecordStore&) { p.add("a", valuesFrom(0)); }));
    EXPECT_EQ(listed(), QStringList{"a"});
}
