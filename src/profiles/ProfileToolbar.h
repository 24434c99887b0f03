#pragma once

#include <QString>
#include <QWidget>

class QComboBox;
class QLabel;
class QToolButton;

namespace kelvora::assessment {
class InputDoor;
} // namespace kelvora::assessment

namespace kelvora::profiles {

// The profile toolbar `Toolbar1` at the bottom of the main window: the caption "Профили:",
// the profile name box `Combo2` and the save and delete buttons. It keeps the assessment
// inputs under a name in the settings store and brings them back, reaching the inputs only
// through the InputDoor.
//
// The name box lists the stored names in index order, filled once at start-up (right after
// the window's first frame, before any input is handled) and kept in step by the commands.
// Typing the name of a stored profile (letter case aside) selects and loads it; choosing it
// from the list does the same.
class ProfileToolbar : public QWidget {
    Q_OBJECT
public:
    explicit ProfileToolbar(QWidget* parent);

    // The load's first step: ties the toolbar to the inputs it saves and loads.
    void attach(assessment::InputDoor& door);

    // Fills the name box with the stored names, once (later calls do nothing); selects
    // nothing and loads nothing.
    void LoadPresets();

    // The load's last step: LoadPresets right after the window's first frame, or at once
    // when user input comes first.
    void loadPresetsAfterFirstFrame();
    bool presetsLoaded() const { return presetsLoaded_; }

    // The save and delete commands.
    void Save1();
    void Del1();

    // Removes the stored profile of that exact name (index entry and values) from the
    // store; the name box is left as it is. False when the store could not be written, with
    // why in `problem` (the end of a message).
    bool DelPreset(const QString& name, QString* problem = nullptr);

    // The buttons' click handling: "save" runs Save1, "del" runs Del1, any other key
    // nothing.
    void buttonClick(const QString& key);

    // The name-changed rule: selects (and so loads) the first entry equal to the text,
    // letter case aside, and sets the buttons.
    void Combo2_Change();

    // The profile load of the name in the box.
    void Combo2_Click();

    QComboBox* nameBox() const { return names_; }

    // The stored profile names, in the list's order.
    QStringList profileNames() const;

    // Gives the stored profile `from` the name `to` in one write of the store, after removing
    // the stored profile `replaced` (when not empty; a profile of `to`'s name, letter case
    // aside) in the same write; the list keeps the profile's place. A name box that showed
    // `from` or `replaced` shows `to`, nothing loaded (the values are the profile's own).
    // False, with why in `problem` (the end of a message), when the store could not be
    // written or holds no `from`.
    bool renameProfile(const QString& from, const QString& to, const QString& replaced,
                       QString* problem = nullptr);

    // The name box shows exactly `name` and loads nothing: a stored profile of that very name
    // is selected without its values replacing the inputs.
    void showName(const QString& name);

private:
    void userEdited();
    void selectionChanged(int index);
    void select(int index);
    void deselectKeepingText();
    void setBoxText(const QString& text);

    assessment::InputDoor* door_ = nullptr;
    QComboBox* names_ = nullptr;
    QToolButton* save_ = nullptr;
    QToolButton* delete_ = nullptr;
    bool presetsLoaded_ = false;
};

} // namespace kelvora::profiles
