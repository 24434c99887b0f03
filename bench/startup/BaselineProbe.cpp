// The comparison for the program's start-up: a plain Qt window of the same size with the same
// widgets (the nearest standard Qt class of each, with its place, size, text and font), read
// from the census the program probe writes, in the same style (Fusion) and font (Liberation
// Sans, 11 pixels). Nothing of the program is linked in.
//
//   startup_baseline_probe CENSUS         start, print "painted" at the first frame, leave
#include "FirstPaint.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QFrame>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QSpinBox>
#include <QStatusBar>
#include <QStyleFactory>
#include <QTabBar>
#include <QTextEdit>
#include <QToolBar>
#include <QToolButton>
#include <QUrl>

#include <cstdio>
#include <functional>
#include <map>
#include <vector>

namespace {

// Returns a new widget of the class named by `kind`, owned by `parent`. Kinds whose text matters
// come first; the table below ignores `text`. The result is never null, so the caller can place it
// and count it without a check.
QWidget* make(const QString& kind, const QString& text, QWidget* parent) {
    if (kind == u"QLabel") {
        return new QLabel(text, parent);
    }
    if (kind == u"QPushButton") {
        return new QPushButton(text, parent);
    }
    if (kind == u"QToolButton") {
        auto* b = new QToolButton(parent);
        b->setText(text);
        return b;
    }
    if (kind == u"QCheckBox") {
        return new QCheckBox(text, parent);
    }
    if (kind == u"QRadioButton") {
        return new QRadioButton(text, parent);
    }
    if (kind == u"QComboBox") {
        auto* c = new QComboBox(parent);
        // The items arrive as one text with a line break between them: "A\nB" gives two entries.
        // Splitting an empty text would give one blank entry, hence the test.
        if (!text.isEmpty()) {
            c->addItems(text.split(u'\n'));
        }
        return c;
    }
    if (kind == u"QGroupBox") {
        return new QGroupBox(text, parent);
    }
    // The table holds functions, not widgets, so only the matching one is built; ready-made
    // widgets would all become children of `parent`.
    const std::map<QString, std::function<QWidget*()>> plain = {
        {QStringLiteral("QFrame"),
         [parent] {
             auto* f = new QFrame(parent);
             f->setFrameStyle(QFrame::Panel | QFrame::Sunken);
             return f;
         }},
        {QStringLiteral("QStatusBar"), [parent] { return new QStatusBar(parent); }},
        {QStringLiteral("QLineEdit"), [parent] { return new QLineEdit(parent); }},
        {QStringLiteral("QSlider"), [parent] { return new QSlider(Qt::Horizontal, parent); }},
        {QStringLiteral("QSpinBox"), [parent] { return new QSpinBox(parent); }},
        {QStringLiteral("QTabBar"), [parent] { return new QTabBar(parent); }},
        {QStringLiteral("QTextEdit"), [parent] { return new QTextEdit(parent); }},
        {QStringLiteral("QToolBar"), [parent] { return new QToolBar(parent); }},
        {QStringLiteral("QProgressBar"), [parent] { return new QProgressBar(parent); }},
    };
    const auto found = plain.find(kind);
    if (found != plain.end()) {
        return found->second();
    }
    // An unknown kind is reported but still yields a widget, which keeps the parent indexes of
    // later census lines right.
    if (kind != u"QWidget") {
        std::fprintf(stderr, "baseline: %s made as a plain QWidget\n", qPrintable(kind));
    }
    return new QWidget(parent);
}

} // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    // Tested after QApplication has taken Qt's own options, such as -platform, out of argc.
    if (argc < 2) {
        std::fputs("usage: startup_baseline_probe CENSUS\n", stderr);
        return 2;
    }
    QFile census(QString::fromLocal8Bit(argv[1]));
    if (!census.open(QIODevice::ReadOnly | QIODevice::Text)) {
        std::perror(argv[1]);
        return 2;
    }
    app.setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
    QFont font(QStringLiteral("Liberation Sans"));
    font.setPixelSize(11);
    font.setStyleStrategy(QFont::PreferAntialias);
    font.setHintingPreference(QFont::PreferFullHinting);
    QApplication::setFont(font);

    QWidget window;
    window.setWindowTitle(QStringLiteral("Baseline"));
    // Widgets in census order, not owned here: a line's parent index points into this list.
    std::vector<QWidget*> made;
    while (!census.atEnd()) {
        // chopped(1) drops the line break, so the last line needs one too. Text is
        // percent-encoded, so a tab or line break in it cannot split a record.
        const QStringList f = QString::fromUtf8(census.readLine()).chopped(1).split(u'\t');
        if (f.size() == 3 && f[0] == u"window") {
            window.setFixedSize(f[1].toInt(), f[2].toInt());
            continue;
        }
        if (f.size() != 11) {
            std::fprintf(stderr, "baseline: bad census line\n");
            return 2;
        }
        const int parentIndex = f[1].toInt();
        // A negative index means the window itself. A parent must stand before its children, since
        // at() throws for an index not yet made.
        QWidget* parent = parentIndex < 0 ? &window : made.at(std::size_t(parentIndex));
        QWidget* w = make(f[2], QUrl::fromPercentEncoding(f[10].toLatin1()), parent);
        w->setGeometry(f[3].toInt(), f[4].toInt(), f[5].toInt(), f[6].toInt());
        // An explicit hide() keeps the widget hidden when the window is shown; the others appear
        // with it.
        if (f[7] == u"0") {
            w->hide();
        }
        // A font is set only where it differs from the application's 11 pixels, not bold: 11 with
        // "0" is skipped, 11 with "1" or 13 with "0" is set. A size of 0 or less keeps the
        // inherited font, whatever the bold field says.
        if (f[8].toInt() > 0 && (f[8].toInt() != 11 || f[9] == u"1")) {
            QFont own = w->font();
            own.setPixelSize(f[8].toInt());
            own.setBold(f[9] == u"1");
            w->setFont(own);
        }
        made.push_back(w);
    }

    // Created before show(), so that it is in place when the first paint comes.
    new FirstPaint(&window);
    window.show();
    return QApplication::exec();
}
