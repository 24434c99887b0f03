/*
 * Converts between INI text and a QSettings map, and offers a view that answers lookups from the
 * written bytes. read() and write() first try a strict fast path that takes only forms whose
 * meaning is certain; when it refuses, the whole job goes to QSettings through a temporary file.
 * PlainView::of() has no such second way and returns null instead. Otherwise it hashes the written
 * keys once, and lookups escape the asked key as the writer does and compare bytes. The byte
 * classes at the top serve both directions, so a change there affects reader, writer and view
 * together.
 */
#include "platform/IniText.h"

#include <QFile>
#include <QSet>
#include <QStringDecoder>
#include <QTemporaryDir>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <map>
#include <vector>

namespace kelvora::platform::ini {

namespace {

// ---- Reading ------------------------------------------------------------------------------

// What each byte may be in a plain line.
enum : unsigned char {
    kKeyLetter = 1, // kept as is in a written key: letters, digits, "_", "-", "."
    kValueStop = 2, // not in a plain value: control characters, "\\", "\"", ",", ";"
};

// Evaluated at compile time, so classing a byte is a single table read. The classes are bit flags:
// PlainView::of() combines those of a whole value with OR and tests the result once.
constexpr std::array<unsigned char, 256> makeClasses() {
    std::array<unsigned char, 256> c{};
    for (int b = 0; b < 256; ++b) {
        if ((b >= 'a' && b <= 'z') || (b >= 'A' && b <= 'Z') || (b >= '0' && b <= '9') ||
            b == '_' || b == '-' || b == '.') {
            c[std::size_t(b)] |= kKeyLetter;
        }
        // Carriage return is below 0x20, so a value ending in CR LF is not plain, and writtenValue
        // refuses it too. "=" is no stop: a line is split at its first "=", and a later one
        // belongs to the value.
        if (b < 0x20 || b == '\\' || b == '"' || b == ',' || b == ';') {
            c[std::size_t(b)] |= kValueStop;
        }
    }
    return c;
}
constexpr std::array<unsigned char, 256> kClasses = makeClasses();

// -1 has all its bits set, so OR-ing the values of several characters is negative as soon as one
// of them is not a hex digit. The escape parsers test two or four digits at once that way.
constexpr std::array<signed char, 256> makeHexValues() {
    std::array<signed char, 256> h{};
    for (int b = 0; b < 256; ++b) {
        h[std::size_t(b)] = b >= '0' && b <= '9'   ? static_cast<signed char>(b - '0')
                            : b >= 'A' && b <= 'F' ? static_cast<signed char>(b - 'A' + 10)
                            : b >= 'a' && b <= 'f' ? static_cast<signed char>(b - 'a' + 10)
                                                   : -1;
    }
    return h;
}
constexpr std::array<signed char, 256> kHexValues = makeHexValues();

// The writer emits capital digits only. PlainView compares written bytes, so a key spelled "%e9"
// would never be found by a lookup that asks for "%E9"; writtenKeyEnd uses this table to refuse
// such spellings.
constexpr std::array<signed char, 256> makeCapitalHexValues() {
    std::array<signed char, 256> h = makeHexValues();
    for (int b = 'a'; b <= 'f'; ++b) {
        h[std::size_t(b)] = -1;
    }
    return h;
}
constexpr std::array<signed char, 256> kCapitalHexValues = makeCapitalHexValues();

// The cast matters: where char is signed, bytes from 0x80 on are negative and would index before
// the table.
int hexValue(char c) {
    return kHexValues[static_cast<unsigned char>(c)];
}

bool isKeyLetter(char c) {
    return (kClasses[static_cast<unsigned char>(c)] & kKeyLetter) != 0;
}

// Well-formed UTF-8 without NUL bytes (no overlong forms, no surrogates, nothing above
// U+10FFFF); anything else is left to the slow reader, which treats it as QSettings does.
bool plainUtf8(const unsigned char* p, const unsigned char* end) {
    constexpr std::uint64_t kOnes = 0x0101010101010101u;
    constexpr std::uint64_t kHighs = 0x8080808080808080u;
    while (p < end) {
        // Eight ASCII bytes at a time, none of them NUL.
        while (end - p >= 8) {
            std::uint64_t w = 0;
            std::memcpy(&w, p, 8);
            // The first test finds a byte from 0x80 on. The second finds a zero byte: taking 1
            // from 0x00 borrows and leaves the high bit set, while ~w masks out bytes that had it
            // before. On a hit the code below judges the bytes one character at a time.
            if ((w & kHighs) != 0 || ((w - kOnes) & ~w & kHighs) != 0) {
                break;
            }
            p += 8;
        }
        if (p == end) {
            break;
        }
        // Reached with fewer than eight bytes left, or with a block holding a NUL or non-ASCII
        // byte. After each character the outer loop tries whole blocks again.
        const unsigned char c = *p;
        if (c < 0x80) {
            if (c == 0) {
                return false;
            }
            ++p;
            continue;
        }
        char32_t u = 0;
        int more = 0;
        char32_t least = 0;
        // 0xC0 and 0xC1 could only start overlong forms and 0xF5 and up would pass U+10FFFF, so
        // these fall to the last branch, as do stray continuation bytes.
        if (c >= 0xC2 && c <= 0xDF) {
            u = c & 0x1F;
            more = 1;
            least = 0x80;
        } else if (c >= 0xE0 && c <= 0xEF) {
            u = c & 0x0F;
            more = 2;
            least = 0x800;
        } else if (c >= 0xF0 && c <= 0xF4) {
            u = c & 0x07;
            more = 3;
            least = 0x10000;
        } else {
            return false;
        }
        // The lead byte and `more` others must be there: a three-byte form with two bytes left (2
        // <= 2) is cut short. This also keeps p[i] inside the text.
        if (end - p <= more) {
            return false;
        }
        for (int i = 1; i <= more; ++i) {
            if ((p[i] & 0xC0) != 0x80) {
                return false;
            }
            u = (u << 6) | (p[i] & 0x3F);
        }
        // `least` catches overlong forms the lead byte lets through: E0 80 80 gives 0, below
        // 0x800. ED A0 80 gives 0xD800, a surrogate.
        if (u < least || u > 0x10FFFF || (u >= 0xD800 && u <= 0xDFFF)) {
            return false;
        }
        p += more + 1;
    }
    return true;
}

// Writes the key written as `from`..`to` to `out` (room for `to - from` characters) and
// returns how many characters it has, or -1 unless it is made only of letters, digits, "_",
// "-", ".", "\\" and complete %XX / %UXXXX escapes, and is a path without an empty part
// (no leading, trailing or doubled "/").
qsizetype unescapeKey(const char* from, const char* to, char16_t* out) {
    char16_t* d = out;
    // Starting as true makes a leading "/" fail in the loop and an empty key fail at the end.
    bool partStarts = true;
    while (from < to) {
        const char c = *from;
        char16_t u = 0;
        if (isKeyLetter(c)) {
            u = char16_t(c);
            ++from;
        } else if (c == '\\') {
            u = u'/';
            ++from;
        } else if (c == '%' && to - from >= 6 && from[1] == 'U' &&
                   (hexValue(from[2]) | hexValue(from[3]) | hexValue(from[4]) |
                    hexValue(from[5])) >= 0) {
            // "%U20AC" gives 0x20AC. One escape is one UTF-16 unit, so a character above U+FFFF
            // takes two of them.
            u = char16_t(hexValue(from[2]) << 12 | hexValue(from[3]) << 8 | hexValue(from[4]) << 4 |
                         hexValue(from[5]));
            from += 6;
        } else if (c == '%' && to - from >= 3 && (hexValue(from[1]) | hexValue(from[2])) >= 0) {
            u = char16_t(hexValue(from[1]) << 4 | hexValue(from[2]));
            from += 3;
        } else {
            return -1;
        }
        // Tested on the decoded character, so a "/" written as "%2F" counts as a separator as
        // well, and "a%2F\b" is refused for its empty part.
        if (u == u'/') {
            if (partStarts) {
                return -1;
            }
            partStarts = true;
        } else {
            partStarts = false;
        }
        *d++ = u;
    }
    return partStarts ? -1 : d - out;
}

// `prefix` followed by the unescaped key written as `from`..`to`; a null string when the
// key is not plain (see unescapeKey).
QString prefixedKey(const QString& prefix, const char* from, const char* to) {
    // Decoding never lengthens a key (three or six bytes become one character), so the written
    // length is room enough and the surplus is cut off below.
    QString key(prefix.size() + (to - from), Qt::Uninitialized);
    char16_t* d = reinterpret_cast<char16_t*>(key.data());
    std::memcpy(d, prefix.utf16(), std::size_t(prefix.size()) * sizeof(char16_t));
    const qsizetype n = unescapeKey(from, to, d + prefix.size());
    // A key that passes has at least one character and so is never null; callers rely on isNull()
    // to tell failure.
    if (n < 0) {
        return {};
    }
    key.truncate(prefix.size() + n);
    return key;
}

// A value that QSettings takes as it stands: no quotes, escapes, list commas, comments,
// control characters or surrounding blanks, and not one of its "@" forms.
enum class Plain { No, Ascii, Utf8 };
Plain plainValue(const char* from, const char* to) {
    // An empty value is plain, and returning here keeps *from and to[-1] from looking outside it.
    if (from == to) {
        return Plain::Ascii;
    }
    if (*from == '@' || *from == ' ' || to[-1] == ' ') {
        return Plain::No;
    }
    // Gathers the bits of all bytes; if 0x80 is set at the end, at least one byte was not ASCII
    // and the value needs UTF-8 decoding.
    unsigned char high = 0;
    for (const char* p = from; p < to; ++p) {
        const unsigned char c = static_cast<unsigned char>(*p);
        if ((kClasses[c] & kValueStop) != 0) {
            return Plain::No;
        }
        high |= c;
    }
    return (high & 0x80) != 0 ? Plain::Utf8 : Plain::Ascii;
}

// A value in one of the other forms QSettings writes a text in: in double quotes (when it
// holds ";", "," or "=" or starts or ends with a blank), with C escapes for quotes,
// backslashes and control characters (a \\x escape ends where the hex digits end), and
// with "@" doubled at the start. False for anything else (lists, QSettings' "@" forms,
// octal escapes, unmatched quotes, ...).
bool writtenValue(const char* from, const char* to, QString& out) {
    out.clear();
    // Two characters at least, so a lone quote is not taken as both ends. A value of just two
    // quotes is the empty text.
    const bool quoted = to - from >= 2 && *from == '"' && to[-1] == '"';
    if (quoted) {
        ++from;
        --to;
    } else if (from < to && (*from == ' ' || *from == '\t' || to[-1] == ' ' || to[-1] == '\t')) {
        return false;
    }
    // Start of the bytes not yet copied. Runs between escapes are decoded in one go; they are cut
    // only at a backslash, which is ASCII, so no UTF-8 sequence is split.
    const char* chunk = from;
    auto takeChunk = [&out, &chunk](const char* end) {
        if (end > chunk) {
            out += QString::fromUtf8(chunk, end - chunk);
        }
    };
    const char* p = from;
    while (p < to) {
        const unsigned char c = static_cast<unsigned char>(*p);
        // Commas and semicolons are ordinary text inside quotes. A bare quote in the middle is
        // refused, which turns away lists such as "a", "b" although they begin and end with a
        // quote.
        if (c < 0x20 || c == '"' || (!quoted && (c == ',' || c == ';'))) {
            return false;
        }
        if (c != '\\') {
            ++p;
            continue;
        }
        takeChunk(p);
        // Nothing follows the backslash. This is also what "a\" leaves once its outer quotes are
        // taken off, where the last quote was really an escaped one.
        if (to - p < 2) {
            return false;
        }
        char16_t u = 0;
        switch (p[1]) {
        case 'a':
            u = u'\a';
            break;
        case 'b':
            u = u'\b';
            break;
        case 'f':
            u = u'\f';
            break;
        case 'n':
            u = u'\n';
            break;
        case 'r':
            u = u'\r';
            break;
        case 't':
            u = u'\t';
            break;
        case 'v':
            u = u'\v';
            break;
        case '"':
            u = u'"';
            break;
        case '\\':
            u = u'\\';
            break;
        case 'x': {
            const char* digits = p + 2;
            p = digits;
            unsigned v = 0;
            // Takes hex digits as far as they run, so "\x1bz" is 0x1B and then "z". A very long
            // run may wrap v, but more than four digits are refused before v is used; up to four
            // fit one UTF-16 unit.
            while (p < to && hexValue(*p) >= 0) {
                v = v * 16 + unsigned(hexValue(*p));
                ++p;
            }
            if (p == digits || p - digits > 4) {
                return false;
            }
            out += QChar(char16_t(v));
            chunk = p;
            // p already stands behind the digits, so the two-character step after the switch must
            // be skipped.
            continue;
        }
        default:
            return false;
        }
        out += QChar(u);
        p += 2;
        chunk = p;
    }
    takeChunk(to);
    // Looked at after the escapes are decoded: "@@home" becomes "@home", while a single "@" at the
    // start marks a form that is left to QSettings.
    if (out.startsWith(QLatin1Char('@'))) {
        if (!out.startsWith(QLatin1String("@@"))) {
            return false;
        }
        out.remove(0, 1);
    }
    return true;
}

// ---- Writing ------------------------------------------------------------------------------

constexpr char kHexDigits[] = "0123456789ABCDEF";

// unescapeKey turns the result back. "a b/c" gives "a%20b\c", and a real backslash gives "%5C", so
// it cannot be mistaken for the separator. PlainView searches for exactly these bytes, so a change
// here needs the same change in writtenKeyEnd.
void escapeKey(QStringView key, QByteArray& out) {
    for (const QChar qc : key) {
        const char16_t c = qc.unicode();
        if (c == u'/') {
            out += '\\';
        } else if (c < 0x80 && isKeyLetter(char(c))) {
            out += char(c);
        } else if (c <= 0xFF) {
            out += '%';
            out += kHexDigits[c >> 4];
            out += kHexDigits[c & 0xF];
        } else {
            out += "%U";
            out += kHexDigits[(c >> 12) & 0xF];
            out += kHexDigits[(c >> 8) & 0xF];
            out += kHexDigits[(c >> 4) & 0xF];
            out += kHexDigits[c & 0xF];
        }
    }
}

// Whether QSettings writes the text value `s` through its plain escaping: it holds no NUL
// character (written in an "@String(…)" form) and no unpaired surrogate (whose replacement
// depends on what follows it).
bool plainText(const QString& s) {
    const char16_t* p = reinterpret_cast<const char16_t*>(s.utf16());
    const char16_t* const end = p + s.size();
    for (; p < end; ++p) {
        const char16_t c = *p;
        if (c == 0) {
            return false;
        }
        if (c >= 0xD800 && c <= 0xDFFF) {
            // Refused: a low surrogate met first, or a high one at the end or with no low one
            // behind it. escapeValue relies on this when it reads p[1].
            if (c >= 0xDC00 || p + 1 == end || p[1] < 0xDC00 || p[1] > 0xDFFF) {
                return false;
            }
            ++p;
        }
    }
    return true;
}

// Digits come out lowest first, so they are collected and then written backwards: 0x1f is stored
// as "f", "1" and written "1f". The do loop gives zero its one digit, and eight places hold any
// 32-bit value.
void appendLowerHex(unsigned v, QByteArray& out) {
    char buf[8];
    int n = 0;
    do {
        buf[n++] = "0123456789abcdef"[v & 0xF];
        v >>= 4;
    } while (v != 0);
    while (n > 0) {
        out += buf[--n];
    }
}

bool isHexLetterOrDigit(char16_t c) {
    return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F');
}

// A text value as QSettings writes it: "@" doubled at the start, C escapes for quotes,
// backslashes and control characters, the rest as UTF-8, and in double quotes when it
// holds ";", "," or "=" or starts or ends with a blank.
void escapeValue(const QString& value, QByteArray& out) {
    // writePlain has already put the key and "=" into `out`, so the quotes and the blank tests
    // below must apply from here on only.
    const qsizetype start = out.size();
    const char16_t* p = reinterpret_cast<const char16_t*>(value.utf16());
    const char16_t* const end = p + value.size();
    bool quote = false;
    bool hexFollows = false; // a digit right after a \x escape would join it
    if (p < end && *p == u'@') {
        out += '@';
    }
    while (p < end) {
        const char16_t c = *p;
        if (c == u';' || c == u',' || c == u'=') {
            quote = true;
        }
        // U+0001 followed by "bz" would be "\x1bz" and read back as 0x1B, "z". So "b" is escaped
        // too, giving "\x1\x62z". hexFollows stays true, since another digit would join the new
        // escape just the same.
        if (hexFollows && isHexLetterOrDigit(c)) {
            out += "\\x";
            appendLowerHex(c, out);
            ++p;
            continue;
        }
        hexFollows = false;
        switch (c) {
        case u'\a':
            out += "\\a";
            break;
        case u'\b':
            out += "\\b";
            break;
        case u'\f':
            out += "\\f";
            break;
        case u'\n':
            out += "\\n";
            break;
        case u'\r':
            out += "\\r";
            break;
        case u'\t':
            out += "\\t";
            break;
        case u'\v':
            out += "\\v";
            break;
        case u'"':
            out += "\\\"";
            break;
        case u'\\':
            out += "\\\\";
            break;
        default:
            // Control characters without a short escape, such as 0x1B, written "\x1b". Only this
            // case sets hexFollows, as the one-letter escapes have a fixed length.
            if (c <= 0x1F) {
                out += "\\x";
                appendLowerHex(c, out);
                hexFollows = true;
            } else if (c < 0x80) {
                out += char(c);
            } else if (c < 0x800) {
                out += char(0xC0 | (c >> 6));
                out += char(0x80 | (c & 0x3F));
            } else if (c >= 0xD800 && c <= 0xDBFF) {
                // A pair (plainText made sure).
                const char32_t u = 0x10000 + ((char32_t(c) - 0xD800) << 10) + (p[1] - 0xDC00);
                // For D83D DE00, u is 0x1F600 and the four bytes are F0 9F 98 80.
                out += char(0xF0 | (u >> 18));
                out += char(0x80 | ((u >> 12) & 0x3F));
                out += char(0x80 | ((u >> 6) & 0x3F));
                out += char(0x80 | (u & 0x3F));
                // The pair is two units: one step here and one after the switch.
                ++p;
            } else {
                out += char(0xE0 | (c >> 12));
                out += char(0x80 | ((c >> 6) & 0x3F));
                out += char(0x80 | (c & 0x3F));
            }
        }
        ++p;
    }
    // The need for quotes is known only now, so the opening one is inserted afterwards. The size
    // test keeps an empty value from being judged by the "=" before it. Tabs at the ends need no
    // quotes, being written "\t".
    if (quote || (out.size() > start && (out.at(start) == ' ' || out.back() == ' '))) {
        out.insert(start, '"');
        out += '"';
    }
}

} // namespace

// All or nothing: the entries gather in `sorted` and reach `map` only at the end, so after a
// refusal `map` is empty. An empty text is valid and gives an empty map.
bool readPlain(QByteArrayView text, QSettings::SettingsMap& map) {
    map.clear();
    const char* p = text.data();
    const char* const end = p + text.size();
    if (!plainUtf8(reinterpret_cast<const unsigned char*>(p),
                   reinterpret_cast<const unsigned char*>(end))) {
        return false;
    }
    QString section; // with its trailing "/", empty for the top level
    QSet<QString> sections;
    // Indexed by the byte itself; 128 places are enough because only values found to be ASCII come
    // here.
    std::array<QVariant, 128> oneCharacter;
    std::map<QString, QVariant> sorted;
    while (p < end) {
        const char* eol = static_cast<const char*>(std::memchr(p, '\n', std::size_t(end - p)));
        if (eol == nullptr) {
            eol = end;
        }
        const char* const line = p;
        p = eol + 1;
        if (line == eol || *line == ';') {
            // A carriage return inside a comment is not judged here; it sends the whole text to
            // the slow reader.
            if (std::memchr(line, '\r', std::size_t(eol - line)) != nullptr) {
                return false;
            }
            continue;
        }
        if (*line == '[') {
            // Fewer than three characters means "[]" or less, a section without a name.
            if (eol[-1] != ']' || eol - line < 3) {
                return false;
            }
            const QByteArrayView name(line + 1, eol - 1);
            section.clear();
            if (name == "General") {
                // the top level
            } else if (name == "%General") {
                // The written form of a real group called General: "x=1" below it is the key
                // "General/x", whereas below "[General]" it is just "x".
                section = QStringLiteral("General/");
            } else if (name.compare("general", Qt::CaseInsensitive) == 0 ||
                       name.compare("%general", Qt::CaseInsensitive) == 0) {
                return false;
            } else {
                section = prefixedKey(QString(), name.begin(), name.end());
                if (section.isNull()) {
                    return false;
                }
                section += QLatin1Char('/');
            }
            // A section met twice is merged by QSettings in its own order: left to it.
            if (sections.contains(section)) {
                return false;
            }
            // Keys before the first header are top-level too but are not noted here, so a
            // "[General]" section may still follow them; a key found in both is caught by the
            // duplicate test.
            sections.insert(section);
            continue;
        }
        // The first "=" ends the key, since a key's own "=" is written "%3D". One at the very
        // start would mean an empty key.
        const char* equals =
            static_cast<const char*>(std::memchr(line, '=', std::size_t(eol - line)));
        if (equals == nullptr || equals == line) {
            return false;
        }
        QString key = prefixedKey(section, line, equals);
        if (key.isNull()) {
            return false;
        }
        const char* value = equals + 1;
        const Plain plain = plainValue(value, eol);
        QVariant v;
        if (plain == Plain::No) {
            QString written;
            if (!writtenValue(value, eol, written)) {
                return false;
            }
            v = QVariant(std::move(written));
        } else if (plain == Plain::Ascii && eol - value == 1) {
            // One-character values (ticks, small numbers) share their text.
            QVariant& shared = oneCharacter[static_cast<unsigned char>(*value)];
            if (!shared.isValid()) {
                shared = QVariant(QString(QLatin1Char(*value)));
            }
            v = shared;
        } else {
            v = QVariant(plain == Plain::Ascii ? QString::fromLatin1(value, eol - value)
                                               : QString::fromUtf8(value, eol - value));
        }
        // Keys come in order from the writer: each goes to the end at once.
        const std::size_t before = sorted.size();
        // The hint only saves time: a key out of order still lands in its right place.
        // emplace_hint does not report whether it inserted, hence the size comparison. Duplicates
        // can also meet across sections: "a\b" at the top level and "b" under "[a]" are both
        // "a/b".
        sorted.emplace_hint(sorted.end(), std::move(key), std::move(v));
        if (sorted.size() == before) {
            return false; // a key met twice: which one wins is QSettings' business
        }
    }
    map = QSettings::SettingsMap(std::move(sorted));
    return true;
}

// False means the copy could not be made or written. A text QSettings finds malformed still
// returns true, with formatError set and the keys QSettings did take in `map`.
bool readThroughQt(const QByteArray& text, QSettings::SettingsMap& map, bool& formatError) {
    map.clear();
    formatError = false;
    // A file of its own: a second QSettings object on the file being read would share (and
    // wait for) the first one's.
    QTemporaryDir dir;
    if (!dir.isValid()) {
        return false;
    }
    const QString file = dir.filePath(QStringLiteral("copy.ini"));
    {
        // The inner block closes the copy before QSettings opens it.
        QFile f(file);
        if (!f.open(QIODevice::WriteOnly) || f.write(text) != text.size() || !f.flush()) {
            return false;
        }
    }
    // Declared after `dir`, so it is destroyed first and has let go of the file when the folder is
    // removed.
    QSettings qt(file, QSettings::IniFormat);
    formatError = qt.status() == QSettings::FormatError;
    const QStringList keys = qt.allKeys();
    for (const QString& k : keys) {
        map.insert(k, qt.value(k));
    }
    return true;
}

bool read(const QByteArray& text, QSettings::SettingsMap& map, bool& formatError) {
    // A refusal here is not an error in the text; only QSettings decides whether the format is
    // bad.
    if (readPlain(text, map)) {
        formatError = false;
        return true;
    }
    return readThroughQt(text, map, formatError);
}

// The checks that can refuse are in the first loop, before anything is appended, so on false `out`
// is empty. Sections are collected first because the map's order mixes them with top-level keys.
bool writePlain(const QSettings::SettingsMap& map, QByteArray& out) {
    out.clear();
    // The keys of each section, in order; sections sorted by name, the top level first.
    struct Section {
        QString name;
        // Each key with where its part inside the section starts.
        std::vector<std::pair<QSettings::SettingsMap::const_iterator, qsizetype>> keys;
    };
    std::vector<Section> sections;
    // Holds positions rather than pointers, since push_back may move the sections. QMap sorts the
    // names, and the empty one of the top level comes first.
    QMap<QString, std::size_t> index;
    qsizetype bytes = 0;
    Section* current = nullptr;
    for (auto it = map.cbegin(); it != map.cend(); ++it) {
        if (it.value().typeId() != QMetaType::QString) {
            return false;
        }
        // The type was checked just above, so constData() points to a QString, which is read in
        // place.
        const QString& value = *static_cast<const QString*>(it.value().constData());
        if (!plainText(value)) {
            return false;
        }
        const QString& k = it.key();
        const qsizetype slash = k.indexOf(QLatin1Char('/'));
        const QStringView name = slash < 0 ? QStringView() : QStringView(k).first(slash);
        // Neighbouring keys often share a section and skip the lookup. A section can still come up
        // again: with "a", "b/x", "c", the top level is met twice and found through `index`.
        if (current == nullptr || current->name != name) {
            const QString n = name.toString();
            auto found = index.constFind(n);
            if (found == index.cend()) {
                found = index.insert(n, sections.size());
                sections.push_back(Section{n, {}});
            }
            current = &sections[*found];
        }
        // Only the first "/" splits off the section: "a/b/c" goes to section "a" from position 2,
        // written as "b\c". Without one, slash is -1 and the part starts at 0.
        current->keys.emplace_back(it, slash + 1);
        bytes += k.size() + value.size() + 2;
    }
    // An estimate with half as much again for escapes and 64 bytes for each header. It only saves
    // regrowing; longer output still fits.
    out.reserve(bytes + bytes / 2 + 64 * qsizetype(sections.size()));
    bool first = true;
    for (auto i = index.cbegin(); i != index.cend(); ++i) {
        const Section& s = sections[*i];
        if (!first) {
            out += '\n';
        }
        first = false;
        QByteArray header;
        escapeKey(s.name, header);
        if (header.isEmpty()) {
            out += "[General]\n";
        } else if (header.compare("general", Qt::CaseInsensitive) == 0) {
            out += "[%General]\n";
        } else {
            out += '[';
            out += header;
            out += "]\n";
        }
        for (const auto& [it, skip] : s.keys) {
            escapeKey(QStringView(it.key()).sliced(skip), out);
            out += '=';
            escapeValue(*static_cast<const QString*>(it.value().constData()), out);
            out += '\n';
        }
    }
    return true;
}

bool writeThroughQt(const QSettings::SettingsMap& map, QByteArray& out) {
    out.clear();
    QTemporaryDir dir;
    if (!dir.isValid()) {
        return false;
    }
    const QString file = dir.filePath(QStringLiteral("copy.ini"));
    {
        QSettings qt(file, QSettings::IniFormat);
        for (auto it = map.cbegin(); it != map.cend(); ++it) {
            qt.setValue(it.key(), it.value());
        }
        qt.sync();
        // sync() writes the file, so the status is meaningful only after it.
        if (qt.status() != QSettings::NoError) {
            return false;
        }
    }
    QFile f(file);
    if (!f.exists()) {
        return true; // nothing to write
    }
    if (!f.open(QIODevice::ReadOnly)) {
        return false;
    }
    out = f.readAll();
    return f.error() == QFileDevice::NoError;
}

bool write(const QSettings::SettingsMap& map, QByteArray& out) {
    return writePlain(map, out) || writeThroughQt(map, out);
}

namespace {

// The hash of a written key: eight bytes at a time.
quint32 hashOf(QByteArrayView key) {
    constexpr std::uint64_t kMultiplier = 0x9E3779B97F4A7C15u;
    // Starting from the length sets apart keys that look alike once their tail is filled up with
    // zero bytes. Words are read in the machine's byte order, so the hash is for use in memory,
    // not for storing.
    std::uint64_t h = std::uint64_t(key.size());
    const char* p = key.data();
    const char* const end = p + key.size();
    for (; end - p >= 8; p += 8) {
        std::uint64_t w = 0;
        std::memcpy(&w, p, 8);
        h = (h ^ w) * kMultiplier;
        h ^= h >> 29;
    }
    if (p < end) {
        std::uint64_t w = 0;
        std::memcpy(&w, p, std::size_t(end - p));
        h = (h ^ w) * kMultiplier;
        h ^= h >> 29;
    }
    // Folds the upper half into the lower, as the table picks its slot from the lowest bits.
    return quint32(h ^ (h >> 32));
}

// Where the key written from `from` on ends: at the first byte that cannot belong to a key
// as the writer escapes it (letters, digits, "_", "-", "." as they are, "/" as "\\" where
// `parts` allows it, other characters up to U+00FF as %XX and the rest as %UXXXX, in capital
// hex digits). Null when what comes before is not such a key: empty, a "\\" at either end or
// doubled, or an escape the writer would not write.
const char* writtenKeyEnd(const char* from, const char* end, bool parts) {
    bool partStarts = true;
    const char* p = from;
    while (p < end) {
        const unsigned char c = static_cast<unsigned char>(*p);
        if ((kClasses[c] & kKeyLetter) != 0) {
            partStarts = false;
        } else if (c == '\\') {
            // `parts` is false for section names and top-level keys, where a separator has no
            // place.
            if (partStarts || !parts) {
                return nullptr;
            }
            partStarts = true;
        } else if (c == '%') {
            if (end - p < 3) {
                return nullptr;
            }
            const auto digit = [p](int i) {
                return int(kCapitalHexValues[static_cast<unsigned char>(p[i])]);
            };
            int length = 3;
            if (p[1] == 'U' && end - p >= 6) {
                // Characters up to U+00FF are written %XX, so "%U00E9" is not the writer's form.
                if ((digit(2) | digit(3) | digit(4) | digit(5)) < 0 || (digit(2) | digit(3)) == 0) {
                    return nullptr; // not hex, or up to U+00FF
                }
                length = 6;
            } else {
                const int v = (digit(1) | digit(2)) < 0 ? -1 : digit(1) * 16 + digit(2);
                // "/" is written as a backslash and key letters stand as they are, so "%2F" and
                // "%41" are refused. Each key thus has one written form, and comparing bytes is
                // the same as comparing keys.
                if (v < 0 || v == '/' || isKeyLetter(char(v))) {
                    return nullptr;
                }
            }
            p += length;
            partStarts = false;
            continue;
        } else {
            // Some other byte ends the key; the caller checks that it is the one it expects, "="
            // on a key line or the end of a section name.
            break;
        }
        ++p;
    }
    return partStarts ? nullptr : p;
}

// A key as QSettings takes it: no leading, trailing or doubled "/".
QString normalized(QStringView key) {
    if (!key.startsWith(QLatin1Char('/')) && !key.endsWith(QLatin1Char('/')) &&
        !key.contains(QLatin1String("//"))) {
        return key.toString();
    }
    // "/a//b/" becomes "a/b", and a key of slashes alone becomes empty.
    QString k;
    k.reserve(key.size());
    for (const QStringView part : key.split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
        if (!k.isEmpty()) {
            k += QLatin1Char('/');
        }
        k += part;
    }
    return k;
}

// A value PlainView::of() has accepted.
QString decodedValue(QByteArrayView v) {
    switch (plainValue(v.begin(), v.end())) {
    case Plain::Ascii:
        return QString::fromLatin1(v);
    case Plain::Utf8:
        return QString::fromUtf8(v);
    case Plain::No:
        break;
    }
    QString written;
    // The result can be ignored: of() has already run the same check on the same bytes.
    writtenValue(v.begin(), v.end(), written);
    return written;
}

} // namespace

std::shared_ptr<const PlainView> PlainView::of(const QByteArray& text) {
    auto view = std::make_shared<PlainView>();
    // The entries are views into these bytes, so the view must hold the text itself for as long as
    // it lives.
    view->text_ = text;
    const char* p = view->text_.constData();
    const char* const end = p + view->text_.size();
    if (!plainUtf8(reinterpret_cast<const unsigned char*>(p),
                   reinterpret_cast<const unsigned char*>(end))) {
        return nullptr;
    }
    Section* current = nullptr;
    QString scratch;
    auto enter = [&view, &current](QString name) {
        for (const Section& s : view->sections_) {
            if (s.name == name) {
                return false;
            }
        }
        view->sections_.push_back(Section{std::move(name), {}, {}});
        // Adding a section may move the others, so the pointer has to be taken anew each time.
        current = &view->sections_.back();
        // Lines are some sixty bytes long in a store of profiles.
        current->entries.reserve(std::size_t(view->text_.size() / 48));
        return true;
    };
    while (p < end) {
        const char* const line = p;
        if (*line != '[' && *line != ';' && *line != '\n') {
            // A key line, looked at in one pass.
            if (current == nullptr && !enter(QString())) {
                return nullptr;
            }
            // At the top level a key with a separator is refused: value() would look for "a/b" in
            // section "a" and miss it here.
            const char* equals = writtenKeyEnd(line, end, !current->name.isEmpty());
            if (equals == nullptr || equals == end || *equals != '=') {
                return nullptr;
            }
            const char* const value = equals + 1;
            const char* eol = value;
            unsigned char stops = 0;
            while (eol < end && *eol != '\n') {
                stops |= kClasses[static_cast<unsigned char>(*eol)];
                ++eol;
            }
            // writtenValue runs only for a value that is not plain, and its text is thrown away:
            // this step proves that decodedValue() can decode the bytes later, on demand.
            if (((stops & kValueStop) != 0 || plainValue(value, eol) == Plain::No) &&
                !writtenValue(value, eol, scratch)) {
                return nullptr;
            }
            const QByteArrayView key(line, equals);
            current->entries.push_back(Entry{key, QByteArrayView(value, eol), hashOf(key)});
            p = eol + 1;
            continue;
        }
        const char* eol = static_cast<const char*>(std::memchr(p, '\n', std::size_t(end - p)));
        if (eol == nullptr) {
            eol = end;
        }
        p = eol + 1;
        if (line == eol || *line == ';') {
            if (std::memchr(line, '\r', std::size_t(eol - line)) != nullptr) {
                return nullptr;
            }
            continue;
        }
        if (*line == '[') {
            if (eol[-1] != ']') {
                return nullptr;
            }
            const QByteArrayView name(line + 1, eol - 1);
            QString unescaped;
            if (name == "General") {
                // the top level
            } else if (name == "%General") {
                unescaped = QStringLiteral("General");
            } else if (name.compare("general", Qt::CaseInsensitive) == 0 ||
                       writtenKeyEnd(name.begin(), name.end(), false) != name.end()) {
                return nullptr;
            } else {
                unescaped = prefixedKey(QString(), name.begin(), name.end());
            }
            if (!enter(std::move(unescaped))) {
                return nullptr;
            }
            continue;
        }
    }
    for (Section& s : view->sections_) {
        if (!s.index()) {
            return nullptr;
        }
    }
    return view;
}

// Builds an open-addressing table and returns false when a key occurs twice. Its size is a power
// of two, so a mask replaces the division, and at least twice the number of entries: ten entries
// get 32 slots. The free slots that leaves are what ends the search loops.
bool PlainView::Section::index() {
    std::size_t size = 16;
    while (size < entries.size() * 2) {
        size *= 2;
    }
    table.assign(size, 0);
    const std::size_t mask = size - 1;
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const Entry& e = entries[i];
        std::size_t slot = e.hash & mask;
        while (table[slot] != 0) {
            const Entry& other = entries[std::size_t(table[slot] - 1)];
            if (other.hash == e.hash && other.key == e.key) {
                return false;
            }
            slot = (slot + 1) & mask;
        }
        // Positions are stored plus one, as 0 marks a free slot.
        table[slot] = qint32(i + 1);
    }
    return true;
}

