/*
 * Rewrites each ";;"-separated filter entry, replacing "*.*" inside its last pair of parentheses
 * with "*".
 */
#include "app/qt_name_filter.h"

#include <QStringList>

QString QtNameFilter(const QString& filter) {
    QStringList entries = filter.split(QStringLiteral(";;"));
    for (QString& entry : entries) {
        const qsizetype open = entry.lastIndexOf(u'(');
        const qsizetype close = entry.lastIndexOf(u')');
        // Entries without a parenthesised pattern list, or with the brackets out of order, are
        // left untouched.
        if (open < 0 || close < open) {
            continue;
        }
        QStringList patterns = entry.mid(open + 1, close - open - 1).split(u' ', Qt::SkipEmptyParts);
        for (QString& pattern : patterns) {
            if (pattern == QStringLiteral("*.*")) {
                pattern = QStringLiteral("*");
            }
        }
        // For example, "All (*.*  *.bin)" becomes "All (* *.bin)". Empty parts are skipped, so
        // doubled spaces between patterns collapse to one.
        entry = entry.left(open + 1) + patterns.join(u' ') + entry.mid(close);
    }
    return entries.join(QStringLiteral(";;"));
}
