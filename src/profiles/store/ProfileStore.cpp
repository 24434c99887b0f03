#include "profiles/store/ProfileStore.h"

#include "platform/store/RecordStore.h"

#include <algorithm>

namespace kelvora::profiles {

namespace {

QString index() {
    return QString::fromLatin1(kIndexSection);
}

QString counterKey() {
    return QString::fromLatin1(kCounterKey);
}

// The number n of an index key "_n_" (no sign, no leading zeros), or 0.
int indexNumber(const QString& key) {
    if (key.size() < 3 || !key.startsWith(QLatin1Char('_')) || !key.endsWith(QLatin1Char('_')) ||
        key.at(1) < QLatin1Char('1') || key.at(1) > QLatin1Char('9')) {
        return 0;
    }
    int n = 0;
    return parseWhole(key.mid(1, key.size() - 2), n) && n <= kMaxIndex ? n : 0;
}

} // namespace

QString indexKey(int n) {
    return QLatin1Char('_') + QString::number(n) + QLatin1Char('_');
}

namespace {

// Whether the name must be written out: it holds a separator, or something that reads as
// a written-out character (in any letter case), which a plain name would share with the
// written form of another name.
bool needsWritingOut(const QString& name) {
    if (name.contains(QLatin1Char('\\')) || name.contains(QLatin1Char('/'))) {
        return true;
    }
    for (const char* written : {"%25", "%2F", "%5C"}) {
        if (name.contains(QLatin1String(written), Qt::CaseInsensitive)) {
            return true;
        }
    }
    return false;
}

} // namespace

QString profileSection(const QString& name) {
    QString part = name;
    if (needsWritingOut(part)) {
        part.replace(QLatin1Char('%'), QLatin1String("%25"));
        part.replace(QLatin1Char('\\'), QLatin1String("%5C"));
        part.replace(QLatin1Char('/'), QLatin1String("%2F"));
    }
    return index() + QLatin1Char('\\') + part;
}

namespace {

// How far the listing and removal walk: the stored counter (never above kMaxIndex), or,
// when it is missing or not a number, the highest index entry present. `text(key)` is the
// text of a key of the index section, empty when it has none.
template <typename Text> int walkLimit(const platform::RecordStore& store, Text text) {
    int counter = 0;
    if (parseWhole(text(counterKey()), counter) && counter >= 0) {
        if (counter >= kMaxIndex) {
            return kMaxIndex;
        }
        // Entries above the counter (a store written by someone else) are walked too, so
        // that adding never overwrites one.
        while (counter < kMaxIndex && !text(indexKey(counter + 1)).isEmpty()) {
            ++counter;
        }
        return counter;
    }
    // No counter, or one that is not a number: the entries present tell how far to walk.
    int limit = 0;
    for (const QString& k : store.keys(index())) {
        limit = std::max(limit, indexNumber(k));
    }
    return limit;
}

// The texts of the index section, read in one go: the store answers that far more cheaply
// than one index number at a time.
auto lookUp(const platform::RecordStore& store) {
    return [entries = store.values(index())](const QString& key) { return entries.value(key); };
}

} // namespace

QStringList ProfileStore::list() const {
    const auto text = lookUp(store_);
    QStringList names;
    const int limit = walkLimit(store_, text);
    for (int n = 1; n <= limit; ++n) {
        const QString name = text(indexKey(n));
        if (!name.isEmpty()) {
            names.append(name);
        }
    }
    return names;
}

int ProfileStore::nextIndex() const {
    const int limit = walkLimit(store_, lookUp(store_));
    return limit >= kMaxIndex ? 0 : limit + 1;
}

bool ProfileStore::add(const QString& name, const std::array<QString, kSavedControls>& values) {
    const int n = nextIndex();
    if (n == 0) {
        return false;
    }
    store_.SaveSetting(index(), indexKey(n), name);
    store_.SaveSetting(index(), counterKey(), QString::number(n));
    const QString section = profileSection(name);
    for (int i = 0; i < kSavedControls; ++i) {
        store_.SaveSetting(section, valueKey(i), values[static_cast<std::size_t>(i)]);
    }
    return true;
}

bool ProfileStore::DelPreset(const QString& name) {
    const auto text = lookUp(store_);
    const int limit = walkLimit(store_, text);
    for (int n = 1; n <= limit; ++n) {
        if (text(indexKey(n)) == name) {
            store_.DeleteSetting(index(), indexKey(n));
            store_.DeleteSection(profileSection(name));
            return true;
        }
    }
    return false;
}

bool ProfileStore::rename(const QString& from, const QString& to) {
    const auto text = lookUp(store_);
    const int limit = walkLimit(store_, text);
    int number = 0;
    for (int n = 1; n <= limit; ++n) {
        const QString name = text(indexKey(n));
        if (name == to) {
            return false;
        }
        if (name == from && number == 0) {
            number = n;
        }
    }
    if (number == 0) {
        return false;
    }
    const QString source = profileSection(from);
    const QHash<QString, QString> values = store_.values(source);
    store_.DeleteSection(source);
    const QString target = profileSection(to);
    for (auto it = values.cbegin(); it != values.cend(); ++it) {
        store_.SaveSetting(target, it.key(), it.value());
    }
    store_.SaveSetting(index(), indexKey(number), to);
    return true;
}

QString ProfileStore::read(const QString& name, int savedControl, const QString& current) const {
    return store_.GetSetting(profileSection(name), valueKey(savedControl), current);
}

} // namespace kelvora::profiles
