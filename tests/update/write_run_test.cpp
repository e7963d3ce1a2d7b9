/*
 * Drives TFirmwareUpdate end to end through TKomunikace and TReceiveDispatch on a recorded port,
 * with RecordingMainWindow standing in for the window and its dialogs. Each test presses the
 * update's buttons, reads the telegrams queued on the engine and feeds replies back through the
 * dispatch. The replies are either made by the fixture as a device would answer or shaped to be
 * wrong, short, late or repeated. The assertions read the log lines, boxes, control states, gauge
 * and the fake device memory, covering write runs with and without read-back, cancels, info reads,
 * update start, reset, restore, refused images and the job-end notification.
 */
#include "update/firmware_update.h"

#include "protocol/receive_dispatch.h"
#include "serial/recording_port_backend.h"
#include "tests/support/device_replies.h"
#include "tests/support/image_file.h"
#include "tests/support/qt_app.h"
#include "tests/support/recording_main_window.h"
#include "update/update_texts.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <stdexcept>
#include <tuple>

namespace {

using Bytes = std::vector<std::uint8_t>;

// The engine, the dispatch and the update on a recorded port, with a window that records. AnswerHead plays
// a well-behaved device: it answers the telegram at the head of the queue as the devices do.
class RecordedLineUpdateRig : public ::testing::Test {
protected:
    // The backend factory must be set before the port is opened so the open goes to the recorded
    // line. The two handlers route controller and expander replies from the dispatch into the
    // update.
    RecordedLineUpdateRig() {
        EnsureQtApp();
        engine.Driver().SetBackendFactory(RecordingPortBackend::FactoryFor(line));
        engine.OpenPortAt(TKomunikace::kDirectBaud);
        engine.SetTransmitLineControl(false);
        dispatch.SetControllerReplyHandler([this](auto t) { update.HandleControllerReply(t); });
        dispatch.SetExpanderReplyHandler([this](auto t) { update.HandleExpanderReply(t); });
    }

    // The file dialog is primed with a fresh image of the given page count, so the Soubor click
    // makes it the chosen file.
    void ChooseImage(int pages) {
        window.fileAnswer = WriteImageFile(dir.filePath("image.enc"), pages);
        update.Btn_SouborClick();
    }

    // The telegram at the head of the queue. Nothing queued fails the test where it is asked for, as an
    // exception the test framework reports, rather than reading past the end of the queue.
    TelegramBytes Head() const {
        const std::vector<TelegramBytes> queue = engine.Queue();
        if (queue.empty()) {
            throw std::logic_error("nothing is queued");
        }
        return queue.front();
    }
    // The head telegram decoded; the view stays valid until the next call.
    MemoryTelegramView DecodedHead() {
        // The returned view refers to the bytes kept in head_, so keeping them in a local here
        // would leave the view dangling.
        head_ = Head();
        return Decoded(head_);
    }
    // The tool queues memory telegrams alone here; anything else fails the test as Head does.
    static MemoryTelegramView Decoded(const TelegramBytes& telegram) {
        const auto view = DecodeMemoryTelegram(telegram);
        if (!view) {
            throw std::logic_error("the head telegram is no memory telegram");
        }
        return *view;
    }
    void Receive(const Bytes& t) {
        dispatch.TelegramReceiveData(nullptr, t.data(), static_cast<std::uint32_t>(t.size()));
    }

