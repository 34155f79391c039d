// A whole HTTP answer of any bytes, delivered in pieces of varying size through an in-memory
// peer: the client either returns the body or raises an ENetException, never anything else;
// and whatever happens it never holds more than its limits (header block bytes and lines,
// body bytes). One input may carry two answers for two requests on the same client, so that
// connection reuse after a good or a failed exchange is covered too.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <exception>
#include <string>
#include <typeinfo>

#include "fuzz_check.h"
#include "http/net_http.h"
#include "rtl/exception.h"
#include "rtl/stream.h"
#include "support/io/memory_io_handler.h"

namespace {

const std::string kUrl = "http://admin:57203941@127.0.0.1/Set.cmd?cmd=GetVolt";

// The scripted peer with piece sizes drawn from a seed of the input instead of one fixed size.
class PiecewiseIOHandler : public quorvane::testing::MemoryIOHandler {
public:
    PiecewiseIOHandler(std::string incoming, uint32_t seed, uint32_t largestPiece)
        : MemoryIOHandler(std::move(incoming)), state_(seed | 1u), largestPiece_(largestPiece) {}

    int32_t ReceiveSome(void* buffer, int32_t length) override {
        state_ ^= state_ << 13;
        state_ ^= state_ >> 17;
        state_ ^= state_ << 5;
        SetPieceSize(1 + state_ % largestPiece_);
        return MemoryIOHandler::ReceiveSome(buffer, length);
    }

private:
    uint32_t state_;
    uint32_t largestPiece_;
};

// The header block the client holds stays within both header limits.
void CheckHeaderBlock(quorvane::TNetHTTP& client) {
    const quorvane::TNetHeaderList& lines = client.Response().HeaderLines;
    FUZZ_CHECK(lines.Count() <= client.MaxHeaderLines);
    int64_t bytes = 0;
    for (int32_t index = 0; index < lines.Count(); ++index) {
        bytes += static_cast<int64_t>(lines.Get(index).size()) + 2;
    }
    FUZZ_CHECK(bytes <= client.MaxHeaderBytes);
}

void Exchange(quorvane::TNetHTTP& client) {
    quorvane::TMemoryStream body;
    bool returned = false;
    try {
        client.Get(kUrl, body);
        returned = true;
    } catch (const quorvane::ENetHTTPProtocolException& error) {
        // A refused answer carries its body, which is held to the same limit.
        FUZZ_CHECK(static_cast<int64_t>(error.ReplyBody().size()) <= client.MaxBodyBytes + 1);
    } catch (const quorvane::ENetException&) {
        // Every other failure of the client and the transport is one of these.
    } catch (const std::exception& error) {
        std::fprintf(stderr, "unexpected %s: %s\n", typeid(error).name(), error.what());
        FUZZ_CHECK(!"an exception outside ENetException escaped the client");
    }
    // An answer streamed until the close is cut one byte past the limit, which is how the
    // client tells "at the limit" from "beyond it" before it fails.
    FUZZ_CHECK(body.Size() <= client.MaxBodyBytes + (returned ? 0 : 1));
    CheckHeaderBlock(client);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 8) {
        return 0;
    }
    // Byte 0: flags (bit 0 small limits, bit 1 two requests, bit 2 HTTP/1.0 requests, bit 3
    // redirects followed). Bytes 1-3: the small limits. Byte 4: largest piece. Bytes 5-7: the
    // seed of the piece sizes. The rest is what the peer sends.
    const uint8_t flags = data[0];
    PiecewiseIOHandler io(std::string(reinterpret_cast<const char*>(data + 8), size - 8),
                          static_cast<uint32_t>(data[5]) | (static_cast<uint32_t>(data[6]) << 8) |
                              (static_cast<uint32_t>(data[7]) << 16),
                          1u + data[4]);

    quorvane::TNetHTTP client;
    client.SetIOHandler(&io);
    // The peer closes once its script is played, so no wait lasts; the limits only guard
    // against a client that would wait regardless.
    client.SetReadTimeout(50);
    client.SetExchangeDeadline(2000);
    client.ProtocolVersion = (flags & 4) != 0 ? quorvane::TNetHTTPProtocolVersion::pv1_0
                                              : quorvane::TNetHTTPProtocolVersion::pv1_1;
    client.HandleRedirects = (flags & 8) != 0;
    client.RedirectMaximum = 3;
    if ((flags & 1) != 0) {
        client.MaxHeaderBytes = 16 + 16 * static_cast<int64_t>(data[1]);
        client.MaxHeaderLines = 1 + data[2] % 32;
        client.MaxBodyBytes = 8 * static_cast<int64_t>(data[3]);
    }

    Exchange(client);
    if ((flags & 2) != 0) {
        Exchange(client);
    }
    return 0;
}
