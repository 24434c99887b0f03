#include "journal/JournalWindow.h"

#include "assessment/InputCatalog.h"
#include "journal/AttributionPanel.h"
#include "journal/JournalChoice.h"
#include "journal/PersonDetailsDialog.h"
#include "journal/Report.h"
#include "journal/ReportSettings.h"
#include "journal/ServerAccess.h"
#include "journal/SystemDialogs.h"
#include "journal/TrendChart.h"
#include "journal/store/AttributionText.h"
#include "journal/store/CsvExport.h"
#include "journal/store/CsvImport.h"
#include "journal/store/ExportFileName.h"
#include "journal/store/Figures.h"
#include "journal/store/JournalCopies.h"
#include "journal/store/JournalStore.h"
#include "journal/store/ServerJournal.h"
#include "platform/Twips.h"
#include "platform/look/Layout.h"
#include "platform/look/MessageBox.h"
#include "platform/look/Vstiles.h"

#include <QAbstractScrollArea>
#include <QAction>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QDir>
#include <QFileInfo>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLocale>
#include <QMenu>
#include <QMenuBar>
#include <QPrinter>
#include <QProgressDialog>
#include <QScreen>
#include <QScrollBar>
#include <QSizeGrip>
#include <QSplitter>
#include <QTableView>
#include <QThread>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <initializer_list>
#include <utility>

namespace kelvora::journal {

namespace {

using platform::MessageAnswer;
using platform::MessageBox;
using platform::MessageKind;

// A table this large (some three hundred entries) is imported under a progress bar.
constexpr qint64 kImportProgressFromBytes = 512 * 1024;

// The widest the record button shows a person's name; a longer one is elided, and the button's
// tooltip and accessible name give it whole.
constexpr double kRecordNameTwips = 2000;

// The widest the line naming the journal takes; a longer name is cut in the middle, and its
// tooltip and accessible name give it whole.
constexpr double kJournalTitleTwips = 4500;

// Names the parts of a scrolled view that a screen reader lists beside its content: the
// viewport and each scroll bar with the frame around it ("Прокрутка записей").
void nameScrollParts(QAbstractScrollArea* area, const QString& what) {
    area->viewport()->setAccessibleName(area->accessibleName());
    for (QScrollBar* bar : {area->verticalScrollBar(), area->horizontalScrollBar()}) {
        const QString name =
            QStringLiteral("Прокрутка ") + what +
            (bar->orientation() == Qt::Horizontal ? QStringLiteral(" по горизонтали") : QString());
        bar->setAccessibleName(name);
        if (bar->parentWidget() && bar->parentWidget() != area) {
            bar->parentWidget()->setAccessibleName(name);
        }
    }
}

// Whether a point of the chart stands for the entry taken at `taken` (its takenLocal()).
bool isPointOf(const TrendPoint& p, const Entry& e, const QDateTime& taken) {
    return p.when == taken && p.due == e.dueAge.toDouble() &&
           p.biological == e.biologicalAge.toDouble() && p.calendar == e.calendarAge;
}

} // namespace

JournalWindow::JournalWindow(QWidget* parent, const QString& person, std::optional<Entry> pending,
                             const QString& storePath)
    : JournalWindow(parent, person, std::move(pending), JournalLocation::file(storePath)) {}

JournalWindow::JournalWindow(QWidget* parent, const QString& person, std::optional<Entry> pending,
                             const JournalLocation& location)
    : QDialog(parent), pending_(std::move(pending)) {
    if (pending_) {
        pending_->person = personName(pending_->person);
    }
    setObjectName(QStringLiteral("JournalWindow"));
    setWindowTitle(QStringLiteral("Журнал результатов"));
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowMaximizeButtonHint | Qt::WindowCloseButtonHint);
    setModal(true);
    setSizeGripEnabled(true);
    setFont(platform::uiFont());

    // The widgets are made in the order they stand on the screen, top to bottom: a screen
    // reader lists them in that order.
    auto* layout = new QVBoxLayout(this);
    makeCommands();
    layout->setMenuBar(menuBar_);
    // The toolbar right under the menu bar, as a program's window has them.
    QMargins margins = layout->contentsMargins();
    margins.setTop(0);
    layout->setContentsMargins(margins);
    layout->addWidget(toolBar_);

    auto* top = new QHBoxLayout;
    peopleCaption_ = new QLabel(QStringLiteral("&Человек:"), this);
    peopleCaption_->setObjectName(QStringLiteral("Label1"));
    people_ = new QComboBox(this);
    people_->setObjectName(QStringLiteral("Combo1"));
    people_->setAccessibleName(QStringLiteral("Человек"));
    people_->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    people_->setMinimumContentsLength(24);
    people_->setPlaceholderText(QStringLiteral("Выберите человека"));
    people_->view()->setAccessibleName(QStringLiteral("Люди в журнале"));
    peopleCaption_->setBuddy(people_);
    top->addWidget(peopleCaption_);
    top->addWidget(people_, 1);
    top->addStretch(1);
    // Which journal is open, in the room the list leaves on its right.
    journalTitle_ = new QLabel(this);
    journalTitle_->setObjectName(QStringLiteral("Label3"));
    journalTitle_->setTextFormat(Qt::PlainText);
    journalTitle_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    top->addWidget(journalTitle_);
    layout->addLayout(top);

    auto* problemRow = new QHBoxLayout;
    problem_ = new QLabel(this);
    problem_->setObjectName(QStringLiteral("Label2"));
    problem_->setAccessibleName(QStringLiteral("Состояние журнала"));
    problem_->setWordWrap(true);
    problem_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    platform::setTextColour(problem_, QColor(160, 0, 0));
    startNewButton_ = new QToolButton(this);
    startNewButton_->setObjectName(QStringLiteral("StartNew1"));
    startNewButton_->setDefaultAction(startNew_);
    startNewButton_->setToolButtonStyle(Qt::ToolButtonTextOnly);
    startNewButton_->setFocusPolicy(Qt::StrongFocus);
    problemRow->addWidget(problem_, 1);
    problemRow->addWidget(startNewButton_, 0, Qt::AlignTop);
    layout->addLayout(problemRow);

    model_ = new EntryTableModel(this);

    auto* split = new QSplitter(Qt::Vertical, this);
    split->setObjectName(QStringLiteral("Splitter1"));
    split->setAccessibleName(QStringLiteral("Записи, график и изменения"));
    split->setChildrenCollapsible(false);

    table_ = new QTableView(split);
    table_->setObjectName(QStringLiteral("Grid1"));
    table_->setAccessibleName(QStringLiteral("Записи"));
    table_->setModel(model_);
    table_->setSelectionBehavior(QAbstractItemView::SelectRows);
    table_->setSelectionMode(QAbstractItemView::SingleSelection);
    table_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Tab leaves the table for the next control; the arrow keys move within it. Enter on a
    // row and the row's menu are handled in eventFilter.
    table_->setTabKeyNavigation(false);
    table_->installEventFilter(this);
    table_->viewport()->installEventFilter(this);
    table_->setAlternatingRowColors(true);
    table_->setSortingEnabled(true);
    table_->setWordWrap(false);
    table_->verticalHeader()->hide();
    table_->verticalHeader()->setDefaultSectionSize(table_->fontMetrics().height() + 6);
    table_->horizontalHeader()->setStretchLastSection(true);
    table_->horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    table_->horizontalHeader()->setSortIndicator(Taken, Qt::DescendingOrder);
    table_->horizontalHeader()->setResizeContentsPrecision(100);

    chart_ = new TrendChart(split);
    chart_->setObjectName(QStringLiteral("Chart1"));
    // Under the chart: what changed since the person's previous entry, for the current row
    // (and nothing once a reset of the table has left no row current).
    auto* attribution = new AttributionPanel(split);
    attribution->setAccessibleName(QStringLiteral("Что изменилось с прошлой записи"));