    // The reply a device gives to the head request; the request stays queued until the tool acknowledges it.
    Bytes ReplyToHead() {
        // The fake device answers each kind of request by its own rule. Identification gets "SW
        // 2.10" in a 64-byte field. A write is stored in firmware and echoed as its confirmation.
        // Reads of 0x400000 to 0x400004 get texts[address - 0x400000] in a 72-byte field, and any
        // other read returns what was written there.
        const TelegramBytes request = Head();
        const MemoryTelegramView view = Decoded(request);
        // Byte 1 of a telegram is the device address, which the targeting tests below also check.
        const std::uint8_t device = request[1];
        if (view.group == wire::kGroupIdentification) {
            return MemoryReply(device, view.group, false, view.address, TextField("SW 2.10", 64));
        }
        if (view.dataFlag) {
            firmware[{device, view.address}] = Bytes(view.data.begin(), view.data.end());
            return MemoryReply(device, view.group, true, view.address, firmware[{device, view.address}]);
        }
        if (view.address >= 0x400000 && view.address <= 0x400004) {
            return MemoryReply(device, view.group, false, view.address,
                               TextField(texts[view.address - 0x400000], 72));
        }
        // operator[] inserts an empty entry for memory never written, so such a read answers with
        // no data and also adds to firmware.size().
        return MemoryReply(device, view.group, false, view.address, firmware[{device, view.address}]);
    }
    void AnswerHead() { Receive(ReplyToHead()); }

    // The limit ends a run that keeps queuing telegrams after 200 answers, so the test fails on
    // its expectations instead of looping forever.
    void RunToIdle(int limit = 200) {
        while (engine.TelegramCount() > 0 && limit-- > 0) {
            AnswerHead();
        }
    }

