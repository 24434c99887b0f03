/*
 * These tests drive the profile name box with its save and delete buttons as a user would, and
 * check each result in up to three places: the widgets, the messages caught by `script`, and the
 * stored records read through `raw()` or `dump()`. Calling `start()` opens the form anew on the
 * same store, which stands for a restart. An answer to a question has to be queued with
 * `answerNext` before the click that asks it. Saving needs a name in the box that is more than
 * spaces, while deleting needs a selected entry, and many checks turn on that difference.
 */
#include "ProfileFixture.h"

#include "platform/look/Translation.h"

#include <QCheckBox>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QWheelEvent>

#include <chrono>
#include <functional>

using kelvora::platform::MessageAnswer;
using kelvora::platform::MessageKind;

namespace {

// The full text expected after a successful save. The name goes in exactly as given, so outer
// spaces must show up in the message too.
QString saved(const QString& name) {
    return "Профиль '" + name + "' сохранен.";
}

} // namespace

// The two helpers are a pair: whatever `expectDefaults` reads has another value after
// `setWomansInputs` (age 25 against 40, 110 / 80 against 130 / 90, level 1 against 3). A test can
// therefore tell a loaded profile from an untouched form; keep them apart when changing either.
class ProfileCommandsTest : public ProfileWindowTest {
protected:
    // A recognisable set of inputs: a woman of 40, 70 kg, 130 / 90, balance 12 s,
    // statements 0 and 26 marked, health level 3.
    void setWomansInputs() {
        QTest::mouseClick(find<QRadioButton>("Option1(1)"), Qt::LeftButton);
        form->door().write(kelvora::assessment::Input::Age, 40);
        form->door().write(kelvora::assessment::Input::BodyMass, 70);
        // Pressures are held in tens, so 13 and 9 appear as 130 / 90 on the label, and
        // `SystolicMmHg()` and `DiastolicMmHg()` return 130 and 90.
        form->door().write(kelvora::assessment::Input::Systolic, 13);
        form->door().write(kelvora::assessment::Input::Diastolic, 9);
        form->door().write(kelvora::assessment::Input::Balance, 12);
        find<QCheckBox>("Check1(0)")->setChecked(true);
        find<QCheckBox>("Check1(26)")->setChecked(true);
        find<QComboBox>("Combo1")->setCurrentIndex(3);
    }

    // Checks a form on which no profile has been loaded. Used after a restart, it shows that
    // stored profiles are listed without any of them being applied.
    void expectDefaults() {
        EXPECT_TRUE(find<QRadioButton>("Option1(0)")->isChecked());
        EXPECT_EQ(slider("Slider2")->Value(), 25);
        EXPECT_EQ(label("Label15"), "110 / 80");
        EXPECT_FALSE(find<QCheckBox>("Check1(0)")->isChecked());
        EXPECT_EQ(find<QComboBox>("Combo1")->currentIndex(), 1);
    }
};

// With nothing stored, the form opens without a message. Save is off because the box holds no
// name, delete because no entry is selected.
TEST_F(ProfileCommandsTest, StartsWithEmptyBoxAndBothButtonsUnavailable) {
    EXPECT_TRUE(listed().isEmpty());
    EXPECT_EQ(nameBox()->currentText(), "");
    EXPECT_FALSE(saveButton()->isEnabled());
    EXPECT_FALSE(deleteButton()->isEnabled());
    EXPECT_EQ(nameBox()->toolTip(), "Название профиля");
    EXPECT_EQ(saveButton()->toolTip(), "Сохранить");
    EXPECT_EQ(deleteButton()->toolTip(), "Удалить");
    EXPECT_EQ(find<QLabel>("Label11")->text(), "Профили:");
    EXPECT_TRUE(script->shown().isEmpty());
}

