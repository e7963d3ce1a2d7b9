/*
 * Builds each log line from a locale-formatted stamp and the text, encodes it in code page 1250
 * with CR LF, and appends it through AppendToFile. WithoutTimeZone strips the zone field from the
 * long time format before LogStampOf uses it.
 */
#include "common/operation_log.h"

#include "common/cp1250.h"
#include "common/funkce.h"

#include <QDir>

namespace {

const QByteArray kLineEnd = QByteArrayLiteral("\r\n");

} // namespace

QString WithoutTimeZone(const QString& timeFormat) {
    QString result;
    bool quoted = false;
    for (qsizetype i = 0; i < timeFormat.size(); ++i) {
        const QChar c = timeFormat[i];
        // A quote toggles the state and is itself kept, and every character inside quotes is kept
        // too, so a 't' in literal text is never taken for the zone.
        if (c == u'\'') {
            quoted = !quoted;
        }
        if (quoted || c != u't') {
            result += c;
            continue;
        }
        // A run such as "tt" or "tttt" is one zone field, so the whole run is dropped.
        while (i + 1 < timeFormat.size() && timeFormat[i + 1] == u't') {
            ++i;
        }
        // The zone sits at the end after a blank in most locales, in front of the time in a few.
        if (result.endsWith(u' ')) {
            // Example: "h:mm:ss t" has built "h:mm:ss " by now, and the chop leaves "h:mm:ss";
            // with "t h:mm:ss" nothing precedes, so the blank after the field is skipped instead.
            result.chop(1);
        } else if (i + 1 < timeFormat.size() && timeFormat[i + 1] == u' ') {
            ++i;
        }
    }
    return result.trimmed();
}

QString LogStampOf(const QDateTime& moment, const QLocale& locale) {
    return locale.toString(moment.date(), QLocale::ShortFormat) + u' ' +
           locale.toString(moment.time(), WithoutTimeZone(locale.timeFormat(QLocale::LongFormat)));
}

QString LogNow() {
    return LogStampOf(QDateTime::currentDateTime(), QLocale::system());
}

QByteArray LogLineOf(const QString& stamp, const QString& text) {
    return UnicodeToCp1250(stamp + u' ' + text) + kLineEnd;
}

TOperationLog TOperationLog::InFolder(const QString& programFolder) {
    return TOperationLog(QDir(programFolder).filePath(QString::fromLatin1(kLogFileName)));
}

bool TOperationLog::Append(const QString& text) const {
    try {
        return AppendToFile(filePath_, LogLineOf(LogNow(), text));
    } catch (...) {
        return false;
    }
}
