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

// A freshly loaded main window in the program's own look.
class ShellTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { kelvora::platform::InitVisualStyles(*qApp); }

    void SetUp() override {
        form = std::make_unique<kelvora::shell::Form1>();
        form->show();
    }

    template <typename W = QWidget> W* find(const char* name) const {
        W* w = form->findChild<W*>(QString::fromLatin1(name));
        EXPECT_NE(w, nullptr) << name;
        return w;
    }

    kelvora::controls::Slider* slider(const char* name) const {
        return find<kelvora::controls::Slider>(name);
    }
    QString text(const char* labelName) const { return find<QLabel>(labelName)->text(); }

    std::unique_ptr<kelvora::shell::Form1> form;
};