// Blankness is checked twice, by the button's state and inside `Save1()`, so calling the command
// directly still ends in a refusal. One letter after the three spaces makes the name acceptable;
// delete stays off because no stored profile matches.
TEST_F(ProfileCommandsTest, SaveIsAvailableOnlyForANameWithMoreThanSpaces) {
    typeName("   ");
    EXPECT_FALSE(saveButton()->isEnabled());
    form->profiles().Save1(); // the command itself refuses too
    ASSERT_EQ(script->shown().size(), 1);
    EXPECT_EQ(script->shown()[0].kind, MessageKind::Refusal);
    EXPECT_EQ(script->shown()[0].text, "Не задано имя профиля!");
    QTest::keyClicks(nameBox()->lineEdit(), "x");
    EXPECT_TRUE(saveButton()->isEnabled());
    EXPECT_FALSE(deleteButton()->isEnabled());
}

// The whole road: save, restart, type the name in another case, get the inputs back.
TEST_F(ProfileCommandsTest, ASavedWomansProfileComesBackAfterARestartByItsNameInAnyCase) {
    setWomansInputs();
    saveAs("Мария Ивановна");
    ASSERT_EQ(script->shown().size(), 1);
    EXPECT_EQ(script->shown()[0].kind, MessageKind::Information);
    EXPECT_EQ(lastMessage(), saved("Мария Ивановна"));
    EXPECT_EQ(listed(), QStringList{"Мария Ивановна"});
    EXPECT_EQ(nameBox()->currentIndex(), -1) << "a new entry is appended, not selected";
    // Delete follows the selected entry, not the text: the box shows a name that is stored by now,
    // yet its index is -1.
    EXPECT_FALSE(deleteButton()->isEnabled());

    // Reads the records past the form. The entry `_1_` holds the profile's name, and its values
    // lie in a group called by that name. Mark n is kept under C(16 + n), so statement 26 is C42.
    // Marks are stored as 1 or 0, but the two sex buttons C47 and C48 as True or False, and the
    // systolic value as 13, not 130.
    auto s = raw();
    EXPECT_EQ(s->value("Kelvora2/Presets/_1_").toString(), "Мария Ивановна");
    s->beginGroup("Kelvora2/Presets/Мария Ивановна");
    EXPECT_EQ(s->value("C16").toString(), "1");
    EXPECT_EQ(s->value("C17").toString(), "0");
    EXPECT_EQ(s->value("C42").toString(), "1");
    EXPECT_EQ(s->value("C43").toString(), "3");
    EXPECT_EQ(s->value("C47").toString(), "False");
    EXPECT_EQ(s->value("C48").toString(), "True");
    EXPECT_EQ(s->value("C50").toString(), "40");
    EXPECT_EQ(s->value("C67").toString(), "13");
    EXPECT_EQ(s->value("C69").toString(), "10");

    start();
    expectDefaults();
    EXPECT_EQ(listed(), QStringList{"Мария Ивановна"});
    // The name lacks its last letter and has its case reversed. Nothing may load yet, so the age
    // stays at the default 25; the one letter typed next completes the match and loads the profile
    // at once, without Enter.
    typeName("мАРИЯ ИВАНОВН");
    EXPECT_EQ(nameBox()->currentIndex(), -1);
    EXPECT_EQ(slider("Slider2")->Value(), 25) << "no match, no load";
    typeText(nameBox()->lineEdit(), "А");
    EXPECT_EQ(nameBox()->currentIndex(), 0);
    EXPECT_EQ(nameBox()->currentText(), "Мария Ивановна") << "the stored letter case";
    EXPECT_TRUE(find<QRadioButton>("Option1(1)")->isChecked());
    EXPECT_TRUE(slider("Slider3")->Enable()) << "the sex switch ran";
    EXPECT_FALSE(slider("Slider6")->Enable());
    EXPECT_TRUE(find<QLabel>("Label13")->isEnabled());
    EXPECT_EQ(label("Label12"), "40 лет");
    EXPECT_EQ(label("Label13"), "70 кг");
    EXPECT_EQ(label("Label15"), "130 / 90");
    EXPECT_EQ(form->SystolicMmHg(), 130);
    EXPECT_EQ(form->DiastolicMmHg(), 90);
    EXPECT_TRUE(find<QCheckBox>("Check1(26)")->isChecked());
    EXPECT_EQ(find<QComboBox>("Combo1")->currentIndex(), 3);
    EXPECT_TRUE(saveButton()->isEnabled());
    EXPECT_TRUE(deleteButton()->isEnabled());
}

