/*
 * Assembles the main window and connects its parts. The constructor runs the builders, which
 * create the widgets and record the input widgets in one shared structure; the input panel is then
 * made from that structure, the signals are connected, and the load step fills in defaults and the
 * final layout. After that the window mostly forwards: clicks go to the input panel or open a
 * stopwatch, and mouse moves reset the header's link. Other subsystems reach the inputs through
 * door(), which works only once the panel exists.
 */
#include "shell/Form1.h"

#include "about/BannerSurface.h"
#include "about/MainHeader.h"
#include "aids/InpForm.h"
#include "aids/Secundomer.h"
#include "assessment/InputCatalog.h"
#include "assessment/InputPanel.h"
#include "controls/Panel3d.h"
#include "controls/Slider.h"
#include "controls/WrapCheckBox.h"
#include "journal/JournalWindow.h"
#include "journal/OpenJournal.h"
#include "platform/Identity.h"
#include "platform/art/Artwork.h"
#include "platform/look/Cursors.h"
#include "platform/look/FlatButton.h"
#include "platform/look/Layout.h"
#include "platform/look/Vstiles.h"
#include "profiles/ProfileToolbar.h"
#include "shell/PersonRenames.h"

#include <QComboBox>
#include <QGroupBox>
#include <QGuiApplication>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QRadioButton>
#include <QStatusBar>
#include <QToolButton>

