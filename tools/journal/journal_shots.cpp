// Makes the user's guide's pictures of the journal: a sample person's year of entries in a
// journal of its own (in a temporary folder), the window as it opens with a row chosen, and
// the report of that row (written as PDF, then drawn by poppler's pdftoppm). tools/dev
// screenshots runs it on Xvfb. With --show it only opens the window on that journal and
// stays until the window is closed (the AT-SPI check of the journal drives it so).
#include "assessment/InputCatalog.h"
#include "journal/JournalSettings.h"
#include "journal/JournalWindow.h"
#include "journal/Report.h"
#include "journal/ReportSettings.h"
#include "journal/store/JournalStore.h"
#include "platform/look/Vstiles.h"

#include <QApplication>
#include <QDir>
#include <QProcess>
#include <QScreen>
#include <QTableView>
#include <QTemporaryDir>
#include <QTimeZone>

#include <cstdio>

using kelvora::assessment::Input;
using kelvora::journal::Entry;

namespace {

// One visit: the date (10:20 at UTC+3) and what changed on it.
struct Visit {
    QDate date;
    int age;
    int systolic; // tens of mmHg
    int diastolic;
    int balance;
    int statements; // how many of the first statements are checked
};

Entry visit(const QString& person, bool female, const Visit& v) {
    kelvora::assessment::InputValues in;
    in.sex = female ? kelvora::Sex::Female : kelvora::Sex::Male;
    in[Input::Age] = v.age;
    in[Input::BodyMass] = 64;
    in[Input::Systolic] = v.systolic;
    in[Input::Diastolic] = v.diastolic;
    in[Input::BreathHold] = 45;
    in[Input::Balance] = v.balance;
    in.health = 1;
    for (int i = 0; i < v.statements; ++i) {
        in.answers[static_cast<std::size_t>(i * 3)] = true;
    }
    const QDateTime utc(v.date, QTime(7, 20), QTimeZone::utc());
    Entry e = kelvora::journal::makeEntry(
        person, in, kelvora::Calculate(kelvora::assessment::assessmentInputs(in)), utc);
    e.utcOffsetSeconds = 3 * 3600;
    return e;
}

bool run(const QString& program, const QStringList& arguments) {
    QProcess p;
    p.setProcessChannelMode(QProcess::ForwardedChannels);
    p.start(program, arguments);
    return p.waitForFinished(120000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

} // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    kelvora::platform::InitVisualStyles(app);
    const bool show = argc == 2 && qstrcmp(argv[1], "--show") == 0;
    if (argc != 3 && !show) {
        std::fprintf(stderr, "usage: journal_shots OUTPUT_FOLDER SUFFIX (\"\" or \"-2x\")\n"
                             "       journal_shots --show\n");
        return 2;
    }
    const QDir out(show ? QString() : QString::fromLocal8Bit(argv[1]));
    const QString suffix = show ? QString() : QString::fromLocal8Bit(argv[2]);
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("journal.sqlite"));
    {
        kelvora::journal::JournalStore store(path);
        const QString anna = QStringLiteral("Иванова Анна");
        const QList<Visit> visits{
            {QDate(2025, 3, 12), 47, 14, 9, 6, 6},  {QDate(2025, 5, 8), 47, 14, 9, 7, 5},
            {QDate(2025, 6, 13), 47, 13, 9, 7, 5},  {QDate(2025, 8, 9), 47, 13, 8, 8, 5},
            {QDate(2025, 10, 5), 47, 15, 9, 5, 7},  {QDate(2025, 11, 10), 47, 13, 8, 9, 4},
            {QDate(2026, 1, 6), 47, 13, 8, 10, 4},  {QDate(2026, 3, 4), 48, 13, 8, 10, 4},
            {QDate(2026, 4, 9), 48, 12, 8, 11, 4},  {QDate(2026, 6, 5), 48, 14, 9, 8, 6},
            {QDate(2026, 8, 1), 48, 12, 8, 12, 3},  {QDate(2026, 9, 6), 48, 12, 8, 12, 3},
            {QDate(2026, 11, 2), 48, 12, 8, 13, 3},
        };
        for (const Visit& v : visits) {
            Entry e = visit(anna, true, v);
            store.add(e);
        }
        store.setDetails(anna, {QDate(1978, 4, 17), QStringLiteral("2025/0318-Т")});
        for (const Visit& v : {Visit{QDate(2026, 2, 2), 55, 15, 9, 4, 8},
                               Visit{QDate(2026, 10, 2), 55, 14, 9, 5, 7}}) {
            Entry e = visit(QStringLiteral("Петров Петр"), false, v);
            store.add(e);
        }
        if (store.state() != kelvora::journal::JournalStore::State::Ok) {
            std::fprintf(stderr, "%s\n", qPrintable(store.lastError()));
            return 1;
        }
    }

    // Who signs the report, in settings of the sample's own.
    kelvora::journal::JournalSettings::useFile(folder.filePath(QStringLiteral("settings.ini")));
    kelvora::journal::ReportSettings::save(
        {QStringLiteral("Городская поликлиника № 12, кабинет профилактики"),
         QStringLiteral("Соколова Елена Викторовна, врач-терапевт")});

    // Opened from a result, as "Журнал…" in the result window opens it: ready to record it.
    const Entry result =
        visit(QStringLiteral("Иванова Анна"), true, Visit{QDate(2026, 12, 1), 48, 12, 8, 14, 3});
    kelvora::journal::JournalWindow window(nullptr, QStringLiteral("Иванова Анна"), result, path);
    // Taller than it opens, for the panel under the chart, where the screen has room.
    window.resize(QSize(window.width(), window.height() + 140)
                      .boundedTo(window.screen()->availableGeometry().size()));
    window.show();
    if (show) {
        window.exec();
        return 0;
    }
    auto* table = window.findChild<QTableView*>(QStringLiteral("Grid1"));
    // A visit whose blood pressure, balance and statements changed since the one before, and
    // with them the verdict.
    table->selectRow(8);
    table->setCurrentIndex(table->model()->index(8, 0));
    for (int i = 0; i < 20; ++i) {
        QApplication::processEvents();
    }
    const QString windowShot = out.filePath(QStringLiteral("journal-window%1.png").arg(suffix));
    if (!window.grab().save(windowShot)) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(windowShot));
        return 1;
    }
    if (!suffix.isEmpty()) {
        return 0;
    }
    const std::optional<kelvora::journal::ReportContent> report = window.reportContent();
    const QString pdf = folder.filePath(QStringLiteral("report.pdf"));
    QString error;
    if (!report || !kelvora::journal::writeReportPdf(pdf, *report, &error)) {
        std::fprintf(stderr, "no report: %s\n", qPrintable(error));
        return 1;
    }
    const QString base = out.filePath(QStringLiteral("journal-report"));
    if (!run(QStringLiteral("pdftoppm"),
             {QStringLiteral("-r"), QStringLiteral("70"), QStringLiteral("-png"),
              QStringLiteral("-singlefile"), pdf, base})) {
        std::fprintf(stderr, "pdftoppm failed\n");
        return 1;
    }
    return 0;
}
