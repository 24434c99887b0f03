#include "platform/IniText.h"

#include <QFile>
#include <QSet>
#include <QStringDecoder>
#include <QTemporaryDir>

#include <cstring>
#include <vector>

namespace kelvora::platform::ini {

namespace {

// ---- Reading ------------------------------------------------------------------------------

int hexValue(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    return -1;
}

bool isKeyLetter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
           c == '-' || c == '.';
}

// Well-formed UTF-8 without NUL bytes, surrogates or noncharacters (those are left to the
// slow reader, which treats them as QSettings does).
bool plainUtf8(const unsigned char* p, const unsigned char* end) {
    while (p < end) {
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
        if (end - p <= more) {
            return false;
        }
        for (int i = 1; i <= more; ++i) {
            if ((p[i] & 0xC0) != 0x80) {
                return false;
            }
            u = (u << 6) | (p[i] & 0x3F);
        }
        if (u < least || u > 0x10FFFF || (u >= 0xD800 && u <= 0xDFFF) ||
            (u >= 0xFDD0 && u <= 0xFDEF) || (u & 0xFFFE) == 0xFFFE) {
            return false;
        }
        p += more + 1;
    }
    return true;
}

// Appends the key written as `from`..`to` to `out`; false unless it is made only of letters,
// digits, "_", "-", ".", "\\" and complete %XX / %UXXXX escapes, and is a path without an
// empty part (no leading, trailing or doubled "/").
bool unescapeKey(const char* from, const char* to, QString& out) {
    const qsizetype start = out.size();
    out.resize(start + (to - from)); // never longer than written
    char16_t* const begin = reinterpret_cast<char16_t*>(out.data()) + start;
    char16_t* d = begin;
    bool partStarts = true;
    while (from < to) {
        const char c = *from;
        char16_t u = 0;
        if (c == '\\') {
            u = u'/';
            ++from;
        } else if (c == '%') {
            const bool wide = to - from > 1 && from[1] == 'U';
            const int digits = wide ? 4 : 2;
            const char* first = from + (wide ? 2 : 1);
            if (to - first < digits) {
                return false;
            }
            for (int i = 0; i < digits; ++i) {
                const int h = hexValue(first[i]);
                if (h < 0) {
                    return false;
                }
                u = char16_t(u * 16 + h);
            }
            from = first + digits;
        } else if (isKeyLetter(c)) {
            u = char16_t(c);
            ++from;
        } else {
            return false;
        }
        if (u == u'/') {
            if (partStarts) {
                return false;
            }
            partStarts = true;
        } else {
            partStarts = false;
        }
        *d++ = u;
    }
    if (partStarts) {
        return false;
    }
    out.truncate(start + (d - begin));
    return true;
}

// A value that QSettings takes as it stands: no quotes, escapes, list commas, comments,
// control characters or surrounding blanks, and not one of its "@" forms.
bool plainValue(const char* from, const char* to) {
    if (from == to) {
        return true;
    }
    if (*from == '@' || *from == ' ' || to[-1] == ' ') {
        return false;
    }
    for (const char* p = from; p < to; ++p) {
        const unsigned char c = static_cast<unsigned char>(*p);
        if (c < 0x20 || c == '\\' || c == '"' || c == ',' || c == ';') {
            return false;
        }
    }
    return true;
}

bool isAscii(const char* from, const char* to) {
    for (const char* p = from; p < to; ++p) {
        if (static_cast<unsigned char>(*p) >= 0x80) {
            return false;
        }
    }
    return true;
}

// ---- Writing ------------------------------------------------------------------------------

constexpr char kHexDigits[] = "0123456789ABCDEF";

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
            if (c >= 0xDC00 || p + 1 == end || p[1] < 0xDC00 || p[1] > 0xDFFF) {
                return false;
            }
            ++p;
        }
    }
    return true;
}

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
                out += char(0xF0 | (u >> 18));
                out += char(0x80 | ((u >> 12) & 0x3F));
                out += char(0x80 | ((u >> 6) & 0x3F));
                out += char(0x80 | (u & 0x3F));
                ++p;
            } else {
                out += char(0xE0 | (c >> 12));
                out += char(0x80 | ((c >> 6) & 0x3F));
                out += char(0x80 | (c & 0x3F));
            }
        }
        ++p;
    }
    if (quote || (out.size() > start && (out.at(start) == ' ' || out.back() == ' '))) {
        out.insert(start, '"');
        out += '"';
    }
}

} // namespace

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
    QString key;
    while (p < end) {
        const char* eol = static_cast<const char*>(std::memchr(p, '\n', std::size_t(end - p)));
        if (eol == nullptr) {
            eol = end;
        }
        const char* const line = p;
        p = eol + 1;
        if (line == eol || *line == ';') {
            if (std::memchr(line, '\r', std::size_t(eol - line)) != nullptr) {
                return false;
            }
            continue;
        }
        if (*line == '[') {
            if (eol[-1] != ']' || eol - line < 3) {
                return false;
            }
            const QByteArrayView name(line + 1, eol - 1);
            section.clear();
            if (name == "General") {
                // the top level
            } else if (name == "%General") {
                section = QStringLiteral("General/");
            } else if (name.compare("general", Qt::CaseInsensitive) == 0 ||
                       name.compare("%general", Qt::CaseInsensitive) == 0) {
                return false;
            } else {
                if (!unescapeKey(name.begin(), name.end(), section)) {
                    return false;
                }
                section += QLatin1Char('/');
            }
            // A section met twice is merged by QSettings in its own order: left to it.
            if (sections.contains(section)) {
                return false;
            }
            sections.insert(section);
            continue;
        }
        const char* equals =
            static_cast<const char*>(std::memchr(line, '=', std::size_t(eol - line)));
        if (equals == nullptr || equals == line) {
            return false;
        }
        key = section;
        if (!unescapeKey(line, equals, key)) {
            return false;
        }
        const char* value = equals + 1;
        if (!plainValue(value, eol)) {
            return false;
        }
        QString v = isAscii(value, eol) ? QString::fromLatin1(value, eol - value)
                                        : QString::fromUtf8(value, eol - value);
        if (map.isEmpty() || map.lastKey() < key) {
            map.insert(map.cend(), key, QVariant(std::move(v)));
        } else if (map.contains(key)) {
            return false; // which one wins is QSettings' business
        } else {
            map.insert(key, QVariant(std::move(v)));
        }
    }
    return true;
}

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
        QFile f(file);
        if (!f.open(QIODevice::WriteOnly) || f.write(text) != text.size() || !f.flush()) {
            return false;
        }
    }
    QSettings qt(file, QSettings::IniFormat);
    formatError = qt.status() == QSettings::FormatError;
    const QStringList keys = qt.allKeys();
    for (const QString& k : keys) {
        map.insert(k, qt.value(k));
    }
    return true;
}

