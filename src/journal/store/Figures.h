#pragma once

#include "Fixed4.h"
#include "journal/store/JournalEntry.h"

#include <QString>

namespace kelvora::journal {

// How the journal shows the stored ages beside the verdict. The whole years are the result
// window's own text; where hundredths are shown, they are cut so that no figure reads as a
// band or a year that the result did not reach: an age toward minus infinity (its whole part
// is the result window's years), a difference toward zero, or away from zero where that
// would leave the band of its grade.

// "34 года": the years the result window shows for this age.
QString wholeYears(Fixed4 age);

// "34,95": the age in hundredths, with a decimal comma.
QString ageHundredths(Fixed4 age);

// "37 лет (37,94)": the whole years the result window showed, then the hundredths; how the
// journal's tooltips, its chart and its report give an age in full.
QString yearsWithHundredths(Fixed4 age);

// "34,9": the age in tenths, cut the same way, for a sentence that sums up a trend.
QString ageTenths(Fixed4 age);

// "+2,98", "−30,01", "0,00": the difference in hundredths, signed, in its grade's band.
QString differenceHundredths(Fixed4 difference);

// The figures of ageHundredths() and differenceHundredths() as numbers of hundredths, for
// sums that must agree with what is shown.
qint64 shownAgeHundredths(Fixed4 age);
qint64 shownDifferenceHundredths(Fixed4 difference);

// The verdict's first sentence (its title line), as the journal's table shows it.
QString verdictTitle(const QString& conclusion);

// When an entry was taken, in the offset it was recorded in, as the journal's table shows it
// ("16.12.2026 23:59").
QString shownTime(const Entry& entry);

// The same from a stored age held as a double (a chart point): its exact ten-thousandths.
Fixed4 storedAge(double age);

} // namespace kelvora::journal
