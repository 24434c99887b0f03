/*
 * Holds the fixed questionnaire wording and turns input values into the captions the window shows.
 * leadingNumber() goes the other way and gets the number back out of a caption, so the captions it
 * is used on must begin with their bare digits. Both lists are built on the first call and then
 * shared by reference.
 */
#include "assessment/InputCatalog.h"

#include "AgeString.h"

#include <charconv>
#include <cstdint>
#include <system_error>

namespace kelvora::assessment {

const QStringList& statementCaptions() {
    static const QStringList captions{
        QStringLiteral("Меня беспокоит головная боль"),
        QStringLiteral("Я легко просыпаюсь от любого шума"),
        QStringLiteral("Меня беспокоит боль в сердце"),
        QStringLiteral("У меня ухудшилось зрение"),
        QStringLiteral("У меня ухудшился слух"),
        QStringLiteral("Я стараюсь пить только кипяченую воду"),
        QStringLiteral("Младшие мне уступают место в транспорте"),
        QStringLiteral("Меня беспокоит боль в суставах"),
        QStringLiteral("Изменения погоды влияют на мое самочувствие"),
        QStringLiteral("Бывают периоды, когда из-за волнения я теряю сон"),
        QStringLiteral("Меня беспокоет запор"),
        QStringLiteral("Меня беспокоит боль в печени"),
        QStringLiteral("У меня бывают обмороки (потери сознания)"),
        QStringLiteral("Сейчас мне труднее сосредоточиваться, чем в прошлые годы"),
        QStringLiteral("Меня беспокоит ослабление памяти, забывчивость"),
        QStringLiteral("Я ощущаю в разных частях тела покалывание, мурашки"),
        QStringLiteral("Меня беспокоит шум, звон в ушах"),
        QStringLiteral("Я держу в аптечке валидол / глицерин / сердечные капли"),
        QStringLiteral("У меня отекают ноги"),
        QStringLiteral("Мне пришлось отказаться от некоторых блюд"),
        QStringLiteral("При быстрой ходьбе у меня возникает одышка"),
        QStringLiteral("Меня беспокоит боль в пояснице"),
        QStringLiteral("Мне приходится употреблять минеральную воду для лечения"),
        QStringLiteral("Я стал(а) плаксивым (плаксивой)"),
        QStringLiteral("Я бываю на пляже"),
        QStringLiteral("Я работоспособен (работоспособна), как и раньше"),
        QStringLiteral("Бывают периоды, когда я чувствую себя радостно возбужденным, счастливым"),
    };
    return captions;
}

const QStringList& healthLevels() {
    static const QStringList levels{
        QStringLiteral("хорошее"),
        QStringLiteral("удовлетворительное"),
        QStringLiteral("плохое"),
        QStringLiteral("очень плохое"),
    };
    return levels;
}

QString ageText(int years) {
    // The cast narrows to 16 bits: the age slider's 5 to 90 fits, but a number above 32767 would
    // not survive it.
    return QString::fromStdString(kelvora::AgeString(static_cast<std::int16_t>(years)));
}

QString massText(int kg) {
    return QString::number(kg) + QStringLiteral(" кг");
}

QString secondsText(int seconds) {
    return QString::number(seconds) + QStringLiteral(" сек");
}

QString pressureText(int systolicMmHg, int diastolicMmHg) {
    // Expects mmHg, not the sliders' tens: positions 11 and 8 must arrive as 110 and 80 to give
    // "110 / 80".
    return QString::number(systolicMmHg) + QStringLiteral(" / ") + QString::number(diastolicMmHg);
}

int leadingNumber(const QString& caption) {
    // Kept in a named variable because the parser works on pointers into these bytes.
    const QByteArray text = caption.toUtf8();
    int n = 0;
    const std::from_chars_result r =
        std::from_chars(text.constData(), text.constData() + text.size(), n);
    // Text after the digits is ignored, but nothing may stand before them except a minus: " 25"
    // and "+25" give 0, and so does a number too large for int.
    return r.ec == std::errc() ? n : 0;
}

} // namespace kelvora::assessment