bool read(const QByteArray& text, QSettings::SettingsMap& map, bool& formatError) {
    if (readPlain(text, map)) {
        formatError = false;
        return true;
    }
    return readThroughQt(text, map, formatError);
}

bool writePlain(const QSettings::SettingsMap& map, QByteArray& out) {
    out.clear();
    // The keys of each section, in order; sections sorted by name, the top level first.
    struct Section {
        QString name;
        // Each key with where its part inside the section starts.
        std::vector<std::pair<QSettings::SettingsMap::const_iterator, qsizetype>> keys;
    };
    std::vector<Section> sections;
    QMap<QString, std::size_t> index;
    qsizetype bytes = 0;
    Section* current = nullptr;
    for (auto it = map.cbegin(); it != map.cend(); ++it) {
        if (it.value().typeId() != QMetaType::QString) {
            return false;
        }
        const QString& value = *static_cast<const QString*>(it.value().constData());
        if (!plainText(value)) {
            return false;
        }
        const QString& k = it.key();
        const qsizetype slash = k.indexOf(QLatin1Char('/'));
        const QStringView name = slash < 0 ? QStringView() : QStringView(k).first(slash);
        if (current == nullptr || current->name != name) {
            const QString n = name.toString();
            auto found = index.constFind(n);
            if (found == index.cend()) {
                found = index.insert(n, sections.size());
                sections.push_back(Section{n, {}});
            }
            current = &sections[*found];
        }
        current->keys.emplace_back(it, slash + 1);
        bytes += k.size() + value.size() + 2;
    }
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

bool isSpace(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\f' || c == '\v';
}

} // namespace

bool looksLikeIni(QByteArrayView text) {
    if (text.contains('\0')) {
        return false;
    }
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
