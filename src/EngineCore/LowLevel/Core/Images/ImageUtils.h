// Image utilities: pixel layouts and conversion, resampling, flips, rotation, blending, ETC1 blocks, the
// colour cube, and the BMP, PPM, TGA and JPEG codecs, with the TGA and JPEG decoder threads.
//
// Engine images are 8-bit channels, pixels of 1, 3 or 4 bytes packed without gaps, rows one after the
// other, the first row in memory being the bottom row of the picture. Every routine writes into buffers the
// caller sized as documented below; scratch memory comes from Memory under kMemoryTagTextures and is freed
// before the call returns. Decoders read only inside the bytes they are given: a truncated or corrupt file
// answers false (the output may then be partly written) and never reads past its end.
//
// Threads: every free function may run on any thread; none keeps state between calls. A decompressor's
// blocks belong to it; its owner leaves them alone while IsRunning() is true.
#pragma once

#include <cstdint>

#include "EngineCore/LowLevel/Core/Base/Thread.h"

namespace Nalvora {
namespace EngineCore {

class File;

namespace ImageUtils {

// --- Size-prefixed blocks ---
// Image data handed between owners (decoder sources and outputs) lives in blocks of kMemoryTagTextures
// whose header holds the payload's byte length in its first 4 bytes. The header is 8 bytes rather than 4
// so that the payload stays 8-aligned.
constexpr uint32_t kBlockHeaderSize = 8;

// Payload of `size` bytes, or null when the size is 0, too large to count, or the heap refuses.
uint8_t* AllocateBlock(uint32_t size);
// Frees a block from AllocateBlock with its allocated size; null does nothing.
void FreeBlock(uint8_t* block);
// Payload byte length recorded in the block's header.
uint32_t GetBlockSize(const uint8_t* block);

// Opens an image file for loading in binary mode. False when it cannot be opened or is empty; an empty
// file logs "Null size image file : '%s'".
bool OpenImageFile(File& file, const char* path);

// --- Pixel formats ---
// 8-bit-per-channel layouts (byte order in memory). Codes 4, 6, 8 and 10 are other texture formats of the
// engine with the byte layouts of 3, 5, 7 and 9; every routine here treats them as those layouts.
enum : uint32_t {
    kPixelFormatRGB8 = 1,   // R G B
    kPixelFormatBGR8 = 2,   // B G R
    kPixelFormatRGBA8 = 3,  // R G B A
    kPixelFormatBGRA8 = 5,  // B G R A
    kPixelFormatARGB8 = 7,  // A R G B
    kPixelFormatABGR8 = 9,  // A B G R
    kPixelFormatLast = 10,
};

// Bytes per pixel of a code 1..10 (3 or 4); 0 for any other code.
uint32_t GetPixelFormatSize(uint32_t format);

// Converts width × height pixels between codes 1..10, channel by name (a missing alpha becomes 255, an
// extra one is dropped). The destination holds width × height × its pixel size. False, with nothing
// written, for null buffers, a zero width or height, an unknown code or an unsupported pair: sources 4, 5
// and 6, and 7..10 into 5 or 6. Same-layout pairs copy (nothing at all in place). In place (source ==
// destination) is allowed for same-layout pairs, every pair from code 1, and 2 into 5 or 6; every other
// pair needs buffers that do not overlap.
bool ConvertPixels(uint32_t width, uint32_t height, const uint8_t* source, uint32_t sourceFormat, uint8_t* destination,
                   uint32_t destinationFormat);

// Packs pixels (source pixel i at byte i × sourceStride, bytes R, G, B) into R5G6B5 words (red in bits
// 15..11, green 10..5, blue 4..0), dropping the low bits. Always true.
bool ConvertRGB888ToRGB565(uint32_t width, uint32_t height, int32_t sourceStride, const uint8_t* source,
                           uint16_t* destination);
// Unpacks R5G6B5 words into bytes R, G, B of each destination pixel (at byte i × destinationStride; other
// bytes of a pixel are left as they were); the low bits stay zero, so 0xFFFF gives 248, 252, 248. Always true.
bool ConvertRGB565ToRGB888(uint32_t width, uint32_t height, int32_t destinationStride, const uint16_t* source,
                           uint8_t* destination);

// --- Resampling, flips, rotation, blending ---
// Resamples every byte of a pixel alike into destinationWidth × destinationHeight pixels, keeping the
// row order. Exact halving averages each 2 × 2 quad; any other size averages the four source pixels at
// (x × ratio) and (x × ratio + 1), truncated and held inside the source, on both axes. The source rows are
// sourcePitch pixels apart (a pitch below the source width means the width). Zero sizes do nothing.
void ScaleImage(uint32_t sourceWidth, uint32_t sourceHeight, uint32_t bytesPerPixel, const uint8_t* source,
                uint32_t destinationWidth, uint32_t destinationHeight, uint8_t* destination, uint32_t sourcePitch);
// Mirrors the rows top to bottom (vertical) or each row left to right. False only when the scratch row of
// a vertical flip cannot be allocated (the pixels are then unchanged) or the image is too large to address.
bool FlipImage(uint32_t width, uint32_t height, uint32_t bytesPerPixel, uint8_t* pixels, bool vertical);
// Turns the image a quarter turn in place; it then has `height` pixels per row and `width` rows. With the
// bottom row first, `clockwise` set turns it clockwise. Unchanged when the scratch copy cannot be allocated.
void RotateImage(uint32_t width, uint32_t height, uint32_t bytesPerPixel, uint8_t* pixels, bool clockwise);
// Draws the source over the destination at (destinationX, destinationY) with source-over alpha, clipped to
// the destination. Formats: BGR8 (opaque), RGBA8 and BGRA8; other formats are skipped. The source holds
// sourceWidth × sourceHeight complete pixels.
void BlendImage(uint32_t sourceWidth, uint32_t sourceHeight, uint32_t sourceFormat, const uint8_t* source,
                uint32_t destinationX, uint32_t destinationY, uint32_t destinationWidth, uint32_t destinationHeight,
                uint32_t destinationFormat, uint8_t* destination);

// --- ETC1 ---
// Decodes one ETC1 block (word 0 and word 1, each read big-endian from the block's 8 bytes) into the RGB
// image of imageWidth × imageHeight pixels at (blockX, blockY); block row 0 goes to the image row blockY.
// Pixels outside the image are not written. The one ETC1 block decoder of the engine: other layouts decode
// a block into a 4 × 4 RGB image and convert from there.
void DecodeETC1Block(uint32_t word0, uint32_t word1, uint8_t* output, uint32_t imageWidth, uint32_t imageHeight,
                     uint32_t blockX, uint32_t blockY);
// Decodes (width / 4) × (height / 4) blocks, 8 bytes each in row order, into width × height RGB pixels; a
// remainder below 4 pixels on either axis is left unwritten. The caller supplies every block.
void DecodeETC1(uint16_t width, uint16_t height, const uint8_t* blocks, uint8_t* output);

// N × N × N RGB entries (N³ × 3 bytes): entry ((b × N + g) × N + r) holds r, g, b scaled by 255 / (N − 1).
bool BuildIdentityColorLUT(uint32_t size, uint8_t* output);

// --- BMP and PPM ---
// Decodes an uncompressed 24-bit BMP of exactly width × height pixels into width × height × 3 bytes in the
// file's byte order (blue, green, red), the file's last stored row first. False for null or zero
// arguments, another size, another bit depth, compression, or fewer bytes than the header and rows need.
bool DecodeBMP(const uint8_t* data, uint32_t byteCount, uint32_t width, uint32_t height, uint8_t* output);
// Writes a 24-bit BMP (54-byte header, rows bottom first in blue, green, red, each padded to 4 bytes) from
// pixels of bytesPerPixel (3 or more) bytes whose first three are red, green, blue. False for null
// arguments, fewer than 3 bytes per pixel, or when the file cannot be written; the path is used as given.
bool SaveBMPFile(const char* path, uint32_t width, uint32_t height, uint32_t bytesPerPixel, const uint8_t* pixels);
// Writes "P6", the size, "255" and width × height RGB pixels in memory order. False when the file cannot
// be created or written in full.
bool SavePPMFile(const char* path, uint32_t width, uint32_t height, const uint8_t* pixels);

// --- TGA ---
// Size of the file header.
constexpr uint32_t kTGAHeaderSize = 18;
// Size of the tag block and footer TagTGAFile appends.
constexpr uint32_t kTGATagSize = 33;

// Width, height and bytes per pixel (bits / 8) from a header; false for null data or fewer than 18 bytes.
bool GetTGAInfo(const uint8_t* data, uint32_t byteCount, uint32_t& width, uint32_t& height, uint32_t& bytesPerPixel);
// Worst-case bytes EncodeTGA writes: the header plus width × height × (bytesPerPixel + 1).
uint64_t GetTGAEncodeBound(uint32_t width, uint32_t height, uint32_t bytesPerPixel);
// Encodes a 3- or 4-byte image, rows in memory order, as a raw (type 2) or run-length (type 10) TGA into
// `output`, which holds GetTGAEncodeBound bytes; byteCount receives the bytes written. Pixels are R, G, B
// (A) unless `fileOrder` says they are already B, G, R (A). False for null pointers, another pixel size,
// or when the run-length scratch row cannot be allocated.
bool EncodeTGA(uint32_t width, uint32_t height, uint32_t bytesPerPixel, const uint8_t* pixels, uint8_t* output,
               uint32_t& byteCount, bool rle, bool fileOrder);
// Decodes a 24- or 32-bit TGA (type 2 raw, any other type run-length) of exactly width × height pixels
// into width × height × (4 for 32 bits, else 3) bytes, R, G, B (A), bottom row first. False for null or
// zero arguments, another size or bit depth, and a file that ends before its pixels do.
bool DecodeTGA(const uint8_t* data, uint32_t byteCount, uint32_t width, uint32_t height, uint8_t* output);

// Width, height and bytes per pixel from the header of a file. False when it cannot be opened or holds
// fewer than 18 bytes; an empty file logs "Null size image file : '%s'".
bool GetTGAFileInfo(const char* path, uint32_t& width, uint32_t& height, uint32_t& bytesPerPixel);
// Writes a TGA file as EncodeTGA encodes it; one byte per pixel writes grey-scale types 3 (raw) or 11
// (run-length). False for null arguments, another pixel size, a scratch row that cannot be allocated, or
// when the file cannot be written. The path is used as given.
bool SaveTGAFile(const char* path, uint32_t width, uint32_t height, uint32_t bytesPerPixel, const uint8_t* pixels,
                 bool rle, bool fileOrder);
// Rewrites a 24- or 32-bit TGA file run-length encoded and, for a tag above 1, followed by a tag block
// (the characters "Q3VX", the tag) and a footer naming it; 0 and 1 write no tag. True when the file was
// read, decoded and written back.
bool TagTGAFile(const char* path, uint16_t tag);
// The tag of a file that ends with a tag block; false when it cannot be opened or has none.
bool ReadTGAFileTag(const char* path, uint16_t& tag);

// What the decoder threads share: a source block (the whole file) and a destination block with the size the
// picture must have, both owned and freed on destruction. The owner hands both over, starts the thread and
// polls IsRunning(); once it is false, HasSucceeded() tells whether the destination holds the picture.
class ImageDecompressor : public Thread {
public:
    ~ImageDecompressor() override;

