// TGA images: header probe, raw and run-length encoding into memory, bounded decoding, the decoder thread.
#include "EngineCore/LowLevel/Core/Images/ImageUtils.h"

#include <cstring>

#include "EngineCore/LowLevel/Core/Base/Buffer.h"
#include "EngineCore/LowLevel/Core/Base/Memory.h"
#include "EngineCore/LowLevel/Core/Files/File.h"

namespace Nalvora {
namespace EngineCore {
namespace ImageUtils {

namespace {

// A packet header keeps the pixel count minus one in its low seven bits, so 128 is the most one
// packet can describe.
constexpr uint32_t kMaxPacketPixels = 128;

inline uint16_t ReadLE16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }

// Only the low 16 bits are stored; TagTGAFile writes a 32-bit value as two such halves.
inline void WriteLE16(uint8_t* p, uint32_t value) {
    p[0] = static_cast<uint8_t>(value);
    p[1] = static_cast<uint8_t>(value >> 8);
}

// The 18-byte header the encoders write: no id, no colour map, origin 0, bottom row first.
void WriteHeader(uint8_t* out, uint32_t imageType, uint32_t width, uint32_t height, uint32_t bytesPerPixel) {
    // Clearing the header first leaves the descriptor byte at 17 zero, which DecodeTGA reads as
    // bottom row first. Rows therefore come back from an encode and decode in the order they went
    // in.
    std::memset(out, 0, kTGAHeaderSize);
    out[2] = static_cast<uint8_t>(imageType);
    WriteLE16(out + 12, width);
    WriteLE16(out + 14, height);
    out[16] = static_cast<uint8_t>(8 * bytesPerPixel);
}

// One pixel in file order (B, G, R, A) from engine order (R, G, B, A), or unchanged (a grey byte has no
// order).
inline uint8_t* PutPixel(uint8_t* out, const uint8_t* pixel, uint32_t bytesPerPixel, bool fileOrder) {
    if (fileOrder || bytesPerPixel < 3) {
        std::memcpy(out, pixel, bytesPerPixel);
    } else {
        out[0] = pixel[2];
        out[1] = pixel[1];
        out[2] = pixel[0];
        if (bytesPerPixel == 4) out[3] = pixel[3];
    }
    return out + bytesPerPixel;
}

// Packet plan of one row: entry i > 0 is a run of that many equal pixels starting at i, entry < 0 a raw
// packet of that many pixels, 0 a pixel swallowed by the packet before it.
void PlanRow(const uint8_t* row, uint32_t width, uint32_t bytesPerPixel, int32_t* plan) {
    // The first pass cuts the row into runs and gives a lone pixel a run of 1. The row A A A B C D
    // D becomes 3 0 0 1 1 2 0, and the second pass turns that into 3 0 0 -2 0 2 0.
    uint32_t i = 0;
    while (i < width) {
        const uint8_t* start = row + i * bytesPerPixel;
        uint32_t run = 1;
        // The run stops at the packet limit, so 130 equal pixels give a run of 128 followed by a
        // run of 2.
        while (i + run < width && run < kMaxPacketPixels &&
               std::memcmp(start, row + (i + run) * bytesPerPixel, bytesPerPixel) == 0) {
            ++run;
        }
        plan[i] = static_cast<int32_t>(run);
        for (uint32_t k = 1; k < run; ++k) plan[i + k] = 0;
        i += run;
    }
    // Consecutive single pixels merge into raw packets of up to 128.
    i = 0;
    while (i < width) {
        // Everything met here other than 1 is the head of a run of two or more, because swallowed
        // zeros are jumped over together with their head. The index therefore always moves
        // forward.
        if (plan[i] != 1) {
            i += static_cast<uint32_t>(plan[i]);
            continue;
        }
        uint32_t count = 1;
        while (i + count < width && count < kMaxPacketPixels && plan[i + count] == 1) {
            plan[i + count] = 0;
            ++count;
        }
        // The negative sign marks a raw packet. Even a single pixel becomes -1, so an entry of 1
        // does not survive this pass.
        plan[i] = -static_cast<int32_t>(count);
        i += count;
    }
}

// Writes the packets of one planned row; returns the end of the written bytes.
uint8_t* EmitRow(const uint8_t* row, uint32_t width, uint32_t bytesPerPixel, const int32_t* plan, bool fileOrder,
                 uint8_t* out) {
    uint32_t i = 0;
    while (i < width) {
        const int32_t entry = plan[i];
        // A run is stored as one header byte and one pixel. A run of 3 gives 3 + 127 = 130, which
        // is the high bit plus a count field of 2.
        if (entry > 0) {
            *out++ = static_cast<uint8_t>(entry + 127);
            out = PutPixel(out, row + i * bytesPerPixel, bytesPerPixel, fileOrder);
            i += static_cast<uint32_t>(entry);
        } else {
            // A raw packet of 3 pixels gets header 2 with the high bit clear, followed by all
            // three pixels.
            const uint32_t count = static_cast<uint32_t>(-entry);
            *out++ = static_cast<uint8_t>(count - 1);
            if (fileOrder) {
                std::memcpy(out, row + i * bytesPerPixel, count * bytesPerPixel);
                out += count * bytesPerPixel;
            } else {
                for (uint32_t k = 0; k < count; ++k) out = PutPixel(out, row + (i + k) * bytesPerPixel, bytesPerPixel, false);
            }
            i += count;
        }
    }
    return out;
}

// Reads one file pixel (B, G, R, A) into engine order.
inline void TakePixel(const uint8_t* in, uint8_t* out, uint32_t bytesPerPixel) {
    // The input and output must not overlap, since out[0] is written before in[0] is read. Pixels
    // must have at least three bytes.
    out[0] = in[2];
    out[1] = in[1];
    out[2] = in[0];
    if (bytesPerPixel == 4) out[3] = in[3];
}

}  // namespace

// Reads the size and depth fields without judging them, so callers have to check the depth
// themselves. Depth is divided as an integer: 24 bits give 3 and 16 bits give 2. On failure the
// three results are left untouched.
bool GetTGAInfo(const uint8_t* data, uint32_t byteCount, uint32_t& width, uint32_t& height, uint32_t& bytesPerPixel) {
    if (data == nullptr || byteCount < kTGAHeaderSize) return false;
    width = ReadLE16(data + 12);
    height = ReadLE16(data + 14);
    bytesPerPixel = data[16] / 8u;
    return true;
}

// The bound allows a packet header for every pixel, which no plan exceeds because each packet
// covers at least one pixel. A 10 by 10 image with 3 bytes per pixel gives 18 + 100 * 4 = 418
// bytes.
uint64_t GetTGAEncodeBound(uint32_t width, uint32_t height, uint32_t bytesPerPixel) {
    return kTGAHeaderSize + static_cast<uint64_t>(width) * height * (bytesPerPixel + 1);
}

// The output must have room for GetTGAEncodeBound bytes, since nothing is checked while writing.
// byteCount is set only when the call succeeds. Pixel rows are taken as tightly packed and stored
// in the order given.
bool EncodeTGA(uint32_t width, uint32_t height, uint32_t bytesPerPixel, const uint8_t* pixels, uint8_t* output,
               uint32_t& byteCount, bool rle, bool fileOrder) {
    if (pixels == nullptr || output == nullptr || (bytesPerPixel != 3 && bytesPerPixel != 4)) return false;
    if (GetTGAEncodeBound(width, height, bytesPerPixel) > UINT32_MAX) return false;
    const size_t rowBytes = static_cast<size_t>(width) * bytesPerPixel;

    if (!rle) {
        WriteHeader(output, 2, width, height, bytesPerPixel);
        uint8_t* out = output + kTGAHeaderSize;
        const size_t size = rowBytes * height;
        if (fileOrder) {
            std::memcpy(out, pixels, size);
            out += size;
        } else {
            for (size_t offset = 0; offset < size; offset += bytesPerPixel) {
                out = PutPixel(out, pixels + offset, bytesPerPixel, false);
            }
        }
        byteCount = static_cast<uint32_t>(out - output);
        return true;
    }

    int32_t* plan = nullptr;
    if (width > 0) {
        // The plan has one entry per pixel of a row and is reused for each row. Planning row by
        // row also means that no packet written here crosses a row end.
        plan = static_cast<int32_t*>(Q3V_ALLOC(width * sizeof(int32_t), kMemoryTagTextures));
        if (plan == nullptr) return false;
    }
    WriteHeader(output, 10, width, height, bytesPerPixel);
    uint8_t* out = output + kTGAHeaderSize;
    for (uint32_t y = 0; y < height && width > 0; ++y) {
        const uint8_t* row = pixels + y * rowBytes;
        PlanRow(row, width, bytesPerPixel, plan);
        out = EmitRow(row, width, bytesPerPixel, plan, fileOrder, out);
    }
    if (plan != nullptr) Memory::Free(plan, width * sizeof(int32_t), kMemoryTagTextures);
    byteCount = static_cast<uint32_t>(out - output);
    return true;
}

// Expands a 24- or 32-bit image into engine order with the bottom row first. The caller passes the
// size it allocated for, and a header that disagrees is refused. When false is returned after
// decoding has begun, output may already be partly filled.
bool DecodeTGA(const uint8_t* data, uint32_t byteCount, uint32_t width, uint32_t height, uint8_t* output) {
    if (data == nullptr || byteCount == 0 || output == nullptr || width == 0 || height == 0) return false;
    uint32_t fileWidth, fileHeight, bytesPerPixel;
    if (!GetTGAInfo(data, byteCount, fileWidth, fileHeight, bytesPerPixel)) return false;
    if (fileWidth != width || fileHeight != height) return false;
    // Other depths (8-bit grey, 16-bit colour) would not fit the 3- or 4-byte output.
    if (data[16] != 24 && data[16] != 32) return false;

    const bool topFirst = (data[17] & 0x20) != 0;
    // The first byte gives the length of an id field that sits between header and pixels. The
    // start is clamped to the end of the data, so a length that points past it leaves nothing to
    // read and the size checks below fail.
    const uint64_t start = kTGAHeaderSize + static_cast<uint64_t>(data[0]);
    const uint8_t* in = data + (start < byteCount ? start : byteCount);
    const uint8_t* const end = data + byteCount;
    const size_t rowBytes = static_cast<size_t>(width) * bytesPerPixel;
    // Output row that the k-th stored row fills.
    auto outputRow = [&](uint32_t k) { return output + (topFirst ? height - 1 - k : k) * rowBytes; };

    if (data[2] == 2) {
        // Raw data has a known size, so a single test up front covers all reads in the loops
        // below.
        if (static_cast<uint64_t>(end - in) < static_cast<uint64_t>(rowBytes) * height) return false;
        for (uint32_t k = 0; k < height; ++k) {
            uint8_t* out = outputRow(k);
            for (size_t x = 0; x < rowBytes; x += bytesPerPixel, in += bytesPerPixel) TakePixel(in, out + x, bytesPerPixel);
        }
        return true;
    }

    // Run-length packets may continue onto the next row; decoding stops when the last stored row is full,
    // even inside a packet.
    uint32_t k = 0;
    uint8_t* out = outputRow(0);
    uint8_t* rowEnd = out + rowBytes;
    while (true) {
        if (in >= end) return false;
        const uint8_t header = *in++;
        uint32_t count = (header & 0x7Fu) + 1;
        const bool run = (header & 0x80u) != 0;
        uint8_t pixel[4];
        // A run stores its pixel once, so it is read here, before the packet may be split over
        // rows. Raw pixels are read and checked piece by piece further down.
        if (run) {
            if (static_cast<size_t>(end - in) < bytesPerPixel) return false;
            TakePixel(in, pixel, bytesPerPixel);
            in += bytesPerPixel;
        }
        while (count > 0) {
            // The part of the packet that falls in the current row.
            const uint32_t room = static_cast<uint32_t>((rowEnd - out) / bytesPerPixel);
            // With 10 pixels per row and a packet of 6 that starts in column 7, room is 3: three
            // pixels finish this row and the other three open the next one.
            const uint32_t n = count < room ? count : room;
            if (run) {
                for (uint32_t i = 0; i < n; ++i, out += bytesPerPixel) std::memcpy(out, pixel, bytesPerPixel);
            } else {
                if (static_cast<size_t>(end - in) < static_cast<size_t>(n) * bytesPerPixel) return false;
                for (uint32_t i = 0; i < n; ++i, out += bytesPerPixel, in += bytesPerPixel) {
                    TakePixel(in, out, bytesPerPixel);
                }
            }
            count -= n;
            // The next row is looked up and not simply continued, because for files with the top
            // row first the output moves backwards through memory. Bytes that follow the last row,
            // such as a tag block, are ignored.
            if (out == rowEnd) {
                if (++k == height) return true;
                out = outputRow(k);
                rowEnd = out + rowBytes;
            }
        }
    }
}

// --- Files ---

namespace {

// Characters that open the tag block and the signature that closes the footer.
const char kTagMark[4] = {'Q', '3', 'V', 'X'};
// The array has 18 bytes because the terminating zero belongs to the signature and is written with
// it.
const char kFooterSignature[18] = "TRUEVISION-XFILE.";

}  // namespace

bool GetTGAFileInfo(const char* path, uint32_t& width, uint32_t& height, uint32_t& bytesPerPixel) {
    File file;
    if (!OpenImageFile(file, path)) return false;
    // The content belongs to file, so the header is read while file is still in scope.
    const Buffer& content = file.GetConstBuffer();
    return GetTGAInfo(content.GetData(), content.GetSize(), width, height, bytesPerPixel);
}

// Unlike EncodeTGA, this also takes one-byte grey pixels, and it writes row by row, so no encoded
// copy of the whole image is held in memory.
bool SaveTGAFile(const char* path, uint32_t width, uint32_t height, uint32_t bytesPerPixel, const uint8_t* pixels,
                 bool rle, bool fileOrder) {
    if (path == nullptr || pixels == nullptr || (bytesPerPixel != 1 && bytesPerPixel != 3 && bytesPerPixel != 4)) {
        return false;
    }
    const uint64_t pixelBytes = static_cast<uint64_t>(width) * height * bytesPerPixel;
    if (GetTGAEncodeBound(width, height, bytesPerPixel) + 82 > UINT32_MAX) return false;
    // Raw data already in file order, and raw grey data, can be written straight from the caller's
    // pixels and needs no scratch row.
    const bool copiesRows = !rle && (fileOrder || bytesPerPixel == 1);

    // The scratch rows come first, so that a failure leaves no file behind: the packet plan and one
    // encoded row (run-length), or one reordered row (raw).
    const uint32_t rowBytes = width * bytesPerPixel;
    // A run-length row can grow to one extra byte per pixel, the same worst case as in
    // GetTGAEncodeBound.
    const uint32_t encodedRowBytes = rle ? width * (bytesPerPixel + 1) : rowBytes;
    int32_t* plan = nullptr;
    uint8_t* encoded = nullptr;
    if (width > 0 && !copiesRows) {
        encoded = AllocateBlock(encodedRowBytes);
        if (rle) plan = static_cast<int32_t*>(Q3V_ALLOC(width * sizeof(int32_t), kMemoryTagTextures));
        // Either allocation may have failed alone, so both are released here before giving up.
        if (encoded == nullptr || (rle && plan == nullptr)) {
            FreeBlock(encoded);
            if (plan != nullptr) Memory::Free(plan, width * sizeof(int32_t), kMemoryTagTextures);
            return false;
        }
    }

    File file;
    bool saved = file.OpenForSave(path, true, static_cast<uint32_t>(pixelBytes + 82));
    if (saved) {
        uint8_t header[kTGAHeaderSize];
        // Adding 1 for grey turns type 2 into 3 and type 10 into 11.
        WriteHeader(header, (rle ? 10 : 2) + (bytesPerPixel == 1 ? 1 : 0), width, height, bytesPerPixel);
        file.Write(header, 1, kTGAHeaderSize);
        if (copiesRows) {
            file.Write(pixels, 1, static_cast<uint32_t>(pixelBytes));
        } else {
            for (uint32_t y = 0; y < height && width > 0; ++y) {
                const uint8_t* row = pixels + static_cast<size_t>(y) * rowBytes;
                // The write position returns to the start of the scratch row on each pass, so end
                // - encoded is the length of this row alone.
                uint8_t* end = encoded;
                if (rle) {
                    PlanRow(row, width, bytesPerPixel, plan);
                    end = EmitRow(row, width, bytesPerPixel, plan, fileOrder, encoded);
                } else {
                    for (uint32_t x = 0; x < rowBytes; x += bytesPerPixel) {
                        end = PutPixel(end, row + x, bytesPerPixel, false);
                    }
                }
                file.Write(encoded, 1, static_cast<uint32_t>(end - encoded));
            }
        }
        // The answer comes from Close, and the scratch memory below is released whether or not the
        // save worked.
        saved = file.Close();
    }
    FreeBlock(encoded);
    if (plan != nullptr) Memory::Free(plan, width * sizeof(int32_t), kMemoryTagTextures);
    return saved;
}

// Decodes the file and writes it again in run-length form with the tag block at its end. As only
// the pixels are carried over, an earlier tag block is replaced and not followed by a second one.
// A tag of 0 or 1 writes the file without any block.
bool TagTGAFile(const char* path, uint16_t tag) {
    if (path == nullptr) return false;
    uint32_t width = 0, height = 0, bytesPerPixel = 0;
    uint8_t* pixels = nullptr;
    {
        // The inner scope ends the life of file before SaveToFile writes to the same path.
        File file;
        if (!file.OpenForLoad(path, true)) return false;
        const Buffer& content = file.GetConstBuffer();
        if (!GetTGAInfo(content.GetData(), content.GetSize(), width, height, bytesPerPixel)) return false;
        // The depth is tested on the raw byte because the division in GetTGAInfo hides odd values:
        // 25 bits would also give 3.
        if (content.GetData()[16] != 24 && content.GetData()[16] != 32) return false;
        const uint64_t size = static_cast<uint64_t>(width) * height * bytesPerPixel;
        if (size == 0 || GetTGAEncodeBound(width, height, bytesPerPixel) + kTGATagSize > UINT32_MAX) return false;
        pixels = AllocateBlock(static_cast<uint32_t>(size));
        if (pixels == nullptr) return false;
        // A file that does not decode is left as it is rather than rewritten with what could be read.
        if (!DecodeTGA(content.GetData(), content.GetSize(), width, height, pixels)) {
            FreeBlock(pixels);
            return false;
        }
    }

    Buffer out;
    uint32_t count = 0;
    // The order matters: space is reserved before EncodeTGA writes through GetData, and the size
    // is set to the encoded length so that the block added later follows the image directly. The
    // reservation already includes the room for that block.
    bool saved = out.Reserve(static_cast<uint32_t>(GetTGAEncodeBound(width, height, bytesPerPixel) + kTGATagSize)) &&
                 EncodeTGA(width, height, bytesPerPixel, pixels, out.GetData(), count, true, false) &&
                 out.SetDataSize(count);
    FreeBlock(pixels);
    if (saved && tag > 1) {
        uint8_t block[kTGATagSize] = {};
        std::memcpy(block, kTagMark, sizeof(kTagMark));
        WriteLE16(block + 5, tag);
        // The encoded length, which is also the offset where the block begins, is stored low half
        // first: 70000 becomes 4464 and 1. ReadTGAFileTag expects the tag value at offset 5, so
        // both functions have to change together.
        WriteLE16(block + 11, count & 0xFFFF);
        WriteLE16(block + 13, count >> 16);
        std::memcpy(block + 15, kFooterSignature, sizeof(kFooterSignature));
        saved = out.AddData(kTGATagSize, block);
    }
    return saved && out.SaveToFile(path);
}

bool ReadTGAFileTag(const char* path, uint16_t& tag) {
    File file;
    if (path == nullptr || !file.OpenForLoad(path, true)) return false;
    const Buffer& content = file.GetConstBuffer();
    if (content.GetSize() < kTGATagSize) return false;
    // The block is found by counting back from the end of the file, so it must be the last thing
    // in it. The size test above keeps this pointer inside the content.
    const uint8_t* block = content.GetData() + content.GetSize() - kTGATagSize;
    if (std::memcmp(block, kTagMark, sizeof(kTagMark)) != 0) return false;
    tag = ReadLE16(block + 5);
    return true;
}

// --- Decoder thread ---

TGADecompressor::TGADecompressor() : ImageDecompressor("TGADecompressorThread") {}

// Waiting has to happen in this destructor, because Run belongs to this class and the base
// destructor only starts once this part of the object is gone.
TGADecompressor::~TGADecompressor() { WaitForRun(); }

int TGADecompressor::Run() {
    // The result is cleared first, so each early return reports a failure. The return value is 0
    // on every path; m_succeeded alone carries the outcome.
    m_succeeded = false;
    if (m_source == nullptr || m_sourceSize == 0 || m_destination == nullptr || m_width == 0 || m_height == 0) {
        return 0;
    }
    uint32_t width, height, bytesPerPixel;
    if (!GetTGAInfo(m_source, m_sourceSize, width, height, bytesPerPixel)) return 0;
    // The output size uses the depth from the file and the dimensions set by the caller, which
    // DecodeTGA then compares with the header. A 640 by 480 image at 24 bits needs 921600 bytes.
    const uint64_t needed = static_cast<uint64_t>(m_width) * m_height * (bytesPerPixel == 4 ? 4 : 3);
    // Both buffers are measured with GetBlockSize before decoding, since DecodeTGA is given no
    // size for its output and has to rely on the caller for it.
    if (m_sourceSize > GetBlockSize(m_source) || needed > GetBlockSize(m_destination)) return 0;
    m_succeeded = DecodeTGA(m_source, m_sourceSize, m_width, m_height, m_destination);
    return 0;
}

}  // namespace ImageUtils
}  // namespace EngineCore
}  // namespace Nalvora
