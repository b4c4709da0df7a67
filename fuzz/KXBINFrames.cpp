// Arbitrary bytes as a KXBIN connection receives them, arriving in pieces whose size the first byte
// chooses: each piece joins the receive buffer, whose whole frames are routed into the input sets, then
// handed to the main thread's buffers. No read may pass a frame or the buffer, the receive buffer may not
// keep more than one frame's worth, and what reaches the control, message and stream buffers must be whole
// frames.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "ClientCore/Network/KXBIN/KXBINRequest.h"
#include "FuzzSupport.h"

using Nalvora::ClientCore::Buffer;
using Nalvora::ClientCore::KXBINFrame;
using Nalvora::ClientCore::KXBINRequest;
using Nalvora::ClientCore::kKXBINFrameFound;

namespace {

// Aborts unless the buffer is nothing but whole frames.
void CheckWholeFrames(const Buffer& buffer) {
    KXBINFrame frame;
    uint32_t position = 0;
    while (position < buffer.GetSize()) {
        if (KXBINRequest::FindFrame(buffer.GetData(), buffer.GetSize(), position, frame) != kKXBINFrameFound ||
            frame.start != position) {
            std::abort();
        }
        position = frame.end;
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    FuzzSupport::QuietLog();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1 || size > (4u << 20)) return 0;
    const size_t piece = size_t(data[0]) * 97 + 1;
    KXBINRequest connection(nullptr, false);
    for (size_t at = 1; at < size; at += piece) {
        const size_t taken = piece < size - at ? piece : size - at;
        connection.GetReceiveBuffer().AddData(uint32_t(taken), data + at);
        if (!connection.RouteReceivedBytes()) {
            if (!connection.IsClosing() || !connection.GetReceiveBuffer().IsEmpty()) std::abort();
            break;
        }
        if (connection.GetReceiveBuffer().GetSize() > KXBINRequest::kFrameHeaderSize + KXBINRequest::kMaxFramePayload) {
            std::abort();
        }
        if (connection.HasControlFrames()) {
            CheckWholeFrames(connection.GetControlFrames());
            connection.ProcessControlFrames();
        }
        if (connection.HasMessageFrames()) {
            CheckWholeFrames(connection.GetMessageFrames());
            connection.GetMessageFrames().Clear(false);
        }
        if (connection.HasStreamFrames()) {
            CheckWholeFrames(connection.GetStreamFrames());
            connection.GetStreamFrames().Clear(false);
        }
    }
    return 0;
}
