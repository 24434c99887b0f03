#pragma once

#include "assessment/InputPanel.h"
#include "controls/Slider.h"
#include "platform/Vstiles.h"
#include "shell/Form1.h"

#include <QApplication>
#include <QComboBox>
#include <QLabel>

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>

struct MissingChild : std::runtime_error {
    explicit MissingChild(const char* name)
        : std::runtime_error(std::string("no child named ") + name) {}
};

// A freshly loaded main window in the program's own look.
class ShellTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { kelvora::platform::InitVisualStyles(*qApp); }

    void SetUp() override {
        form = std::make_unique<kelvora::shell::Form1>();
        form->show();
    }

    // The named child. A missing child ends the test with a failure (the exception is
    // caught by the test runner) instead of a null pointer that would end the whole run.
    template <typename W = QWidget> W* find(const char* name) const {
        W* w = form->findChild<W*>(QString::fromLatin1(name));
        if (!w) {
            throw MissingChild(name);
        }
        return w;
    }

    kelvora::controls::Slider* slider(const char* name) const {
        return find<kelvora::controls::Slider>(name);
    }
    QString text(const char* labelName) const { return find<QLabel>(labelName)->text(); }

    std::unique_ptr<kelvora::shell::Form1> form;
};
