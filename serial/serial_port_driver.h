#pragma once

#include "serial/millisecond_clock.h"
#include "serial/port_backend.h"
#include "serial/serial_types.h"

#include <QObject>
#include <QString>
#include <QTimer>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class TSerialPortDriver;

// (Sender, DataPtr, DataSize): the bytes of one polling tick. The buffer is reused on the next tick, so the
// callee copies what it keeps.
using TReceiveDataEvent =
    std::function<void(TSerialPortDriver* sender, const std::uint8_t* data, std::uint32_t size)>;
using TReceivePacketEvent =
    std::function<void(TSerialPortDriver* sender, const std::uint8_t* packet, std::uint32_t size)>;

// One serial port of the PC: opens it with the line settings, writes with a time-out, switches DTR and RTS,
// reads the modem lines, and polls for received bytes in the owner's thread, handing them to OnReceiveData
// (or, in packet mode, cutting them into packets for OnReceivePacket). It polls on a timer, and also as soon
// as the backend reports that bytes have arrived: a reply is handed on when it is complete on the line, not
// up to a polling period later. A backend that reports every arrival and its own loss is polled in the
// stream mode only once a second, as a watch, instead of every PollingDelay.
//
// Which port stands behind a name is the backend factory's business: by default a QSerialPort on the path
// that DefaultSystemPortPath gives; the program installs a factory that honours its configuration and can
// put the simulated device family on a port.
class TSerialPortDriver : public QObject {
    Q_OBJECT

public:
    explicit TSerialPortDriver(QObject* owner = nullptr,
                               const MillisecondClock& clock = MillisecondClock::System());
    ~TSerialPortDriver() override;

    void SetBackendFactory(PortBackendFactory factory);

    // Published properties, with the component's rules.
    TPortNumber Port() const { return port_; }
    void SetPort(TPortNumber port);
    QString PortName() const { return portName_; }
    void SetPortName(const QString& name);
    TBaudRate BaudRate() const { return baudRate_; }
    void SetBaudRate(TBaudRate rate);
    std::uint32_t BaudRateValue() const { return baudRateValue_; }
    void SetBaudRateValue(std::uint32_t value);
    TDataBits DataBits() const { return dataBits_; }
    void SetDataBits(TDataBits bits);
    TStopBits StopBits() const { return stopBits_; }
    void SetStopBits(TStopBits bits);
    TParity Parity() const { return parity_; }
    void SetParity(TParity parity);
    THwFlowControl HwFlow() const { return hwFlow_; }
    void SetHwFlow(THwFlowControl flow);
    TSwFlowControl SwFlow() const { return swFlow_; }
    void SetSwFlow(TSwFlowControl flow);
    std::uint32_t InBufSize() const { return inBufSize_; }
    void SetInBufSize(std::uint32_t size);
    std::uint32_t OutBufSize() const { return outBufSize_; }
    void SetOutBufSize(std::uint32_t size);
    std::int16_t PacketSize() const { return packetSize_; }
    void SetPacketSize(std::int16_t size);
    std::int32_t PacketTimeout() const { return packetTimeout_; }
    void SetPacketTimeout(std::int32_t timeout);
    TPacketMode PacketMode() const { return packetMode_; }
    void SetPacketMode(TPacketMode mode) { packetMode_ = mode; }
    std::uint16_t PollingDelay() const { return pollingDelay_; }
    void SetPollingDelay(std::uint16_t delay);
    bool EnableDTROnOpen() const { return enableDtrOnOpen_; }
    void SetEnableDTROnOpen(bool enable) { enableDtrOnOpen_ = enable; }
    std::uint16_t OutputTimeout() const { return outputTimeout_; }
    void SetOutputTimeout(std::uint16_t timeout) { outputTimeout_ = timeout; }
    // Stored only: no operation reads it.
    std::uint32_t InputTimeout() const { return inputTimeout_; }
    void SetInputTimeout(std::uint32_t timeout) { inputTimeout_ = timeout; }
    bool CheckLineStatus() const { return checkLineStatus_; }
    void SetCheckLineStatus(bool check) { checkLineStatus_ = check; }

    TReceiveDataEvent OnReceiveData;
    TReceivePacketEvent OnReceivePacket;
    // The port was lost (see PortBackend::Lost) and is closed now; raised once, at the poll that finds it.
    std::function<void(TSerialPortDriver* sender)> OnPortLost;

    // True when the port is open afterwards. On failure LastOpenError says why.
    bool Connect();
    void Disconnect();
    bool Connected() const { return backend_ != nullptr; }
    PortOpenError LastOpenError() const { return lastOpenError_; }
    QString LastOpenErrorText() const { return lastOpenErrorText_; }

    bool FlushBuffers(bool inBuf, bool outBuf);
    std::uint16_t OutFreeSpace();
    // Bytes written and not yet on the line; 0 while closed.
    std::uint32_t OutQueuedBytes();
    std::uint32_t SendData(const std::uint8_t* data, std::uint32_t size);
    bool SendString(const QByteArray& text);
    bool SwitchDTR(bool on);
    bool SwitchRTS(bool on);
    TLineStatus GetLineStatus();
    std::intptr_t Handle() const;

    // One polling tick; the timer calls it, and tests may call it directly.
    void Poll();

private:
    bool ApplySettings();
    void ApplyIfOpen();
    void PollStream(std::int64_t waiting);
    void PollPackets(std::int64_t waiting);
    void StartPolling();
    void ArrivalNoticed();

    const MillisecondClock& clock_;
    PortBackendFactory factory_;
    std::unique_ptr<PortBackend> backend_;
    QTimer pollTimer_;
    std::vector<std::uint8_t> readBuffer_;
    std::optional<MsTime> packetStartTime_;
    // A poll for arrived bytes is queued; more notices before it runs add nothing.
    bool arrivalPollQueued_ = false;
    PortOpenError lastOpenError_ = PortOpenError::None;
    QString lastOpenErrorText_;

    TPortNumber port_ = pnCOM2;
    QString portName_;
    TBaudRate baudRate_ = br9600;
    std::uint32_t baudRateValue_ = 9600;
    TDataBits dataBits_ = db8BITS;
    TStopBits stopBits_ = sb1BITS;
    TParity parity_ = ptNONE;
    THwFlowControl hwFlow_ = hfNONERTSON;
    TSwFlowControl swFlow_ = sfNONE;
    std::uint32_t inBufSize_ = 2048;
    std::uint32_t outBufSize_ = 2048;
    std::int16_t packetSize_ = -1;
    std::int32_t packetTimeout_ = -1;
    TPacketMode packetMode_ = pmDiscard;
    std::uint16_t pollingDelay_ = 50;
    bool enableDtrOnOpen_ = true;
    std::uint16_t outputTimeout_ = 500;
    std::uint32_t inputTimeout_ = 200;
    bool checkLineStatus_ = false;
};