    std::shared_ptr<RecordedPortLine> line = std::make_shared<RecordedPortLine>();
    TKomunikace engine;
    TReceiveDispatch dispatch{engine};
    RecordingMainWindow window;
    // The read-back requests of this run are 130 bytes long, as the verification test checks.
    TFirmwareUpdate update{engine, window, window, 130};
    QTemporaryDir dir;
    // The fake device memory, keyed by device address and memory address.
    std::map<std::pair<std::uint8_t, std::uint32_t>, Bytes> firmware;
    // Indexed by read address minus 0x400000; entry 3 is the serial number, which some tests
    // shorten before they start.
    const char* texts[5] = {"SW 1.02", "HW 3", "ZRN350", "SN-0000-123456789", "2026-01-02"};

private:
    TelegramBytes head_;
};

TEST_F(RecordedLineUpdateRig, AControllerRunWithoutVerificationLogsAndEndsAsTheOperatorExpects) {
    ChooseImage(1);
    window.checked[Control::Chk_VerifikujZapis] = false;
    // The window is closed first, so the check that follows shows the run opening it itself.
    engine.SetSendWindow(0, 0); // as after an earlier run
    update.Btn_ZapsatProgramClick();
    EXPECT_EQ(engine.SendWindowHigh(), 65535) << "a run must open the send window itself";
    EXPECT_TRUE(window.IsEnabled(Control::Btn_Prerusit));
    EXPECT_FALSE(window.IsEnabled(Control::Chk_SpojeniPresModem));
    // 2 * 2 counts the write of each of the two sub-pages of the image page and of its parity
    // page.
    EXPECT_EQ(window.gaugeMax, 2 * 2 + 4);
    RunToIdle();

    // Each confirmation line gives the address, page and sub-page just confirmed; the next-write
    // line after it keeps that address and gives the page and sub-page to write next.
    const QStringList expected = {
        "Zahájen zápis programu do regulátoru",
        "potvrzeni zapisu:0 0 0",
        "dalsi zapis:0 0 1",
        "potvrzeni zapisu:5 0 1",
        "dalsi zapis:5 1 0",
        "potvrzeni zapisu:10 1 0",
        "dalsi zapis:10 1 1",
        "potvrzeni zapisu:15 1 1",
        "Zápis programu do regulátoru úspěšně dokončen",
    };
    EXPECT_EQ(window.log, expected);
    EXPECT_EQ(window.BoxTexts(), QStringList{"Program byl úpěšně nahrán do regulátoru!"});
    EXPECT_EQ(window.gaugeProgress, 5);
    EXPECT_FALSE(window.IsVisible(Control::Gau_Prubeh));
    for (Control c : {Control::Btn_Soubor, Control::Btn_NactiInfo, Control::Btn_ZapsatProgram}) {
        EXPECT_TRUE(window.IsEnabled(c));
    }
    EXPECT_FALSE(window.IsEnabled(Control::Btn_Prerusit));
    EXPECT_TRUE(window.IsEnabled(Control::Chk_SpojeniPresModem)) << "the modem path stays open after a run";
    EXPECT_EQ(engine.TelegramCount(), 0);
    EXPECT_EQ(engine.SendWindowHigh(), 0);
    // Four writes at addresses 0, 5, 10 and 15; with verification off no read adds an entry.
    EXPECT_EQ(firmware.size(), 4u);
    // The software label is filled from the identification reply the fake device gave.
    EXPECT_EQ(window.InfoLabelText(InfoLabel::Software), QStringLiteral("SW 2.10"));
}

// While a modem link holds the port, the box that would switch it to the direct line stays locked, however
// the run ends.
TEST_F(RecordedLineUpdateRig, ARunEndedOnALiveModemLinkKeepsTheModemBoxLocked) {
    window.modemLinkInUse = true;
    ChooseImage(1);
    update.Btn_ZapsatProgramClick();
    // A cancel right after the start is the first way the run ends; the second run below ends by
    // completing.
    update.Btn_PrerusitClick();
    EXPECT_FALSE(window.IsEnabled(Control::Chk_SpojeniPresModem)) << "after a cancel";
    update.Btn_ZapsatProgramClick();
    RunToIdle();
    ASSERT_EQ(window.BoxTexts(), QStringList{"Program byl úpěšně nahrán do regulátoru!"});
    EXPECT_FALSE(window.IsEnabled(Control::Chk_SpojeniPresModem)) << "after completion";
}

TEST_F(RecordedLineUpdateRig, ADuplicatedConfirmationCannotSkipASubPage) {
    ChooseImage(1);
    window.checked[Control::Chk_VerifikujZapis] = false;
    update.Btn_ZapsatProgramClick();
    AnswerHead(); // identification
    // The reply is built without being delivered, so the same bytes can arrive twice.
    const Bytes confirmation = ReplyToHead();
    Receive(confirmation);
    const auto headAfter = engine.Queue();
    const QStringList logAfter = window.log;
    Receive(confirmation); // the device answered the repeated telegram too
    // The second delivery must leave the queue as the first one left it, not confirm the sub-page
    // sent next.
    EXPECT_EQ(engine.Queue(), headAfter) << "the duplicate acknowledged the next sub-page";
    EXPECT_EQ(window.log, logAfter);
    RunToIdle();
    EXPECT_EQ(firmware.size(), 4u);
    // Only the four real confirmations are logged; the duplicate adds none.
    EXPECT_EQ(window.log.filter("potvrzeni").size(), 4);
}

// The login of a new link is put at the head of the queue while a sub-page is in flight; the sub-page's
// confirmation must take the sub-page off the queue, not the login.
TEST_F(RecordedLineUpdateRig, AConfirmationAcknowledgesItsSubPageNotAParameterTelegramAheadOfIt) {
    ChooseImage(1);
    window.checked[Control::Chk_VerifikujZapis] = false;
    update.Btn_ZapsatProgramClick();
    AnswerHead(); // identification
    const Bytes confirmation = ReplyToHead();
    // The sub-page in flight, which the confirmation built above answers.
    const TelegramBytes written = Head();
    engine.QueueParameterTelegram(Requester::DeviceAccess, wire::kPcParameterAddress, wire::kModemLinkAddress,
                                  false, 3, 12);
    // The parameter telegram is now at the head, ahead of the sub-page.
    const TelegramBytes login = Head();

    Receive(confirmation);
    // Two telegrams remain: the login still at the head and the next sub-page behind it, while the
    // confirmed one is gone.
    ASSERT_EQ(engine.TelegramCount(), 2);
    EXPECT_EQ(Head(), login);
    EXPECT_NE(engine.Queue().back(), written) << "the confirmed sub-page is still queued";
    EXPECT_EQ(update.WriteSubPage(), 1);
}

TEST_F(RecordedLineUpdateRig, VerificationReadsBackAndRewritesOnAMismatchOrAShortReply) {
    ChooseImage(1);
    update.Btn_ZapsatProgramClick();
    AnswerHead(); // identification
    // With verification on, each confirmed sub-page is followed by a read of the same 130 bytes.
    AnswerHead(); // confirmation of page 0 / 0: a read-back follows
    const auto readRequest = DecodedHead();
    ASSERT_FALSE(readRequest.dataFlag);
    ASSERT_EQ(readRequest.n, 130);

    Bytes wrong = firmware[{0, 0}];
    // A single flipped bit is enough for a mismatch.
    wrong[7] ^= 0x01;
    Receive(MemoryReply(0, wire::kGroupMemory, false, 0, wrong));
    EXPECT_EQ(window.log.back(), QStringLiteral("Chyba zápisu (stránka/podstránka):0000/0"));
    EXPECT_TRUE(DecodedHead().dataFlag) << "the sub-page is written again";

    AnswerHead(); // confirmation again
    Bytes shortened = firmware[{0, 0}];
    // A reply of 100 of the 130 bytes counts as a mismatch too and is logged the same way.
    shortened.resize(100);
    Receive(MemoryReply(0, wire::kGroupMemory, false, 0, shortened));
    EXPECT_EQ(window.log.back(), QStringLiteral("Chyba zápisu (stránka/podstránka):0000/0"));

    // However often the sub-page fails, a log that cannot be written is told once.
    window.logWorks = false;
    // Three more failures with a broken log must still give a single box.
    for (int repeat = 0; repeat < 3; ++repeat) {
        AnswerHead();
        Receive(MemoryReply(0, wire::kGroupMemory, false, 0, wrong));
    }
    EXPECT_EQ(window.BoxTexts(), QStringList{QStringLiteral("Chyba při zápisu do logovacího souboru!")});
    EXPECT_EQ(window.boxes.back().kind, BoxKind::Plain);
    window.logWorks = true;

    // Once the log works again the run completes through the same sub-page.
    RunToIdle();
    EXPECT_EQ(window.log.back(), QStringLiteral("Zápis programu do regulátoru úspěšně dokončen"));
}

// A front end that gives up on a sub-page needs each mismatch as it comes, counted for its sub-page; the
// count starts over once a sub-page verifies, and a run cancelled from the notification writes nothing more.
TEST_F(RecordedLineUpdateRig, AMismatchIsToldWithItsRunOfMismatchesAndMayEndTheRun) {
    std::vector<TFirmwareUpdate::ReadBackMismatch> told;
    bool cancelAtSecond = false;
    update.SetReadBackMismatchHandler([&](const TFirmwareUpdate::ReadBackMismatch& mismatch) {
        told.push_back(mismatch);
        // The handler cancels from inside the notification, while the update is still handling the
        // read-back reply.
        if (cancelAtSecond && mismatch.consecutive == 2) {
            update.Btn_PrerusitClick();
        }
    });
    // Answers the confirmation, then replies to the read-back, at whatever address it asks, with
    // the stored bytes and bit 0 of byte 0 flipped.
    const auto readBackWrong = [&] {
        AnswerHead(); // the confirmation: a read-back follows
        const std::uint32_t address = DecodedHead().address;
        Bytes wrong = firmware[{0, address}];
        wrong[0] ^= 0x01;
        Receive(MemoryReply(0, wire::kGroupMemory, false, address, wrong));
    };
    ChooseImage(1);
    update.Btn_ZapsatProgramClick();
    AnswerHead(); // identification
    readBackWrong();
    readBackWrong();
    // The first answer confirms the third write of 0000/0 and the second returns the read-back
    // correctly, so the count starts over for 0000/1.
    AnswerHead();
    AnswerHead(); // the third write of 0000/0 verifies
    readBackWrong();
    ASSERT_EQ(told.size(), 3u);
    // Each row gives page, sub-page, the count of mismatches in a row and the position text, with
    // the page in four digits.
    const std::tuple<int, int, int, const char*> expected[] = {
        {0, 0, 1, "0000/0"}, {0, 0, 2, "0000/0"}, {0, 1, 1, "0000/1"}};
    for (std::size_t i = 0; i < told.size(); ++i) {
        const auto& [page, subPage, consecutive, position] = expected[i];
        EXPECT_EQ(told[i].page, page) << i;
        EXPECT_EQ(told[i].subPage, subPage) << i;
        EXPECT_EQ(told[i].consecutive, consecutive) << i;
        EXPECT_EQ(told[i].Position(), QString::fromLatin1(position)) << i;
    }
    EXPECT_EQ(window.log.back(), QStringLiteral("Chyba zápisu (stránka/podstránka):0000/1"));
    EXPECT_TRUE(DecodedHead().dataFlag) << "without a cancel the sub-page is written again";

    // The next mismatch is the second in a row for 0000/1, so the handler cancels there.
    cancelAtSecond = true;
    readBackWrong();
    EXPECT_EQ(told.back().consecutive, 2);
    EXPECT_FALSE(update.WriteRunning());
    // The rewrite that a mismatch otherwise queues must not be left queued after the cancel.
    EXPECT_EQ(engine.TelegramCount(), 0) << "nothing is written after the cancel";
    EXPECT_EQ(window.log.back(), QStringLiteral("Zápis programu do regulátoru přerušen uživatelem"));
}

TEST_F(RecordedLineUpdateRig, ALogThatCannotBeWrittenIsToldOnceAtTheStartOfTheRun) {
    window.logWorks = false;
    ChooseImage(1);
    update.Btn_ZapsatProgramClick();
    EXPECT_EQ(window.BoxTexts(), QStringList{QStringLiteral("Chyba při zápisu do logovacího souboru!")});
    // The identification is queued even though the log has failed.
    EXPECT_EQ(engine.TelegramCount(), 1) << "the run goes on";

    AnswerHead(); // identification
    AnswerHead(); // confirmation of page 0 / 0: a read-back follows
    Bytes wrong = firmware[{0, 0}];
    wrong[3] ^= 0x10;
    Receive(MemoryReply(0, wire::kGroupMemory, false, 0, wrong));
    RunToIdle();
    // The later mismatch fails to log again without a second box, so only the start box and the
    // success box are shown.
    EXPECT_EQ(window.BoxTexts(), (QStringList{QStringLiteral("Chyba při zápisu do logovacího souboru!"),
                                              QStringLiteral("Program byl úpěšně nahrán do regulátoru!")}));
}

TEST_F(RecordedLineUpdateRig, RepliesAfterACancelChangeNothing) {
    // Two image pages, so the run is still far from done when it is cancelled.
    ChooseImage(2);
    update.Btn_ZapsatProgramClick();
    AnswerHead();
    // A confirmation built before the cancel and delivered after it.
    const Bytes lateConfirmation = ReplyToHead();
    update.Btn_PrerusitClick();
    EXPECT_EQ(window.log.back(), QStringLiteral("Zápis programu do regulátoru přerušen uživatelem"));
    EXPECT_EQ(engine.TelegramCount(), 0);
    EXPECT_FALSE(window.IsVisible(Control::Gau_Prubeh));
    EXPECT_TRUE(window.IsEnabled(Control::Btn_ZapsatProgram));
    EXPECT_TRUE(window.IsEnabled(Control::Chk_SpojeniPresModem));

    const int logLines = window.log.size();
    // Neither a late confirmation nor a late identification may queue anything or add a log line.
    Receive(lateConfirmation);
    Receive(MemoryReply(0, wire::kGroupIdentification, false, 0, TextField("late", 64)));
    EXPECT_EQ(engine.TelegramCount(), 0);
    EXPECT_EQ(window.log.size(), logLines);

    // A second run completes without reopening the port.
    update.Btn_ZapsatProgramClick();
    RunToIdle();
    EXPECT_EQ(window.log.back(), QStringLiteral("Zápis programu do regulátoru úspěšně dokončen"));
}

TEST_F(RecordedLineUpdateRig, TheTargetIsFixedWhenTheRunIsAccepted) {
    ChooseImage(1);
    // Position 3 is taken when the run is accepted; the change to 5 further down must not move the
    // target.
    window.devicePosition = 3;
    update.Btn_ZapsatProgramClick();
    EXPECT_EQ(Head()[1], 34) << "expander 3 is address 34";
    window.devicePosition = 5;
    RunToIdle();
    for (const auto& [where, data] : firmware) {
        EXPECT_EQ(where.first, 34);
    }
    // Four writes to device 34 and no reads: the map holds only what was written.
    EXPECT_EQ(firmware.size(), 4u);
    // The date label comes from texts[4], read from 0x400004 of the expander.
    EXPECT_EQ(window.InfoLabelText(InfoLabel::DatumVyroby), QStringLiteral("2026-01-02"));
    EXPECT_EQ(window.log.filter("potvrzeni").size(), 4) << "an expander is never read back";
    EXPECT_EQ(window.gaugeProgress, 4);
}

TEST_F(RecordedLineUpdateRig, AnInfoOnlyReadNeverStartsAWrite) {
    window.devicePosition = 3;
    // The read reopens the port once and keeps the file button disabled while it runs.
    update.Btn_NactiInfoClick();
    EXPECT_EQ(window.portReopens, 1);
    EXPECT_FALSE(window.IsEnabled(Control::Btn_Soubor));
    Bytes dateReply;
    // The last reply delivered here is kept so it can be sent a second time below.
    while (engine.TelegramCount() > 0) {
        dateReply = ReplyToHead();
        Receive(dateReply);
    }
    EXPECT_EQ(window.InfoLabelText(InfoLabel::Software), QStringLiteral("SW 1.02"));
    EXPECT_EQ(window.InfoLabelText(InfoLabel::VyrobniCislo), QStringLiteral("SN-0000-123456789"));
    EXPECT_TRUE(window.IsEnabled(Control::Btn_ZapsatProgram));
    EXPECT_TRUE(window.IsEnabled(Control::Btn_SpustitUpdate));

    // A repeated last reply, with no image chosen, must neither queue anything nor log.
    Receive(dateReply); // duplicated date reply, no image loaded
    EXPECT_EQ(engine.TelegramCount(), 0);
    EXPECT_TRUE(window.log.isEmpty());
}

TEST_F(RecordedLineUpdateRig, TheControllersInfoIsReadInOneBlockWithoutWriting) {
    update.Btn_NactiInfoClick();
    // The controller's info comes in one identification request for 64 bytes, with no write.
    const auto request = DecodedHead();
    EXPECT_EQ(request.group, wire::kGroupIdentification);
    EXPECT_EQ(request.n, 64);
    // A reply shorter than the block shows only what it carries.
    Receive(MemoryReply(0, wire::kGroupIdentification, false, 0, TextField("KDT SW 4.1", 20)));
    EXPECT_EQ(window.InfoLabelText(InfoLabel::Software), QStringLiteral("KDT SW 4.1"));
    EXPECT_EQ(window.InfoLabelText(InfoLabel::Hardware), QString());
    EXPECT_EQ(window.InfoLabelText(InfoLabel::VyrobniCislo), QString());
    EXPECT_EQ(engine.TelegramCount(), 0);
    EXPECT_TRUE(window.IsEnabled(Control::Btn_NactiInfo));
}

TEST_F(RecordedLineUpdateRig, UpdateStartSendsSixSerialCharactersAndTheWord) {
    window.devicePosition = 2;
    // Declining the confirmation must leave the queue empty.
    window.confirmAnswers = {false};
    update.Btn_SpustitUpdateClick();
    EXPECT_EQ(engine.TelegramCount(), 0) << "No must send nothing";

    window.confirmAnswers = {true};
    // The window is closed first, so the start is seen opening it.
    engine.SetSendWindow(0, 0);
    update.Btn_SpustitUpdateClick();
    EXPECT_EQ(engine.SendWindowHigh(), 65535);
    const auto read = DecodedHead();
    EXPECT_EQ(Head()[1], 33);
    // The serial number is read first from 0x400003 of device 33, which is position 2.
    EXPECT_EQ(read.address, 0x400003u);
    AnswerHead();
    const auto command = DecodedHead();
    EXPECT_EQ(command.address, 0x800000u);
    ASSERT_GE(command.data.size(), 12u);
    // The command data is the last six characters of "SN-0000-123456789", 456789, followed by
    // UpDate.
    EXPECT_EQ(QByteArray(reinterpret_cast<const char*>(command.data.data()), 12), QByteArray("456789UpDate"));
    AnswerHead();
    EXPECT_EQ(window.BoxTexts().back(), QStringLiteral("Update programu spuštěn"));
    EXPECT_EQ(engine.TelegramCount(), 0);
}

TEST_F(RecordedLineUpdateRig, AShortSerialNumberSendsNothing) {
    // This serial number is refused as too short before any command is sent.
    texts[3] = "SN-12345";
    window.devicePosition = 2;
    window.confirmAnswers = {true};
    update.Btn_SpustitUpdateClick();
    AnswerHead();
    EXPECT_EQ(engine.TelegramCount(), 0);
    EXPECT_EQ(window.boxes.back().kind, BoxKind::Error);
    EXPECT_EQ(window.boxes.back().text, QStringLiteral("Výrobní číslo zařízení je příliš krátké!"));
}

TEST_F(RecordedLineUpdateRig, ResetAndDefaultDataAreConfirmedWhateverTheirDataFlag) {
    // One answer for each of the two confirmation dialogs, reset and then restore.
    window.confirmAnswers = {true, true};
    update.Btn_ResetClick();
    const auto reset = DecodedHead();
    EXPECT_EQ(Head()[1], 32);
    ASSERT_GE(reset.data.size(), 11u);
    EXPECT_EQ(QByteArray(reinterpret_cast<const char*>(reset.data.data()), 11), QByteArray("482731Reset"));
    // The reset at 0x800001 is confirmed with its data flag set.
    Receive(MemoryReply(32, wire::kGroupMemory, true, 0x800001, Bytes{}));
    EXPECT_EQ(window.BoxTexts().back(), QStringLiteral("Reset programu proveden"));

    update.Btn_RestoreClick();
    const auto restore = DecodedHead();
    ASSERT_GE(restore.data.size(), 13u);
    EXPECT_EQ(QByteArray(reinterpret_cast<const char*>(restore.data.data()), 13),
              QByteArray("482731DefData"));
    // The restore at 0x800002 is confirmed with its data flag clear, and still counts as done.
    Receive(MemoryReply(32, wire::kGroupMemory, false, 0x800002, Bytes{}));
    EXPECT_EQ(window.BoxTexts().back(), QStringLiteral("Výchozí data obnovena"));
    EXPECT_EQ(engine.TelegramCount(), 0);
}

TEST_F(RecordedLineUpdateRig, RefusedImagesLeaveTheButtonsAsTheyWere) {
    // With no file chosen at all, the write click reports the file as missing.
    update.Btn_ZapsatProgramClick(); // nothing chosen
    window.fileAnswer = dir.filePath("empty.enc");
    // Opening for writing creates the file empty; the QFile is closed when the statement ends.
    QFile(window.fileAnswer).open(QIODevice::WriteOnly);
    update.Btn_SouborClick();
    update.Btn_ZapsatProgramClick();
    window.fileAnswer = dir.filePath("folder.enc");
    QDir(dir.path()).mkdir("folder.enc");
    update.Btn_SouborClick();
    update.Btn_ZapsatProgramClick();
    EXPECT_EQ(window.BoxTexts(),
              (QStringList{"Zdrojový soubor neexistuje!", "Nesprávná velikost zdrojového souboru!",
                           "Zdrojový soubor nelze přečíst!"}));
    EXPECT_EQ(window.boxes[0].kind, BoxKind::Error);
    EXPECT_TRUE(window.IsEnabled(Control::Btn_ZapsatProgram));
    EXPECT_TRUE(window.IsEnabled(Control::Btn_Soubor));
    EXPECT_TRUE(window.log.isEmpty());
    EXPECT_EQ(engine.TelegramCount(), 0);

    // A cancelled dialog forgets the chosen file but keeps the label.
    window.fileAnswer.clear();
    update.Btn_SouborClick();
    EXPECT_EQ(window.fileLabel, dir.filePath("folder.enc"));
    EXPECT_TRUE(update.ChosenFile().isEmpty());
    EXPECT_EQ(window.lastFileFilter, QStringLiteral("Update SW (*.enc *.ENC);;Všechny soubory (*.*)"));
}

// A job's end is told once the job has settled and before its box: whoever ends on it finds no run still
// going and no box shown yet, and reads how it ended from the outcome, not from a text.
TEST_F(RecordedLineUpdateRig, EachJobEndIsTypedAndToldBeforeItsBox) {
    using Outcome = TFirmwareUpdate::JobEnd::Outcome;
    using Job = TFirmwareUpdate::JobEnd::Job;
    // What the notification saw: which job, how it ended, whether a run was still going and how
    // many boxes were shown by then.
    struct Told {
        Job job;
        Outcome outcome;
        bool running;
        std::size_t boxes;
    };
    std::vector<Told> told;
    update.SetJobEndedHandler([&](const TFirmwareUpdate::JobEnd& end) {
        told.push_back({end.job, end.outcome, update.WriteRunning(), window.boxes.size()});
    });
    // Exactly one notification is expected, with no run still going, and boxAfter says whether one
    // box was added after it.
    const auto expect = [&](Job job, Outcome outcome, bool boxAfter, const char* what) {
        ASSERT_EQ(told.size(), 1u) << what;
        EXPECT_EQ(told[0].job, job) << what;
        EXPECT_EQ(told[0].outcome, outcome) << what;
        EXPECT_FALSE(told[0].running) << what;
        EXPECT_EQ(window.boxes.size(), told[0].boxes + (boxAfter ? 1 : 0)) << what;
        told.clear();
    };

    window.checked[Control::Chk_VerifikujZapis] = false;
    ChooseImage(1);
    update.Btn_ZapsatProgramClick();
    RunToIdle();
    // A completed run is told, then its success box is shown.
    expect(Job::Write, Outcome::Done, true, "a completed run");

    update.Btn_ZapsatProgramClick();
    update.Btn_PrerusitClick();
    // A cancel is told with no box after it.
    expect(Job::Write, Outcome::Cancelled, false, "a cancelled run");

    window.fileAnswer = dir.filePath("empty.enc");
    QFile(window.fileAnswer).open(QIODevice::WriteOnly);
    update.Btn_SouborClick();
    update.Btn_ZapsatProgramClick();
    // A refused image is told before its error box.
    expect(Job::Write, Outcome::ImageRefused, true, "a refused image");

    texts[3] = "SN-12345";
    window.devicePosition = 2;
    window.confirmAnswers = {true};
    update.Btn_SpustitUpdateClick();
    AnswerHead();
    // A serial number too short is told before its error box.
    expect(Job::UpdateStart, Outcome::SerialNumberTooShort, true, "a short serial number");
}

} // namespace
