/*
 * Registers a static bridge that copies Qt's focus and value-change events into one process-wide
 * list. announcements() hands the list out by mutable reference, so a caller can also empty it.
 * QT_STATICPLUGIN must come before the Qt headers, because they pick the static form of the plugin
 * macros by it, which Q_IMPORT_PLUGIN needs.
 */
#define QT_STATICPLUGIN

#include "AccessibilityRecorder.h"

#include <QAccessibleBridge>
#include <QAccessibleBridgePlugin>
#include <QAccessibleValueChangeEvent>
#include <QtPlugin>

QList<Announcement>& announcements() {
    static QList<Announcement> recorded;
    return recorded;
}

namespace {

class RecordingBridge : public QAccessibleBridge {
public:
    void setRootObject(QAccessibleInterface*) override {}
    void notifyAccessibilityUpdate(QAccessibleEvent* event) override {
        Announcement a;
        a.object = event->object();
        a.type = event->type();
        a.child = event->child();
        if (event->type() == QAccessible::ValueChanged) {
            a.text = static_cast<QAccessibleValueChangeEvent*>(event)->value().toString();
        } else if (event->type() == QAccessible::Focus) {
            if (QAccessibleInterface* iface = event->accessibleInterface()) {
                a.text = iface->text(QAccessible::Name);
            }
        } else {
            // Other events are dropped here, before the append, so the bridge records focus and
            // value changes alone.
            return;
        }
        announcements().append(a);
    }
};

} // namespace

class JournalRecordingBridgePlugin : public QAccessibleBridgePlugin {
    Q_OBJECT
    Q_PLUGIN_METADATA(IID QAccessibleBridgeFactoryInterface_iid FILE "AccessibilityRecorder.json")
public:
    // Qt keeps the bridges it creates for the life of the process and never deletes them.
    QAccessibleBridge* create(const QString&) override {
        static RecordingBridge bridge;
        return &bridge;
    }
};

Q_IMPORT_PLUGIN(JournalRecordingBridgePlugin)

#include "AccessibilityRecorder.moc"
