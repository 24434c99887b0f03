#include "profiles/ProfileToolbar.h"

#include "assessment/InputDoor.h"
#include "platform/Identity.h"
#include "platform/art/Artwork.h"
#include "platform/look/Layout.h"
#include "platform/look/MessageBox.h"
#include "platform/store/SqliteFile.h"
#include "profiles/store/ProfileFile.h"
#include "profiles/store/ProfileStore.h"
#include "profiles/store/StoredInputs.h"

#include <QApplication>
#include <QComboBox>
#include <QEvent>
#include <QLabel>
#include <QLineEdit>
#include <QSignalBlocker>
#include <QToolButton>

namespace kelvora::profiles {

namespace {

using platform::MessageAnswer;
using platform::MessageBox;
using platform::MessageKind;

const QColor kCaptionBlue(0, 0, 192);

QString quoted(const QString& name) {
    return QLatin1Char('\'') + name + QLatin1Char('\'');
}

// Why a change of the profiles' store failed, for the end of a message.
QString storeProblem(const ProfileFile& store) {
    using Problem = platform::RecordStore::Problem;
    switch (store.problem()) {
    case Problem::Damaged:
        return QStringLiteral("файл профилей поврежден, и не удалось отложить его в сторону:\n") +
               store.fileName();
    case Problem::Newer:
        return QStringLiteral("файл профилей записан более новой версией программы:\n") +
               store.fileName();
    case Problem::Busy:
        return QStringLiteral("файл профилей занят другой копией программы. Попробуйте еще раз.");
    case Problem::None:
    case Problem::Unwritable:
        break;
    }
    const QString cause = platform::sqliteProblem(store.failureCode());
    return QStringLiteral("не удалось записать файл профилей") +
           (cause.isEmpty() ? QStringLiteral(":\n")
                            : QStringLiteral(". ") + cause + QLatin1Char('\n')) +
           store.fileName();
}

// The wheel over the name box picks an entry, and so loads it, only when the box has the
// focus: a stray scroll over it must not replace the inputs.
class WheelOnlyWithFocus : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Wheel && !static_cast<QWidget*>(watched)->hasFocus()) {
            event->ignore();
            return true;
        }
        return QObject::eventFilter(watched, event);
    }
};

// Fills the toolbar's name box once its window has shown its first frame: by a call queued
// from that frame's paint, which runs as soon as the frame is on its way to the screen. Any
// user input that comes first (a click, a key, a wheel turn, a touch anywhere in the
// program) fills it at once, before that input is handled, so nobody ever meets a list
// that is not complete yet.
class ListAfterFirstFrame : public QObject {
public:
    explicit ListAfterFirstFrame(ProfileToolbar* toolbar) : QObject(toolbar), toolbar_(toolbar) {
        qApp->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        QWidget* window = toolbar_->window();
        if (watched == window && event->type() == QEvent::Paint && window->isVisible() &&
            !queued_) {
            queued_ = true;
            QMetaObject::invokeMethod(this, &ListAfterFirstFrame::fill, Qt::QueuedConnection);
        } else if (isInput(event->type())) {
            fill();
        }
        return QObject::eventFilter(watched, event);
    }

private:
    static bool isInput(QEvent::Type type) {
        switch (type) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonDblClick:
        case QEvent::KeyPress:
        case QEvent::ShortcutOverride:
        case QEvent::Wheel:
        case QEvent::TouchBegin:
        case QEvent::TabletPress:
        case QEvent::ContextMenu:
        case QEvent::InputMethod:
        case QEvent::DragEnter:
            return true;
        default:
            return false;
        }
    }

    void fill() {
        qApp->removeEventFilter(this);
        deleteLater();
        toolbar_->LoadPresets();
    }

    ProfileToolbar* toolbar_;
    bool queued_ = false;
};

} // namespace

