#pragma once

#include "assessment/InputPanel.h"
#include "controls/Slider.h"
#include "platform/look/Vstiles.h"
#include "shell/Form1.h"
#include "support/TestKit.h"

#include <QApplication>
#include <QLabel>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

// A freshly loaded main window in the program's own look, the aids' opener.
class AidsTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { kelvora::platform::InitVisualStyles(*qApp); }

    void SetUp() override { reload(); }

    void reload() {
        form = std::make_unique<kelvora::shell::Form1>();
        form->show();
        form->activateWindow();
    }

    template <typename W = QWidget> W* find(const char* name) const {
        return kelvora::test::child<W>(form.get(), name);
    }
    int value(const char* sliderName) const {
        return find<kelvora::controls::Slider>(sliderName)->Value();
    }
    QString text(const char* labelName) const { return find<QLabel>(labelName)->text(); }

    // Runs `act` on the next modal window (kelvora::test::onNextModal); `*opened` tells
    // whether one came up at all. The wait goes with the main window of the moment, so it
    // never outlives this fixture.
    void whenModal(std::function<void(QWidget*)> act) {
        opened = kelvora::test::onNextModal(form.get(), std::move(act));
    }

    std::unique_ptr<kelvora::shell::Form1> form;
    std::shared_ptr<bool> opened = std::make_shared<bool>(false);
};
