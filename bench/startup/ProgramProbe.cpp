// The program's own start-up, kelvora::shell::Main, up to the main window's first frame on the
// screen (see FirstPaint.h).
//
//   startup_program_probe                 start, print "painted" at the first frame, leave
//   startup_program_probe --census FILE   the same, and first write the main window's widgets
//                                         to FILE for the baseline probe to copy
//
// A census line per widget, tab-separated: index, parent index (-1: the window), the nearest
// standard Qt class, x, y, width, height (in the parent), shown (0/1), font pixel size, bold
// (0/1), the percent-encoded text. The first line is "window", width, height. Widgets inside
// standard composite widgets (a combo box's list, a status bar's size grip) are left out:
// the baseline's own composite widgets make them. The program's slider and bevel panel are
// copied as a QSlider and a sunken QFrame.
#include "FirstPaint.h"

#include "shell/Module1.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QTextStream>
#include <QUrl>

#include <cstring>

namespace {

// The program's own controls that stand for a standard one; they are copied as that one,
// without their inner parts.
const char* standardCounterpart(const QWidget* w) {
    const QLatin1StringView exact(w->metaObject()->className());
    if (exact == QLatin1StringView("kelvora::controls::Slider")) {
        return "QSlider";
    }
    if (exact == QLatin1StringView("kelvora::controls::Panel3d")) {
        return "QFrame";
    }
    return nullptr;
}

QString standardClass(const QWidget* w) {
    if (const char* counterpart = standardCounterpart(w)) {
        return QString::fromLatin1(counterpart);
    }
    const QMetaObject* meta = w->metaObject();
    while (meta != nullptr && meta->className()[0] != 'Q') {
        meta = meta->superClass();
    }
    return meta ? QString::fromLatin1(meta->className()) : QStringLiteral("QWidget");
}

// Whether the widgets inside `w` are the program's own rather than the parts of a standard
// composite widget.
bool holdsOwnWidgets(const QWidget* w) {
    if (standardCounterpart(w) != nullptr) {
        return false;
    }
    const QString exact = QString::fromLatin1(w->metaObject()->className());
    return !exact.startsWith(u'Q') || exact == u"QWidget" || exact == u"QFrame" ||
           exact == u"QGroupBox";
}

QString textOf(const QWidget* w) {
    if (const auto* label = qobject_cast<const QLabel*>(w)) {
        return label->text();
    }
    if (const auto* button = qobject_cast<const QAbstractButton*>(w)) {
        return button->text();
    }
    if (const auto* group = qobject_cast<const QGroupBox*>(w)) {
        return group->title();
    }
    if (const auto* combo = qobject_cast<const QComboBox*>(w)) {
        QStringList items;
        for (int i = 0; i < combo->count(); ++i) {
            items << combo->itemText(i);
        }
        return items.join(u'\n');
    }
    return {};
}

void describe(const QWidget* parent, int parentIndex, int& next, QTextStream& out) {
    for (const QObject* child : parent->children()) {
        const auto* w = qobject_cast<const QWidget*>(child);
        if (w == nullptr || w->isWindow() || w->objectName().startsWith(u"qt_")) {
            continue;
        }
        const int index = next++;
        const QRect g = w->geometry();
        out << index << '\t' << parentIndex << '\t' << standardClass(w) << '\t' << g.x() << '\t'
            << g.y() << '\t' << g.width() << '\t' << g.height() << '\t'
            << (w->isVisibleTo(parent) ? 1 : 0) << '\t' << w->font().pixelSize() << '\t'
            << (w->font().bold() ? 1 : 0) << '\t'
            << QString::fromLatin1(QUrl::toPercentEncoding(textOf(w))) << '\n';
        if (holdsOwnWidgets(w)) {
            describe(w, index, next, out);
        }
    }
}

void writeCensus(const QWidget& window, const char* path) {
    QFile file(QString::fromLocal8Bit(path));
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        std::perror(path);
        _exit(2);
    }
    QTextStream out(&file);
    out << "window\t" << window.width() << '\t' << window.height() << '\n';
    int next = 0;
    describe(&window, -1, next, out);
}

} // namespace

int main(int argc, char** argv) {
    const char* censusPath = nullptr;
    if (argc > 2 && std::strcmp(argv[1], "--census") == 0) {
        censusPath = argv[2];
        argc = 1; // the program itself takes no command line
    }
    kelvora::shell::MainOptions options;
    options.mainWindowShown = [censusPath](QWidget& window) {
        new FirstPaint(&window, [censusPath, &window] {
            if (censusPath != nullptr) {
                writeCensus(window, censusPath);
            }
        });
    };
    return kelvora::shell::Main(argc, argv, options);
}