// index() must have run before: with an empty table the mask would be meaningless. Probing takes
// the same steps as index(), so the first free slot proves the key is absent.
const PlainView::Entry* PlainView::Section::find(QByteArrayView key) const {
    const quint32 hash = hashOf(key);
    const std::size_t mask = table.size() - 1;
    for (std::size_t slot = hash & mask; table[slot] != 0; slot = (slot + 1) & mask) {
        const Entry& e = entries[std::size_t(table[slot] - 1)];
        if (e.hash == hash && e.key == key) {
            return &e;
        }
    }
    return nullptr;
}

const PlainView::Section* PlainView::section(QStringView name) const {
    for (const Section& s : sections_) {
        if (s.name == name) {
            return &s;
        }
    }
    return nullptr;
}

// Nothing is returned for a missing key, so the caller can tell it from an empty value. "a/b/c" is
// looked up as "b\c" in section "a"; a key without "/" is sought at the top level.
std::optional<QString> PlainView::value(QStringView key) const {
    const QString k = normalized(key);
    const qsizetype slash = k.indexOf(QLatin1Char('/'));
    const Section* s = section(slash < 0 ? QStringView() : QStringView(k).first(slash));
    if (s == nullptr || k.isEmpty()) {
        return std::nullopt;
    }
    QByteArray written;
    // An escape takes at most six bytes for each character.
    written.reserve(k.size() * 6);
    escapeKey(QStringView(k).sliced(slash + 1), written);
    const Entry* found = s->find(written);
    if (found == nullptr) {
        return std::nullopt;
    }
    return decodedValue(found->value);
}

