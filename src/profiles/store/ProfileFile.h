#pragma once

#include "platform/store/RecordStore.h"

#include <QString>

namespace kelvora::profiles {

// Marks a file as this program's profile store (PRAGMA application_id, "KvPr").
inline constexpr qint32 kProfilesApplicationId = 0x4B765072;

// The profiles' store: "profiles.sqlite" in the user's data folder, beside the journal
// (~/.local/share/Quelt_Programming/Quelt Kelvora on Linux). Opened once per command.
//
// Earlier versions kept the profiles in the settings file of the organisation
// (~/.config/Quelt_Programming.conf on Linux). When the profiles' store does not exist yet,
// what that file holds is read once into the new store, in the store's first transaction; the
// old file is left as it is.
class ProfileFile : public platform::RecordStore {
public:
    ProfileFile();

    static QString path();
    // The settings file of earlier versions, where the system keeps settings in a file (empty
    // elsewhere).
    static QString legacyPath();
    // Keeps both files in `folder` instead of the user's folders (tests and benchmarks); an
    // empty folder restores the default.
    static void useFolder(const QString& folder);

    // What the settings file of earlier versions holds, as records.
    static Seed legacyRecords();
};

} // namespace kelvora::profiles
