// Saves, re-saves and deletes profiles in an endless loop through the profile toolbar's own
// commands, on the store of $XDG_DATA_HOME, and reports each command on standard output:
//
//   TRY SAVE <tab> name <tab> the 36 stored texts joined by tabs   before pressing save
//   TRY DEL <tab> name                                               before pressing delete
//   OK                                                               once the command said so
//
// The crash test kills it at random moments and checks the store against what it was told.

#include "assessment/InputDoor.h"
#include "platform/look/MessageBox.h"
#include "profiles/ProfileToolbar.h"
#include "profiles/store/ProfileStore.h"
#include "shell/Form1.h"

#include <QApplication>
#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QToolButton>

#include <cstdio>
#include <random>

namespace {

using kelvora::platform::MessageScript;

const QStringList kNames{QStringLiteral("Иван"),
                         QStringLiteral(" пробелы "),
                         QStringLiteral("a/b"),
                         QStringLiteral("c\\d"),
                         QStringLiteral("50%"),
                         QStringLiteral("\"кавычки\""),
                         QStringLiteral("Мария"),
                         QStringLiteral("x, y; z"),
                         QStringLiteral("Long ") + QString(200, QChar(u'ж'))};

void say(const QString& line) {
    const QByteArray utf8 = line.toUtf8() + '\n';
    std::fwrite(utf8.constData(), 1, static_cast<std::size_t>(utf8.size()), stdout);
    std::fflush(stdout);
}

void key(QWidget* target, int code, Qt::KeyboardModifiers modifiers, const QString& text) {
    QKeyEvent press(QEvent::KeyPress, code, modifiers, text);
    QKeyEvent release(QEvent::KeyRelease, code, modifiers, text);
    QApplication::sendEvent(target, &press);
    QApplication::sendEvent(target, &release);
}

void typeName(QLineEdit* edit, const QString& name) {
    key(edit, Qt::Key_A, Qt::ControlModifier, QString());
    key(edit, Qt::Key_Delete, Qt::NoModifier, QString());
    for (QChar c : name) {
        key(edit, Qt::Key_unknown, Qt::NoModifier, QString(c));
    }
}

QStringList storedTexts(const kelvora::assessment::InputDoor& door) {
    QStringList texts;
    for (const QString& text : kelvora::profiles::storedTexts(door.snapshot())) {
        texts << text;
    }
    return texts;
}

} // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QApplication app(argc, argv);
    std::mt19937 random(argc > 1 ? static_cast<unsigned>(std::atoi(argv[1])) : 1U);
    auto pick = [&random](int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); };

    MessageScript script; // every question answered Yes
    kelvora::shell::Form1 form;
    auto* toolbar = form.findChild<kelvora::profiles::ProfileToolbar*>(QStringLiteral("Toolbar1"));
    QComboBox* names = toolbar->nameBox();
    auto* saveButton = form.findChild<QToolButton*>(QStringLiteral("Toolbar1Button1"));
    auto* deleteButton = form.findChild<QToolButton*>(QStringLiteral("Toolbar1Button2"));
    kelvora::assessment::InputDoor& door = form.door();
    // The window is never shown: the list is filled here, as the first frame would have it.
    toolbar->LoadPresets();

    for (;;) {
        script.clear();
        const bool remove = names->count() > 0 && pick(3) == 0;
        const QString name = remove ? names->itemText(pick(names->count()))
                                    : kNames[pick(static_cast<int>(kNames.size()))];
        // Typed as the user would: a stored name selects and loads its profile.
        typeName(names->lineEdit(), name);
        if (remove) {
            say("TRY DEL\t" + name);
            deleteButton->click();
            if (names->findText(name, Qt::MatchFixedString | Qt::MatchCaseSensitive) < 0) {
                say(QStringLiteral("OK"));
            }
            continue;
        }
        kelvora::assessment::InputValues values;
        for (bool& answer : values.answers) {
            answer = pick(2) == 1;
        }
        values.health = pick(4);
        values.sex = pick(2) == 0 ? kelvora::Sex::Male : kelvora::Sex::Female;
        for (kelvora::assessment::Input input : kelvora::assessment::kAllInputs) {
            values[input] = pick(320);
        }
        door.apply(values);
        say("TRY SAVE\t" + name + '\t' + storedTexts(door).join('\t'));
        saveButton->click();
        if (!script.shown().isEmpty() &&
            script.shown().last().text == "Профиль '" + name + "' сохранен.") {
            say(QStringLiteral("OK"));
        }
    }
}
