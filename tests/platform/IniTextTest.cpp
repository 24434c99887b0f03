// The store's own INI reading and writing against QSettings' INI format: the same bytes out
// for the same keys and values, the same keys and values in for the same bytes.

#include "platform/IniText.h"

#include <QByteArray>
#include <QFile>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QSettings>
#include <QStringList>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <ostream>

#include <optional>
#include <string>
#include <vector>

// Runs the ini functions and QSettings' INI format on the same data and expects the same outcome,
// with QSettings as the reference. The fixture gets Qt's side through real files in a temporary
// folder, because QSettings works on a path and not on bytes. A map goes through the write check
// first; the bytes Qt wrote for it then go on to the read check and to the check of PlainView. Two
// tests use tables of chosen values and texts, and one uses random maps. Maps and bytes are turned
// into readable text first, so a failure shows what differs.
inline void PrintTo(const QString& s, std::ostream* os) {
    *os << '"' << s.toStdString() << '"';
}

namespace {

namespace ini = kelvora::platform::ini;
using Map = QSettings::SettingsMap;

// Bytes and maps in failure messages, control and non-ASCII bytes as hex.
std::string shown(const QByteArray& bytes) {
    std::string s;
    for (const char c : bytes) {
        // As an unsigned value, a byte from 0x80 up lies above the printable range whatever the
        // sign of char, so 0xFF comes out as <ff>. Line feeds stay as they are, to keep INI text
        // in lines.
        const auto u = static_cast<unsigned char>(c);
        if (u == '\n' || (u >= 0x20 && u < 0x7F)) {
            s += c;
        } else {
            s += '<' + QByteArray::number(u, 16).toStdString() + '>';
        }
    }
    return s;
}

// The type name is part of the line, so the number 42 and the text "42" look different. The map is
// sorted by key, so equal maps give equal text.
std::string shown(const Map& map) {
    std::string s;
    for (auto it = map.cbegin(); it != map.cend(); ++it) {
        // An invalid QVariant has no type name, and adding a null pointer to a std::string is
        // undefined, hence the word put in its place below.
        const char* type = it.value().typeName();
        s += shown(it.key().toUtf8()) + " = " + (type != nullptr ? type : "invalid") + ' ' +
             shown(it.value().toString().toUtf8()) + '\n';
    }
    return s;
}

// Takes UTF-16 units one by one, so a text can hold a NUL or half of a surrogate pair, which an
// ordinary literal cannot carry here. A character beyond 0xFFFF takes two units, such as 0xD83D,
// 0xDE00.
QString text(std::initializer_list<char16_t> units) {
    QString s;
    for (const char16_t u : units) {
        s += QChar(u);
    }
    return s;
}

class IniTextTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(folder.isValid()); }

    // What QSettings' INI format writes for `map`.
    QByteArray writtenByQt(const Map& map) {
        const QString file = folder.filePath(QStringLiteral("qt-%1.ini").arg(++files));
        {
            // QSettings writes its changes out at the latest when it is destroyed, so the block
            // must end before the file is read. An empty map sets nothing; if there is then no
            // file, the failed open gives empty bytes.
            QSettings qt(file, QSettings::IniFormat);
            for (auto it = map.cbegin(); it != map.cend(); ++it) {
                qt.setValue(it.key(), it.value());
            }
        }
        QFile f(file);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

    // What QSettings' INI format reads from `bytes`.
    Map readByQt(const QByteArray& bytes) {
        const QString file = folder.filePath(QStringLiteral("qt-%1.ini").arg(++files));
        QFile f(file);
        // EXPECT and not ASSERT, because ASSERT returns without a value and so fits only void
        // functions.
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        // Closing flushes the bytes, so that QSettings finds the whole text on disk.
        f.close();
        const QSettings qt(file, QSettings::IniFormat);
        Map map;
        for (const QString& k : qt.allKeys()) {
            map.insert(k, qt.value(k));
        }
        return map;
    }

    // `plain` is what writePlain must return for this map. When it is false, ini::write must still
    // succeed and match Qt's bytes.
    void expectWrittenAsQtDoes(const Map& map, bool plain) {
        const QByteArray qt = writtenByQt(map);
        QByteArray ours;
        ASSERT_TRUE(ini::write(map, ours));
        EXPECT_EQ(shown(ours), shown(qt)) << shown(map);
        QByteArray fast;
        EXPECT_EQ(ini::writePlain(map, fast), plain) << shown(map);
        // What it writes is read back the same way by both, and without Qt's help where it
        // wrote it without.
        expectReadAsQtDoes(qt, plain ? 1 : -1);
        // These are Qt's bytes, but they have just been compared with the writer's, so they count
        // as written text.
        expectViewAgrees(qt, true);
    }

    // A look into the text, when it takes one, answers as QSettings does after reading it:
    // every key's value, and the keys of every group. `written`: the text is the writer's,
    // so it takes one whenever its values are plain.
    void expectViewAgrees(const QByteArray& bytes, bool written) {
        // Having no view is a valid answer for a text that is not the writer's; the check then
        // ends below without comparing anything.
        const auto view = ini::PlainView::of(bytes);
        Map plain;
        if (written && ini::readPlain(bytes, plain)) {
            ASSERT_TRUE(view) << shown(bytes);
        }
        if (!view) {
            return;
        }
        const QString file = folder.filePath(QStringLiteral("qt-%1.ini").arg(++files));
        {
            QFile f(file);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write(bytes);
        }
        QSettings qt(file, QSettings::IniFormat);
        // The empty name stands for the top level, so keys outside any group are compared too.
        QStringList groups{QString()};
        for (const QString& k : qt.allKeys()) {
            // Comparing optionals tells a key that is missing from one whose value is an empty
            // text.
            EXPECT_EQ(view->value(k), std::optional<QString>(qt.value(k).toString()))
                << shown(k.toUtf8()) << " in " << shown(bytes);
            // Slashes around a key make no difference, as in QSettings: "/s/k/" finds the same
            // value as "s/k".
            EXPECT_EQ(view->value(QLatin1Char('/') + k + QLatin1Char('/')),
                      std::optional<QString>(qt.value(k).toString()));
            // A key is not a group: asking for something below it must find nothing, not the key's
            // own value.
            EXPECT_FALSE(view->value(k + QStringLiteral("/more"))) << shown(k.toUtf8());
            // Collects each group on the way to the key: "s/sub/deeper/key" adds "s", "s/sub" and
            // "s/sub/deeper". Keys that share a group add it again, which only repeats a check.
            for (qsizetype slash = k.indexOf(QLatin1Char('/')); slash >= 0;
                 slash = k.indexOf(QLatin1Char('/'), slash + 1)) {
                groups += k.first(slash);
            }
        }
        groups += QStringLiteral("no such group");
        for (const QString& g : groups) {
            // Groups nest in QSettings, so the endGroup at the end of the loop is needed; without
            // it the next name would be looked up inside this one.
            qt.beginGroup(g);
            EXPECT_EQ(view->childKeys(g), qt.childKeys())
                << "group " << shown(g.toUtf8()) << " in " << shown(bytes);
            QHash<QString, QString> children;
            for (const QString& k : qt.childKeys()) {
                children.insert(k, qt.value(k).toString());
            }
            EXPECT_EQ(view->childValues(g), children)
                << "group " << shown(g.toUtf8()) << " in " << shown(bytes);
            qt.endGroup();
        }
    }

    // `plain`: 1 when the text must be read without Qt's help, 0 when it must not, -1 either.
    void expectReadAsQtDoes(const QByteArray& bytes, int plain = -1) {
        // Whatever `plain` says, ini::read must succeed and give Qt's map; `plain` only settles
        // what readPlain must return.
        Map ours;
        bool formatError = true;
        ASSERT_TRUE(ini::read(bytes, ours, formatError));
        const Map qt = readByQt(bytes);
        EXPECT_EQ(shown(ours), shown(qt)) << shown(bytes);
        // The text above can hide a difference, since a list of several strings converts to an
        // empty string. The maps themselves are compared for that reason.
        EXPECT_TRUE(ours == qt) << shown(bytes);
        Map fast;
        if (plain >= 0) {
            EXPECT_EQ(ini::readPlain(bytes, fast), plain == 1) << shown(bytes);
        }
    }

    QTemporaryDir folder;
    // Counts up for each file, so no path is used twice in a test. QSettings objects on the same
    // path share data within a process, and a reused name could bring back earlier values.
    int files = 0;
};

