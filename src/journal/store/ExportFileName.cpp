/*
 * Builds a file name in three steps whose order matters: unusable characters are replaced first,
 * an empty name then gets its default, and only then is the length measured in UTF-8 bytes and
 * cut. The cutting loop relies on the first step having left only paired surrogates.
 */
#include "journal/store/ExportFileName.h"

#include <QStringView>
#include <QTextBoundaryFinder>

namespace kelvora::journal {

QString exportFileName(const QString& person, const QString& ending) {
    constexpr qsizetype kMaxBytes = 255;
    QString name = person.trimmed();
    for (qsizetype i = 0; i < name.size(); ++i) {
        const QChar c = name[i];
        // Skipping the low half keeps the next pass from taking it for a lone surrogate.
        if (c.isHighSurrogate() && i + 1 < name.size() && name[i + 1].isLowSurrogate()) {
            ++i; // a pair: one character
        } else if (c.isSurrogate() || QStringLiteral("/\\:*?\"<>|").contains(c) ||
                   c.unicode() < 32) {
            name[i] = QLatin1Char('_');
        }
    }
    if (name.isEmpty()) {
        name = QStringLiteral("Без имени");
    }
    // Cyrillic letters take two bytes each, so with a 4-byte ending the 251 bytes left hold 125 of
    // them.
    const qsizetype room = kMaxBytes - ending.toUtf8().size();
    if (name.toUtf8().size() > room) {
        // The longest run of whole characters (code points) that fits...
        qsizetype end = 0;
        qsizetype bytes = 0;
        while (end < name.size()) {
            const qsizetype length = name[end].isHighSurrogate() ? 2 : 1;
            const qsizetype size = QStringView(name).sliced(end, length).toUtf8().size();
            if (bytes + size > room) {
                break;
            }
            bytes += size;
            end += length;
        }
        // ... ended where a letter and its accents or an emoji's parts are not torn apart.
        QTextBoundaryFinder graphemes(QTextBoundaryFinder::Grapheme, name);
        graphemes.setPosition(end);
        // When the first visible character alone exceeds the room, the previous boundary is 0; the
        // code point cut then stays, so the name isn't emptied.
        if (!graphemes.isAtBoundary() && graphemes.toPreviousBoundary() > 0) {
            end = graphemes.position();
        }
        name.truncate(end);
        while (!name.isEmpty() && name.back().isSpace()) {
            name.chop(1);
        }
    }
    return name + ending;
}

} // namespace kelvora::journal
