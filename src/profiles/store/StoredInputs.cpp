/*
 * Turns a set of assessment inputs into the ordered texts a profile keeps, and turns such texts
 * back into inputs. Both directions walk one constant table, in which a row's position is the
 * saved control's number and its content says which input the text belongs to. Writing fills one
 * text per row. Reading starts from the caller's inputs and overwrites only those whose text is
 * acceptable, so a partial profile still gives a complete set.
 */
#include "profiles/store/StoredInputs.h"

#include "assessment/InputCatalog.h"

#include <charconv>
#include <cstddef>
#include <system_error>

namespace kelvora::profiles {

namespace {

using assessment::Input;
using assessment::InputValues;

// What a saved control holds.
enum class Holds { Answer, Health, MaleOption, FemaleOption, Slider };

struct Saved {
    int key; // the number of its value key "C<key>"
    Holds holds;
    // The health and sex rows carry 0 here, and neither conversion reads it for them.
    int index; // the answer's index, or the slider's Input
};

// The one table of the stored order and keys.
constexpr std::array<Saved, kSavedControls> kSaved{{
    {16, Holds::Answer, 0},
    {17, Holds::Answer, 1},
    {18, Holds::Answer, 2},
    {19, Holds::Answer, 3},
    {20, Holds::Answer, 4},
    {21, Holds::Answer, 5},
    {22, Holds::Answer, 6},
    {23, Holds::Answer, 7},
    {24, Holds::Answer, 8},
    {25, Holds::Answer, 9},
    {26, Holds::Answer, 10},
    {27, Holds::Answer, 11},
    {28, Holds::Answer, 12},
    {29, Holds::Answer, 13},
    {30, Holds::Answer, 14},
    {31, Holds::Answer, 15},
    {32, Holds::Answer, 16},
    {33, Holds::Answer, 17},
    {34, Holds::Answer, 18},
    {35, Holds::Answer, 19},
    {36, Holds::Answer, 20},
    {37, Holds::Answer, 21},
    {38, Holds::Answer, 22},
    {39, Holds::Answer, 23},
    {40, Holds::Answer, 24},
    {41, Holds::Answer, 25},
    {42, Holds::Answer, 26},
    {43, Holds::Health, 0},
    {47, Holds::MaleOption, 0},
    {48, Holds::FemaleOption, 0},
    {50, Holds::Slider, static_cast<int>(Input::Age)},
    {51, Holds::Slider, static_cast<int>(Input::BodyMass)},
    {67, Holds::Slider, static_cast<int>(Input::Systolic)},
    {68, Holds::Slider, static_cast<int>(Input::Diastolic)},
    {69, Holds::Slider, static_cast<int>(Input::BreathHold)},
    {70, Holds::Slider, static_cast<int>(Input::Balance)},
}};

QString flag(bool on, const char* yes, const char* no) {
    return QString::fromLatin1(on ? yes : no);
}

} // namespace

bool parseWhole(const QString& text, int& value) {
    const QByteArray latin = text.toLatin1();
    // A missing value arrives as an empty text and is refused here, before parsing.
    if (latin.isEmpty() || latin.size() != text.size()) {
        return false;
    }
    const char* last = latin.constData() + latin.size();
    int v = 0;
    const std::from_chars_result r = std::from_chars(latin.constData(), last, v);
    // from_chars() stops at the first character it cannot use, so the end check is what refuses
    // "12a": it yields 12 but leaves r.ptr at the "a". A number too large for int sets r.ec
    // instead.
    if (r.ec != std::errc() || r.ptr != last) {
        return false;
    }
    // Written only on success, so the caller's variable is untouched when the text is refused.
    value = v;
    return true;
}

QString valueKey(int savedControl) {
    // at() throws for a position outside the table. Position 27 is the health row and gives "C43";
    // position 28 gives "C47".
    return QLatin1Char('C') +
           QString::number(kSaved.at(static_cast<std::size_t>(savedControl)).key);
}

std::array<QString, kSavedControls> storedTexts(const InputValues& values) {
    std::array<QString, kSavedControls> texts;
    for (std::size_t i = 0; i < kSaved.size(); ++i) {
        const Saved& s = kSaved[i];
        switch (s.holds) {
        case Holds::Answer:
            texts[i] = flag(values.answers[static_cast<std::size_t>(s.index)], "1", "0");
            break;
        case Holds::Health:
            texts[i] = QString::number(values.health);
            break;
        case Holds::MaleOption:
            texts[i] = flag(values.sex == kelvora::Sex::Male, "True", "False");
            break;
        case Holds::FemaleOption:
            texts[i] = flag(values.sex == kelvora::Sex::Female, "True", "False");
            break;
        case Holds::Slider:
            texts[i] = QString::number(values[static_cast<Input>(s.index)]);
            break;
        }
    }
    return texts;
}

InputValues withStoredTexts(InputValues values,
                            const std::function<QString(int savedControl)>& textOf) {
    const qsizetype healthLevels = assessment::healthLevels().size();
    for (std::size_t i = 0; i < kSaved.size(); ++i) {
        const Saved& s = kSaved[i];
        const QString text = textOf(static_cast<int>(i));
        int number = 0;
        switch (s.holds) {
        case Holds::Answer:
            // Only these two exact texts count; "true" or "01" keeps the answer as it was.
            if (text == QLatin1String("0") || text == QLatin1String("1")) {
                values.answers[static_cast<std::size_t>(s.index)] = text == QLatin1String("1");
            }
            break;
        case Holds::Health:
            // The level is an index into healthLevels(), so a number outside that list is dropped.
            if (parseWhole(text, number) && number >= 0 && number < healthLevels) {
                values.health = number;
            }
            break;
        case Holds::MaleOption:
        case Holds::FemaleOption:
            // The rows are read in table order, so if both options say "True" the female row,
            // which comes second, decides.
            if (QString::compare(text, QLatin1String("True"), Qt::CaseInsensitive) == 0) {
                values.sex =
                    s.holds == Holds::MaleOption ? kelvora::Sex::Male : kelvora::Sex::Female;
            }
            break;
        case Holds::Slider:
            if (parseWhole(text, number)) {
                values[static_cast<Input>(s.index)] = number;
            }
            break;
        }
    }
    return values;
}

} // namespace kelvora::profiles