    for (QWidget* pane : std::initializer_list<QWidget*>{table_, chart_, attribution}) {
        split->addWidget(pane);
    }
    // The splitter keeps its handles after its panes among its children; a screen reader
    // reads them in their order on the screen (handle 0, above the table, is never shown).
    const QStringList handleNames{QStringLiteral("Граница над записями"),
                                  QStringLiteral("Граница записей и графика"),
                                  QStringLiteral("Граница графика и изменений")};
    for (int i = 0; i < split->count(); ++i) {
        split->handle(i)->setAccessibleName(handleNames.value(i));
        split->handle(i)->raise();
        split->widget(i)->raise();
    }
    split->setStretchFactor(0, 1);
    split->setStretchFactor(1, 1);
    // A point clicked, or reached with the keys in the chart, selects its entry's row.
    connect(chart_, &TrendChart::pointClicked, this, [this](int index) {
        const TrendPoint& clicked = chart_->plot().points().at(index);
        for (int row = 0; row < model_->rowCount(); ++row) {
            const Entry& e = entries()[model_->entryAt(row)];
            if (isPointOf(clicked, e, e.takenLocal())) {
                table_->selectRow(row);
                table_->setCurrentIndex(model_->index(row, 0));
                table_->scrollTo(model_->index(row, 0));
                return;
            }
        }
    });
    const auto showAttribution = [this, attribution] {
        attribution->showEntry(entries(), currentEntry());
    };
    connect(table_->selectionModel(), &QItemSelectionModel::currentRowChanged, attribution,
            showAttribution);
    connect(model_, &QAbstractItemModel::modelReset, attribution, showAttribution);
    connect(model_, &QAbstractItemModel::rowsInserted, attribution, showAttribution);
    layout->addWidget(split, 1);

    nameScrollParts(table_, QStringLiteral("записей"));
    if (auto* text = attribution->findChild<QAbstractScrollArea*>()) {
        nameScrollParts(text, QStringLiteral("изменений"));
    }
    if (auto* grip = findChild<QSizeGrip*>()) {
        grip->setAccessibleName(QStringLiteral("Размер окна"));
    }
    record_->setVisible(pending_.has_value());
    showRecordTarget();

    // Tab goes in reading order: the person ("Начать новый журнал…" after it when it is
    // shown), the table, the chart, what changed, and round again. The commands are reached
    // through the menus (Alt, or the Alt letters) and their own keys.
    QWidget* previous = people_;
    for (QWidget* next :
         std::initializer_list<QWidget*>{startNewButton_, table_, chart_, attribution}) {
        setTabOrder(previous, next);
        previous = next;
    }

    connect(people_, &QComboBox::activated, this,
            [this](int index) { reload(people_->itemText(index)); });
    connect(table_->selectionModel(), &QItemSelectionModel::currentRowChanged, this, [this] {
        updateButtons();
        chart_->setCurrentPoint(pointOfCurrentRow());
    });

    openJournal(location);
    showJournalTitle();
    showStoreState();
    reload(personName(person));
    updateUndo();
    fitToScreen();
}

void JournalWindow::openJournal(const JournalLocation& location) {
    if (journal_) {
        journal_->onOthersChanges({});
    }
    file_ = nullptr;
    journal_.reset(); // its connection or file closed before the next is opened
    location_ = location;
    journal_ = openAsking(this, location);
    if (location.isServer() && journal_->state() != Journal::State::Ok) {
        const QString question =
            QStringLiteral("Не удалось открыть журнал на сервере.\n%1\n\nОткрыть локальный "
                           "журнал?")
                .arg(journal_->problem());
        if (MessageBox::show(this, MessageKind::Question, question) == MessageAnswer::Yes) {
            journal_.reset();
            location_ = JournalLocation();
            journal_ = openJournalAt(location_);
        }
    }
    file_ = dynamic_cast<JournalStore*>(journal_.get());
    journal_->onOthersChanges([this] { othersChanged(); });
}

void JournalWindow::openAt(const JournalLocation& location) {
    stopReadingCopies();
    finishDailyCopy();
    const QString shown = person();
    openJournal(location);
    outOfReach_ = false;
    // What could be undone was in the journal left.
    undoSteps_.clear();
    updateUndo();
    showJournalTitle();
    showStoreState();
    reload(shown);
    if (dailyCopyAsked_) {
        startDailyCopy();
    }
}

void JournalWindow::showJournalTitle() {
    const QString whole = QStringLiteral("Журнал: ") + journal_->title();
    journalTitle_->setText(
        QFontMetrics(journalTitle_->font())
            .elidedText(whole, Qt::ElideMiddle, qRound(platform::twipsToPx(kJournalTitleTwips))));
    journalTitle_->setAccessibleName(whole);
    journalTitle_->setToolTip(file_ ? QDir::toNativeSeparators(file_->path()) : location_.text());
    updateMinimumSize();
}

void JournalWindow::makeCommands() {
    // Each command keeps the Alt letter its button had (none taken twice in the window, the
    // menus' own letters included), and takes the standard keys Qt knows for its kind.
    const auto make = [this](const char* name, const QString& text,
                             std::optional<QKeySequence::StandardKey> standard,
                             void (JournalWindow::*handler)(), const QString& tip = {}) {
        auto* a = new QAction(text, this);
        a->setObjectName(QString::fromLatin1(name));
        QList<QKeySequence> keys;
        if (standard) {
            keys << QKeySequence::keyBindings(*standard);
        }
        const QKeySequence letter = QKeySequence::mnemonic(text);
        if (!letter.isEmpty()) {
            keys << letter;
        }
        a->setShortcuts(keys);
        a->setShortcutContext(Qt::WindowShortcut);
        if (!tip.isEmpty()) {
            a->setToolTip(tip);
            a->setStatusTip(tip);
        }
        // The window's own: the keys work whether or not a menu has been opened.
        addAction(a);
        connect(a, &QAction::triggered, this, [this, handler] { runCommand(handler); });
        return a;
    };
    using Key = QKeySequence::StandardKey;
    record_ = make("Command1", QStringLiteral("&Записать результат…"), Key::Save,
                   &JournalWindow::Command1_Click);
    import_ = make("Command11", QStringLiteral("И&мпорт CSV…"), Key::Open,
                   &JournalWindow::Command11_Click,
                   QStringLiteral("Добавить в журнал записи из таблицы, сохраненной командой "
                                  "«Экспорт CSV…» или «Экспорт CSV всех…»"));
    exportAll_ = make("Command8", QStringLiteral("Экспорт CSV &всех…"), std::nullopt,
                      &JournalWindow::Command8_Click,
                      QStringLiteral("Записи всех людей в одной таблице CSV"));
    restore_ = make("Command12", QStringLiteral("Восст&ановить из копии…"), std::nullopt,
                    &JournalWindow::Command12_Click,
                    QStringLiteral("Восстановить журнал из копии: копия делается каждый день и "
                                   "перед обновлением журнала"));
    startNew_ = make("Command7", QStringLiteral("&Начать новый журнал…"), std::nullopt,
                     &JournalWindow::Command7_Click,
                     QStringLiteral("Отложить файл журнала, который нельзя прочитать, и начать "
                                    "новый журнал"));
    close_ = make("Command6", QStringLiteral("За&крыть"), Key::Close, &JournalWindow::reject);
    undo_ =
        make("Command14", QStringLiteral("О&тменить"), Key::Undo, &JournalWindow::Command14_Click);
    reportPdf_ = make("Command4", QStringLiteral("&Отчет PDF…"), std::nullopt,
                      &JournalWindow::Command4_Click,
                      QStringLiteral("Сохранить отчет о выбранной записи в файл PDF"));
    print_ =
        make("Command5", QStringLiteral("&Печать…"), Key::Print, &JournalWindow::Command5_Click,
             QStringLiteral("Напечатать отчет о выбранной записи"));
    move_ = make("Command10", QStringLiteral("Перене&сти…"), std::nullopt,
                 &JournalWindow::Command10_Click,
                 QStringLiteral("Перенести выбранную запись другому человеку"));
    remove_ = make("Command2", QStringLiteral("&Удалить…"), Key::Delete,
                   &JournalWindow::Command2_Click, QStringLiteral("Удалить выбранную запись"));
    rename_ = make("Command9", QStringLiteral("Пере&именовать…"), std::nullopt,
                   &JournalWindow::Command9_Click,
                   QStringLiteral("Переименовать человека или объединить его записи с записями "
                                  "другого человека"));
    exportCsv_ =
        make("Command3", QStringLiteral("&Экспорт CSV…"), std::nullopt,
             &JournalWindow::Command3_Click, QStringLiteral("Записи этого человека в таблице CSV"));
    details_ = make("Command13", QStringLiteral("&Данные человека…"), std::nullopt,
                    &JournalWindow::editPersonDetails,
                    QStringLiteral("Дата рождения и номер медицинской карты человека, "
                                   "учреждение и врач для отчетов"));
    chooseServer_ = make("Command15", QStringLiteral("Журнал на се&рвере…"), std::nullopt,
                         &JournalWindow::Command15_Click,
                         QStringLiteral("Открыть журнал, который несколько рабочих мест ведут "
                                        "вместе на сервере PostgreSQL"));
    local_ = make("Command16", QStringLiteral("Локальн&ый журнал"), std::nullopt,
                  &JournalWindow::Command16_Click,
                  QStringLiteral("Вернуться к журналу в файле на этом компьютере"));
    toServer_ = make("Command17", QStringLiteral("Перенести журна&л на сервер…"), std::nullopt,
                     &JournalWindow::Command17_Click,
                     QStringLiteral("Скопировать все записи локального журнала в журнал на "
                                    "сервере; файл останется как был"));
    // On the toolbar, without the ellipsis' twin dots Qt would cut and without a letter.
    reportPdf_->setIconText(QStringLiteral("Отчет PDF…"));
    print_->setIconText(QStringLiteral("Печать…"));

    menuBar_ = new QMenuBar(this);
    menuBar_->setObjectName(QStringLiteral("MenuBar1"));
    menuBar_->setAccessibleName(QStringLiteral("Меню"));
    // Inside the window, as every other part of it; a global menu of the desktop would leave
    // a modal window without its commands.
    menuBar_->setNativeMenuBar(false);
    // A menu is named by its title, and shows the longer text of a command as its tooltip.
    const auto addMenu = [this](const char* name, const QString& title) {
        QMenu* menu = menuBar_->addMenu(title);
        menu->setObjectName(QString::fromLatin1(name));
        menu->setAccessibleName(QString(title).remove(QLatin1Char('&')));
        menu->setToolTipsVisible(true);
        return menu;
    };
    QMenu* journal = addMenu("Menu1", QStringLiteral("&Журнал"));
    journal->addAction(record_);
    journal->addSeparator();
    journal->addActions({import_, exportAll_});
    journal->addSeparator();
    journal->addActions({chooseServer_, local_, toServer_});
    journal->addSeparator();
    journal->addActions({restore_, startNew_});
    journal->addSeparator();
    journal->addAction(close_);
    QMenu* entry = addMenu("Menu2", QStringLiteral("Запис&ь"));
    entry->addAction(undo_);
    entry->addSeparator();
    entry->addActions({reportPdf_, print_});
    entry->addSeparator();
    entry->addActions({move_, remove_});
    QMenu* who = addMenu("Menu3", QStringLiteral("Ч&еловек"));
    who->addActions({rename_, details_, exportCsv_});

    toolBar_ = new QToolBar(this);
    toolBar_->setObjectName(QStringLiteral("Toolbar1"));
    toolBar_->setAccessibleName(QStringLiteral("Частые команды"));
    toolBar_->setToolButtonStyle(Qt::ToolButtonTextOnly);
    toolBar_->setMovable(false);
    toolBar_->setFloatable(false);
    toolBar_->addActions({record_, reportPdf_, print_});

    rowMenu_ = new QMenu(this);
    rowMenu_->setObjectName(QStringLiteral("RowMenu1"));
    rowMenu_->setAccessibleName(QStringLiteral("Запись"));
    rowMenu_->setToolTipsVisible(true);
    rowMenu_->addActions({reportPdf_, print_});
    rowMenu_->addSeparator();
    rowMenu_->addActions({move_, remove_});
}

