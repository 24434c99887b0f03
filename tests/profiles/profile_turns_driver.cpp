// One copy of the program that saves its own profile on request, through the profile
// toolbar's save command, on the store of $XDG_DATA_HOME: two of them side by side are two
// desktop logins of one user. Reads one request a line from standard input:
//
//   SAVE <round>     sets the inputs from the round number and saves them under the name
//                    given as the first argument
//
// and answers each on standard output:
//
//   SAVED <tab> the 36 stored texts joined by tabs     once the command said it was saved
//   FAILED <tab> the message shown                    otherwise
//
// The inputs of every round store texts of the same length, so that the store's file keeps
// its size from one save to the next.

#include "assessment/InputDoor.h"
#include "platform/look/MessageBox.h"
#include "profiles/ProfileToolbar.h"
#include "profiles/store/StoredInputs.h"
#include "shell/Form1.h"

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>

#include <cstdio>
#include <iostream>
#include <string>

namespace {

void say(const QString& line) {
    const QByteArray utf8 = line.toUtf8() + '\n';
    std::fwrite(utf8.constData(), 1, static_cast<std::size_t>(utf8.size()), stdout);
    std::fflush(stdout);
}

kelvora::assessment::InputValues inputsOfRound(int round, kelvora::assessment::InputValues v) {
    for (std::size_t i = 0; i < v.answers.size(); ++i) {
        v.answers[i] = ((round >> (i % 8)) & 1) != 0;
    }
    v.health = round % 4;
    v.sex = round % 2 == 0 ? kelvora::Sex::Male : kelvora::Sex::Female;
    return v;
}

} // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QApplication app(argc, argv);
    const QString name = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("Профиль");

    kelvora::platform::MessageScript script; // every question answered Yes
    kelvora::shell::Form1 form;
    kelvora::profiles::ProfileToolbar& toolbar = form.profiles();
    // The window is never shown: the list is filled here, as the first frame would have it.
    toolbar.LoadPresets();
    kelvora::assessment::InputDoor& door = form.door();

    std::string line;
    while (std::getline(std::cin, line)) {
        const QString request = QString::fromStdString(line);
        if (!request.startsWith(QLatin1String("SAVE "))) {
            continue;
        }
        const int round = request.mid(5).toInt();
        script.clear();
        // The name as the user types it: a stored name selects (and loads) its profile.
        toolbar.nameBox()->lineEdit()->setText(name);
        toolbar.Combo2_Change();
        door.apply(inputsOfRound(round, door.snapshot()));
        QStringList texts;
        for (const QString& text : kelvora::profiles::storedTexts(door.snapshot())) {
            texts << text;
        }
        toolbar.Save1();
        const QString last = script.shown().isEmpty() ? QString() : script.shown().last().text;
        if (last == QStringLiteral("Профиль '") + name + QStringLiteral("' сохранен.")) {
            say(QStringLiteral("SAVED\t") + texts.join(QLatin1Char('\t')));
        } else {
            say(QStringLiteral("FAILED\t") + last);
        }
    }
    return 0;
}