// Visits direct children only. For group "a/b" the prefix is "b\", so "b\c" in section "a" gives
// "c", while "b\c\d" is passed over for its further separator. An empty group means the top level.
template <typename Take> void PlainView::forEachChild(QStringView group, Take take) const {
    const QString g = normalized(group);
    const qsizetype slash = g.indexOf(QLatin1Char('/'));
    // A name without "/" is itself the section here, whereas value() takes it as a top-level key.
    const Section* s = section(slash < 0 ? QStringView(g) : QStringView(g).first(slash));
    if (s == nullptr) {
        return;
    }
    QByteArray prefix;
    if (slash >= 0) {
        escapeKey(QStringView(g).sliced(slash + 1), prefix);
        prefix += '\\';
    }
    for (const Entry& e : s->entries) {
        if (e.key.startsWith(prefix) && !e.key.sliced(prefix.size()).contains('\\')) {
            take(e.key.sliced(prefix.size()), e);
        }
    }
}

QStringList PlainView::childKeys(QStringView group) const {
    QStringList keys;
    forEachChild(group, [&keys](QByteArrayView child, const Entry&) {
        keys += prefixedKey(QString(), child.begin(), child.end());
    });
    // The entries stand in the order of the text, which need not be sorted.
    std::sort(keys.begin(), keys.end());
    return keys;
}

