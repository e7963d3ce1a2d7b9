/*
 * Reads a benchmark's command line into a BenchMatrix: one optional positional page count and
 * three comma-separated lists. Each option defaults to its full list, which it also shows in the
 * help.
 */
#pragma once

// The cases a write-run benchmark measures, picked on its command line: `[pages] --links=direct,2400,9600
// --sending=... --lengths=26,52,130`, each list defaulting to every choice.

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QString>
#include <QStringList>

#include <algorithm>

// Each list holds the case names as typed; nothing here checks them against the allowed choices.
struct BenchMatrix {
    int pages = 0;
    QStringList links;
    QStringList sendings;
    QStringList lengths;
};

inline BenchMatrix ParseBenchMatrix(const QCoreApplication& app, int defaultPages, const QString& sendings) {
    // The help description is the default list with ", " between items, and the value name is
    // shown as "list".
    const auto listOption = [](const char* name, const QString& all) {
        return QCommandLineOption(QString::fromLatin1(name), QString(all).replace(u',', QStringLiteral(", ")),
                                  QStringLiteral("list"), all);
    };
    QCommandLineParser parser;
    parser.addPositionalArgument(QStringLiteral("pages"),
                                 QStringLiteral("Image pages (default %1).").arg(defaultPages));
    const QCommandLineOption links = listOption("links", QStringLiteral("direct,2400,9600"));
    const QCommandLineOption sending = listOption("sending", sendings);
    const QCommandLineOption lengths = listOption("lengths", QStringLiteral("26,52,130"));
    parser.addOptions({links, sending, lengths});
    parser.addHelpOption();
    parser.process(app);
    const QStringList positional = parser.positionalArguments();
    // A missing page count uses the default. One that is zero, negative or not a number (toInt
    // gives 0) becomes 1.
    return {positional.isEmpty() ? defaultPages : std::max(1, positional.front().toInt()),
            parser.value(links).split(u','), parser.value(sending).split(u','),
            parser.value(lengths).split(u',')};
}
