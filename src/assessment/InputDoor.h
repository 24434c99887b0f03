#pragma once

#include "assessment/InputValues.h"

class QWidget;

namespace kelvora::assessment {

// The one door into the main window's inputs. Everything outside the main window that
// reads or changes an input (the value popup, the stopwatch, the profiles) goes through
// it and never through the window's own widgets.
class InputDoor {
public:
    // The input's slider value, in its own unit (tens of mmHg for the pressures).
    virtual int value(Input input) const = 0;

    // The single rule every writer follows: write the slider's Value (the slider clamps
    // it to its range), read it back, and refresh that input's value label with what was
    // read. Returns the value the slider now holds.
    virtual int write(Input input, int value) = 0;

    // Whether the input applies to the chosen sex (its value label takes clicks).
    virtual bool applies(Input input) const = 0;

    // The window the inputs stand on: dialogs opened for them are placed by it and are
    // its children.
    virtual QWidget* window() const = 0;

    // Every input at once.
    virtual InputValues snapshot() const = 0;

    // Writes every input: the answers, the health level, the sex (a change runs the sex
    // switch), then each slider by the rule of write(). The sliders clamp what they cannot
    // hold.
    virtual void apply(const InputValues& values) = 0;

protected:
    ~InputDoor() = default;
};

} // namespace kelvora::assessment