TEST_F(IniTextTest, KeysAndValuesAreWrittenAsQtWritesThem) {
    const QString cyrillic = QStringLiteral("Профиль №1");
    struct Case {
        QString key;
        QVariant value;
        bool plain; // written without Qt's help
    };
    const std::vector<Case> cases = {
        {"top", "level", true},
        {"Kelvora2/Presets/LastIndex", "12", true},
        {"Kelvora2/Presets/" + cyrillic + "/C16", cyrillic, true},
        {"Kelvora2/Presets/a%5Cb %2F\\c/C17", "with spaces inside", true},
        {"General/key", "section named General", true},
        {"gEnErAl/key", "", true},
        {"s/sub/deeper/key", " leading and trailing blanks ", true},
        {"s/punct", "a;b,c=d\"e\\f@g'h?", true},
        {"s/at", "@at the start", true},
        {"s/at2", "@ByteArray(looks like bytes)", true},
        {"s/controls",
         text({'\a', '\b', '\f', '\n', '\r', '\t', '\v', 0x01, 'a', 'F', 'g', 0x1F, '9', 0x7F, 0x80,
               0xFF}),
         true},
        {"s/wide", text({0xE9, 0x20AC, 0xD83D, 0xDE00, 0xFFFD, 0xFFFF}), true},
        {text({'k', 0xE9, 0x20AC, 0xD83D, 0xDE00, '%', ' ', '!', '~', '.', '-', '_'}), "v", true},
        {"s/blank", " ", true},
        {"z-section/key", "after s", true},
        {"s-x/y", "the '-' sorts before '/'", true},
        // Values Qt writes in forms of its own.
        {"o/nul", text({'a', 0, '1'}), false},
        {"o/lone high", text({'a', 0xD800, 'b'}), false},
        {"o/lone low", text({0xDC00}), false},
        {"o/list", QStringList{"a", " b", "c,d"}, false},
        {"o/empty list", QStringList{}, false},
        {"o/bytes", QByteArray("\x00\x01\xff", 3), false},
        {"o/number", 42, false},
    };
    Map all;
    for (const Case& c : cases) {
        SCOPED_TRACE(shown(c.key.toUtf8()));
        const Map one{{c.key, c.value}};
        // Each pair is written alone first, which ties a failure to one key; the joined maps below
        // then test the order and grouping of sections.
        expectWrittenAsQtDoes(one, c.plain);
        all.insert(c.key, c.value);
    }
    Map plain;
    for (const Case& c : cases) {
        // (Beside "General", Qt writes "gEnErAl" as a second [%General] section, which only
        // its own reading merges.)
        if (c.plain && c.key != QStringLiteral("gEnErAl/key")) {
            plain.insert(c.key, c.value);
        }
    }
    expectWrittenAsQtDoes(plain, true);
    // One value that is not plain is enough to make writePlain refuse the whole map.
    expectWrittenAsQtDoes(all, false);
    expectWrittenAsQtDoes(Map{}, true);
}

