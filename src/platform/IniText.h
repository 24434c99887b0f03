#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QSettings>
#include <QStringList>

#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace kelvora::platform::ini {

// The INI text of a settings file, read and written exactly as QSettings' own INI format
// reads and writes it, but quickly for the text values the program stores.
//
// Keys are Qt's: sections and subkeys joined by "/"; the first part of a key with a "/" is
// its INI section, the rest is written with "\" for "/" and with %XX / %UXXXX for every
// character but letters, digits, "_", "-" and ".".

// Reads text in the form the writer produces for text values: "[section]" lines,
// "key=value" lines whose values are texts as the writer writes them (quoted and escaped
// where it must), blank lines and ";" comments, in valid UTF-8. False (with `map`
// unspecified) for anything else: then only QSettings' own reading (readThroughQt) knows
// what the text means.
bool readPlain(QByteArrayView text, QSettings::SettingsMap& map);

// QSettings' own reading of the text, from a private temporary copy. `formatError` tells
// whether QSettings reported the text as malformed (what it could read is still in `map`).
// False when the copy could not be made.
bool readThroughQt(const QByteArray& text, QSettings::SettingsMap& map, bool& formatError);

// Reads the text: readPlain when it can, else readThroughQt.
bool read(const QByteArray& text, QSettings::SettingsMap& map, bool& formatError);

// Writes the text QSettings would write for `map` when every value is text that it writes
// as is (no lone UTF-16 surrogate, no NUL character). False, with `out` unspecified,
// otherwise.
bool writePlain(const QSettings::SettingsMap& map, QByteArray& out);

// QSettings' own text for `map`, through a private temporary file. False when that file
// could not be written.
bool writeThroughQt(const QSettings::SettingsMap& map, QByteArray& out);

// The text for `map`: writePlain when it can, else writeThroughQt.
bool write(const QSettings::SettingsMap& map, QByteArray& out);

// A text in exactly the form the writer gives it (every key and section escaped as the
// writer escapes it, each section once, no "\\" in top-level keys) with values that readPlain
// takes, looked into without parsing it all: a value or the keys of a group are found
// and decoded when asked for. It answers as QSettings would after reading the text.
class PlainView {
public:
    // Null when the text is not in that form.
    static std::shared_ptr<const PlainView> of(const QByteArray& text);

    // The value of a key, if the text holds it (keys as QSettings takes them).
    std::optional<QString> value(QStringView key) const;
    // The keys directly in a group, in QSettings' order.
    QStringList childKeys(QStringView group) const;
    // The keys directly in a group with their values.
    QHash<QString, QString> childValues(QStringView group) const;

private:
    struct Entry {
        QByteArrayView key; // as written
        QByteArrayView value;
        quint32 hash;
    };
    struct Section {
        QString name;
        std::vector<Entry> entries;
        std::vector<qint32> table; // open addressing: 1 + an index into entries, 0 when free
        bool index();              // false when a key is met twice
        const Entry* find(QByteArrayView key) const;
    };
    const Section* section(QStringView name) const;
    // Calls `take(key as written, entry)` for each key directly in a group.
    template <typename Take> void forEachChild(QStringView group, Take take) const;

    QByteArray text_;
    std::vector<Section> sections_;
};

// Whether the text holds only what an INI store writes: UTF-8 without NUL bytes whose lines
// are blank, comments (";" or "#"), section headers or key = value pairs.
bool looksLikeIni(QByteArrayView text);

} // namespace kelvora::platform::ini
