/*
 * Checks that an exception thrown inside a telegram handler of the main form goes only to the
 * crash log, as a handler-error line with no box, and that the reply behind the failing prompt is
 * still handled. PortFailingOnDtr forwards every port call to a RecordingPortBackend on the rig's
 * shared recorded line and throws only when DTR is raised. The test queues an identification read
 * and feeds a memory prompt followed by an identification reply. It then watches for the crash log
 * line and for the software label the reply fills in.
 */
#include "tests/app/main_form_rig.h"

#include "app/main_window_texts.h"
#include "common/cp1250.h"
#include "simulator/device_telegrams.h"

#include <stdexcept>

namespace {

// The recorded line, except that raising DTR throws: a prompt's handler, which keys DTR to transmit, then
// fails.
class PortFailingOnDtr final : public PortBackend {
public:
    // Every port the factory opens wraps the same shared line, so bytes fed to line reach
    // whichever port is current.
    explicit PortFailingOnDtr(std::shared_ptr<RecordedPortLine> line) : port_(std::move(line)) {}

    bool Open() override { return port_.Open(); }
    void Close() override { port_.Close(); }
    PortOpenError OpenError() const override { return port_.OpenError(); }
    QString OpenErrorText() const override { return port_.OpenErrorText(); }
    bool ApplySettings(const PortLineSettings& settings) override { return port_.ApplySettings(settings); }
    bool Flush(bool input, bool output) override { return port_.Flush(input, output); }
    std::int64_t BytesWaiting() override { return port_.BytesWaiting(); }
    std::int64_t OutputQueued() override { return port_.OutputQueued(); }
    std::int64_t Read(std::uint8_t* into, std::int64_t maxSize) override { return port_.Read(into, maxSize); }
    std::int64_t Write(const std::uint8_t* data, std::int64_t size) override {
        return port_.Write(data, size);
    }
    // Only raising DTR throws; lowering it still reaches the recorded line.
    bool SetDtr(bool on) override {
        if (on) {
            throw std::runtime_error("DTR nelze nastavit");
        }
        return port_.SetDtr(on);
    }
    bool SetRts(bool on) override { return port_.SetRts(on); }
    TLineStatus ModemLines() override { return port_.ModemLines(); }
    std::intptr_t Handle() const override { return port_.Handle(); }

private:
    RecordingPortBackend port_;
};

TEST_F(MainFormRig, AHandlersFailureGoesToTheCrashLogWithoutABoxAndTheNextTelegramIsHandled) {
    // The factory ignores the port name and always builds the failing port.
    MakeForm([this](const QString&) { return std::make_unique<PortFailingOnDtr>(line); });
    Click("Btn_NactiInfo"); // queues the identification read, which the next prompt would send
    // The port was opened again, and the first chunk after an opening is dropped.
    line->Feed({0x00});
    // The wait until the line's input has drained makes sure the dropped byte was consumed before
    // the real telegrams arrive.
    ASSERT_TRUE(WaitUntil([&] { return line->input.empty(); }));

    // The payload is 64 zero bytes with the software text at the start, and the label is expected
    // to show exactly that text.
    TelegramBytes identification(64, 0);
    const std::string software = "KDT350 SW 9.99";
    std::ranges::copy(software, identification.begin());
    TelegramBytes chunk = MemoryPrompt(wire::kControllerAddress);
    const TelegramBytes reply =
        MemoryReply(wire::kControllerAddress, wire::kGroupIdentification, false, 0x000000, identification);
    // Prompt and reply go in one chunk, so the reply is already waiting when the prompt's handler
    // throws.
    chunk.insert(chunk.end(), reply.begin(), reply.end());
    line->Feed(chunk);

    const QString crashLog = dir.filePath(QStringLiteral("KDT350Update.crash.log"));
    ASSERT_TRUE(WaitUntil([&] { return QFile::exists(crashLog); }));
    // Splitting on LF leaves an empty element after the final LF, so two elements mean one line.
    const QList<QByteArray> lines = Bytes(crashLog).split('\n');
    ASSERT_EQ(lines.size(), 2) << "one line, ended by CR LF";
    // The expected line names the handler, the telegram kind and its source address 0, then the
    // exception text. It is compared in CP1250 with its trailing CR.
    EXPECT_TRUE(lines[0].endsWith(
        UnicodeToCp1250(main_texts::kHandlerErrorLine.arg(
                            "HandleControllerReply, memory telegram from 0: DTR nelze nastavit") +
                        "\r")))
        << lines[0].toStdString();
    // An empty box list shows that a handler failure, unlike an escaped exception, raises no
    // dialog.
    EXPECT_TRUE(dialogs.boxes.empty());
    EXPECT_TRUE(WaitUntil([&] { return form->InfoLabelText(InfoLabel::Software) == "KDT350 SW 9.99"; }))
        << "the reply behind the failed prompt was still handled";
}

} // namespace
