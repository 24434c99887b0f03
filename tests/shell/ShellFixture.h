/*
 * Gives each test a freshly built and shown Form1, with helpers that look up its children by name,
 * after the suite has set the look on the application once.
 */
#pragma once

#include "assessment/InputCatalog.h"
#include "assessment/InputPanel.h"
#include "controls/Slider.h"
#include "platform/look/Vstiles.h"
#include "shell/Form1.h"
#include "support/TestKit.h"

#include <QApplication>
#include <QComboBox>
#include <QLabel>

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>

// A freshly loaded main window in the program's own look.
class ShellTest : public ::testing::Test {
protected:
    // Needs a live qApp, so the test program's main must create the QApplication before it runs
    // the tests.
    static void SetUpTestSuite() { kelvora::platform::InitVisualStyles(*qApp); }

    void SetUp() override {
        form = std::make_unique<kelvora::shell::Form1>();
        form->show();
    }

    // The named child; a missing one fails the test (kelvora::test::child).
    template <typename W = QWidget> W* find(const char* name) const {
        return kelvora::test::child<W>(form.get(), name);
    }

    kelvora::controls::Slider* slider(const char* name) const {
        return find<kelvora::controls::Slider>(name);
    }
    QString text(const char* labelName) const { return find<QLabel>(labelName)->text(); }

    std::unique_ptr<kelvora::shell::Form1> form;
};