// Random keys and values made of the characters that need care, against Qt.
TEST_F(IniTextTest, RandomKeysAndValuesAreWrittenAndReadAsQtDoes) {
    const std::vector<char16_t> alphabet = {'a',   'Z',   '0',    '9',    'f',    '_',  '-',  '.',
                                            '/',   '\\',  '%',    ' ',    '@',    ';',  ',',  '=',
                                            '"',   '\'',  '\t',   '\n',   0x01,   0x7F, 0xA0, 0xE9,
                                            0x41F, 0x44F, 0x20AC, 0xD83D, 0xDE00, '[',  ']'};
    // A fixed seed gives the same texts on each run, so a failure can be repeated.
    QRandomGenerator random(18);
    auto randomText = [&](int length) {
        QString s;
        for (int i = 0; i < length; ++i) {
            const char16_t c = alphabet[random.bounded(int(alphabet.size()))];
            // Drawing either half adds the whole pair, because a lone half is not plain and
            // writePlain would refuse the map. The length therefore counts draws: 8 draws can give
            // 16 units.
            if (c == 0xD83D || c == 0xDE00) {
                s += QChar(0xD83D);
                s += QChar(0xDE00);
            } else {
                s += QChar(c);
            }
        }
        return s;
    };
    for (int round = 0; round < 40; ++round) {
        Map map;
        for (int i = 0; i < 12; ++i) {
            QString key = randomText(1 + random.bounded(8));
            // Keys as QSettings keeps them: no empty part between slashes.
            key = key.split(QLatin1Char('/'), Qt::SkipEmptyParts).join(QLatin1Char('/'));
            QString value = randomText(random.bounded(10));
            if (round % 2 == 1) {
                // Every other round, only values written as they are (no quotes or escapes).
                value.remove(QRegularExpression(QStringLiteral("[\\\\\";,=\\x00-\\x1f]")));
                value = value.trimmed();
                // A loop, since removing one '@' can uncover another: "@@x" takes two turns.
                while (value.startsWith(QLatin1Char('@'))) {
                    value.remove(0, 1);
                }
            }
            // A key drawn as slashes only is empty after the split and is left out. Equal keys
            // overwrite each other, so a map holds at most 12 entries.
            if (!key.isEmpty()) {
                map.insert(key, value);
            }
        }
        SCOPED_TRACE(round);
        const QByteArray qt = writtenByQt(map);
        QByteArray ours;
        ASSERT_TRUE(ini::writePlain(map, ours)) << shown(map);
        EXPECT_EQ(shown(ours), shown(qt));
        Map back;
        // Starts as true, so the check below passes only if the read really clears it.
        bool formatError = true;
        ASSERT_TRUE(ini::read(ours, back, formatError));
        EXPECT_FALSE(formatError);
        EXPECT_TRUE(back == readByQt(ours)) << shown(ours);
        Map plain;
        EXPECT_TRUE(ini::readPlain(ours, plain)) << shown(ours);
        expectViewAgrees(ours, true);
    }
}

