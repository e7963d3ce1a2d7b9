#include "access/device_access.h"

#include "access/access_texts.h"
#include "common/cp1250.h"
#include "common/funkce.h"
#include "protocol/modem_link_parameters.h"
#include "secret/secret_cipher.h"

#include <utility>

namespace {

using namespace modem_link;

// What a login asks the status to become: bypass, the login's aim, and write enable with bit 1.
constexpr std::uint8_t kStatusAfterLogin = kStatusWriteEnabled | kStatusBit1 | kStatusBypass;
// What the status is taken to be until the unit reports it on a new link.
constexpr std::uint8_t kStatusOnConnect = kStatusBypass;

const QString kIniSection = QStringLiteral("Modem");
const QString kIniPassword = QStringLiteral("Heslo");

// The login's answer: its first two data bytes, exactly.
constexpr char kAccepted[] = "OK";

ParameterEntry Entry(int entry) {
    return *FindParameterEntry(wire::kModemLinkAddress, entry);
}

// The unit tells of a password changed on its own: no request of the tool's is answered by it.
bool IsPasswordChange(const ParameterTelegramView& reply) {
    return reply.accessBits == kAccessSettings && reply.address == Entry(kPasswordChangeEntry).address;
}

} // namespace

TDeviceAccess::TDeviceAccess(TKomunikace& engine, MainWindowInterface& window, PasswordPrompt& prompt,
                             QString iniFile, std::function<void()> hangUp)
    : engine_(engine), window_(window), prompt_(prompt), iniFile_(std::move(iniFile)),
      hangUp_(std::move(hangUp)) {}

void TDeviceAccess::LinkConnected() {
    // A request of the last link would be answered on this one as nothing awaited, and hold the queue.
    engine_.RemoveRequestsOf(Requester::DeviceAccess);
    awaited_ = {};
    bypassRequested_ = false;
    writeEnableRequested_ = false;
    writeDisableRequested_ = false;
    passwordFromDialog_ = false;
    QueueLogin(QString());
    loginPending_ = true;
    status_ = kStatusOnConnect;
    attempts_ = 0;
    refusedForGood_ = false;
}

bool TDeviceAccess::Takes(const ParameterTelegramView& reply) const {
    return !reply.IsPrompt() && (awaited_.IsAnsweredBy(reply) || IsPasswordChange(reply));
}

void TDeviceAccess::HandleParameterReply(std::span<const std::uint8_t> telegram) {
    const auto reply = DecodeParameterTelegram(telegram);
    if (!reply || reply->IsPrompt()) {
        return;
    }
    if (IsPasswordChange(*reply)) {
        OnPasswordChanged();
    } else if (reply->accessBits == kAccessLogin) {
        OnLoginReply(*reply);
    } else if (reply->accessBits == kAccessDevice && reply->address == Entry(kStatusEntry).address) {
        OnStatusReply(*reply);
    }
}

void TDeviceAccess::Acknowledge() {
    engine_.AcknowledgeRequest(awaited_.Request());
    awaited_ = {};
}

void TDeviceAccess::QueueLogin(const QString& password) {
    // Always all eight bytes, zero-padded: the data area still holds whatever the last telegram carried.
    const QByteArray bytes = UnicodeToCp1250(password).left(kPasswordBytes);
    for (int i = 0; i < kPasswordBytes; ++i) {
        engine_.SetDataByte(i + 1, i < bytes.size() ? static_cast<std::uint8_t>(bytes[i]) : 0);
    }
    awaited_ = AwaitedReply::To(
        AwaitedReply::Kind::Confirmation,
        engine_.QueueParameterTelegram(Requester::DeviceAccess, wire::kPcParameterAddress,
                                       wire::kModemLinkAddress, true, kAccessLogin, kLoginEntry));
}

// One status write at a time: a newer one asks for everything still wanted, and an older one left queued
// would be sent on for ever, its answers taken for nobody's. After the login nothing else of this
// subsystem is queued.
void TDeviceAccess::QueueStatusWrite() {
    if (awaited_.Awaits()) {
        engine_.RemoveRequestsOf(Requester::DeviceAccess);
    }
    engine_.SetDataByte(1, WantedStatus());
    awaited_ = AwaitedReply::To(
        AwaitedReply::Kind::CommandReply,
        engine_.QueueParameterTelegram(Requester::DeviceAccess, wire::kPcParameterAddress,
                                       wire::kModemLinkAddress, true, kAccessDevice, kStatusEntry));
}

