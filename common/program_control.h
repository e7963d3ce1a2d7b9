#pragma once

// What a subsystem may ask of the program around it, apart from what the operator sees: the port carrying
// the telegrams, and whether the program is ending. The send tick is the engine's to switch. The main window
// implements it; tests implement it with a recorder.
class ProgramControl {
public:
    virtual ~ProgramControl() = default;

    // Cmb_ComPortChange: close and reopen the chosen COM port for telegrams. While the modem link has the
    // port (dialling or connected) it only opens the send window: reopening would drop DTR, and the modem
    // hangs up on that.
    virtual void ReopenPort() = 0;
    // The telegram receiver back on the port, after the AT dialogue had it.
    virtual void ReceiveTelegrams() = 0;
    // Posts the window's message 1424: the modem settings dialog then opens outside whatever handler posted
    // it, once the event loop comes round to it.
    virtual void PostModemSettingsMessage() = 0;
    // A write run is in progress: its own controls are its own until it ends.
    virtual bool WriteRunning() const = 0;
    // The modem link has the port: a dial is running or the line is up.
    virtual bool ModemLinkInUse() const = 0;
    // True once the program has begun to end; long waits give up at once.
    virtual bool Terminating() const = 0;
};