ProfileToolbar::ProfileToolbar(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("Toolbar1"));
    const QString toolbarTip =
        QStringLiteral("Используйте Профили для сохранения и восстановления своих данных");
    setToolTip(toolbarTip);

    auto* captionBox = platform::place(new QWidget(this), "Picture1", 60, 60, 1260, 315);
    QLabel* profilesCaption =
        platform::caption(captionBox, "Label11", QStringLiteral("Профили:"), 240, 15, 1425, 255);
    platform::setTextColour(profilesCaption, kCaptionBlue);
    profilesCaption->setToolTip(toolbarTip);

    names_ = platform::place(new QComboBox(this), "Combo2", 1125, 30, 2715, 315);
    names_->setEditable(true);
    names_->setInsertPolicy(QComboBox::NoInsert);
    // The name rule compares whole names; completing the text as it is typed would load a
    // profile whose name the user had not typed.
    names_->setCompleter(nullptr);
    names_->setToolTip(QStringLiteral("Название профиля"));
    names_->setAccessibleName(QStringLiteral("Название профиля"));
    profilesCaption->setBuddy(names_);

    const struct {
        const char* name;
        platform::Picture picture;
        const char* tip;
        const char* key;
        int x;
    } buttons[] = {{"Toolbar1Button1", platform::Picture::Save, "Сохранить", "save", 3900},
                   {"Toolbar1Button2", platform::Picture::Delete, "Удалить", "del", 4245}};
    for (const auto& b : buttons) {
        auto* button = platform::place(new QToolButton(this), b.name, b.x, 30, 345, 330);
        button->setAutoRaise(true);
        button->setIcon(platform::pictureIcon(b.picture));
        button->setIconSize(QSize(16, 16));
        button->setToolTip(QString::fromUtf8(b.tip));
        button->setAccessibleName(QString::fromUtf8(b.tip));
        button->setFocusPolicy(Qt::StrongFocus);
        button->setEnabled(false);
        const QString key = QString::fromLatin1(b.key);
        connect(button, &QToolButton::clicked, this, [this, key] { buttonClick(key); });
        (b.key[0] == 's' ? save_ : delete_) = button;
    }

    // An editable combo box commits its text on Enter and when it loses the focus: it
    // selects an equal entry, which would load that profile over the inputs the user has
    // changed since. Here an entry is selected only by the name-changed rule or by the
    // user's own pick from the list, so those commits are cut off.
    QObject::disconnect(names_->lineEdit(), &QLineEdit::returnPressed, names_, nullptr);
    QObject::disconnect(names_->lineEdit(), &QLineEdit::editingFinished, names_, nullptr);
    names_->setFocusPolicy(Qt::StrongFocus);
    names_->installEventFilter(new WheelOnlyWithFocus(names_));

    connect(names_->lineEdit(), &QLineEdit::textEdited, this, &ProfileToolbar::userEdited);
    connect(names_, &QComboBox::currentIndexChanged, this, &ProfileToolbar::selectionChanged);
}

void ProfileToolbar::attach(assessment::InputDoor& door) {
    door_ = &door;
}

void ProfileToolbar::buttonClick(const QString& key) {
    if (key == QLatin1String("save")) {
        Save1();
    } else if (key == QLatin1String("del")) {
        Del1();
    }
}

void ProfileToolbar::setBoxText(const QString& text) {
    if (names_->lineEdit()->text() != text) {
        names_->lineEdit()->setText(text);
    }
}

// Leaves no entry selected and the text as the user typed it, caret included.
void ProfileToolbar::deselectKeepingText() {
    QLineEdit* edit = names_->lineEdit();
    const QString text = edit->text();
    const int caret = edit->cursorPosition();
    {
        const QSignalBlocker block(names_);
        names_->setCurrentIndex(-1);
    }
    setBoxText(text);
    edit->setCursorPosition(caret);
}

void ProfileToolbar::select(int index) {
    if (names_->currentIndex() == index) {
        return;
    }
    names_->setCurrentIndex(index); // puts the entry's text in the box and loads it
}

void ProfileToolbar::userEdited() {
    const int selected = names_->currentIndex();
    if (selected >= 0 && names_->itemText(selected) != names_->currentText()) {
        deselectKeepingText();
    }
    Combo2_Change();
}