// The first profile is saved with the default inputs and the second with the woman's, so the sex
// button and the age show which one was loaded. Down moves the index from -1 to 0 and then to 1,
// loading at each step.
TEST_F(ProfileCommandsTest, ChoosingFromTheListByKeyboardLoadsAndEditingAwayDeselects) {
    saveAs("Первый");
    setWomansInputs();
    saveAs("Второй");
    start();
    nameBox()->setFocus();
    QTest::keyClick(nameBox(), Qt::Key_Down);
    EXPECT_EQ(nameBox()->currentText(), "Первый");
    EXPECT_TRUE(find<QRadioButton>("Option1(0)")->isChecked());
    QTest::keyClick(nameBox(), Qt::Key_Down);
    EXPECT_EQ(nameBox()->currentText(), "Второй");
    EXPECT_EQ(slider("Slider2")->Value(), 40);
    EXPECT_TRUE(deleteButton()->isEnabled());

    // Without its last letter the text matches no stored name, so the entry is deselected and
    // delete goes off. Save stays on, since the rest is still a usable name.
    QTest::keyClick(nameBox()->lineEdit(), Qt::Key_Backspace);
    EXPECT_EQ(nameBox()->currentText(), "Второ") << "the typed text stays";
    EXPECT_EQ(nameBox()->currentIndex(), -1);
    EXPECT_FALSE(deleteButton()->isEnabled());
    EXPECT_TRUE(saveButton()->isEnabled());
}

// The name box loads a profile only when the user's typing reaches a stored name or the
// user picks an entry: leaving the box, Enter in it, or the wheel over it unfocused commit
// nothing, so an edit made after saving a new name is neither replaced nor lost.
TEST_F(ProfileCommandsTest, LeavingTheNameBoxKeepsTheEditedInputsForTheNextSave) {
    // Sends one wheel notch down (-120) straight to the box. `sendEvent` delivers it before
    // returning and does not move the focus, so the same helper serves the focused and the
    // unfocused case.
    auto wheelOverNameBox = [this] {
        const QPoint at = nameBox()->rect().center();
        QWheelEvent wheel(at, nameBox()->mapToGlobal(at), QPoint(), QPoint(0, -120), Qt::NoButton,
                          Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(nameBox(), &wheel);
    };
    // Each `act` looks up its widget when it runs, not when the table is built, because `start()`
    // replaces the form on every pass. The click elsewhere lands on the sex button that is already
    // chosen in a new form, so it takes the focus without changing an input.
    const struct {
        const char* how;
        bool intoTheBox; // the user clicks into the name box first
        std::function<void()> act;
    } ways[] = {
        {"Tab", true, [] { QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab); }},
        {"a click elsewhere", true,
         [this] { QTest::mouseClick(find("Option1(0)"), Qt::LeftButton); }},
        {"Enter", true, [] { QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return); }},
        {"the wheel over the unfocused box", false, wheelOverNameBox},
    };
    for (const auto& way : ways) {
        SCOPED_TRACE(way.how);
        // The store is emptied before the form opens, so "Fresh" is a new name on every pass and
        // the age saved by the pass before cannot be loaded.
        raw()->clear();
        start();
        form->activateWindow();
        // Keyboard focus needs an active window; without this wait `focusWidget()` could be null
        // or belong to another window.
        ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
        form->door().write(kelvora::assessment::Input::Age, 41);
        saveAs("Fresh");
        ASSERT_EQ(lastMessage(), saved("Fresh"));
        ASSERT_EQ(QApplication::focusWidget(), saveButton());
        // The store now holds 41 and the form 60, while the box shows a stored name with no entry
        // selected. If leaving the box committed its text, the profile would load and turn 60 back
        // into 41.
        form->door().write(kelvora::assessment::Input::Age, 60);

        if (way.intoTheBox) {
            QTest::mouseClick(nameBox()->lineEdit(), Qt::LeftButton);
            // The focus may rest on the box itself or on the line edit inside it; either counts as
            // being in the box.
            ASSERT_TRUE(nameBox()->isAncestorOf(QApplication::focusWidget()) ||
                        QApplication::focusWidget() == nameBox());
        }
        way.act();
        EXPECT_EQ(slider("Slider2")->Value(), 60);
        EXPECT_EQ(label("Label12"), "60 лет");
        EXPECT_EQ(nameBox()->currentIndex(), -1);
        EXPECT_EQ(nameBox()->currentText(), "Fresh");

        script->clear();
        click(saveButton());
        // A single message means that no overwrite question came up, although "Fresh" is already
        // stored. No entry is selected here, unlike in the resaving test below, where the question
        // is asked.
        EXPECT_EQ(script->shown().size(), 1) << lastMessage().toStdString();
        EXPECT_EQ(lastMessage(), saved("Fresh"));
        EXPECT_EQ(raw()->value("Kelvora2/Presets/Fresh/C50").toString(), "60");
        EXPECT_EQ(listed(), QStringList{"Fresh"});
    }

    // The wheel over the box that has the focus is the user's pick, and loads it.
    form->door().write(kelvora::assessment::Input::Age, 33);
    nameBox()->setFocus();
    wheelOverNameBox();
    EXPECT_EQ(nameBox()->currentIndex(), 0);
    // 60 is what the last pass stored on its second save; it replaces the 33 written just above,
    // which shows that the profile was really loaded.
    EXPECT_EQ(slider("Slider2")->Value(), 60);
}