TEST_F(IniTextTest, TextsAreReadAsQtReadsThem) {
    struct Case {
        const char* text;
        bool plain; // read without Qt's help
    };
    // False means that readPlain must refuse the text, not that reading fails: ini::read still has
    // to match Qt. A key given twice in a section is one such text, while a wholly quoted value
    // with known escapes is plain.
    const std::vector<Case> cases = {
        {"", true},
        {"[Kelvora2]\nPresets\\LastIndex=3\nPresets\\_3_=%U041F\nPresets\\%U041F\\C16=1\n", true},
        {"top=1\n\n[a]\nb=\n; a comment = not a key\n[General]\nc=x y\n[%General]\nd=e=f\n", true},
        {"[a%5cb%2Fc]\nk%55=lower-case escapes\n[%U0444]\nx=no final newline", true},
        {"[s]\nk=\xd0\x9f\xd1\x80\xd0\xb8\xf0\x9f\x98\x80\x7f\n", true},
        // Hand-edited and odd texts.
        {"[s]\nb=1\na\\z=2\na=3\n", true},
        {"[s]\nk%e9=lower-case hex\n", true},
        {"[s]\nk%41=A escaped\n", true},
        {"[s]\nk%2Fl=slash escaped\n", true},
        {"top\\key=1\n[top]\nother=2\n", true},
        {"[s]\r\nk=v\r\n", false},
        {"\xef\xbb\xbf[s]\nk=v\n", false},
        {"[s]\n  k = v  \n", false},
        {"[s]\nk=\"quoted ; \\\"value\\\"\"\n", true},
        {"[s]\nk=\" \\x1\\x61, \"\nl=@@\\t\\\\\nm=\"\"\nn=\\x4A\\x62\\x1234\n", true},
        {"[s]\nk=\"@x\"\n", false},
        {"[s]\nk=a\\x\n", false},
        {"[s]\nk=\\x12345\n", false},
        {"[s]\nk=\\0\n", false},
        {"[s]\nk=\"a\"b\n", false},
        {"[s]\nk=\"a\n", false},
        {"[s]\nk=\"a\"\"\n", false},
        {"[s]\nk=a, b ,c\n", false},
        {"[s]\nk=v ; trailing comment\n", false},
        {"[s]\nk=one\\\ntwo\n", false},
        {"[s]\nk=\\x41\\101\\q\\\n", false},
        {"[s]\nk=@ByteArray(abc)\nl=@@at\nm=@Invalid()\nn=@Variant(junk)\n", false},
        {"[s]\nk=@String(a)\n", false},
        {"[s]\nk=1\n[t]\nk=2\n[s]\nk=3\nj=4\n", false},
        {"[s]\nk=1\nk=2\n", false},
        {"[s]\nk\\x=1\n[s\\k]\nx=2\n", false},
        {"[GENERAL]\nk=1\n[%general]\nk=2\n", false},
        {"[ s ]\nk=1\n", false},
        {"[s]x\nk=1\n", false},
        {"[s\nk=1\n", false},
        {"[]\nk=1\n", false},
        {"[s]\n#comment\nk=1\n", false},
        {"[s]\nno equals sign\nk=1\n", false},
        {"[s]\n=no key\nk=1\n", false},
        {"[s]\nk%=1\nl%4=2\nm%U04=3\nn%zz=4\no%+1=5\n", false},
        {"[s]\nk\\\\l=1\n\\m=2\n", false},
        {"[s]\nk=\xff\xfe\n", false},
        {"[s]\nk=\xef\xbf\xbe\n", true},
        {"[s]\nk=\xed\xa0\x80\n", false},
        {"[s]\nk=\xc0\xaf\n", false},
        {"[s]\nk=\x01\x02\n", false},
        {"[s]\nk=tab\tinside\n", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(shown(QByteArray(c.text)));
        expectReadAsQtDoes(QByteArray(c.text), c.plain ? 1 : 0);
        // These texts are not the writer's, so a view may be refused; one that is given must still
        // agree with Qt.
        expectViewAgrees(QByteArray(c.text), false);
    }
    // A NUL byte inside the text.
    expectReadAsQtDoes(QByteArray("[s]\nk=a\0b\nl=c\n", 15), 0);
}

} // namespace