void ProfileToolbar::Combo2_Change() {
    const QString text = names_->currentText();
    for (int i = 0; i < names_->count(); ++i) {
        if (QString::compare(names_->itemText(i), text, Qt::CaseInsensitive) == 0) {
            select(i);
            break;
        }
    }
    save_->setEnabled(!names_->currentText().trimmed().isEmpty());
    delete_->setEnabled(names_->currentIndex() >= 0);
}

void ProfileToolbar::selectionChanged(int index) {
    if (index >= 0) {
        Combo2_Click();
    }
}

void ProfileToolbar::Combo2_Click() {
    if (!door_) {
        return;
    }
    const QString name = names_->currentText();
    ProfileFile store;
    const ProfileStore profiles(store);
    // A key that is missing or that its input cannot hold leaves that input as it is. The
    // door selects the stored sex (running the sex switch) and refreshes every value label.
    door_->apply(withStoredTexts(door_->snapshot(), [&](int savedControl) {
        return profiles.read(name, savedControl, QString());
    }));
    Combo2_Change();
}

void ProfileToolbar::loadPresetsAfterFirstFrame() {
    if (!presetsLoaded_) {
        new ListAfterFirstFrame(this);
    }
}

void ProfileToolbar::LoadPresets() {
    if (presetsLoaded_) {
        return;
    }
    presetsLoaded_ = true;
    ProfileFile store;
    const QStringList stored = ProfileStore(store).list();
    // The box keeps its text (empty, unless the program set one before the list came) and
    // the buttons their states; the first entry added would otherwise become the text.
    const QString text = names_->lineEdit()->text();
    {
        const QSignalBlocker block(names_);
        names_->addItems(stored);
        names_->setCurrentIndex(-1);
    }
    setBoxText(text);
    if (!store.readable()) {
        MessageBox::show(window(), MessageKind::Refusal,
                         QStringLiteral("Не все сохраненные профили удалось прочитать: файл "
                                        "профилей поврежден или недоступен:\n") +
                             store.problemFile());
    }
}

void ProfileToolbar::Save1() {
    if (!door_) {
        return;
    }
    const QString name = names_->currentText();
    if (name.trimmed().isEmpty()) {
        MessageBox::show(window(), MessageKind::Refusal, QStringLiteral("Не задано имя профиля!"));
        return;
    }
    if (names_->currentIndex() >= 0 &&
        MessageBox::show(window(), MessageKind::Question,
                         QStringLiteral("Профиль ") + quoted(name) +
                             QStringLiteral(" уже существует. Перезаписать его?")) !=
            MessageAnswer::Yes) {
        return;
    }
    int existing = -1;
    for (int i = 0; i < names_->count(); ++i) {
        if (names_->itemText(i) == name) {
            existing = i;
            break;
        }
    }

    ProfileFile store;
    ProfileStore profiles(store);
    if (!store.begin()) {
        MessageBox::show(window(), MessageKind::Refusal,
                         QStringLiteral("Профиль ") + quoted(name) +
                             QStringLiteral(" не сохранен: ") + storeProblem(store));
        return;
    }
    if (profiles.nextIndex() == 0) {
        store.rollback(); // nothing changed: lets the store go before the message waits
        MessageBox::show(window(), MessageKind::Refusal,
                         QStringLiteral("Профиль ") + quoted(name) +
                             QStringLiteral(" не сохранен: исчерпаны номера профилей (за "
                                            "все время их можно сохранить не более %1).")
                                 .arg(kMaxIndex));
        return;
    }
    // The old profile of the name goes and the new one comes in one write, so a failure
    // or a crash keeps one of the two.
    if (existing >= 0) {
        profiles.DelPreset(name);
    }
    profiles.add(name, storedTexts(door_->snapshot()));
    if (!store.commit()) {
        MessageBox::show(window(), MessageKind::Refusal,
                         QStringLiteral("Профиль ") + quoted(name) +
                             QStringLiteral(" не сохранен: ") + storeProblem(store));
        return;
    }

    if (existing < 0) {
        // Appended, not selected.
        const int selected = names_->currentIndex();
        const QString text = names_->lineEdit()->text();
        const int caret = names_->lineEdit()->cursorPosition();
        {
            const QSignalBlocker block(names_);
            names_->addItem(name);
            names_->setCurrentIndex(selected);
        }
        setBoxText(text);
        names_->lineEdit()->setCursorPosition(caret);
    }
    if (!store.damagedCopy().isEmpty()) {
        MessageBox::show(window(), MessageKind::Information,
                         QStringLiteral("Файл профилей был поврежден. Его прежнее содержимое "
                                        "сохранено в файле:\n") +
                             store.damagedCopy());
    }
    MessageBox::show(window(), MessageKind::Information,
                     QStringLiteral("Профиль ") + quoted(name) + QStringLiteral(" сохранен."));
}

