#include "platform/look/Translation.h"

#include <QCoreApplication>
#include <QTranslator>

// The translation resource is compiled into the static library; nothing references it
// there, so it is initialised by hand (outside any namespace, as the resource system
// requires) or the linker would leave it out of the program.
static void initTranslationResource() {
    Q_INIT_RESOURCE(translations);
}

namespace kelvora::platform {

bool InstallRussianTranslation(QCoreApplication& app) {
    initTranslationResource();
    // One translator for the life of the process; installing it twice changes nothing.
    static QTranslator* translator = nullptr;
    if (translator) {
        return true;
    }
    auto* loaded = new QTranslator(&app);
    if (!loaded->load(QStringLiteral(":/translations/qtbase_ru.qm")) ||
        !QCoreApplication::installTranslator(loaded)) {
        delete loaded;
        return false;
    }
    translator = loaded;
    return true;
}

} // namespace kelvora::platform
