// A person renamed in the journal is renamed in the main window: the profile name box shows
// the new name, and the stored profile of the old name takes it (after asking, when the new
// name has a profile already); undone in the journal, both go back.
#include "ProfileFixture.h"

#include "assessment/InputPanel.h"
#include "assessment/ResultForm.h"
#include "journal/JournalWindow.h"
#include "journal/SystemDialogs.h"
#include "journal/store/JournalStore.h"
#include "profiles/store/StoredInputs.h"

#include <QAction>
#include <QPushButton>

#include <functional>

using kelvora::assessment::Input;
using kelvora::journal::JournalStore;
using kelvora::journal::JournalWindow;
using kelvora::platform::MessageAnswer;
using kelvora::platform::MessageKind;

class JournalRenameTest : public ProfileWindowTest {
protected:
    void SetUp() override {
        ProfileWindowTest::SetUp();
        JournalStore::useFolder(folder.filePath(QStringLiteral("journal")));
    }
    void TearDown() override {
        JournalStore::useFolder(QString());
        ProfileWindowTest::TearDown();
    }

    // Calculates, opens the journal with the result window's "Журнал…" and runs `act` on it
    // while it is open.
    void inJournal(const std::function<void(JournalWindow*)>& act) {
        std::unique_ptr<kelvora::assessment::ResultForm> result = form->inputs().prepareResult();
        result->show();
        const auto opened = kelvora::test::onNextModal(result.get(), [&](QWidget* modal) {
            auto* journal = qobject_cast<JournalWindow*>(modal);
            ASSERT_NE(journal, nullptr);
            act(journal);
        });
        QTest::mouseClick(kelvora::test::child<QPushButton>(result.get(), "Command2"),
                          Qt::LeftButton);
        EXPECT_TRUE(*opened);
    }

    static void run(JournalWindow* journal, const char* command) {
        QAction* action = journal->command(command);
        ASSERT_NE(action, nullptr);
        ASSERT_TRUE(action->isEnabled()) << command;
        action->trigger();
    }

    // The saved control that holds the age, and an age as it is stored there.
    static int ageControl() {
        kelvora::assessment::InputValues a;
        kelvora::assessment::InputValues b = a;
        b[Input::Age] = a[Input::Age] + 1;
        const auto ta = kelvora::profiles::storedTexts(a);
        const auto tb = kelvora::profiles::storedTexts(b);
        for (int i = 0; i < kelvora::profiles::kSavedControls; ++i) {
            if (ta[static_cast<std::size_t>(i)] != tb[static_cast<std::size_t>(i)]) {
                return i;
            }
        }
        return -1;
    }
    static QString age(int years) {
        kelvora::assessment::InputValues v;
        v[Input::Age] = years;
        return kelvora::profiles::storedTexts(v)[static_cast<std::size_t>(ageControl())];
    }
    // The age stored in a profile, "" when there is no such profile.
    static QString storedAge(const QString& name) {
        kelvora::profiles::ProfileFile store;
        return kelvora::profiles::ProfileStore(store).read(name, ageControl(), QString());
    }

    kelvora::journal::DialogScript dialogs;
};

