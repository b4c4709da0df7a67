// The video capture's platform layer on this platform (no camera; a test's frame source may stand in) and the
// converters from camera pixel formats to R, G, B bytes.
#include "EngineCore/LowLevel/Video/VIDDeviceThread.h"

namespace Nalvora {
namespace EngineCore {

namespace {

constexpr uint32_t kIdleTurnMicroseconds = 100000;
constexpr uint32_t kStopWaitMicroseconds = 1000;

// Converted colours can leave the byte range: Y 255 with neutral U and V comes to 278 and is cut
// to 255.
uint8_t ClampByte(int32_t value) { return static_cast<uint8_t>(value < 0 ? 0 : (value > 255 ? 255 : value)); }

// Walks the whole rows of rowWidth pixels that length bytes hold, in the output's order, and has convert write
// each output pixel from the source row and the source pixel index it comes from.
template <uint32_t kSourceBytes, uint32_t kDestinationBytes, typename Convert>
void ConvertRows(const uint8_t* source, uint32_t length, uint8_t* destination, bool mirror, bool flip,
                 uint32_t rowWidth, Convert convert) {
    // A row width of 0 would make the division below divide by zero.
    if (source == nullptr || destination == nullptr || rowWidth == 0) return;
    const uint64_t rowBytes = static_cast<uint64_t>(rowWidth) * kSourceBytes;
    // Bytes after the last whole row are ignored: 1300 bytes of 2-byte pixels at width 320 hold 2
    // rows of 640 bytes, and 20 are left over. The destination must have room for rows x rowWidth
    // x kDestinationBytes; its size is not checked here.
    const uint64_t rows = length / rowBytes;
    for (uint64_t r = 0; r < rows; ++r) {
        // Output is written front to back, while flip and mirror just change which source pixel is
        // read. Source and destination must therefore be separate, or flipped rows would be
        // overwritten before they are read.
        const uint8_t* from = source + (flip ? rows - 1 - r : r) * rowBytes;
        uint8_t* to = destination + r * rowWidth * kDestinationBytes;
        for (uint32_t x = 0; x < rowWidth; ++x) {
            convert(from, mirror ? rowWidth - 1 - x : x, to + static_cast<uint64_t>(x) * kDestinationBytes);
        }
    }
}

void WriteRGB565(const uint8_t* row, uint32_t x, uint8_t* out) {
    // The low byte comes first. Each channel is moved to the top of its byte and the freed low
    // bits stay 0, so 0xFFFF becomes 248, 252, 248.
    const uint32_t p = row[x * 2] | row[x * 2 + 1] << 8;
    out[0] = static_cast<uint8_t>((p & 0xF800) >> 8);
    out[1] = static_cast<uint8_t>((p & 0x7E0) >> 3);
    out[2] = static_cast<uint8_t>((p << 3) & 0xFF);
}

void WriteBGR(const uint8_t* row, uint32_t x, uint8_t* out) {
    // Three bytes are written and out[3] is never touched, which lets one function serve both
    // 3-byte and 4-byte outputs.
    out[0] = row[x * 3 + 2];
    out[1] = row[x * 3 + 1];
    out[2] = row[x * 3];
}

// One pixel of a YUY2 pair: its own Y with the pair's U and V, studio-range coefficients in 16.16 fixed point.
void WriteYUY2(const uint8_t* row, uint32_t x, uint8_t* out) {
    // Two pixels share 4 bytes, so x is rounded down to even. Pixel 5 uses the pair at byte 8,
    // with its Y at byte 10, U at 9 and V at 11.
    const uint8_t* pair = row + (x & ~1u) * 2;
    const int32_t c = pair[(x & 1u) * 2] - 16;
    const int32_t d = pair[1] - 128;
    const int32_t e = pair[3] - 128;
    // 76283 / 65536 is about 1.164, which stretches Y from 16..235 to nearly the full range: with
    // U and V at 128, Y 16 gives 0 and Y 235 gives 254.
    out[0] = ClampByte((76283 * c + 104595 * e) >> 16);
    out[1] = ClampByte((76283 * c - 53280 * e - 25624 * d) >> 16);
    out[2] = ClampByte((76283 * c + 132251 * d) >> 16);
}

}  // namespace

VIDDeviceThread::VIDDeviceThread() { SetName("VIDDeviceThread"); }

VIDDeviceThread::~VIDDeviceThread() {
    // The thread must have left Run before the frame buffer is cleared and the members it could
    // use are destroyed.
    StopAndWaitUntilIdle(kStopWaitMicroseconds);
    m_frame.Clear(true);
}

int VIDDeviceThread::Run() {
    IdleUntilStopped(kIdleTurnMicroseconds);
    return 0;
}

bool VIDDeviceThread::Open(uint8_t device, uint16_t width, uint16_t height, uint8_t rate) {
    // The arguments are not compared with those of the running capture; new ones take effect after
    // a Close.
    if (m_open) return true;
    m_open = OpenDevice(device, width, height, rate);
    return m_open;
}

void VIDDeviceThread::Close() {
    // This guard means the source's Close follows a successful Open and runs once for it.
    if (!m_open) return;
    CloseDevice();
    m_open = false;
}

bool VIDDeviceThread::OpenDevice(uint8_t device, uint16_t width, uint16_t height, uint8_t rate) {
    return m_source != nullptr && m_source->Open(device, width, height, rate);
}

void VIDDeviceThread::CloseDevice() {
    if (m_source != nullptr) m_source->Close();
}

bool VIDDeviceThread::GetFrameSize(uint16_t& width, uint16_t& height) const {
    width = height = 0;
    if (!m_open || m_source == nullptr) return false;
    if (m_source->GetFrameSize(width, height)) return true;
    // The source may have written a size before answering false, so it is zeroed again.
    width = height = 0;
    return false;
}

bool VIDDeviceThread::ReadFrame(uint8_t* buffer, uint32_t capacity) {
    uint16_t width;
    uint16_t height;
    // GetFrameSize also fails for a closed device or a null source, so m_source can be used below
    // without another test.
    if (buffer == nullptr || !GetFrameSize(width, height)) return false;
    // The source is not told the capacity, so this is the one check of the buffer's size. The
    // product is taken in 64 bits because large 16-bit sides times 4 exceed 32 bits.
    if (static_cast<uint64_t>(width) * height * 4 > capacity) return false;
    return m_source->ReadFrame(buffer);
}

void VIDDeviceThread::ConvertYUY2ToRGBX(const uint8_t* source, uint32_t length, uint8_t* destination, bool mirror,
                                        bool flip, uint32_t rowWidth) {
    // An odd width would split a pair between two rows: at width 3 a row has 6 bytes, but its last
    // pixel needs the V at byte 7.
    if (!flip || (rowWidth & 1u)) return;
    ConvertRows<2, 4>(source, length, destination, mirror, flip, rowWidth, WriteYUY2);
}

void VIDDeviceThread::ConvertRGB565ToRGB(const uint8_t* source, uint32_t length, uint8_t* destination, bool mirror,
                                         bool flip, uint32_t rowWidth) {
    ConvertRows<2, 3>(source, length, destination, mirror, flip, rowWidth, WriteRGB565);
}

void VIDDeviceThread::ConvertRGB565ToRGBX(const uint8_t* source, uint32_t length, uint8_t* destination, bool mirror,
                                          bool flip, uint32_t rowWidth) {
    ConvertRows<2, 4>(source, length, destination, mirror, flip, rowWidth, WriteRGB565);
}

void VIDDeviceThread::ConvertBGRToRGB(const uint8_t* source, uint32_t length, uint8_t* destination, bool mirror,
                                      bool flip, uint32_t rowWidth) {
    ConvertRows<3, 3>(source, length, destination, mirror, flip, rowWidth, WriteBGR);
}

void VIDDeviceThread::ConvertBGRToRGBX(const uint8_t* source, uint32_t length, uint8_t* destination, bool mirror,
                                       bool flip, uint32_t rowWidth) {
    // The output outgrows the source: a row of 320 pixels takes 960 bytes in and 1280 out.
    ConvertRows<3, 4>(source, length, destination, mirror, flip, rowWidth, WriteBGR);
}

}  // namespace EngineCore
}  // namespace Nalvora
