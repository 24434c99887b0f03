#pragma once

#include <QString>

namespace kelvora::journal {

// The file name offered for what is saved of a person ("Анна - журнал.csv", "Анна - отчет.pdf"):
// the person's name followed by `ending`. Characters file systems refuse (/ \ : * ? " < > | and
// the control characters), and a surrogate without its pair, become "_"; a blank name is
// "Без имени". A long name is cut between the characters the user sees so that the whole
// name, `ending` included, stays within the 255 bytes of UTF-8 that file systems take.
QString exportFileName(const QString& person, const QString& ending);

} // namespace kelvora::journal