QHash<QString, QString> PlainView::childValues(QStringView group) const {
    QHash<QString, QString> values;
    forEachChild(group, [&values](QByteArrayView child, const Entry& e) {
        // No child overwrites another, because index() has refused repeated keys.
        values.insert(prefixedKey(QString(), child.begin(), child.end()), decodedValue(e.value));
    });
    return values;
}

namespace {

// Newline is left out because lines are already split there. Carriage return is included, so CR LF
// texts pass this test though the strict readers refuse them.
bool isSpace(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\f' || c == '\v';
}

} // namespace

// Each line must be blank, a comment, a bracketed header or hold a "=" somewhere: "x = 1" passes
// and "hello world" does not. Escapes and duplicates are not looked at, so a yes does not promise
// that the fast reader takes the text. An empty text passes.
bool looksLikeIni(QByteArrayView text) {
    if (text.contains('\0')) {
        return false;
    }
    // Decoded only to learn whether the bytes are valid UTF-8; the text itself is dropped.
    QStringDecoder utf8(QStringDecoder::Utf8);
    (void)utf8.decode(text);
    if (utf8.hasError()) {
        return false;
    }
    const char* p = text.data();
    const char* const end = p + text.size();
    while (p < end) {
        const char* eol = static_cast<const char*>(std::memchr(p, '\n', std::size_t(end - p)));
        if (!eol) {
            eol = end;
        }
        const char* first = p;
        const char* last = eol;
        while (first < last && isSpace(*first)) {
            ++first;
        }
        while (last > first && isSpace(last[-1])) {
            --last;
        }
        // The blank test comes first because the others read *first and last[-1], which need at
        // least one character.
        const bool fine = first == last || *first == ';' || *first == '#' ||
                          (*first == '[' && last[-1] == ']') ||
                          std::memchr(first, '=', std::size_t(last - first)) != nullptr;
        if (!fine) {
            return false;
        }
        p = eol + 1;
    }
    return true;
}

} // namespace kelvora::platform::ini