// A and B take numbers 1 and 2. Overwriting A drops number 1 and stores it under 3, so `LastIndex`
// goes from 2 to 3 and the next start lists B before A. The open list is not reordered.
TEST_F(ProfileCommandsTest, ResavingAsksAndNoChangesNothingWhileYesMovesItLastInTheStore) {
    saveAs("A");
    saveAs("B");
    start();
    typeName("a");
    ASSERT_EQ(nameBox()->currentText(), "A");
    form->door().write(kelvora::assessment::Input::Age, 60);
    // Taken after the age was changed in the form, so the comparison after No also shows that the
    // edit itself did not reach the store.
    const QStringList before = dump();
    script->clear();

    script->answerNext(MessageAnswer::No);
    click(saveButton());
    ASSERT_EQ(script->shown().size(), 1);
    EXPECT_EQ(script->shown()[0].kind, MessageKind::Question);
    EXPECT_EQ(script->shown()[0].text, "Профиль 'A' уже существует. Перезаписать его?");
    EXPECT_EQ(dump(), before);
    EXPECT_EQ(slider("Slider2")->Value(), 60);
    EXPECT_EQ(nameBox()->currentIndex(), 0);

    script->answerNext(MessageAnswer::Yes);
    click(saveButton());
    EXPECT_EQ(lastMessage(), saved("A"));
    EXPECT_EQ(listed(), (QStringList{"A", "B"})) << "keeps its place for this run";
    auto s = raw();
    EXPECT_EQ(s->value("Kelvora2/Presets/LastIndex").toString(), "3");
    EXPECT_FALSE(s->contains("Kelvora2/Presets/_1_"));
    EXPECT_EQ(s->value("Kelvora2/Presets/_3_").toString(), "A");
    EXPECT_EQ(s->value("Kelvora2/Presets/A/C50").toString(), "60");
    start();
    EXPECT_EQ(listed(), (QStringList{"B", "A"}));
}

// C16 stands for the profile's values: it must survive No, and on Yes go together with the number
// entry, leaving nothing of A behind.
TEST_F(ProfileCommandsTest, DeleteAsksAndRemovesOnlyOnYes) {
    saveAs("A");
    saveAs("B");
    typeName("A");
    script->clear();

    script->answerNext(MessageAnswer::No);
    click(deleteButton());
    EXPECT_EQ(lastMessage(), "Вы действительно хотите удалить профиль 'A'?");
    EXPECT_EQ(listed(), (QStringList{"A", "B"}));
    EXPECT_TRUE(raw()->contains("Kelvora2/Presets/A/C16"));

    script->answerNext(MessageAnswer::Yes);
    click(deleteButton());
    EXPECT_EQ(listed(), QStringList{"B"});
    EXPECT_EQ(nameBox()->currentIndex(), -1) << "no other profile is selected or loaded";
    EXPECT_FALSE(deleteButton()->isEnabled());
    auto s = raw();
    EXPECT_FALSE(s->contains("Kelvora2/Presets/_1_"));
    EXPECT_FALSE(s->contains("Kelvora2/Presets/A/C16"));
    // The counter stays at 2 although one profile is left, because deleting does not give a number
    // back.
    EXPECT_EQ(s->value("Kelvora2/Presets/LastIndex").toString(), "2");
    start();
    EXPECT_EQ(listed(), QStringList{"B"});
}