    // Takes ownership of a block from AllocateBlock holding `size` bytes of the file (any previous source
    // is freed).
    void SetSource(uint8_t* block, uint32_t size);
    // Takes ownership of the output block and the size the picture must have.
    void SetDestination(uint8_t* block, uint32_t width, uint32_t height);
    uint8_t* GetDestination() const { return m_destination; }
    uint32_t GetWidth() const { return m_width; }
    uint32_t GetHeight() const { return m_height; }
    // True once Run has decoded the source completely into the destination.
    bool HasSucceeded() const { return m_succeeded; }

protected:
    explicit ImageDecompressor(const char* threadName);
    // Returns once the thread has left Run. A subclass calls it in its own destructor, so that its Run
    // never meets a half-destroyed object.
    void WaitForRun() const;

    uint8_t* m_source;
    uint32_t m_sourceSize;
    uint8_t* m_destination;
    uint32_t m_width;
    uint32_t m_height;
    bool m_succeeded;
};

// Decodes one TGA on its own thread ("TGADecompressorThread"); the destination block holds width × height
// × (3 or 4) bytes. Destruction waits for the thread and frees both blocks.
class TGADecompressor : public ImageDecompressor {
public:
    TGADecompressor();
    ~TGADecompressor() override;

    // The work: decodes when the fields are set, the sizes match and the destination is large enough.
    // Returns 0; the outcome is HasSucceeded. The owner may call it itself when the thread does not start.
    int Run() override;
};

// --- JPEG ---
// JPEG data goes through the system's JPEG library (baseline encoding, any decoding it supports). Its own
// memory requests are served by the engine allocator (see JPGMemoryWrapper), within kJPGMemoryLimit bytes
// per codec. Library errors and its corrupt-data warnings end the call with false; they never end the
// process.
constexpr uint32_t kJPGMemoryLimit = 512u << 20;

// Width and height from the header; true when it was read and the colour space is RGB or YCbCr. Width
// and height are set whenever the header was read (a grey or CMYK JPEG answers false with its size).
bool GetJPGInfo(const uint8_t* data, uint32_t byteCount, uint32_t& width, uint32_t& height);
// Decodes into width × height RGB pixels, the top of the JPEG in the last row. When the JPEG has another
// size it is decoded into a scratch image and resampled with ScaleImage. False for null or zero arguments,
// a library error, corrupt or truncated data, or a scratch image that cannot be allocated.
bool DecodeJPG(const uint8_t* data, uint32_t byteCount, uint32_t width, uint32_t height, uint8_t* output);
// Worst-case bytes of a JPEG of width × height pixels as EncodeJPG writes it.
uint64_t GetJPGEncodeBound(uint32_t width, uint32_t height);
// Encodes width × height RGB pixels (components must be 3), the last row in memory on top, as a baseline
// JPEG of the given quality (0..100) into `output`. byteCount holds its capacity on entry and the bytes
// written on success. False for null pointers, other components, a zero size, a library error, or data
// that does not fit.
bool EncodeJPG(uint32_t width, uint32_t height, uint32_t components, const uint8_t* pixels, uint8_t* output,
               uint32_t& byteCount, uint8_t quality);
// GetJPGInfo of a file's bytes. False when it cannot be opened; an empty file logs "Null size image file :
// '%s'".
bool GetJPGFileInfo(const char* path, uint32_t& width, uint32_t& height);
// Encodes as EncodeJPG and writes the file; with blueGreenRed the pixels are B, G, R. False when the
// components are not 3, a block cannot be allocated, the encoding fails, or the file cannot be written.
bool SaveJPGFile(const char* path, uint32_t width, uint32_t height, uint32_t components, const uint8_t* pixels,
                 uint8_t quality, bool blueGreenRed);

// Decodes one JPEG on its own thread ("JPGDecompressorThread"), as TGADecompressor does for TGA: the
// destination block holds width × height × 3 bytes.
class JPGDecompressor : public ImageDecompressor {
public:
    JPGDecompressor();
    ~JPGDecompressor() override;

    // Returns 0 when the decode succeeded and 1 when it failed (HasSucceeded says the same).
    int Run() override;
};

}  // namespace ImageUtils
}  // namespace EngineCore
}  // namespace Nalvora