QAction* JournalWindow::command(const char* name) const {
    return findChild<QAction*>(QString::fromLatin1(name), Qt::FindDirectChildrenOnly);
}

void JournalWindow::fitToScreen() {
    updateMinimumSize();
    // As designed, unless the screen's free area (the window's frame taken off, as its parent
    // has one) is smaller.
    QSize room = screen()->availableGeometry().size();
    if (const QWidget* over = parentWidget() ? parentWidget()->window() : nullptr) {
        room -= over->frameGeometry().size() - over->geometry().size();
    }
    const QSize designed = platform::twipsRect(0, 0, 18000, 10200).size();
    resize(designed.boundedTo(room).expandedTo(minimumSize()));
}

void JournalWindow::updateMinimumSize() {
    // The layout's own minimum, but as wide as the menu bar and the toolbar with every
    // caption whole (each would otherwise hide its last items behind an arrow).
    setMinimumSize(0, 0);
    layout()->invalidate();
    layout()->activate();
    QSize smallest = layout()->totalMinimumSize();
    const QMargins margins = layout()->contentsMargins();
    smallest.setWidth(std::max({smallest.width(), menuBar_->sizeHint().width(),
                                toolBar_->sizeHint().width() + margins.left() + margins.right()}));
    setMinimumSize(smallest.boundedTo(screen()->availableGeometry().size()));
}

JournalWindow::~JournalWindow() {
    stopReadingCopies();
    finishDailyCopy();
}

void JournalWindow::done(int result) {
    stopReadingCopies();
    QDialog::done(result);
}

void JournalWindow::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    if (!dailyCopyAsked_) {
        dailyCopyAsked_ = true;
        // Once the window is on the screen, and off its thread.
        QMetaObject::invokeMethod(this, &JournalWindow::startDailyCopy, Qt::QueuedConnection);
    }
}

void JournalWindow::startDailyCopy() {
    // A server's journal is copied by the server.
    if (dailyCopier_.running() || !file_ || file_->state() != Journal::State::Ok ||
        file_->readOnly()) {
        return;
    }
    dailyCopier_.start(file_->path(), CopyClock::now(), this, [this] { finishDailyCopy(); });
}

void JournalWindow::finishDailyCopy() {
    const std::optional<DailyCopier::Outcome> outcome = dailyCopier_.finish();
    if (!outcome) {
        return;
    }
    if (!outcome->error.isEmpty()) {
        qWarning("The journal's daily copy failed: %s", qPrintable(outcome->error));
    }
    emit dailyCopyFinished(outcome->path);
}

QString JournalWindow::person() const {
    return people_->currentText();
}

void JournalWindow::showStoreState() {
    const Journal::State state = journal_->state();
    QString text;
    if (!file_) {
        // The server's own words: which server, and what went wrong there.
        if (state != Journal::State::Ok) {
            text = QStringLiteral("Не удалось открыть журнал на сервере.\n") + journal_->problem();
        } else if (serverOutOfReach()) {
            text = journal_->problem();
        }
    } else {
        switch (state) {
        case Journal::State::Ok:
            if (file_->readOnly()) {
                text = QStringLiteral("Журнал открыт только для чтения: в его файл или папку "
                                      "нельзя записывать. Записи можно смотреть, экспортировать "
                                      "и печатать, но не изменять.\n%1");
            }
            break;
        case Journal::State::Damaged:
            text = QStringLiteral("Файл журнала поврежден или не является журналом этой "
                                  "программы, поэтому его нельзя прочитать. Файл оставлен без "
                                  "изменений:\n%1");
            break;
        case Journal::State::Newer:
            text = QStringLiteral("Журнал записан более новой версией программы, и эта версия не "
                                  "может его прочитать. Файл оставлен без изменений:\n%1");
            break;
        case Journal::State::Unavailable:
            text = QStringLiteral("Не удалось открыть файл журнала:\n%1\n") + file_->problem();
            break;
        }
        text = text.isEmpty() ? text : text.arg(QDir::toNativeSeparators(file_->path()));
    }
    const bool bad = !text.isEmpty();
    problem_->setText(text);
    problem_->setVisible(bad);
    // Never for a journal that may not be written: it can be neither moved aside nor replaced
    // (and may well be sound, read while another computer writes it); never for a server's.
    const bool replaceable = file_ &&
                             (state == Journal::State::Damaged || state == Journal::State::Newer) &&
                             !file_->readOnly();
    startNew_->setEnabled(replaceable);
    if (startNewButton_->isVisibleTo(this) != replaceable) {
        startNewButton_->setVisible(replaceable);
        updateMinimumSize();
    }
    // On a server, "Восстановить…" says who keeps its copies.
    restore_->setStatusTip(file_ ? QStringLiteral("Восстановить журнал из копии: копия делается "
                                                  "каждый день и перед обновлением журнала")
                                 : QStringLiteral("Копии журнала на сервере делает и "
                                                  "восстанавливает сам сервер"));
    restore_->setToolTip(restore_->statusTip());
}

void JournalWindow::showRecordTarget() {
    const QString target = pending_ ? pending_->person : QString();
    QWidget* onToolbar = toolBar_->widgetForAction(record_);
    if (target.isEmpty()) {
        record_->setText(QStringLiteral("&Записать результат…"));
        record_->setIconText(QStringLiteral("Записать результат…"));
        record_->setToolTip(QStringLiteral("Записать результат, указав, для кого"));
        onToolbar->setAccessibleName(QString());
    } else {
        const QString caption = QStringLiteral("Записать для: ");
        QString shown = QFontMetrics(font()).elidedText(
            target, Qt::ElideRight, qRound(platform::twipsToPx(kRecordNameTwips)));
        shown.replace(QLatin1Char('&'), QLatin1String("&&")); // no name makes a shortcut
        record_->setText(QLatin1Char('&') + caption + shown);
        record_->setIconText(caption + shown);
        // The name whole in the tooltip, and for a screen reader on the toolbar.
        record_->setToolTip(caption + target);
        onToolbar->setAccessibleName(caption + target);
    }
    // The Alt letter stays; the standard key is kept beside it.
    updateMinimumSize();
}