// Matching ignores letter case but not outer spaces: " петр " finds " Петр ", while "Петр" does
// not.
TEST_F(ProfileCommandsTest, UntrimmedNamesAreKeptAndMatchedOnlyWithTheirSpaces) {
    saveAs(" Петр ");
    EXPECT_EQ(lastMessage(), saved(" Петр "));
    start();
    EXPECT_EQ(listed(), QStringList{" Петр "});
    typeName("Петр");
    EXPECT_EQ(nameBox()->currentIndex(), -1);
    typeName(" петр ");
    EXPECT_EQ(nameBox()->currentText(), " Петр ");
}

// Stored values the inputs cannot hold are skipped; missing keys leave the inputs as they
// are; a slider brings a number into its range.
TEST_F(ProfileCommandsTest, MissingAndUnusableStoredValuesLeaveTheirInputsAlone) {
    // The records are written by hand, since the form could not produce such values, and synced so
    // that the next start reads them.
    auto s = raw();
    s->setValue("Kelvora2/Presets/LastIndex", "1");
    s->setValue("Kelvora2/Presets/_1_", "partial");
    s->beginGroup("Kelvora2/Presets/partial");
    s->setValue("C16", "1");    // marked
    s->setValue("C17", "yes");  // not 0 or 1
    s->setValue("C43", "7");    // no such health level
    s->setValue("C48", "True"); // a woman
    s->setValue("C50", "999");  // above the age range
    s->setValue("C51", "12kg"); // not a number
    s->setValue("C67", "-3");   // below the range
    s->endGroup();
    s->sync();
    start();
    // Marked by hand before loading: if the unusable "yes" in C17 were taken as unmarked, this
    // mark would disappear.
    find<QCheckBox>("Check1(1)")->setChecked(true);
    typeName("partial");

    EXPECT_TRUE(find<QCheckBox>("Check1(0)")->isChecked());
    EXPECT_TRUE(find<QCheckBox>("Check1(1)")->isChecked());
    EXPECT_EQ(find<QComboBox>("Combo1")->currentIndex(), 1);
    EXPECT_TRUE(find<QRadioButton>("Option1(1)")->isChecked());
    // 999 is pulled down to the upper end, 90, and -3 in C67 up to the lower end, 4, which reads
    // as 40 on the label. The 80 beside it is the default, since no diastolic value was stored.
    // "12kg" is skipped whole, not read as 12.
    EXPECT_EQ(slider("Slider2")->Value(), 90);
    EXPECT_EQ(label("Label12"), "90 лет");
    EXPECT_EQ(slider("Slider3")->Value(), 65);
    EXPECT_EQ(slider("Slider4")->Value(), 4);
    EXPECT_EQ(label("Label15"), "40 / 80");
    EXPECT_EQ(slider("Slider7")->Value(), 5);
}

// A slash separates groups in the store's keys and a backslash or percent sign may serve in
// escaping, so such names could split or collide if kept raw. The quotes also meet the quotes
// around names in messages, and the last name is 1000 letters long.
TEST_F(ProfileCommandsTest, NamesWithSeparatorsQuotesAndLengthSurviveRestartAndDeleteWhole) {
    const QStringList names{
        "a\\b", "c/d", "50 %", "\"Он\" 'она'", "  ", "Юлия", QString(1000, QChar(u'я'))};
    for (const QString& name : names) {
        saveAs(name);
    }
    QStringList expected = names;
    expected.removeAll("  "); // a blank name is refused
    EXPECT_EQ(listed(), expected);
    start();
    EXPECT_EQ(listed(), expected);
    for (const QString& name : expected) {
        SCOPED_TRACE(name.left(20).toStdString());
        typeName(name);
        ASSERT_EQ(nameBox()->currentText(), name);
        script->answerNext(MessageAnswer::Yes);
        click(deleteButton());
    }
    EXPECT_TRUE(listed().isEmpty());
    auto s = raw();
    s->beginGroup("Kelvora2/Presets");
    // Keys are relative to the group opened above. With every profile deleted only the counter may
    // remain; any other key would be a leftover of a name that was stored and removed under
    // different keys.
    EXPECT_EQ(s->allKeys(), QStringList{"LastIndex"});
}

