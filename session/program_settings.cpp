#include "session/program_settings.h"

#include "common/configuration_keys.h"
#include "common/funkce.h"
#include "update/device_table.h"
#include "update/page_layout.h"

// The packet length is checked here, not in common/: only the page layout knows which lengths cut a page
// into whole sub-pages, and the configuration keys should not learn that rule a second time.
ProgramSettings ReadProgramSettings(const QString& iniFile) {
    using namespace config_keys;
    ProgramSettings settings;
    // Any other length (0 among them) would divide by zero or write a wrong image that the run still reports
    // as written, so it counts as missing.
    settings.packetLength =
        ReadIniValue(iniFile, kKomunikace, kDelkaPaketu, TIniValueType::Integer, kDefaultPacketLength)
            .toInt();
    if (!TPageLayout::IsValidPacketLength(settings.packetLength)) {
        settings.packetLength = kDefaultPacketLength;
    }
    settings.sendingMode =
        ReadIniValue(iniFile, kProgram, kCekejNaVyzvu, TIniValueType::Integer, kDefaultSendingMode).toInt();
    settings.replyPaced =
        ReadIniValue(iniFile, kProgram, kOdesilatPoOdpovedi, TIniValueType::Boolean, kDefaultReplyPaced)
            .toBool();
    settings.comPort =
        ReadIniValue(iniFile, kComPort, kCislo, TIniValueType::Integer, kDefaultComPort).toInt();
    settings.useModem =
        ReadIniValue(iniFile, kModem, kPouzit, TIniValueType::Boolean, kDefaultUseModem).toBool();
    // Every subsystem addresses the device at this position; one outside the list would send a write run to
    // a bus address no device has, so it counts as missing too.
    settings.devicePosition =
        ReadIniValue(iniFile, kProgram, kZarizeni, TIniValueType::Integer, kDefaultDevicePosition).toInt();
    if (settings.devicePosition < 0 || settings.devicePosition >= kDeviceCount) {
        settings.devicePosition = kDefaultDevicePosition;
    }
    settings.imageFolder =
        ReadIniValue(iniFile, kProgram, kAdresar, TIniValueType::Text, QString()).toString();
    settings.traceFile =
        ReadIniValue(iniFile, kProgram, kTrasovani, TIniValueType::Text, QString()).toString();
    return settings;
}