bool ProfileToolbar::DelPreset(const QString& name, QString* problem) {
    ProfileFile store;
    bool removed = store.begin();
    if (removed) {
        ProfileStore(store).DelPreset(name);
        removed = store.commit();
    }
    if (!removed && problem) {
        *problem = storeProblem(store);
    }
    return removed;
}

QStringList ProfileToolbar::profileNames() const {
    QStringList names;
    for (int i = 0; i < names_->count(); ++i) {
        names << names_->itemText(i);
    }
    return names;
}

bool ProfileToolbar::renameProfile(const QString& from, const QString& to, const QString& replaced,
                                   QString* problem) {
    ProfileFile store;
    ProfileStore profiles(store);
    bool renamed = store.begin();
    if (renamed) {
        if (!replaced.isEmpty()) {
            profiles.DelPreset(replaced);
        }
        renamed = profiles.rename(from, to);
        if (renamed) {
            renamed = store.commit();
        } else {
            store.rollback();
            if (problem) {
                *problem = QStringLiteral("профиля ") + quoted(from) + QStringLiteral(" нет.");
            }
            return false;
        }
    }
    if (!renamed) {
        if (problem) {
            *problem = storeProblem(store);
        }
        return false;
    }
    const QString shown = names_->currentText();
    const bool showedIt = shown == from || (!replaced.isEmpty() && shown == replaced);
    {
        const QSignalBlocker block(names_);
        const int gone = replaced.isEmpty() ? -1 : names_->findText(replaced, Qt::MatchExactly);
        if (gone >= 0) {
            names_->removeItem(gone);
        }
        const int at = names_->findText(from, Qt::MatchExactly);
        if (at >= 0) {
            names_->setItemText(at, to);
        }
    }
    if (showedIt) {
        showName(to);
    } else {
        // The box keeps its text; the item under it may have changed.
        showName(shown);
    }
    return true;
}

void ProfileToolbar::showName(const QString& name) {
    const int equal = names_->findText(name, Qt::MatchExactly);
    {
        const QSignalBlocker block(names_);
        names_->setCurrentIndex(equal);
    }
    setBoxText(name);
    save_->setEnabled(!names_->currentText().trimmed().isEmpty());
    delete_->setEnabled(names_->currentIndex() >= 0);
}

void ProfileToolbar::Del1() {
    const int selected = names_->currentIndex();
    if (selected < 0) {
        return;
    }
    const QString name = names_->currentText();
    if (MessageBox::show(window(), MessageKind::Question,
                         QStringLiteral("Вы действительно хотите удалить профиль ") + quoted(name) +
                             QLatin1Char('?')) != MessageAnswer::Yes) {
        return;
    }
    QString problem;
    if (!DelPreset(name, &problem)) {
        MessageBox::show(window(), MessageKind::Refusal,
                         QStringLiteral("Профиль ") + quoted(name) +
                             QStringLiteral(" не удален: ") + problem);
        return;
    }
    {
        const QSignalBlocker block(names_);
        names_->removeItem(selected);
        names_->setCurrentIndex(-1);
    }
    setBoxText(name);
    Combo2_Change();
}

} // namespace kelvora::profiles