// "lost" is a new name and "kept" an existing one, so both adding and overwriting are tried. Each
// block ends before the checks, which lifts the size limit before the store is read again.
TEST_F(ProfileCommandsTest, AFullDiskIsReportedAndNothingClaimsSuccessOrChanges) {
    saveAs("kept");
    const QStringList before = dump();
    for (const QString& name : {QString("lost"), QString("kept")}) {
        SCOPED_TRACE(name.toStdString());
        typeName(name);
        script->clear();
        {
            kelvora::test::FileSizeLimit full(16); // as on a full disk
            script->answerNext(MessageAnswer::Yes);
            click(saveButton());
        }
        // The last message is checked, not the only one, because saving over "kept" can ask about
        // overwriting before it fails.
        EXPECT_EQ(script->shown().last().kind, MessageKind::Refusal);
        EXPECT_TRUE(
            lastMessage().startsWith("Профиль '" + name + "' не сохранен: не удалось записать"))
            << lastMessage().toStdString();
        EXPECT_EQ(listed(), QStringList{"kept"});
        EXPECT_EQ(dump(), before);
    }
    script->clear();
    {
        kelvora::test::FileSizeLimit full(16); // as on a full disk
        script->answerNext(MessageAnswer::Yes);
        click(deleteButton());
    }
    EXPECT_TRUE(lastMessage().startsWith("Профиль 'kept' не удален:"));
    EXPECT_EQ(listed(), QStringList{"kept"});
    EXPECT_EQ(nameBox()->currentIndex(), 0);

    // Nothing of the failed commands reaches the disk later either.
    typeName("other");
    click(saveButton());
    EXPECT_EQ(lastMessage(), saved("other"));
    start();
    EXPECT_EQ(listed(), (QStringList{"kept", "other"}));
    // The number is still 1. A successful resave would have moved "kept" to a new number, so the
    // failed one left its index entry alone as well.
    EXPECT_EQ(raw()->value("Kelvora2/Presets/_1_").toString(), "kept");
}

// Another copy of the program holds the store in the middle of its own change: the save
// and the delete wait for it a few seconds at most (cut short here), then say in a refusal
// that the store is busy, and nothing is changed; once it lets go, they go through.
TEST_F(ProfileCommandsTest, WhileAnotherCopyHoldsTheStoreSaveAndDeleteSayItIsBusyAndChangeNothing) {
    saveAs("kept");
    const QStringList before = dump();
    // The wait is set on the class, not on one store object, so it outlives this test's form; the
    // last line of the test sets it again.
    kelvora::platform::RecordStore::useBusyWait(std::chrono::milliseconds(300));
    // A second connection to the same file plays the other copy. It keeps its change open until it
    // is destroyed by `reset()` further down, after which the same save succeeds.
    auto otherCopy = std::make_unique<RawStore>(storeFile());
    ASSERT_TRUE(otherCopy->beginChange());
    const QString busy = "файл профилей занят другой копией программы. Попробуйте еще раз.";

    script->clear();
    saveAs("new");
    ASSERT_EQ(script->shown().size(), 1);
    EXPECT_EQ(script->shown()[0].kind, MessageKind::Refusal);
    EXPECT_EQ(lastMessage(), "Профиль 'new' не сохранен: " + busy);
    typeName("kept");
    script->clear();
    click(deleteButton());
    EXPECT_EQ(lastMessage(), "Профиль 'kept' не удален: " + busy);
    EXPECT_EQ(listed(), QStringList{"kept"});
    // Read while the other copy still has its change open: the hold keeps writers out but not
    // readers.
    EXPECT_EQ(dump(), before);

    otherCopy.reset();
    saveAs("new");
    EXPECT_EQ(lastMessage(), saved("new"));
    EXPECT_EQ(listed(), (QStringList{"kept", "new"}));
    kelvora::platform::RecordStore::useBusyWait(std::chrono::milliseconds(-1));
}