void JournalWindow::reload(const QString& person) {
    const bool ok = journal_->state() == Journal::State::Ok;
    QStringList people = ok ? journal_->people() : QStringList();
    // The person asked for stays in the list though they have no entries yet; with none
    // asked for, the list shows its placeholder.
    if (!person.isEmpty() && !people.contains(person)) {
        people.prepend(person);
    }
    {
        const QSignalBlocker quiet(people_);
        people_->clear();
        people_->addItems(people);
        people_->setCurrentIndex(static_cast<int>(people.indexOf(person)));
    }
    fillTable(ok && !person.isEmpty() ? journal_->entries(person) : QList<Entry>());
    QList<TrendPoint> points;
    points.reserve(entries().size());
    for (const Entry& e : entries()) {
        points.append(trendPointOf(e));
    }
    chart_->setPoints(std::move(points));
    chart_->setCurrentPoint(pointOfCurrentRow());
    // Read from the server again: what it shows is the journal as it is now.
    if (outOfReach_ && !serverOutOfReach()) {
        outOfReach_ = false;
    }
    // Reading may have found the journal damaged, or the server back.
    showStoreState();
    updateButtons();
}

void JournalWindow::runCommand(void (JournalWindow::*handler)()) {
    ++running_;
    (this->*handler)();
    --running_;
    // The server back after it was out of reach: what other workstations changed meanwhile
    // was not heard.
    if (outOfReach_ && !serverOutOfReach()) {
        outOfReach_ = false;
        othersChanged_ = true;
    }
    if (running_ == 0 && othersChanged_) {
        showOthersChanges();
    }
}

void JournalWindow::othersChanged() {
    // Not under a command's feet (its question may be open): once it is done.
    if (running_ > 0) {
        othersChanged_ = true;
        return;
    }
    showOthersChanges();
}

void JournalWindow::showOthersChanges() {
    othersChanged_ = false;
    if (journal_->state() != Journal::State::Ok) {
        return;
    }
    const Entry* current = currentEntry();
    const qint64 id = current ? current->id : 0;
    const int row = table_->currentIndex().row();
    QScrollBar* vertical = table_->verticalScrollBar();
    QScrollBar* horizontal = table_->horizontalScrollBar();
    const int down = vertical->value();
    const int across = horizontal->value();
    reload(person());
    // The entry chosen stays chosen wherever it is now; when it has gone, the row in its place.
    int chosen = id != 0 ? model_->rowOf(id) : -1;
    if (chosen < 0 && row >= 0 && model_->rowCount() > 0) {
        chosen = std::min(row, model_->rowCount() - 1);
    }
    if (chosen >= 0) {
        table_->selectRow(chosen);
        table_->setCurrentIndex(model_->index(chosen, 0));
    }
    vertical->setValue(down);
    horizontal->setValue(across);
    emit othersChangesShown();
}

bool JournalWindow::serverOutOfReach() const {
    return !file_ && journal_->cause() == Journal::Cause::Lost;
}

void JournalWindow::commandFailed(const QString& what, const QString& person) {
    const QString why = journal_->problem();
    MessageBox::show(this, MessageKind::Refusal,
                     why.isEmpty() ? what : what + QLatin1Char('\n') + why);
    if (serverOutOfReach()) {
        // Nothing can be read either: the window keeps what it shows, and says why.
        outOfReach_ = true;
        showStoreState();
        return;
    }
    // Refused for what another workstation changed, or failed: the journal as it is now.
    reload(person);
}

void JournalWindow::fillTable(QList<Entry> entries) {
    const QHeaderView* header = table_->horizontalHeader();
    model_->setEntries(std::move(entries), header->sortIndicatorSection(),
                       header->sortIndicatorOrder());
    table_->resizeColumnsToContents();
    selectFirstRow();
}

void JournalWindow::selectFirstRow() {
    if (model_->rowCount() > 0) {
        table_->selectRow(0);
        table_->setCurrentIndex(model_->index(0, 0));
    }
}

const QList<Entry>& JournalWindow::entries() const {
    return model_->entries();
}

int JournalWindow::pointOfCurrentRow() const {
    const Entry* e = currentEntry();
    if (!e) {
        return -1;
    }
    const QDateTime taken = e->takenLocal();
    const QList<TrendPoint>& points = chart_->plot().points();
    for (int i = 0; i < points.size(); ++i) {
        if (isPointOf(points[i], *e, taken)) {
            return i;
        }
    }
    return -1;
}

void JournalWindow::showCurrentRowInChart() {
    const int point = pointOfCurrentRow();
    if (point < 0) {
        return;
    }
    chart_->setCurrentPoint(point);
    chart_->setFocus(Qt::OtherFocusReason);
}

