#pragma once

#include <QAccessible>
#include <QList>
#include <QObject>
#include <QString>

// What the widgets of this test program announce to assistive technology, recorded by a
// static accessibility bridge (the offscreen platform has no screen reader of its own).
struct Announcement {
    QObject* object = nullptr;
    QAccessible::Event type = QAccessible::InvalidEvent;
    int child = -1;
    QString text; // a focus event's name, a value change's value, as they were then
};

QList<Announcement>& announcements();
