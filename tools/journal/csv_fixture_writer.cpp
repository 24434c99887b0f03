// Writes the CSV of a fixed set of entries (csvFixtureEntries()) to the file named on the
// command line, for tools/dev csv-check to read with a real spreadsheet.
#include "CsvFixtureEntries.h"
#include "journal/store/CsvExport.h"

#include <QCoreApplication>

#include <cstdio>

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: csv_fixture_writer FILE.csv\n");
        return 2;
    }
    QString error;
    if (!kelvora::journal::writeCsv(QString::fromLocal8Bit(argv[1]), csvFixtureEntries(), &error)) {
        std::fprintf(stderr, "%s\n", qPrintable(error));
        return 1;
    }
    return 0;
}
