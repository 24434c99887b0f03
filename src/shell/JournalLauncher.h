#pragma once

#include "journal/JournalModule.h"

#include <QString>

#include <memory>

class QDialog;

namespace kelvora::shell {

// Opens the journal, loading its module on first use (beside the program, or in the
// installed library folder).
class JournalLauncher {
public:
    // For tests and benchmarks: load the module from this file (empty: look as usual).
    static void useModule(const QString& path);
    // Where the module is looked for, in order.
    static QStringList candidates();
    // Whether the module has been loaded in this process.
    static bool loaded();

    // The journal window for the request, not yet shown; nullptr (after saying so in a
    // message box) when the module cannot be loaded.
    static std::unique_ptr<QDialog> create(const journal::OpenRequest& request);
    // Creates the window and shows it modally until it is closed.
    static void open(const journal::OpenRequest& request);
};

} // namespace kelvora::shell
