// The stall check: a command that makes no progress for --stall-timeout ends, naming what it waited for, so
// an unattended run always ends.
#include "cli/cli_session.h"

#include "protocol/wire_trace.h"

// The reply whose request equals the telegram now in flight wins; failing that, the first one
// awaiting in the order update, access, settings; with none awaiting, the update's reply is
// returned so callers always get a valid reference.
const AwaitedReply& TCliSession::CurrentlyAwaited() const {
    const AwaitedReply* const awaited[] = {&session_->Update().Awaited(), &session_->Access().Awaited(),
                                           &session_->Settings().Awaited()};
    if (const auto inFlight = session_->Engine().TelegramInFlight()) {
        for (const AwaitedReply* a : awaited) {
            if (a->Awaits() && a->Request() == *inFlight) {
                return *a;
            }
        }
    }
    for (const AwaitedReply* a : awaited) {
        if (a->Awaits()) {
            return *a;
        }
    }
    return session_->Update().Awaited();
}

// Progress is any change in the awaited request's bytes (as hex), the gauge value or the status
// text. A request sent again and again with the gauge and status unchanged keeps the same
// signature, so repeats alone never count as progress.
QString TCliSession::ProgressSignature() const {
    const TelegramBytes& awaited = CurrentlyAwaited().Request();
    return QString::fromLatin1(QByteArray(reinterpret_cast<const char*>(awaited.data()),
                                          static_cast<qsizetype>(awaited.size()))
                                   .toHex()) +
           QString::number(window_->GaugeProgress()) + window_->StatusText();
}

QString TCliSession::AwaitedDescription() const {
    const AwaitedReply& awaited = CurrentlyAwaited();
    if (!awaited.Awaits()) {
        return QStringLiteral("nothing was sent");
    }
    return QStringLiteral("no answer from address %1 to %2")
        .arg(awaited.Device())
        .arg(TWireTrace::Describe(awaited.Request(), true));
}

// After the end and while dialling, the clock is restarted on each check, so the pauses between
// redials never add up to a stall.
void TCliSession::CheckStall() {
    if (Ended() || phase_ == Phase::Dialling) {
        sinceProgress_.restart();
        return;
    }
    // The first check after a change only records the new signature; the time-out is measured from
    // there.
    const QString signature = ProgressSignature();
    if (signature != lastSignature_) {
        lastSignature_ = signature;
        sinceProgress_.restart();
        return;
    }
    // A position whose software label is still empty may hold no expander, so it gets the shorter
    // absent-expander wait instead of the stall time-out.
    const bool maybeAbsent = options_.everyExpander && window_->InfoLabelText(InfoLabel::Software).isEmpty();
    // A few repetitions of the request, not a whole stall time-out per empty position.
    const qint64 limitMs = maybeAbsent ? static_cast<qint64>(options_.absentExpanderWait.count())
                                       : static_cast<qint64>(options_.stallTimeoutS) * 1000;
    if (sinceProgress_.elapsed() < limitMs) {
        return;
    }
    // A stall while the update awaits a read-back ends as an incomplete verification; any other
    // stall ends as no answer.
    const bool verifying = session_->Update().Awaited().What() == AwaitedReply::Kind::ReadBack;
    End(verifying ? exit_code::kVerificationIncomplete : exit_code::kNoAnswer,
        QStringLiteral("no progress for %1 s: %2").arg(options_.stallTimeoutS).arg(AwaitedDescription()));
}