TEST_F(ProfileCommandsTest, AGarbageStoreStartsTheProgramWarnsAndIsKeptBeforeTheNextSave) {
    // The length is passed because the bytes contain zeros, at which a plain C string would end.
    QByteArray garbage("\x01\xff[Kelvora2\n\x00\x00 junk", 18);
    writeFile(garbage);
    start();
    EXPECT_TRUE(form->isVisible());
    ASSERT_EQ(script->shown().size(), 1);
    EXPECT_EQ(script->shown()[0].kind, MessageKind::Refusal);
    EXPECT_TRUE(lastMessage().startsWith("Не все сохраненные профили удалось прочитать"));
    script->clear();

    saveAs("new");
    EXPECT_EQ(lastMessage(), saved("new"));
    // The unreadable file is set aside under a name of its own in the same folder. There must be
    // exactly one such copy, byte for byte the original, so the user's data is not lost when the
    // new store is written.
    const QStringList copies =
        QDir(folder.path()).entryList({"profiles.sqlite.damaged-*"}, QDir::Files);
    ASSERT_EQ(copies.size(), 1);
    QFile copy(folder.filePath(copies.first()));
    ASSERT_TRUE(copy.open(QIODevice::ReadOnly));
    EXPECT_EQ(copy.readAll(), garbage);
    script->clear();
    start();
    EXPECT_TRUE(script->shown().isEmpty()) << "the store is clean again";
    EXPECT_EQ(listed(), QStringList{"new"});
}

// "last" already has the highest number, 32767. Overwriting also needs a new number, so it is
// refused just like a new name, and this has to happen before the old values are removed: the age
// 33 and the number entry must still be there.
TEST_F(ProfileCommandsTest, AFullIndexRefusesANewSaveAndKeepsTheProfileBeingResaved) {
    auto s = raw();
    s->setValue("Kelvora2/Presets/LastIndex", "32767");
    s->setValue("Kelvora2/Presets/_32767_", "last");
    s->setValue("Kelvora2/Presets/last/C50", "33");
    s->sync();
    start();
    for (const QString& name : {QString("new"), QString("last")}) {
        script->clear();
        saveAs(name);
        EXPECT_EQ(script->shown().last().kind, MessageKind::Refusal);
        EXPECT_TRUE(lastMessage().contains("не сохранен: исчерпаны номера профилей"));
    }
    EXPECT_EQ(listed(), QStringList{"last"});
    EXPECT_EQ(raw()->value("Kelvora2/Presets/last/C50").toString(), "33");
    EXPECT_EQ(raw()->value("Kelvora2/Presets/_32767_").toString(), "last");
}

// Each button runs its own command: save stores and says so, delete asks first.
TEST_F(ProfileCommandsTest, EachButtonRunsItsOwnCommand) {
    typeName("k");
    click(saveButton());
    EXPECT_EQ(lastMessage(), saved("k"));
    EXPECT_EQ(listed(), QStringList{"k"});

    typeName("k"); // selects the stored profile, so delete is available
    ASSERT_TRUE(deleteButton()->isEnabled());
    script->answerNext(kelvora::platform::MessageAnswer::No);
    click(deleteButton());
    EXPECT_EQ(lastMessage(), QStringLiteral("Вы действительно хотите удалить профиль 'k'?"));
    EXPECT_EQ(listed(), QStringList{"k"});
}

