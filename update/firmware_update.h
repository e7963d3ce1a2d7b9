#pragma once

#include "common/funkce.h"
#include "common/main_window_interface.h"
#include "protocol/komunikace.h"
#include "protocol/telegram.h"
#include "update/device_table.h"
#include "update/page_layout.h"

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <optional>
#include <span>

// The firmware update: the image choice, the write run (identification, sub-pages, confirmations, optional
// read-back, progress and log) and the identification and service commands of the devices.
//
// Replies are taken only when they are the one awaited: the head telegram is repeated until answered, so a
// device may answer the same request twice, late, after the next request already left. Any reply that is
// not the answer to the request in flight (wrong device, wrong address, wrong kind, nothing in flight) is
// ignored: not acknowledged, not logged. A stray reply therefore can never move a run on or start one.
class TFirmwareUpdate {
public:
    TFirmwareUpdate(TKomunikace& engine, MainWindowInterface& window, int packetLength);

    // --- The image ---
    void SetStartFolder(const QString& folder) { startFolder_ = folder; }
    void Btn_SouborClick();
    const QString& ChosenFile() const { return chosenFile_; }

    // --- The write run ---
    void Btn_ZapsatProgramClick();
    void Btn_PrerusitClick();
    bool WriteRunning() const { return phase_ != Phase::Idle; }

    // --- Identification and service commands ---
    void Btn_NactiInfoClick();
    void Btn_SpustitUpdateClick();
    void Btn_ResetClick();
    void Btn_RestoreClick();

    // --- Replies, as the receive dispatch routes them ---
    void HandleControllerReply(std::span<const std::uint8_t> telegram);
    void HandleExpanderReply(std::span<const std::uint8_t> telegram);

    // --- For inspection ---
    const TBlockList& PageList() const { return pages_; }
    int WritePage() const { return page_; }
    int WriteSubPage() const { return subPage_; }
    int PacketLength() const { return packetLength_; }

    // The expander's service code for reset and default data.
    static constexpr char kServiceCode[] = "482731";

private:
    enum class Phase { Idle, Identification, Writing, Verifying };
    enum class Chain { None, InfoOnly, WriteStart, UpdateStart };
    enum class Command { None, UpdateStart, Reset, DefaultData };

    // Write run
    void StartWriting();
    void SendNextSubPage();
    void HandleWriteReply(const MemoryTelegramView& reply);
    void AdvanceAfter(std::uint32_t confirmedAddress);
    void CompleteRun();
    bool RefuseSource(const QString& path);

    // Identification and service
    void HandleServiceReply(const MemoryTelegramView& reply);
    void HandleChainText(const MemoryTelegramView& reply);
    void SerialNumberStep(std::uint8_t expander, const QByteArray& serialNumber);
    void ShowControllerIdentification(std::span<const std::uint8_t> block);
    void QueueChainRead(std::uint8_t expander, int entry);
    void QueueExpanderCommand(std::uint8_t expander, int entry, const QByteArray& data, Command command);
    void DropOwnRequests();
    void AdvanceGauge();

    TKomunikace& engine_;
    MainWindowInterface& window_;
    const int packetLength_;

    QString startFolder_;
    QString chosenFile_;
    TBlockList pages_;

    // The run in progress, fixed when it was accepted.
    Phase phase_ = Phase::Idle;
    std::optional<TPageLayout> layout_;
    TDeviceRow target_{};
    bool verify_ = false;
    int page_ = 0;
    int subPage_ = 0;
    std::uint32_t inFlightAddress_ = 0;
    QByteArray lastWrittenData_;

    // The identification chain and the commands awaiting their confirmation.
    Chain chain_ = Chain::None;
    std::uint8_t chainDevice_ = 0;
    std::uint32_t chainAwaits_ = 0;
    bool controllerInfoAwaited_ = false;
    Command commandAwaited_ = Command::None;
    std::uint8_t commandDevice_ = 0;
};
