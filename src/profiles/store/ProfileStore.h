#pragma once

#include "profiles/store/StoredInputs.h"

#include <QString>
#include <QStringList>

#include <array>

namespace kelvora::platform {
class RecordStore;
} // namespace kelvora::platform

namespace kelvora::profiles {

// The stored layout of the profiles, as records of the profiles' store (ProfileFile.h):
//
//   Kelvora2\Presets            LastIndex = highest index number ever given (never lowered)
//                               _n_       = the name of the profile with index number n
//   Kelvora2\Presets\<name>     C16 … C70 = one value per saved control (StoredInputs.h)
//
// Index numbers are never reused: a deleted profile leaves a hole, and the order of the
// numbers is the listed order.
inline constexpr char kIndexSection[] = "Kelvora2\\Presets";
inline constexpr char kCounterKey[] = "LastIndex";

// The highest index number the store can give (the stored format counts with 16 bits).
inline constexpr int kMaxIndex = 32767;

// "_12_" for index number 12.
QString indexKey(int n);

// The section of a profile. The name is kept exactly as typed, except that a name holding
// a section separator ("\" or "/") has them (and "%") written as %5C, %2F and %25, so that
// it stays one section instead of a nested path. A name that already holds %25, %2F or %5C
// (in any letter case) is written out the same way, so no two names share a section.
QString profileSection(const QString& name);

// The store-level steps of the profile commands, on one opened store. The caller brackets
// changes with the store's begin() and commit().
class ProfileStore {
public:
    explicit ProfileStore(platform::RecordStore& store) : store_(store) {}

    // The stored names in index order, holes skipped.
    QStringList list() const;

    // The index number the next profile would get, 0 when the store has none left.
    int nextIndex() const;

    // Gives the profile the next index number and writes its index entry, the counter and
    // the 36 values (texts in stored order). False, with nothing written, when no index
    // number is left.
    bool add(const QString& name, const std::array<QString, kSavedControls>& values);

    // Removes the first index entry holding exactly `name` and that profile's section.
    // A name without an index entry deletes nothing. True when something was removed.
    bool DelPreset(const QString& name);

    // Gives the profile `from` the name `to`: its index entry keeps its number (and so its
    // place in the list) and holds the new name, and its values move to the new name's
    // section. False, with nothing written, when there is no index entry holding exactly
    // `from`, or one holds exactly `to` already (DelPreset() it first to replace it).
    bool rename(const QString& from, const QString& to);

    // The stored text of one saved control, or `current` when its key is missing.
    QString read(const QString& name, int savedControl, const QString& current) const;

private:
    platform::RecordStore& store_;
};

} // namespace kelvora::profiles
