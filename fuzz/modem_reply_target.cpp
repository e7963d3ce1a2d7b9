#include "fuzz/fuzz_check.h"
#include "fuzz/fuzz_targets.h"

#include "modem/at_reply.h"

// Whatever the modem says, in whatever two pieces the port delivers it (the first byte says where it is cut):
// the reader finds the result code it finds in the whole output, and only once a line end has come.
int FuzzModemReply(const std::uint8_t* data, std::size_t size) {
    const QByteArrayView output(data, static_cast<qsizetype>(size));
    const std::optional<ResultCode> whole = ResultCodeReader().Feed(output);
    KDT_FUZZ_CHECK(!whole || output.contains('\r') || output.contains('\n'));

    const qsizetype cut = size == 0 ? 0 : data[0] % (output.size() + 1);
    ResultCodeReader reader;
    std::optional<ResultCode> pieces = reader.Feed(output.first(cut));
    if (!pieces) {
        pieces = reader.Feed(output.sliced(cut));
    }
    KDT_FUZZ_CHECK(whole.has_value() == pieces.has_value());
    KDT_FUZZ_CHECK(!whole || (whole->code == pieces->code && whole->connectSpeed == pieces->connectSpeed));
    return 0;
}
