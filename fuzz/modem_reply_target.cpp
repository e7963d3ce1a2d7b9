#include "fuzz/fuzz_check.h"
#include "fuzz/fuzz_targets.h"

#include "modem/at_reply.h"

#include <stdexcept>

// Whatever the modem says: "OK" anywhere wins, the speed text lies inside the output, and reading the speed
// either gives a number or says it cannot.
int FuzzModemReply(const std::uint8_t* data, std::size_t size) {
    const QByteArray output(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    const ClassifiedModemOutput classified = ClassifyModemOutput(output);
    KDT_FUZZ_CHECK(output.contains("OK") == (classified.reply == at_reply::kOk));
    KDT_FUZZ_CHECK(classified.afterConnect.size() <= output.size());
    try {
        ConnectSpeedOf(classified.afterConnect);
    } catch (const std::invalid_argument&) {
        // "chyba programu" in the window: the speed could not be read.
    }
    return 0;
}
