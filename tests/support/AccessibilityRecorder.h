#pragma once

#include <QAccessible>
#include <QList>
#include <QObject>
#include <QString>
#include <QVariant>

// What the widgets of a test program announce to assistive technology, recorded by a static
// accessibility bridge (the offscreen platform has no screen reader of its own). Compile
// AccessibilityRecorder.cpp into the test program to have it.
struct Announcement {
    QObject* object = nullptr;
    QAccessible::Event type = QAccessible::InvalidEvent;
    int child = -1;
    // What a screen reader would read then: a value change's value text (the event's value
    // when the object has none), a focus event's name, a description change's description.
    QString text;
    QVariant value; // a value change's value as the event carries it
};

// Every announcement so far, in order; tests clear it before the step they watch.
QList<Announcement>& announcements();

// The texts announced for `object` with events of `type`, in order.
QStringList announcedTexts(QObject* object, QAccessible::Event type);