namespace kelvora::shell {

namespace {

using assessment::Input;
using platform::caption;
using platform::place;
using platform::twipsRect;
using platform::uiFont;

// The client area in twips, the unit twipsRect() takes; the status bar is placed from these
// values.
constexpr int kClientWidth = 10920;
constexpr int kClientHeight = 8430;
constexpr int kStatusBarHeight = 585;
const QColor kCaptionBlue(0, 0, 192);

// A value label: shows a slider's value and takes clicks (hand cursor).
QLabel* valueLabel(QWidget* parent, const char* name, const QString& design, int x, int y, int w,
                   int h) {
    QLabel* l = caption(parent, name, design, x, y, w, h);
    l->setCursor(platform::handCursor());
    return l;
}

// A group frame with a dark blue caption and its borderless inner panel. The panels keep
// the window's regular face: the row captions are laid out for it, and in bold several
// would not fit their boxes.
QWidget* group(QWidget* parent, const char* name, const QString& title, QRect frame, QRect panel) {
    auto* box = new QGroupBox(title, parent);
    box->setObjectName(QString::fromLatin1(name));
    box->setGeometry(frame);
    platform::setTextColour(box, kCaptionBlue);

    // The panel, not the box, is returned, so the rows' coordinates are relative to the panel.
    auto* inner = new QWidget(box);
    inner->setObjectName(QString::fromLatin1(name) + QStringLiteral("Panel"));
    inner->setGeometry(panel);
    // Child widgets inherit their parent's palette, so the application's palette is set again to
    // keep the caption's blue off the rows.
    inner->setPalette(QGuiApplication::palette());
    return inner;
}

controls::Slider* makeSlider(QWidget* parent, const char* name, const QString& accessibleName,
                             int x, int y, int w, int h) {
    auto* s = place(new controls::Slider(parent), name, x, y, w, h);
    s->setAccessibleName(accessibleName);
    return s;
}

QToolButton* stopwatchButton(QWidget* parent, const char* toolbarName, int x, int y) {
    auto* bar = place(new QWidget(parent), toolbarName, x, y, 450, 390);
    // The joined name is a temporary that lives until the end of this statement, so its
    // constData() pointer is valid only during the call.
    auto* button = place(new QToolButton(bar), (QByteArray(toolbarName) + "Button1").constData(),
                         45, 30, 345, 330);
    button->setAutoRaise(true);
    button->setIcon(platform::pictureIcon(platform::Picture::Stopwatch));
    button->setIconSize(QSize(16, 16));
    button->setToolTip(QStringLiteral("Замерить секундомером"));
    button->setAccessibleName(QStringLiteral("Замерить секундомером"));
    return button;
}

} // namespace

Form1::Form1(QWidget* parent) : QWidget(parent) {
    platform::setUpFixedWindow(this, "Form1", designedCaption(), platform::FixedWindow::Main,
                               kClientWidth, kClientHeight);
    platform::centreWhenFirstShown(this);
    setWindowIcon(platform::pictureIcon(platform::Picture::Program));

    // Filled by the builders below and handed to the input panel, so every builder that takes it
    // has to run before the panel is created.
    assessment::InputWidgets w;
    buildHeader();
    buildBiologicalGroup(w);
    buildMeasurementGroup(w);
    buildStatementGroup(w);
    buildBottomRow();
    inputs_ = new assessment::InputPanel(this, w);
    // The value popup opens from a value label, or by Enter or F2 on a slider.
    connect(inputs_, &assessment::InputPanel::valueLabelClicked, this,
            [this](Input input) { aids::openValueEntry(door(), input); });
    // Uses the slider slot of each input, so the builders must have set a slider for all of them.
    for (Input input : assessment::kAllInputs) {
        aids::addValueEntryKeys(w.sliders[indexOf(input)], door(), input);
    }
    connect(stopwatchButton_, &QPushButton::clicked, this, &Form1::Command2_Click);
    // The structure holds this button under a more general type; the cast is valid because
    // stopwatchButton() created it as a QToolButton.
    connect(static_cast<QToolButton*>(w.breathHoldStopwatch), &QToolButton::clicked, this,
            &Form1::Toolbar2_ButtonClick);
    connect(balanceStopwatch_, &QToolButton::clicked, this, &Form1::Toolbar3_ButtonClick);
    // The result window's "Журнал…": the journal for the person in the profile name box,
    // which follows the person's renames there.
    inputs_->setJournalOpener([this](QWidget* over, const assessment::InputValues& values,
                                     const kelvora::AssessmentResult& result) {
        journal::OpenRequest request;
        request.parent = over;
        // Read when the journal is opened, not when the opener is set, so it is the name in the
        // box at that moment.
        request.person = profiles_->nameBox()->currentText();
        request.withResult = true;
        request.inputs = values;
        request.result = result;
        const std::unique_ptr<journal::JournalWindow> window =
            journal::createJournalWindow(request);
        // A person renamed there is renamed here too.
        new PersonRenames(*profiles_, *window);
        // exec() returns once the window is closed, and the unique_ptr then destroys it, so no
        // pointer to it may be kept beyond this lambda.
        window->exec();
    });
    // Comes last because the load uses the input panel, the toolbar, the header and both push
    // buttons.
    Form_Load(w);
}

QString Form1::designedCaption() {
    // The trailing space separates the name from the version that Form_Load() appends.
    return QStringLiteral("Quelt Kelvora - Расчет биологического возраста ");
}

void Form1::buildHeader() {
    header_ = new about::MainHeader(this);
    // Without tracking, Qt sends move events only while a mouse button is held, and mere hovering
    // over the background would not reset the link.
    setMouseTracking(true);
    // The banner and the link panel report moves over their own areas by signal, since
    // mouseMoveEvent() handles only the window's bare background.
    connect(header_->banner(), &about::BannerSurface::MouseMove, this, &Form1::DisLink);
    connect(header_->linkPanel(), &about::HeaderPanel::MouseMove, this, &Form1::DisLink);

    // Starts left of the window and ends at -30 + 11115 = 11085, past the client width of 10920,
    // so neither end of the line shows.
    place(new controls::Panel3d(this), "Panel3d2", -30, 735, 11115, 30);
}

void Form1::buildBiologicalGroup(assessment::InputWidgets& w) {
    QWidget* p = group(this, "Frame1", QStringLiteral("Биологические данные"),
                       twipsRect(75, 825, 10785, 930), twipsRect(180, 210, 10530, 675));

    caption(p, "Label1", QStringLiteral("Пол:"), 75, 60, 465, 195);
    w.sex[0] =
        place(new QRadioButton(QStringLiteral("Мужской"), p), "Option1(0)", 795, 60, 1125, 255);
    w.sex[1] =
        place(new QRadioButton(QStringLiteral("Женский"), p), "Option1(1)", 795, 360, 1125, 285);
    // Radio buttons with the same parent exclude each other, so with one checked from the start
    // exactly one sex is selected.
    w.sex[0]->setChecked(true);
    for (QRadioButton* o : w.sex) {
        o->setAccessibleDescription(QStringLiteral("Пол"));
    }

    place(new controls::Panel3d(p), "Panel3d1", 2505, 90, 30, 510);

    caption(p, "Label3", QStringLiteral("Возраст:"), 3270, 45, 705, 255);
    // Slots are chosen by indexOf(), so the order in which the rows are built does not matter.
    w.sliders[indexOf(Input::Age)] =
        makeSlider(p, "Slider2", QStringLiteral("Возраст"), 4020, 30, 5610, 225);
    w.valueLabels[indexOf(Input::Age)] =
        valueLabel(p, "Label12", QStringLiteral("XX лет"), 9780, 45, 885, 225);

    w.bodyMassCaption = caption(p, "Label2", QStringLiteral("Масса тела:"), 2640, 375, 930, 255);
    // Body mass applies only to women, so its caption and value label start disabled to match the
    // male option checked above.
    w.bodyMassCaption->setEnabled(false);
    QLabel* note =
        caption(p, "Label16", QStringLiteral("(только для женщин)"), 3615, 405, 1545, 225);
    note->setFont(uiFont(6.75));
    w.sliders[indexOf(Input::BodyMass)] =
        makeSlider(p, "Slider3", QStringLiteral("Масса тела"), 5100, 360, 4530, 225);
    QLabel* mass = valueLabel(p, "Label13", QStringLiteral("XX кг"), 9780, 375, 885, 225);
    mass->setEnabled(false);
    w.valueLabels[indexOf(Input::BodyMass)] = mass;
}

void Form1::buildMeasurementGroup(assessment::InputWidgets& w) {
    QWidget* p = group(this, "Frame2", QStringLiteral("Измерьте следующие показатели"),
                       twipsRect(75, 1800, 10785, 1440), twipsRect(150, 210, 10515, 1170));

    caption(p, "Label4", QStringLiteral("1. Артериальное давление:"), 30, 45, 2610, 240);
    w.sliders[indexOf(Input::Systolic)] =
        makeSlider(p, "Slider4", QStringLiteral("Систолическое давление"), 2250, 30, 3810, 285);
    caption(p, "Label14", QStringLiteral("/"), 6180, 45, 120, 270);
    w.sliders[indexOf(Input::Diastolic)] =
        makeSlider(p, "Slider5", QStringLiteral("Диастолическое давление"), 6390, 30, 3240, 285);
    QLabel* pressure = valueLabel(p, "Label15", QStringLiteral("XX / XX"), 9765, 45, 915, 255);
    // One label shows both pressures, so two inputs share it; code that walks the value labels
    // meets this one twice.
    w.valueLabels[indexOf(Input::Systolic)] = pressure;
    w.valueLabels[indexOf(Input::Diastolic)] = pressure;

    w.breathHoldCaption =
        caption(p, "Label6",
                QStringLiteral("2. На сколько Вы можете задержать дыхание после полного вдоха:"),
                30, 375, 5295, 285);
    QLabel* note =
        caption(p, "Label17", QStringLiteral("(только для мужчин)"), 5325, 405, 1545, 225);
    note->setFont(uiFont(6.75));
    w.sliders[indexOf(Input::BreathHold)] =
        makeSlider(p, "Slider6", QStringLiteral("Задержка дыхания"), 6795, 360, 2475, 285);
    // Kept in the structure for the input panel, while the balance button is kept only as a member
    // of the window. The constructor connects both.
    w.breathHoldStopwatch = stopwatchButton(p, "Toolbar2", 9315, 285);
    w.valueLabels[indexOf(Input::BreathHold)] =
        valueLabel(p, "Label7", QStringLiteral("XX сек"), 9765, 375, 945, 225);

    caption(
        p, "Label8",
        QStringLiteral("3. Станьте на ОДНУ ЛЕВУЮ ногу, опустите руки по швам и закройте глаза."),
        30, 705, 6105, 210);
    caption(p, "Label9", QStringLiteral("Сколько Вы так простояли не пошатнувшись?"), 225, 915,
            3540, 285);
    w.sliders[indexOf(Input::Balance)] =
        makeSlider(p, "Slider7", QStringLiteral("Равновесие на одной ноге"), 5820, 855, 3450, 285);
    balanceStopwatch_ = stopwatchButton(p, "Toolbar3", 9315, 765);
    w.valueLabels[indexOf(Input::Balance)] =
        valueLabel(p, "Label5", QStringLiteral("XX сек"), 9765, 855, 945, 225);
}

void Form1::buildStatementGroup(assessment::InputWidgets& w) {
    QWidget* p = group(this, "Frame3", QStringLiteral("Отметьте верные утверждения"),
                       twipsRect(75, 3270, 10785, 4545), twipsRect(75, 195, 10650, 4320));

    // The list must hold at least 27 captions, as the loop reads entries 0 to 26 without checking
    // its length.
    const QStringList& captions = assessment::statementCaptions();
    for (int i = 0; i < 27; ++i) {
        const QString name = QStringLiteral("Check1(%1)").arg(i);
        auto* box = new controls::WrapCheckBox(captions[i], p);
        box->setObjectName(name);
        // The designed places; the load stacks the columns.
        const bool left = i < 14;
        // The top of 120 lasts only for statements 0 and 14, the heads of the two columns;
        // layOutQuestionnaire() moves the others.
        box->setGeometry(twipsRect(left ? 105 : 5430, 120, left ? 5250 : 5160, 270));
        w.statements[i] = box;
    }
    // Statement 26 is designed two lines high, and statement 14 heads the right column.
    w.statements[26]->setGeometry(twipsRect(5430, 3360, 5160, 540));

    caption(p, "Label10", QStringLiteral("Состояние своего здоровья оцениваю как"), 2025, 3990,
            3450, 285);
    w.health = place(new QComboBox(p), "Combo1", 5415, 3930, 3255, 315);
    w.health->addItems(assessment::healthLevels());
    w.health->setAccessibleName(QStringLiteral("Состояние своего здоровья оцениваю как"));
}

void Form1::buildBottomRow() {
    // Created before the row's buttons and toolbar because later siblings are stacked above
    // earlier ones, and the bar spans the whole row and would cover them.
    auto* status = new QStatusBar(this);
    status->setObjectName(QStringLiteral("StatusBar1"));
    status->setSizeGripEnabled(false);
    // The top is 8430 - 585 = 7845 twips, 30 below Frame3, which ends at 3270 + 4545 = 7815.
    status->setGeometry(
        twipsRect(0, kClientHeight - kStatusBarHeight, kClientWidth, kStatusBarHeight));

    stopwatchButton_ = place(new QPushButton(QStringLiteral("Секундомер"), this), "Command2", 105,
                             7980, 1755, 360);
    place(new controls::Panel3d(this), "Panel3d3", 1995, 7965, 30, 405);

    profiles_ = place(new profiles::ProfileToolbar(this), "Toolbar1", 2385, 7965, 5265, 390);

    calculateButton_ = place(new QPushButton(QStringLiteral("Рассчитать"), this), "Command1", 9060,
                             7980, 1755, 360);
    connect(calculateButton_, &QPushButton::clicked, this, &Form1::Command1_Click);
}

// Completes the window once all its parts exist. It may run only once, because it appends the
// version to the current title and a second run would append it again.
void Form1::Form_Load(assessment::InputWidgets& w) {
    // The toolbar gets its access to the inputs first, before the last step asks it for the
    // presets.
    profiles_->attach(door());
    setWindowTitle(windowTitle() + platform::VersionString());
    inputs_->loadDefaults();
    layOutQuestionnaire(w);
    platform::ApplyFlatStyle(calculateButton_);
    platform::ApplyFlatStyle(stopwatchButton_);
    header_->prepareBanner();
    profiles_->loadPresetsAfterFirstFrame();
}

// Each column is a gap-free stack of 270-twip rows; statement 14 keeps its designed top at
// the head of the right column and statement 26 its designed double height.
void Form1::layOutQuestionnaire(assessment::InputWidgets& w) {
    constexpr int kRowHeight = 270;
    auto& checks = w.statements;
    // Heights are converted to pixels here, and the tops below are sums of those pixel heights, so
    // rounding cannot open a gap or an overlap between rows.
    auto setHeight = [](QWidget* box, int twips) {
        box->resize(box->width(), platform::twipsToPxInt(twips));
    };
    auto setTop = [](QWidget* box, int px) { box->move(box->x(), px); };

    // Statement 0 also keeps its designed top; the loop starts at 1 because each later box is
    // placed from the one before it.
    setHeight(checks[0], kRowHeight);
    for (int i = 1; i < 27; ++i) {
        if (i != 26) {
            setHeight(checks[i], kRowHeight);
        }
        if (i != 14) {
            // The previous box already has its final top and height, so the loop has to run
            // upwards. In twips both columns end level: on the left 120 + 14 * 270 = 3900, on the
            // right 120 + 12 * 270 + 540 = 3900, just above the health level's box at 3930.
            setTop(checks[i], checks[i - 1]->y() + checks[i - 1]->height());
        }
    }
}

assessment::InputDoor& Form1::door() const {
    // Dereferences the panel, so it must not be called before the constructor has created it.
    return *inputs_;
}

int Form1::SystolicMmHg() const {
    return inputs_->systolicMmHg();
}

int Form1::DiastolicMmHg() const {
    return inputs_->diastolicMmHg();
}

void Form1::Command1_Click() {
    // The calculation is the input panel's work; the journal opener set in the constructor
    // receives the values and the result from there.
    inputs_->calculate();
}

void Form1::Command2_Click() {
    // The same opener serves all three stopwatch buttons, and only the tag differs.
    aids::openStopwatch(door(), aids::StopwatchTag::Plain);
}

void Form1::Toolbar2_ButtonClick() {
    aids::openStopwatch(door(), aids::StopwatchTag::BreathHold);
}

void Form1::Toolbar3_ButtonClick() {
    aids::openStopwatch(door(), aids::StopwatchTag::Balance);
}

void Form1::DisLink() {
    header_->DisLink();
}

// Only the window's own background: its groups and controls do not reset the link.
void Form1::mouseMoveEvent(QMouseEvent* event) {
    // Qt passes a move that a child ignores on to its parent, so such events can arrive here too.
    // childAt() is null only where no visible child lies under the pointer.
    if (childAt(event->position().toPoint()) == nullptr) {
        DisLink();
    }
}

} // namespace kelvora::shell
