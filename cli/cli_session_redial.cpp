// A call lost during a command: dialled again while --redial allows, else the end with how far the run came.
#include "cli/cli_session.h"

#include <QTimer>

void TCliSession::OnLinkLost(TSessionEvents::LinkLoss loss) {
    if (loss == TSessionEvents::LinkLoss::LoginRefusedForGood) {
        End(exit_code::kDeviceRefused, QStringLiteral("the device refused the password; the modem hung up"));
        return;
    }
    if (MayRedial()) {
        ScheduleRedial();
        return;
    }
    End(exit_code::kPort, LinkLostText());
}

// The modem settings are not dialled again: the dialog's values were meant for the call they were read in.
bool TCliSession::MayRedial() const {
    return !Ended() && redialsMade_ < options_.redials && options_.command != CliCommand::ModemSettings &&
           (phase_ == Phase::LoggingIn || phase_ == Phase::Running || phase_ == Phase::Dialling);
}

void TCliSession::ScheduleRedial() {
    phase_ = Phase::Dialling;
    ++redialsMade_;
    session_->SetRedials(redialsMade_);
    reporter_.Redial(port_, redialsMade_, options_.redials, session_->Update().ConfirmedSubPages(),
                     session_->Update().TotalSubPages());
    QTimer::singleShot(options_.redialPause, this, &TCliSession::Redial);
}

// The same number (stored at the first dial), and the same password at the login that follows CONNECT.
void TCliSession::Redial() {
    if (Ended()) {
        return;
    }
    session_->Modem().Btn_VytocModemClick();
    if (Ended()) {
        return;
    }
    if (session_->Modem().ModemConnected()) {
        phase_ = Phase::LoggingIn;
    } else if (MayRedial()) {
        ScheduleRedial();
    } else {
        End(exit_code::kPort, LinkLostText());
    }
}

QString TCliSession::LinkLostText() const {
    QString text = QStringLiteral("the modem link was lost");
    if (redialsMade_ > 0) {
        text += QStringLiteral("; %1 redials did not bring it back").arg(redialsMade_);
    }
    if (session_->WriteRunning()) {
        text += QStringLiteral("; the write came to sub-page %1 of %2")
                    .arg(session_->Update().ConfirmedSubPages())
                    .arg(session_->Update().TotalSubPages());
    }
    return text;
}
