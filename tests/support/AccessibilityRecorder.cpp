/*
 * Records the accessibility events Qt raises in one process-wide list, so tests can check what
 * would be read aloud. Qt gets the bridge from the statically imported plugin and passes it each
 * update, which becomes an Announcement appended to announcements(); announcedTexts() filters that
 * list by object and type. The define has to come before the Qt headers for the plugin macros to
 * build a static plugin.
 */
#define QT_STATICPLUGIN

#include "support/AccessibilityRecorder.h"

#include <QAccessibleBridge>
#include <QAccessibleBridgePlugin>
#include <QAccessibleValueChangeEvent>
#include <QtPlugin>

QList<Announcement>& announcements() {
    // Built on first use, so it exists whether the bridge or a test asks first.
    static QList<Announcement> recorded;
    return recorded;
}

QStringList announcedTexts(QObject* object, QAccessible::Event type) {
    QStringList texts;
    for (const Announcement& a : announcements()) {
        if (a.object == object && a.type == type) {
            texts << a.text;
        }
    }
    return texts;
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
        QAccessibleInterface* source = event->accessibleInterface();
        switch (event->type()) {
        case QAccessible::ValueChanged:
            // The cast holds because Qt sends ValueChanged as a QAccessibleValueChangeEvent.
            a.value = static_cast<QAccessibleValueChangeEvent*>(event)->value();
            a.text = source ? source->text(QAccessible::Value) : QString();
            if (a.text.isEmpty()) {
                a.text = a.value.toString();
            }
            break;
        case QAccessible::Focus:
            a.text = source ? source->text(QAccessible::Name) : QString();
            break;
        case QAccessible::DescriptionChanged:
            a.text = source ? source->text(QAccessible::Description) : QString();
            break;
        // Other events are still recorded, with an empty text.
        default:
            break;
        }
        announcements().append(a);
    }
};

} // namespace

class RecordingBridgePlugin : public QAccessibleBridgePlugin {
    Q_OBJECT
    Q_PLUGIN_METADATA(IID QAccessibleBridgeFactoryInterface_iid FILE "AccessibilityRecorder.json")
public:
    // Qt keeps the bridges it creates for the life of the process and never deletes them.
    QAccessibleBridge* create(const QString&) override {
        static RecordingBridge bridge;
        return &bridge;
    }
};

Q_IMPORT_PLUGIN(RecordingBridgePlugin)

#include "AccessibilityRecorder.moc"