bool JournalWindow::eventFilter(QObject* watched, QEvent* event) {
    if (watched == table_ && event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        const bool enter = key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter;
        if (enter && (key->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier) {
            // Shown in the chart; the dialog stays open.
            showCurrentRowInChart();
            return true;
        }
    }
    if ((watched == table_ || watched == table_->viewport()) &&
        event->type() == QEvent::ContextMenu) {
        auto* menu = static_cast<QContextMenuEvent*>(event);
        const QPoint at =
            watched == table_ ? table_->viewport()->mapFrom(table_, menu->pos()) : menu->pos();
        showRowMenu(at, menu->globalPos(), menu->reason() == QContextMenuEvent::Keyboard);
        return true;
    }
    return QDialog::eventFilter(watched, event);
}

void JournalWindow::showRowMenu(const QPoint& viewportPos, const QPoint& globalPos,
                                bool fromKeyboard) {
    QModelIndex row = table_->currentIndex();
    QPoint at = globalPos;
    if (fromKeyboard) {
        // The menu key: the current row's menu, under its first cell.
        if (!row.isValid()) {
            return;
        }
        const QRect cell = table_->visualRect(model_->index(row.row(), 0));
        at = table_->viewport()->mapToGlobal(cell.bottomLeft());
    } else {
        // A right-click on a row chooses it first; beside the rows there is no menu.
        row = table_->indexAt(viewportPos);
        if (!row.isValid()) {
            return;
        }
        table_->selectRow(row.row());
        table_->setCurrentIndex(model_->index(row.row(), row.column()));
    }
    rowMenu_->popup(at);
}

QList<Entry> JournalWindow::shownEntries() const {
    QList<Entry> shown;
    for (int row = 0; row < model_->rowCount(); ++row) {
        shown.append(entries()[model_->entryAt(row)]);
    }
    return shown;
}

const Entry* JournalWindow::currentEntry() const {
    const QModelIndex current = table_->currentIndex();
    if (!current.isValid()) {
        return nullptr;
    }
    const int index = model_->entryAt(current.row());
    return index < 0 ? nullptr : &entries()[index];
}

void JournalWindow::updateButtons() {
    const bool ok = journal_->state() == Journal::State::Ok;
    const bool writable = ok && !journal_->readOnly();
    record_->setEnabled(writable && pending_ && !recorded_);
    remove_->setEnabled(writable && currentEntry() != nullptr);
    exportCsv_->setEnabled(ok && !entries().isEmpty());
    // The list holds the shown person (if any) and everyone with entries.
    const int others = static_cast<int>(people_->count()) - (person().isEmpty() ? 0 : 1);
    exportAll_->setEnabled(ok && (!entries().isEmpty() || others > 0));
    rename_->setEnabled(ok && !entries().isEmpty());
    move_->setEnabled(ok && currentEntry() != nullptr);
    import_->setEnabled(writable);
    const bool reportable = !entries().isEmpty() || (pending_ && !recorded_);
    reportPdf_->setEnabled(reportable);
    print_->setEnabled(reportable);
    people_->setEnabled(ok);
    details_->setEnabled(ok && !person().isEmpty());
    // A damaged or newer journal can be replaced by a copy too; on a server the command says
    // who keeps its copies.
    restore_->setEnabled(!file_ || (file_->state() != Journal::State::Unavailable &&
                                    !file_->readOnly() && !copyReader_));
    // Back to the user's own file from a server's journal or another file.
    local_->setEnabled(!(location_ == JournalLocation()));
    undo_->setEnabled(writable && !undoSteps_.isEmpty());
}

void JournalWindow::Command1_Click() {
    if (!pending_ || recorded_) {
        return;
    }
    Entry entry = *pending_;
    if (entry.person.isEmpty()) {
        // No name in the main window: asked for, never piled under one nameless person.
        const std::optional<QString> name = askPerson(
            QStringLiteral("Записать результат"), QStringLiteral("Для кого записать результат?"),
            journal_->people(), QString());
        if (!name) {
            return;
        }
        entry.person = *name;
    }
    // The entry is taken when it is recorded.
    entry.takenUtc = QDateTime::currentDateTimeUtc();
    entry.utcOffsetSeconds = entry.takenUtc.toLocalTime().offsetFromUtc();
    if (!journal_->add(entry)) {
        // The result stays, to be recorded once the journal can take it.
        MessageBox::show(this, MessageKind::Refusal,
                         QStringLiteral("Не удалось записать результат в журнал.\n") +
                             journal_->problem());
        outOfReach_ = outOfReach_ || serverOutOfReach();
        showStoreState();
        return;
    }
    recorded_ = true;
    pending_->person = entry.person;
    showRecordTarget();
    if (entry.person != person() || !people_->isEnabled()) {
        reload(entry.person);
        return;
    }
    // The person shown: the new entry joins the table and the chart without reading the
    // person's entries again.
    model_->insertEntry(entry);
    selectFirstRow();
    QList<TrendPoint> points = chart_->plot().points();
    points.append(trendPointOf(entry));
    chart_->setPoints(std::move(points));
    chart_->setCurrentPoint(pointOfCurrentRow());
    // Recording may have found the journal damaged.
    showStoreState();
    updateButtons();
}

void JournalWindow::Command2_Click() {
    const Entry* e = currentEntry();
    if (!e || journal_->state() != Journal::State::Ok || journal_->readOnly()) {
        return;
    }
    const Entry removed = *e;
    const QString question = QStringLiteral("Удалить запись от %1?").arg(shownTime(removed));
    if (MessageBox::show(this, MessageKind::RiskyQuestion, question) != MessageAnswer::Yes) {
        return;
    }
    // Their details go with a person's last entry; undone, the entry brings them back.
    const PersonDetails details = journal_->details(removed.person);
    if (!journal_->remove(removed.id)) {
        commandFailed(QStringLiteral("Не удалось удалить запись."), person());
        return;
    }
    UndoStep step;
    step.kind = UndoStep::Kind::Delete;
    step.entry = removed;
    step.fromDetails = details;
    pushUndo(step);
    reload(person());
}

std::optional<QString> JournalWindow::askPerson(const QString& caption, const QString& label,
                                                const QStringList& offered,
                                                const QString& initial) {
    const std::optional<QString> typed =
        SystemDialogs::askText(this, caption, label, offered, initial);
    if (!typed) {
        return std::nullopt;
    }
    const QString name = personName(*typed);
    if (name.isEmpty()) {
        MessageBox::show(this, MessageKind::Refusal,
                         QStringLiteral("Имя человека не может быть пустым."));
        return std::nullopt;
    }
    return name;
}

void JournalWindow::Command9_Click() {
    const QString from = person();
    if (from.isEmpty() || entries().isEmpty() || journal_->state() != Journal::State::Ok) {
        return;
    }
    QStringList others = journal_->people();
    others.removeAll(from);
    const std::optional<QString> to =
        askPerson(QStringLiteral("Переименовать"), QStringLiteral("Новое имя для «%1»:").arg(from),
                  others, from);
    if (!to || *to == from) {
        return;
    }
    const bool merge = others.contains(*to);
    if (merge) {
        const QString question =
            QStringLiteral("В журнале уже есть «%1». Объединить записи «%2» с записями «%1»?")
                .arg(*to, from);
        if (!confirmJoin(entries(), journal_->entries(*to),
                         QStringLiteral("записей «%1»").arg(from),
                         QStringLiteral("записей «%1»").arg(*to), question, true)) {
            return;
        }
    }
    QList<qint64> ids;
    for (const Entry& e : entries()) {
        ids.append(e.id);
    }
    const PersonDetails fromDetails = journal_->details(from);
    const PersonDetails toDetails = journal_->details(*to);
    // Only the entries shown are renamed: one that came in since (another program's) stays.
    if (!journal_->moveEntries(ids, from, *to)) {
        commandFailed(QStringLiteral("Не удалось переименовать «%1».").arg(from), from);
        return;
    }
    UndoStep step;
    step.kind = merge ? UndoStep::Kind::Merge : UndoStep::Kind::Rename;
    step.from = from;
    step.to = *to;
    step.ids = ids;
    step.fromDetails = fromDetails;
    step.toDetails = toDetails;
    // The result waiting to be recorded for that person goes with the name.
    if (pending_ && !recorded_ && pending_->person == from) {
        pending_->person = *to;
        step.pendingFollowed = true;
        showRecordTarget();
    }
    pushUndo(step);
    reload(*to);
    emit personRenamed(from, *to);
}

void JournalWindow::Command10_Click() {
    const Entry* e = currentEntry();
    if (!e || journal_->state() != Journal::State::Ok) {
        return;
    }
    const Entry moving = *e;
    const QString from = person();
    const int row = table_->currentIndex().row();
    QStringList others = journal_->people();
    others.removeAll(from);
    const std::optional<QString> to = askPerson(
        QStringLiteral("Перенести запись"),
        QStringLiteral("Кому перенести запись от %1?").arg(shownTime(moving)), others, QString());
    if (!to || *to == from) {
        return;
    }
    if (!confirmJoin(
            {moving}, journal_->entries(*to), QStringLiteral("переносимой записи"),
            QStringLiteral("записей «%1»").arg(*to),
            QStringLiteral("Все равно перенести запись от %1 к «%2»?").arg(shownTime(moving), *to),
            false)) {
        return;
    }
    const PersonDetails fromDetails = journal_->details(from);
    const PersonDetails toDetails = journal_->details(*to);
    if (!journal_->moveEntries({moving.id}, from, *to)) {
        commandFailed(QStringLiteral("Не удалось перенести запись."), from);
        return;
    }
    UndoStep step;
    step.kind = UndoStep::Kind::Move;
    step.entry = moving;
    step.from = from;
    step.to = *to;
    step.fromDetails = fromDetails;
    step.toDetails = toDetails;
    pushUndo(step);
    // The person shown stays while they have entries left, so that a pile of entries is
    // sorted out one after another, the next one selected in the moved one's place. A person
    // with none left is gone from the journal, and the window follows the entry.
    if (journal_->entries(from).isEmpty()) {
        reload(*to);
        return;
    }
    reload(from);
    const int next = std::min(row, model_->rowCount() - 1);
    table_->selectRow(next);
    table_->setCurrentIndex(model_->index(next, 0));
}

namespace {

QString sexWord(kelvora::Sex sex) {
    return sex == kelvora::Sex::Female ? QStringLiteral("женский") : QStringLiteral("мужской");
}

// "женский", "мужской" or "мужской и женский": the sexes of the entries.
QString sexesOf(const QList<Entry>& entries) {
    bool male = false;
    bool female = false;
    for (const Entry& e : entries) {
        (e.inputs.sex == kelvora::Sex::Female ? female : male) = true;
    }
    if (male && female) {
        return QStringLiteral("мужской и женский");
    }
    return sexWord(female ? kelvora::Sex::Female : kelvora::Sex::Male);
}

} // namespace

bool JournalWindow::confirmJoin(const QList<Entry>& moving, const QList<Entry>& staying,
                                const QString& movingWho, const QString& stayingWho,
                                const QString& question, bool askAnyway) {
    QStringList doubts;
    // A pair of one entry of each side with different sexes.
    bool mixed = false;
    for (const Entry& a : moving) {
        for (const Entry& b : staying) {
            if (a.inputs.sex != b.inputs.sex) {
                mixed = true;
                break;
            }
        }
        if (mixed) {
            break;
        }
    }
    if (mixed) {
        doubts << QStringLiteral("Пол не совпадает: у %1 — %2, у %3 — %4.")
                      .arg(movingWho, sexesOf(moving), stayingWho, sexesOf(staying));
    }
    // Together in time order, the first place where one side's entry follows the other's
    // with a smaller calendar age.
    struct Dated {
        const Entry* entry;
        bool moving;
    };
    QList<Dated> together;
    for (const Entry& e : moving) {
        together.append({&e, true});
    }
    for (const Entry& e : staying) {
        together.append({&e, false});
    }
    std::stable_sort(together.begin(), together.end(), [](const Dated& a, const Dated& b) {
        return a.entry->takenUtc < b.entry->takenUtc;
    });
    for (qsizetype i = 1; i < together.size(); ++i) {
        const Dated& before = together[i - 1];
        const Dated& after = together[i];
        if (before.moving != after.moving && after.entry->calendarAge < before.entry->calendarAge) {
            const auto dated = [](const Entry& e) {
                return assessment::ageText(e.calendarAge) + QStringLiteral(" (") +
                       e.takenLocal().toString(QStringLiteral("dd.MM.yyyy")) + QLatin1Char(')');
            };
            doubts << QStringLiteral("Календарный возраст пойдет назад: %1, затем %2.")
                          .arg(dated(*before.entry), dated(*after.entry));
            break;
        }
    }
    if (doubts.isEmpty() && !askAnyway) {
        return true;
    }
    const QString text = doubts.isEmpty()
                             ? question
                             : doubts.join(QLatin1Char('\n')) + QStringLiteral("\n\n") + question;
    return MessageBox::show(this, MessageKind::RiskyQuestion, text) == MessageAnswer::Yes;
}

void JournalWindow::pushUndo(UndoStep step) {
    undoSteps_.append(std::move(step));
    updateUndo();
}

QString JournalWindow::undoText() const {
    if (undoSteps_.isEmpty()) {
        return QString();
    }
    switch (undoSteps_.back().kind) {
    case UndoStep::Kind::Delete:
        return QStringLiteral("Отменить удаление записи");
    case UndoStep::Kind::Move:
        return QStringLiteral("Отменить перенос записи");
    case UndoStep::Kind::Rename:
        return QStringLiteral("Отменить переименование");
    case UndoStep::Kind::Merge:
        return QStringLiteral("Отменить объединение");
    }
    return QString();
}

void JournalWindow::updateUndo() {
    const QString text = undoText();
    // "О&тменить …": the letter stays where it is whatever follows.
    undo_->setText(QStringLiteral("О&тменить") + text.mid(8));
    undo_->setToolTip(text.isEmpty() ? QStringLiteral("Нечего отменять") : text);
    updateButtons();
}

void JournalWindow::selectEntry(qint64 id) {
    const int row = model_->rowOf(id);
    if (row >= 0) {
        table_->selectRow(row);
        table_->setCurrentIndex(model_->index(row, 0));
        table_->scrollTo(model_->index(row, 0));
    }
}

void JournalWindow::Command14_Click() {
    if (undoSteps_.isEmpty() || journal_->state() != Journal::State::Ok || journal_->readOnly()) {
        return;
    }
    const UndoStep step = undoSteps_.back();
    const auto refuse = [this](const QString& why) {
        // Impossible now, and so for good: the step goes.
        undoSteps_.removeLast();
        MessageBox::show(this, MessageKind::Refusal, why);
        updateUndo();
    };
    const auto failed = [this](const QString& what) {
        // The disk, the file or the server failed: the step stays, to be tried again.
        commandFailed(what, person());
    };
    switch (step.kind) {
    case UndoStep::Kind::Delete: {
        Entry back = step.entry;
        if (!journal_->putBack(back, step.fromDetails)) {
            if (journal_->entryPresent()) {
                refuse(
                    QStringLiteral("Удаление не отменено: запись от %1 уже снова есть в журнале.")
                        .arg(shownTime(step.entry)));
                reload(person());
            } else {
                failed(QStringLiteral("Не удалось вернуть запись."));
            }
            return;
        }
        // Back under another id when a new entry has taken its own: older steps that name it
        // follow it.
        for (UndoStep& older : undoSteps_) {
            if (older.entry.id == step.entry.id) {
                older.entry.id = back.id;
            }
            std::replace(older.ids.begin(), older.ids.end(), step.entry.id, back.id);
        }
        undoSteps_.removeLast();
        reload(back.person);
        selectEntry(back.id);
        break;
    }
    case UndoStep::Kind::Move:
        if (!journal_->moveEntries({step.entry.id}, step.to, step.from,
                                   {{step.from, step.fromDetails}, {step.to, step.toDetails}})) {
            if (journal_->entryMissing()) {
                refuse(QStringLiteral("Перенос не отменен: запись от %1 больше не числится за "
                                      "«%2».")
                           .arg(shownTime(step.entry), step.to));
                reload(person());
            } else {
                failed(QStringLiteral("Не удалось вернуть запись."));
            }
            return;
        }
        undoSteps_.removeLast();
        reload(step.from);
        selectEntry(step.entry.id);
        break;
    case UndoStep::Kind::Rename:
    case UndoStep::Kind::Merge:
        if (!journal_->moveEntries(step.ids, step.to, step.from,
                                   {{step.from, step.fromDetails}, {step.to, step.toDetails}})) {
            if (journal_->entryMissing()) {
                refuse((step.kind == UndoStep::Kind::Merge
                            ? QStringLiteral("Объединение не отменено: ")
                            : QStringLiteral("Переименование не отменено: ")) +
                       QStringLiteral("записи, которые были у «%1», уже не все числятся за «%2».")
                           .arg(step.from, step.to));
                reload(person());
            } else {
                failed(QStringLiteral("Не удалось вернуть имя «%1».").arg(step.from));
            }
            return;
        }
        undoSteps_.removeLast();
        if (step.pendingFollowed && pending_ && !recorded_ && pending_->person == step.to) {
            pending_->person = step.from;
            showRecordTarget();
        }
        reload(step.from);
        emit personRenameUndone(step.from, step.to);
        break;
    }
    updateUndo();
}

void JournalWindow::Command11_Click() {
    if (journal_->state() != Journal::State::Ok || journal_->readOnly()) {
        return;
    }
    const QString path = SystemDialogs::openFileName(this, QStringLiteral("Импорт записей"),
                                                     QStringLiteral("Таблица CSV (*.csv)"));
    if (path.isEmpty()) {
        return;
    }
    // A large table takes a moment: a bar shows how far it has got, reading first, then
    // adding, and it can be cancelled until the end.
    std::unique_ptr<QProgressDialog> progress;
    if (QFileInfo(path).size() >= kImportProgressFromBytes) {
        progress = std::make_unique<QProgressDialog>(QStringLiteral("Чтение файла…"),
                                                     QStringLiteral("Отмена"), 0, 2000, this);
        progress->setObjectName(QStringLiteral("ImportProgress"));
        progress->setWindowTitle(QStringLiteral("Импорт записей"));
        progress->setWindowModality(Qt::WindowModal);
        progress->setMinimumDuration(0);
        progress->setAutoClose(false);
        progress->setAutoReset(false);
        progress->setValue(0);
    }
    // Per mille of each half, and whether to go on.
    const auto step = [&progress](int half, qint64 done, qint64 total) {
        if (!progress) {
            return true;
        }
        progress->setValue(half * 1000 + static_cast<int>(total > 0 ? done * 1000 / total : 0));
        return !progress->wasCanceled();
    };
    const QString where = QDir::toNativeSeparators(path);
    const QString nothing = QStringLiteral("Импорт отменен: в журнале ничего не изменилось.");
    CsvReading reading =
        readCsv(path, [&step](qint64 done, qint64 total) { return step(0, done, total); });
    if (reading.cancelled) {
        progress.reset();
        MessageBox::show(this, MessageKind::Information, nothing);
        return;
    }
    if (!reading.ok()) {
        progress.reset();
        // The reader's own words: the line and what is wrong there, or why the file could
        // not be read at all.
        MessageBox::show(this, MessageKind::Refusal,
                         QStringLiteral("Записи из файла\n%1\nне добавлены, в журнале ничего не "
                                        "изменилось.\n%2")
                             .arg(where, reading.error));
        return;
    }
    if (progress) {
        progress->setLabelText(QStringLiteral("Добавление записей в журнал…"));
    }
    // A table saved back by a spreadsheet may have lost the seconds: its entries still count
    // as there already when the journal holds them.
    matchWholeMinutes(reading, *journal_);
    Journal::Added count;
    const bool stored =
        journal_->addMissing(reading.entries, &count, [&step](qsizetype done, qsizetype total) {
            return step(1, done, total);
        });
    const bool cancelled = progress && progress->wasCanceled();
    progress.reset();
    if (!stored) {
        MessageBox::show(this, cancelled ? MessageKind::Information : MessageKind::Refusal,
                         cancelled ? nothing
                                   : QStringLiteral("Не удалось добавить записи в журнал.\n") +
                                         journal_->problem());
        return;
    }
    // With nobody shown, the window turns to the first person of the table.
    QString shown = person();
    if (shown.isEmpty() && count.added > 0) {
        for (const Entry& e : reading.entries) {
            if (e.id != 0) {
                shown = e.person;
                break;
            }
        }
    }
    reload(shown);
    MessageBox::show(this, MessageKind::Information,
                     QStringLiteral("Добавлено записей: %1, уже были в журнале: %2")
                         .arg(count.added)
                         .arg(count.present));
}

void JournalWindow::Command3_Click() {
    exportEntries(entries(), QStringLiteral("Экспорт записей"),
                  exportFileName(person(), QStringLiteral(" - журнал.csv")));
}

void JournalWindow::Command8_Click() {
    exportEntries(everyonesEntries(*journal_), QStringLiteral("Экспорт записей всех людей"),
                  QStringLiteral("Все люди - журнал.csv"));
}

void JournalWindow::exportEntries(const QList<Entry>& entries, const QString& title,
                                  const QString& suggestedName) {
    if (entries.isEmpty()) {
        return;
    }
    const QString path = SystemDialogs::saveFileName(this, title, suggestedName,
                                                     QStringLiteral("Таблица CSV (*.csv)"));
    if (path.isEmpty()) {
        return;
    }
    QString error;
    if (!writeCsv(path, entries, &error)) {
        MessageBox::show(this, MessageKind::Refusal,
                         QStringLiteral("Не удалось сохранить записи в файл.\n") + error);
        return;
    }
    MessageBox::show(this, MessageKind::Information,
                     QStringLiteral("Записи сохранены в файл\n") + QDir::toNativeSeparators(path));
}

std::optional<ReportContent> JournalWindow::reportContent() const {
    // The current entry, or the newest; with none, the result not yet recorded.
    const QModelIndex current = table_->currentIndex();
    qsizetype reported = current.isValid() ? model_->entryAt(current.row()) : -1;
    if (reported < 0 && !entries().isEmpty()) {
        reported = 0;
    }
    QList<Entry> history = entries();
    if (reported < 0) {
        if (!pending_ || recorded_) {
            return std::nullopt;
        }
        history = {*pending_};
        reported = 0;
    }
    return reportContentOf(history, reported, journal_->details(reportPerson(history.at(reported))),
                           ReportSettings::load(), QDate::currentDate());
}

void JournalWindow::Command4_Click() {
    const std::optional<ReportContent> content = reportContent();
    if (!content) {
        return;
    }
    const QString path =
        SystemDialogs::saveFileName(this, QStringLiteral("Отчет PDF"),
                                    exportFileName(content->person, QStringLiteral(" - отчет.pdf")),
                                    QStringLiteral("Документ PDF (*.pdf)"));
    if (path.isEmpty()) {
        return;
    }
    QString error;
    if (!writeReportPdf(path, *content, &error)) {
        MessageBox::show(this, MessageKind::Refusal, error);
        return;
    }
    MessageBox::show(this, MessageKind::Information,
                     QStringLiteral("Отчет сохранен в файл\n") + QDir::toNativeSeparators(path));
}

void JournalWindow::Command5_Click() {
    const std::optional<ReportContent> content = reportContent();
    if (!content) {
        return;
    }
    QPrinter printer(QPrinter::HighResolution);
    if (!SystemDialogs::choosePrinter(this, printer)) {
        return;
    }
    if (!printReport(printer, *content)) {
        MessageBox::show(this, MessageKind::Refusal,
                         QStringLiteral("Не удалось напечатать отчет."));
    }
}

void JournalWindow::editPersonDetails() {
    const QString shown = person();
    if (shown.isEmpty() || journal_->state() != Journal::State::Ok) {
        return;
    }
    const bool writable = !journal_->readOnly();
    PersonDetailsDialog dialog(this, shown, journal_->details(shown), writable,
                               ReportSettings::load());
    if (dialog.exec() != QDialog::Accepted) {
        return;
    }
    if (!ReportSettings::save(dialog.signing())) {
        MessageBox::show(this, MessageKind::Refusal,
                         QStringLiteral("Не удалось сохранить учреждение и врача в настройках "
                                        "программы."));
    }
    if (writable && dialog.details() != journal_->details(shown) &&
        !journal_->setDetails(shown, dialog.details())) {
        MessageBox::show(this, MessageKind::Refusal,
                         QStringLiteral("Не удалось сохранить данные человека.\n") +
                             journal_->problem());
    }
}

void JournalWindow::Command7_Click() {
    if (!file_ || file_->readOnly()) {
        return;
    }
    finishDailyCopy();
    const QString question =
        QStringLiteral("Переименовать старый файл журнала и начать новый журнал? Старый файл "
                       "останется в той же папке.");
    if (MessageBox::show(this, MessageKind::Question, question) != MessageAnswer::Yes) {
        return;
    }
    const QString moved = file_->moveAsideAndStartNew();
    // What could be undone was in the journal put aside.
    undoSteps_.clear();
    updateUndo();
    if (moved.isEmpty()) {
        MessageBox::show(this, MessageKind::Refusal,
                         QStringLiteral("Не удалось переименовать старый файл журнала."));
    } else {
        MessageBox::show(
            this, MessageKind::Information,
            QStringLiteral("Старый журнал сохранен под именем\n%1\nНачат новый журнал.")
                .arg(QDir::toNativeSeparators(moved)));
    }
    showStoreState();
    reload(person());
}

namespace {

// The longest name the list of copies shows whole; a longer one ends in "…".
constexpr qsizetype kCopyNameLength = 40;

// A copy as the list of copies shows it: when it was made, how many entries and people it
// holds and its newest entry, and why it was made when that was not the day's first opening.
QString copyTitle(const JournalCopy& copy) {
    const QLocale russian(QLocale::Russian);
    QString title =
        copy.made.toString(QStringLiteral("dd.MM.yyyy HH:mm:ss")) + QStringLiteral(" — ");
    if (copy.entries < 0) {
        title += QStringLiteral("не читается");
    } else {
        title += QStringLiteral("записей: ") + russian.toString(copy.entries) +
                 QStringLiteral(", людей: ") + russian.toString(copy.people);
        if (copy.newest.isValid()) {
            QString name = copy.newestPerson;
            if (name.size() > kCopyNameLength) {
                name = name.left(kCopyNameLength - 1) + QChar(0x2026);
            }
            title += QStringLiteral(", последняя запись ") +
                     copy.newest.toString(QStringLiteral("dd.MM.yyyy HH:mm")) +
                     QStringLiteral(" (") + name + QLatin1Char(')');
        }
    }
    if (copy.kind == CopyKind::BeforeUpgrade) {
        title += QStringLiteral(" (перед обновлением журнала)");
    } else if (copy.kind == CopyKind::BeforeRestore) {
        title += QStringLiteral(" (перед восстановлением из копии)");
    }
    if (copy.future) {
        // Made while the clock was ahead: listed after the others.
        title += QStringLiteral(" (дата позже текущей)");
    }
    return title;
}

// "3 записи, сделанные после этой копии, уйдут из журнала (они останутся в копии
// заменяемого журнала).", the words agreeing with the number.
QString leavingText(int count) {
    const int lastTwo = count % 100;
    const int last = count % 10;
    const bool one = last == 1 && lastTwo != 11;
    const bool few = last >= 2 && last <= 4 && (lastTwo < 12 || lastTwo > 14);
    const QString number = QLocale(QLocale::Russian).toString(count);
    if (one) {
        return QStringLiteral("%1 запись, сделанная после этой копии, уйдет из журнала (она "
                              "останется в копии заменяемого журнала).")
            .arg(number);
    }
    return (few ? QStringLiteral("%1 записи, сделанные") : QStringLiteral("%1 записей, сделанных"))
               .arg(number) +
           QStringLiteral(" после этой копии, уйдут из журнала (они останутся в копии "
                          "заменяемого журнала).");
}

} // namespace

void JournalWindow::Command12_Click() {
    if (copyReader_) {
        return;
    }
    if (!file_) {
        MessageBox::show(this, MessageKind::Information,
                         QStringLiteral("Журнал на сервере копирует и восстанавливает сам сервер: "
                                        "копии делает его администратор (например, программой "
                                        "pg_dump), и восстанавливает журнал из копии тоже он. "
                                        "Программа копий журнала на сервере не делает."));
        return;
    }
    finishDailyCopy();
    stopCopyReader_ = false;
    copiesRead_.clear();
    const QString path = file_->path();
    // What a restore would take from the journal is counted where the journal is sound.
    const bool againstJournal = journal_->state() == Journal::State::Ok;
    copyReader_ = QThread::create([this, path, againstJournal] {
        copiesRead_ = journalCopies(path, true, &stopCopyReader_, againstJournal);
    });
    // Told apart from a reader stopped before its end was delivered.
    const quint64 reading = ++copyReading_;
    connect(copyReader_, &QThread::finished, this, [this, reading] {
        if (reading == copyReading_) {
            copiesRead();
        }
    });
    setCursor(Qt::BusyCursor);
    updateButtons();
    copyReader_->start(QThread::LowPriority);
}

void JournalWindow::stopReadingCopies() {
    if (!copyReader_) {
        return;
    }
    stopCopyReader_ = true;
    ++copyReading_;
    copyReader_->wait();
    delete copyReader_;
    copyReader_ = nullptr;
    copiesRead_.clear();
    unsetCursor();
    updateButtons();
    emit copiesListed();
}

void JournalWindow::copiesRead() {
    if (!copyReader_) {
        return;
    }
    copyReader_->wait();
    delete copyReader_;
    copyReader_ = nullptr;
    const QList<JournalCopy> copies = std::exchange(copiesRead_, {});
    unsetCursor();
    updateButtons();
    ++running_;
    chooseAndRestore(copies);
    --running_;
    if (running_ == 0 && othersChanged_) {
        showOthersChanges();
    }
    emit copiesListed();
}

void JournalWindow::chooseAndRestore(const QList<JournalCopy>& copies) {
    if (copies.isEmpty()) {
        MessageBox::show(this, MessageKind::Information,
                         QStringLiteral("Копий журнала пока нет. Копия делается, когда журнал "
                                        "с записями открыт впервые за день."));
        return;
    }
    QStringList items;
    for (const JournalCopy& copy : copies) {
        // Two copies made within one second are told apart by their number.
        QString title = copyTitle(copy);
        for (int n = 2; items.contains(title); ++n) {
            title = copyTitle(copy) + QStringLiteral(" №%1").arg(n);
        }
        items << title;
    }
    const std::optional<int> chosen =
        SystemDialogs::chooseItem(this, QStringLiteral("Восстановить из копии"),
                                  QStringLiteral("Копии журнала, новые сверху:"), items);
    if (!chosen || *chosen < 0 || *chosen >= copies.size()) {
        return;
    }
    const JournalCopy& copy = copies[*chosen];
    const QString when = copy.made.toString(QStringLiteral("dd.MM.yyyy HH:mm:ss"));
    const bool sound = journal_->state() == Journal::State::Ok;
    QString question = QStringLiteral("Заменить журнал копией от %1? ").arg(when);
    if (!sound) {
        question += QStringLiteral("Нынешний файл журнала останется в той же папке.");
    } else if (copy.leaving > 0) {
        question += leavingText(copy.leaving);
    } else if (copy.leaving == 0) {
        question += QStringLiteral("Все записи журнала есть в этой копии. Нынешний журнал "
                                   "сохранится как копия.");
    } else {
        question += QStringLiteral("Нынешний журнал сохранится как копия.");
    }
    // No unless the user says yes: the journal's newer entries would leave it.
    if (MessageBox::show(this, MessageKind::RiskyQuestion, question) != MessageAnswer::Yes) {
        return;
    }
    const QString kept = file_->restoreFrom(copy.path);
    if (!kept.isEmpty()) {
        // What could be undone was in the journal replaced.
        undoSteps_.clear();
        updateUndo();
    }
    if (kept.isEmpty()) {
        MessageBox::show(this, MessageKind::Refusal,
                         QStringLiteral("Не удалось восстановить журнал из копии.\n") +
                             journal_->problem());
    } else {
        MessageBox::show(this, MessageKind::Information,
                         QStringLiteral("Журнал восстановлен из копии от %1.\nПрежний журнал "
                                        "сохранен под именем\n%2")
                             .arg(when, QDir::toNativeSeparators(kept)));
    }
    showStoreState();
    reload(person());
}

namespace {

// The server's journal the user last chose or has open: where the server's dialog starts.
JournalLocation serverToOffer(const JournalLocation& open) {
    if (open.isServer()) {
        return open;
    }
    const std::optional<JournalLocation> kept = JournalChoice::kept();
    return kept && kept->isServer() ? *kept : JournalLocation();
}

} // namespace

void JournalWindow::Command15_Click() {
    const std::optional<JournalLocation> chosen =
        SystemDialogs::askServer(this, serverToOffer(location_), &checkServer);
    if (!chosen || !chosen->isValid()) {
        return;
    }
    if (!JournalChoice::keep(*chosen)) {
        MessageBox::show(this, MessageKind::Refusal,
                         QStringLiteral("Не удалось сохранить выбор журнала в настройках "
                                        "программы: он действует, пока программа открыта."));
    }
    openAt(*chosen);
}

void JournalWindow::Command16_Click() {
    if (location_ == JournalLocation()) {
        return;
    }
    if (!JournalChoice::keep(JournalLocation())) {
        MessageBox::show(this, MessageKind::Refusal,
                         QStringLiteral("Не удалось сохранить выбор журнала в настройках "
                                        "программы: он действует, пока программа открыта."));
    }
    openAt(JournalLocation());
}

void JournalWindow::Command17_Click() {
    // The local journal: the file shown, or else the user's own.
    std::unique_ptr<JournalStore> own;
    const JournalStore* local = file_;
    if (!local) {
        own = std::make_unique<JournalStore>(JournalStore::defaultPath());
        local = own.get();
    }
    if (local->state() != Journal::State::Ok) {
        MessageBox::show(this, MessageKind::Refusal,
                         QStringLiteral("Локальный журнал не читается, переносить нечего.\n") +
                             local->problem());
        return;
    }
    const std::optional<JournalLocation> chosen =
        SystemDialogs::askServer(this, serverToOffer(location_), &checkServer);
    if (!chosen || !chosen->isValid() || !chosen->isServer()) {
        return;
    }
    // Into the journal shown when it is that server's, or else one opened for the copy.
    std::unique_ptr<Journal> opened;
    auto* server = location_ == *chosen ? dynamic_cast<ServerJournal*>(journal_.get()) : nullptr;
    if (!server) {
        opened = openAsking(this, *chosen);
        server = dynamic_cast<ServerJournal*>(opened.get());
    }
    if (!server || server->state() != Journal::State::Ok) {
        MessageBox::show(this, MessageKind::Refusal,
                         QStringLiteral("Не удалось открыть журнал на сервере, записи не "
                                        "перенесены.\n") +
                             (server ? server->problem() : QString()));
        return;
    }
    QProgressDialog progress(QStringLiteral("Перенос записей на сервер…"), QStringLiteral("Отмена"),
                             0, 1000, this);
    progress.setObjectName(QStringLiteral("ServerProgress"));
    progress.setWindowTitle(QStringLiteral("Перенос журнала на сервер"));
    progress.setWindowModality(Qt::WindowModal);
    progress.setMinimumDuration(0);
    progress.setAutoClose(false);
    progress.setAutoReset(false);
    progress.setValue(0);
    Journal::Added count;
    const bool copied =
        copyToServer(*local, *server, &count, [&progress](qsizetype done, qsizetype total) {
            progress.setValue(static_cast<int>(total > 0 ? done * 1000 / total : 0));
            return !progress.wasCanceled();
        });
    const bool cancelled = progress.wasCanceled();
    progress.hide();
    if (!copied) {
        if (cancelled) {
            MessageBox::show(this, MessageKind::Information,
                             QStringLiteral("Перенос отменен: журнал на сервере не изменился."));
        } else {
            MessageBox::show(this, MessageKind::Refusal,
                             QStringLiteral("Не удалось перенести журнал на сервер.\n") +
                                 server->problem());
        }
        return;
    }
    MessageBox::show(
        this, MessageKind::Information,
        QStringLiteral("Журнал перенесен на %1: добавлено записей: %2, уже были там: "
                       "%3. Локальный журнал остался как был.")
            .arg(chosen->title(), QString::number(count.added), QString::number(count.present)));
    // The practice's journal from now on.
    if (!JournalChoice::keep(*chosen)) {
        MessageBox::show(this, MessageKind::Refusal,
                         QStringLiteral("Не удалось сохранить выбор журнала в настройках "
                                        "программы: он действует, пока программа открыта."));
    }
    opened.reset();
    if (location_ == *chosen) {
        reload(person());
    } else {
        openAt(*chosen);
    }
}

} // namespace kelvora::journal