// Tab skips disabled buttons, so the stored name is typed first to make delete available.
// Answering No to the overwrite question keeps the entry selected, and the next Tab can still
// reach delete.
TEST_F(ProfileCommandsTest, TheKeyboardReachesBothButtonsFromTheNameBox) {
    saveAs("A");
    form->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
    typeName("a");
    ASSERT_EQ(nameBox()->currentText(), "A");
    script->clear();

    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    ASSERT_EQ(QApplication::focusWidget(), saveButton());
    script->answerNext(MessageAnswer::No);
    QTest::keyClick(saveButton(), Qt::Key_Space);
    EXPECT_EQ(lastMessage(), "Профиль 'A' уже существует. Перезаписать его?");

    QTest::keyClick(saveButton(), Qt::Key_Tab);
    ASSERT_EQ(QApplication::focusWidget(), deleteButton());
    script->answerNext(MessageAnswer::Yes);
    QTest::keyClick(deleteButton(), Qt::Key_Space);
    EXPECT_TRUE(listed().isEmpty());
}

// Profiles kept by earlier versions in the settings file come over into the profiles' store on
// the first start, once; the old file is left exactly as it was.
TEST_F(ProfileCommandsTest, TheOldSettingsFileIsReadOnceIntoTheStoreAndLeftAsItWas) {
    // The form is closed before its files are removed. The store is an SQLite database, so its
    // write-ahead log and shared-memory files go too; otherwise they would lie beside the new
    // database.
    form.reset();
    for (const char* suffix : {"", "-wal", "-shm"}) {
        QFile::remove(storeFile() + QString::fromLatin1(suffix));
    }
    {
        QSettings old(legacyFile(), QSettings::IniFormat);
        old.setValue("Kelvora2/Presets/LastIndex", "3");
        old.setValue("Kelvora2/Presets/_1_", "Анна");
        old.setValue("Kelvora2/Presets/Анна/C50", "61");
        old.setValue("Kelvora2/Presets/_3_", "a/b");
        // In the old file the slash of a group name is written as %2F, while the entry `_3_` holds
        // the name plainly. Number 2 is absent on purpose: a gap in the numbering must not end the
        // import.
        old.setValue("Kelvora2/Presets/a%2Fb/C50", "44");
        old.sync();
        ASSERT_EQ(old.status(), QSettings::NoError);
    }
    QFile file(legacyFile());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray oldBytes = file.readAll();
    file.close();

    start();
    EXPECT_TRUE(script->shown().isEmpty()) << lastMessage().toStdString();
    EXPECT_EQ(listed(), (QStringList{"Анна", "a/b"}));
    typeName("a/b");
    EXPECT_EQ(slider("Slider2")->Value(), 44);
    typeName("анна");
    EXPECT_EQ(slider("Slider2")->Value(), 61);
    // Deleting an imported profile makes a second import visible: if the old file were read again
    // at the next start, "Анна" would be back in the list.
    script->answerNext(MessageAnswer::Yes);
    click(deleteButton());

    start();
    EXPECT_EQ(listed(), QStringList{"a/b"}) << "the old file is read once, not at every start";
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), oldBytes);
}

// A damaged old settings file is reported once, and what can be read of it comes over.
TEST_F(ProfileCommandsTest, ADamagedOldSettingsFileIsReportedAndWhatCanBeReadComesOver) {
    form.reset();
    for (const char* suffix : {"", "-wal", "-shm"}) {
        QFile::remove(storeFile() + QString::fromLatin1(suffix));
    }
    // In this format a backslash in a key separates groups, so these lines give the counter and
    // the name of profile 1. It has no stored values, yet it must still be listed.
    QByteArray bytes("[Kelvora2]\nPresets\\LastIndex=1\nPresets\\_1_=survivor\n");
    bytes.append(QByteArray("\x01\xff\x00 junk without an equals sign\n", 31));
    writeBytes(legacyFile(), bytes);

    start();
    ASSERT_EQ(script->shown().size(), 1);
    EXPECT_EQ(script->shown()[0].kind, MessageKind::Refusal);
    EXPECT_EQ(lastMessage(), "Не все сохраненные профили удалось прочитать: файл профилей "
                             "поврежден или недоступен:\n" +
                                 legacyFile());
    EXPECT_EQ(listed(), QStringList{"survivor"});
    script->clear();
    start();
    EXPECT_TRUE(script->shown().isEmpty());
    EXPECT_EQ(listed(), QStringList{"survivor"});
}
