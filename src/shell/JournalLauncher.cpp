/*
 * Finds the journal module at run time, resolves its entry function and calls it to build the
 * journal dialog. The resolved pointer and the override path are static state shared by the whole
 * process, so create() searches the paths from candidates() until one attempt succeeds, and later
 * calls go straight to the module.
 */
#include "shell/JournalLauncher.h"

#include "platform/MessageBox.h"

#include <QCoreApplication>
#include <QDialog>
#include <QDir>
#include <QFileInfo>
#include <QLibrary>

namespace kelvora::shell {

namespace {

QString& moduleOverride() {
    static QString path;
    return path;
}

journal::OpenJournalFunction& entryPoint() {
    static journal::OpenJournalFunction open = nullptr;
    return open;
}

} // namespace

// Has an effect while no entry point is resolved; after that create() no longer looks at the
// paths.
void JournalLauncher::useModule(const QString& path) {
    moduleOverride() = path;
}

QStringList JournalLauncher::candidates() {
    if (!moduleOverride().isEmpty()) {
        return {moduleOverride()};
    }
    const QDir here(QCoreApplication::applicationDirPath());
    const QString name = QString::fromLatin1(journal::kJournalModuleName);
    // Beside the program in the build folder; under the installed library folder otherwise.
    return {here.filePath(name), QDir::cleanPath(here.filePath(
                                     QStringLiteral(KELVORA_MODULE_DIR_FROM_BINARY "/") + name))};
}

bool JournalLauncher::loaded() {
    return entryPoint() != nullptr;
}

std::unique_ptr<QDialog> JournalLauncher::create(const journal::OpenRequest& request) {
    if (!entryPoint()) {
        QString errors;
        for (const QString& path : candidates()) {
            if (!QFileInfo::exists(path)) {
                continue;
            }
            // Kept loaded for the rest of the process: windows of it may still exist.
            QLibrary module(path);
            // Binds every symbol at load time, so a module with an unresolvable one fails here,
            // where the error can be shown, and not in a later call.
            module.setLoadHints(QLibrary::ResolveAllSymbolsHint);
            // resolve() loads the library if needed and gives null when either the load or the
            // lookup fails.
            entryPoint() = reinterpret_cast<journal::OpenJournalFunction>(
                module.resolve(journal::kOpenJournalSymbol));
            if (entryPoint()) {
                break;
            }
            errors += QLatin1Char('\n') + module.errorString();
        }
        // A failure is not remembered: the pointer stays null, so the next call searches again.
        if (!entryPoint()) {
            platform::MessageBox::show(request.parent, platform::MessageKind::Refusal,
                                       QStringLiteral("Не удалось открыть журнал результатов: "
                                                      "модуль журнала не найден или поврежден.") +
                                           errors);
            return nullptr;
        }
    }
    return std::unique_ptr<QDialog>(entryPoint()(request));
}

void JournalLauncher::open(const journal::OpenRequest& request) {
    if (std::unique_ptr<QDialog> window = create(request)) {
        window->exec();
    }
}

} // namespace kelvora::shell