TEST_F(JournalRenameTest, TheNameBoxAndTheProfileFollowARenameAndItsUndoing) {
    form->door().write(Input::Age, 44);
    saveAs(QStringLiteral("Анна"));
    form->door().write(Input::Age, 30);
    saveAs(QStringLiteral("Вера"));
    // Her profile loaded by its name, then the inputs changed for a new result.
    typeName(QStringLiteral("Анна "));
    form->door().write(Input::Age, 30);
    ASSERT_EQ(listed(), (QStringList{"Анна", "Вера"}));
    ASSERT_EQ(storedAge(QStringLiteral("Анна")), age(44));

    inJournal([&](JournalWindow* journal) {
        run(journal, "Command1"); // recorded for "Анна"
        dialogs.answerNextText(QStringLiteral("Анна Петровна"));
        run(journal, "Command9");
        EXPECT_EQ(journal->person(), QStringLiteral("Анна Петровна"));
        // The main window, at once: the name box, the profile in its place in the list and
        // the store, with its values.
        EXPECT_EQ(nameBox()->currentText(), QStringLiteral("Анна Петровна"));
        EXPECT_EQ(listed(), (QStringList{"Анна Петровна", "Вера"}));
        EXPECT_EQ(raw()->value("Kelvora2/Presets/_1_").toString(), "Анна Петровна");
        EXPECT_EQ(storedAge(QStringLiteral("Анна Петровна")), age(44));
        EXPECT_EQ(storedAge(QStringLiteral("Анна")), QString());
        // Nothing was loaded: the inputs are the result's.
        EXPECT_EQ(form->door().value(Input::Age), 30);

        run(journal, "Command14");
        EXPECT_EQ(journal->person(), QStringLiteral("Анна"));
        EXPECT_EQ(nameBox()->currentText(), QStringLiteral("Анна "));
        EXPECT_EQ(listed(), (QStringList{"Анна", "Вера"}));
        EXPECT_EQ(storedAge(QStringLiteral("Анна")), age(44));
    });
    // The next opening records for her again, under her old name.
    inJournal([&](JournalWindow* journal) {
        EXPECT_EQ(journal->command("Command1")->text(), QStringLiteral("&Записать для: Анна"));
        dialogs.answerNextText(QStringLiteral("Анна Петровна"));
        run(journal, "Command9");
    });
    EXPECT_EQ(nameBox()->currentText(), QStringLiteral("Анна Петровна"));
    EXPECT_EQ(JournalStore().people(), QStringList{QStringLiteral("Анна Петровна")});
    start(); // the store, as the next start of the program reads it
    EXPECT_EQ(listed(), (QStringList{"Анна Петровна", "Вера"}));
}

// When the new name has a profile already, the question says so and defaults to keeping it:
// No leaves both profiles as they were (the name box still follows the journal), Yes puts the
// renamed profile in its place.
TEST_F(JournalRenameTest, AProfileOfTheNewNameIsReplacedOnlyAfterAsking) {
    for (const MessageAnswer answer : {MessageAnswer::No, MessageAnswer::Yes}) {
        SCOPED_TRACE(answer == MessageAnswer::Yes ? "Yes" : "No");
        raw()->clear();
        JournalStore::useFolder(folder.filePath(answer == MessageAnswer::Yes ? "yes" : "no"));
        start();
        form->door().write(Input::Age, 50);
        saveAs(QStringLiteral("Борис"));
        form->door().write(Input::Age, 44);
        saveAs(QStringLiteral("Анна"));
        script->clear();
        inJournal([&](JournalWindow* journal) {
            run(journal, "Command1");
            dialogs.answerNextText(QStringLiteral("Анна Петровна"));
            run(journal, "Command9"); // to a name of the journal's own first
            dialogs.answerNextText(QStringLiteral("борис"));
            script->answerNext(answer);
            run(journal, "Command9");
        });
        ASSERT_EQ(script->shown().size(), 1);
        EXPECT_EQ(script->shown()[0].kind, MessageKind::RiskyQuestion);
        EXPECT_EQ(script->shown()[0].text,
                  QStringLiteral("Профиль 'Борис' уже существует. Заменить его профилем "
                                 "'Анна Петровна'?"));
        EXPECT_EQ(nameBox()->currentText(), QStringLiteral("борис"));
        if (answer == MessageAnswer::No) {
            EXPECT_EQ(listed(), (QStringList{"Борис", "Анна Петровна"}));
            EXPECT_EQ(storedAge(QStringLiteral("Борис")), age(50));
        } else {
            EXPECT_EQ(listed(), QStringList{"борис"});
            EXPECT_EQ(raw()->value("Kelvora2/Presets/_2_").toString(), "борис");
            EXPECT_FALSE(raw()->contains("Kelvora2/Presets/_1_"));
            EXPECT_EQ(storedAge(QStringLiteral("борис")), age(44));
        }
        EXPECT_EQ(form->door().value(Input::Age), 44);
    }
}
