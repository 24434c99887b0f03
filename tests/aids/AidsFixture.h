#pragma once

#include "assessment/InputPanel.h"
#include "controls/Slider.h"
#include "platform/Vstiles.h"
#include "shell/Form1.h"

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
        W* w = form->findChild<W*>(QString::fromLatin1(name));
        EXPECT_NE(w, nullptr) << name;
        return w;
    }
    int value(const char* sliderName) const {
        return find<kelvora::controls::Slider>(sliderName)->Value();
    }
    QString text(const char* labelName) const { return find<QLabel>(labelName)->text(); }

    // Runs `act` on the modal window as soon as it is up (inside its own event loop). If
    // `act` leaves it open it is closed, so a test never hangs; `opened` tells whether a
    // modal window came up at all. The wait goes with the main window of the moment, so it
    // never outlives this fixture.
    void whenModal(std::function<void(QWidget*)> act) {
        opened = false;
        QTimer::singleShot(0, form.get(), [this, act] {
            QWidget* modal = QApplication::activeModalWidget();
            if (!modal) {
                return;
            }
            opened = true;
            act(modal);
            if (QApplication::activeModalWidget() == modal) {
                modal->close();
            }
        });
    }

    std::unique_ptr<kelvora::shell::Form1> form;
    bool opened = false;
};