void TDeviceAccess::OnLoginReply(const ParameterTelegramView& reply) {
    // Two data bytes are compared; a reply without them cannot say yes or no. A login not yet transmitted
    // cannot have been answered: what comes then is the late twin of the last refusal, and must not cost
    // an attempt.
    if (!loginPending_ || !awaited_.IsAnsweredBy(reply) || reply.data.size() < 2 ||
        engine_.TelegramInFlight() != awaited_.Request()) {
        return;
    }
    Acknowledge();
    const bool accepted = reply.data[0] == kAccepted[0] && reply.data[1] == kAccepted[1];
    if (!accepted) {
        PasswordRefused();
        return;
    }
    // Only a password the operator typed is worth keeping: the probe of a new link carries none.
    if (passwordFromDialog_) {
        WriteIniValue(iniFile_, kIniSection, kIniPassword, TIniValueType::Text, EncryptSecret(password_));
    }
    loginPending_ = false;
    bypassRequested_ = true;
    QueueStatusWrite();
    window_.SetStatusText(access_texts::kPasswordOk);
}

// The reply is settled before the dialog opens: inside it a repeated refusal finds nothing awaited.
void TDeviceAccess::PasswordRefused() {
    if (attempts_ >= kPasswordsPerLink) {
        refusedForGood_ = true;
        hangUp_();
        return;
    }
    if (prompt_.IsShowing()) {
        return;
    }
    const QString stored =
        ReadIniValue(iniFile_, kIniSection, kIniPassword, TIniValueType::Text, QString()).toString();
    if (!stored.isEmpty()) {
        prompt_.SetPrefillText(DecryptSecret(stored));
    }
    prompt_.ShowModal();
    password_ = prompt_.EnteredText();
    passwordFromDialog_ = true;
    QueueLogin(password_);
    ++attempts_;
}

std::uint8_t TDeviceAccess::WantedStatus() const {
    std::uint8_t status = status_;
    if (bypassRequested_) {
        status |= kStatusAfterLogin;
    }
    if (writeEnableRequested_) {
        status |= kStatusWriteEnabled;
    }
    if (writeDisableRequested_) {
        status &= static_cast<std::uint8_t>(~kStatusWriteEnabled);
    }
    return status;
}

// Until the unit reports every bit as asked, the status write stays queued and the engine sends it again:
// bypass lost would keep the devices behind the unit unreachable, write enable lost would leave the writes
// behind it unanswered, and a withdrawal lost would leave the unit writable for the rest of the call. A reply
// before the write has left is the late twin of an earlier one and says nothing of it.
void TDeviceAccess::OnStatusReply(const ParameterTelegramView& reply) {
    if (!awaited_.IsAnsweredBy(reply) || reply.data.empty() ||
        engine_.TelegramInFlight() != awaited_.Request()) {
        return;
    }
    status_ = reply.data[0];
    const bool writeEnabled = (status_ & kStatusWriteEnabled) != 0;
    if (bypassRequested_ && (status_ & kStatusBypass) != 0) {
        window_.SetStatusText(access_texts::kBypassSet);
        bypassRequested_ = false;
        engine_.BypassSet();
        if (bypassSet_) {
            bypassSet_();
        }
    }
    if (writeEnableRequested_) {
        window_.SetStatusText(writeEnabled ? access_texts::kWriteEnabled : access_texts::kEnablingWrite);
        writeEnableRequested_ = !writeEnabled;
    }
    const bool withdrawn = writeDisableRequested_ && !writeEnabled;
    if (withdrawn) {
        window_.SetStatusText(access_texts::kWriteWithdrawn);
        writeDisableRequested_ = false;
    }
    if (!bypassRequested_ && !writeEnableRequested_ && !writeDisableRequested_) {
        Acknowledge();
    }
    if (withdrawn && writeAccessClosed_) {
        writeAccessClosed_();
    }
}

// The tool never asks for a password change, so no request of its own is answered here; the new password
// is not known to it either, and the stored one stays as it was.
void TDeviceAccess::OnPasswordChanged() {
    window_.SetStatusText(access_texts::kPasswordChanged);
    CloseWriteAccess();
}

// During the login the status write that follows it asks for this too.
void TDeviceAccess::RequestWriteEnable() {
    writeEnableRequested_ = true;
    writeDisableRequested_ = false;
    if (!loginPending_) {
        QueueStatusWrite();
    }
}

// Whatever else is queued: the engine sends the access's telegrams first, so the withdrawal never waits
// behind work that came after the writes.
void TDeviceAccess::CloseWriteAccess() {
    writeDisableRequested_ = true;
    writeEnableRequested_ = false;
    if (!loginPending_) {
        QueueStatusWrite();
    }
}
