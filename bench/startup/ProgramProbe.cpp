// The program's own start-up path up to its first painted main window.
#include "FirstPaint.h"

#include "platform/SingleInstance.h"
#include "platform/Vstiles.h"
#include "shell/Form1.h"
#include "shell/Module1.h"

#include <QApplication>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    kelvora::platform::SingleInstance instance(
        QString::fromLatin1(kelvora::shell::kApplicationTitle));
    if (!instance.claim()) {
        return 1;
    }
    kelvora::platform::InitVisualStyles(app);
    kelvora::shell::Form1 form;
    FirstPaint report(&form);
    form.show();
    return QApplication::exec();
}
