// Image utilities: pixel layouts and conversion, resampling, flips, rotation, blending, ETC1 blocks, the
// colour cube, the BMP, PPM, TGA and JPEG codecs with the TGA and JPEG decoder threads, DXT blocks with DDS
// and DDZ files, PVR files, and colour quantization to palettes.
//
// Engine images are 8-bit channels, pixels of 1, 3 or 4 bytes packed without gaps, rows one after the
// other, the first row in memory being the bottom row of the picture. Every routine writes into buffers the
// caller sized as documented below; scratch memory comes from Memory under kMemoryTagTextures and is freed
// before the call returns. Decoders read only inside the bytes they are given: a truncated or corrupt file
// answers false (the output may then be partly written) and never reads past its end.
//
// Threads: every free function may run on any thread; none keeps state between calls, except the colour
// quantizer (one process-wide state: one quantization at a time, see QuantizerCube). A codec thread's blocks
// belong to it; its owner leaves them alone while IsRunning() is true.
#pragma once

#include <cstdint>

#include "EngineCore/LowLevel/Core/Base/Memory.h"
#include "EngineCore/LowLevel/Core/Base/Thread.h"

namespace Nalvora {
namespace EngineCore {

class File;

namespace ImageUtils {

// --- Size-prefixed blocks ---
// Image data handed between owners (decoder sources and outputs), and the pixel and file blocks of the
// screenshot, texture and lightmap code, live in blocks whose header holds the payload's byte length in its
// first 4 bytes and the block's memory tag in the next one, so that whichever owner frees the block gives it
// back with its size and its tag. The header is 8 bytes so that the payload stays 8-aligned.
constexpr uint32_t kBlockHeaderSize = 8;

// Payload of `size` bytes under kMemoryTagTextures, or null when the size is 0, too large to count, or the
// heap refuses.
uint8_t* AllocateBlock(uint32_t size);
// Frees a block from AllocateBlock or AllocateSizedBlock with its allocated size; null does nothing.
void FreeBlock(uint8_t* block);
// Payload byte length recorded in the block's header.
uint32_t GetBlockSize(const uint8_t* block);

}  // namespace ImageUtils

// The same blocks under the caller's tag and source location, for callers that report failure by result.
// A size of 0 stores null in *block and answers true. Otherwise *block receives the payload of `size` bytes
// and the answer is true; when the heap refuses or the size is too large to count, *block is null and the
// answer false. The flag is kept for callers and has no effect.
bool AllocateSizedBlock(uint8_t** block, uint32_t size, bool /*unused*/, const char* file, int line,
                        MemoryTag tag);
// Frees the whole block behind *block (its header included, under the tag its header records) and nulls
// *block: true. False, with nothing done, when *block is null. The flag is kept for callers and has no effect.
bool FreeSizedBlock(uint8_t** block, bool /*unused*/);

namespace ImageUtils {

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

// Texture format codes of block-compressed data, as the DDS and PVR probes report them.
enum : uint32_t {
    kPixelFormatDXT1 = 11,
    kPixelFormatDXT3 = 12,
    kPixelFormatDXT5 = 13,
    kPixelFormatPVRTC2RGB = 18,
    kPixelFormatPVRTC4RGB = 19,
    kPixelFormatPVRTC2RGBA = 20,
    kPixelFormatPVRTC4RGBA = 21,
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
// bottom row first, `clockwise` set turns it clockwise. False, the pixels unchanged, for null pixels, an
// empty image, one too large to address, or when the scratch copy cannot be allocated.
bool RotateImage(uint32_t width, uint32_t height, uint32_t bytesPerPixel, uint8_t* pixels, bool clockwise);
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
// Bytes of a 24-bit BMP of width × height pixels: the 54-byte header and the rows, each padded to 4 bytes.
uint64_t GetBMPFileSize(uint32_t width, uint32_t height);
// Encodes a 24-bit BMP into `output`, which holds GetBMPFileSize bytes: the header (file size, pixel offset
// 54, information header of 40 bytes, width, positive height, 1 plane, 24 bits, no compression, image size),
// then the rows in memory order (the first row is the bottom row), each pixel as blue, green, red and each
// row padded with zero bytes to a multiple of 4. The pixels have bytesPerPixel (3 or more) bytes whose
// first three are red, green, blue. False for null pointers, fewer than 3 bytes per pixel, or a file of
// 4 GiB or more.
bool EncodeBMP(uint32_t width, uint32_t height, uint32_t bytesPerPixel, const uint8_t* pixels, uint8_t* output);
// Writes the file EncodeBMP encodes. False as EncodeBMP is, when the file block cannot be allocated, or
// when the file cannot be written; the path is used as given.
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

// What the codec threads share: a source block (the whole file) and a destination block with the size the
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
    // True from its submission to a DecoderPool until a worker has run it or the pool dropped it; the owner
    // reads the result or destroys it only once this is false.
    bool IsDecoding() const { return m_isDecoding.load(std::memory_order_acquire); }

protected:
    explicit ImageDecompressor(const char* threadName);
    // Returns once the thread has left Run and no pool holds the decoder. A subclass calls it in its own
    // destructor, so that its Run never meets a half-destroyed object.
    void WaitForRun() const;

    uint8_t* m_source;
    uint32_t m_sourceSize;
    uint8_t* m_destination;
    uint32_t m_width;
    uint32_t m_height;
    bool m_succeeded;

private:
    friend class DecoderPool;
    std::atomic<bool> m_isDecoding;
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

// --- DXT blocks, DDS and DDZ files ---
// DXT1 blocks are 8 bytes (two R5G6B5 colours, then 2-bit indices), DXT3 and DXT5 blocks 16 (8 bytes of
// alpha, then a DXT1-layout colour block), each 4 × 4 pixels, blocks in row order, as many per row as the
// width needs in steps of 4 and as many rows as the height needs. A DDS file is the magic "DDS ", a 124-byte
// header and the level data (top level first); a DDZ file has the magic "DDZ " and a zlib stream of the
// level data after the same header.
constexpr uint32_t kDDSHeaderSize = 128;

// Decode width × height pixels of DXT1, DXT3 or DXT5 blocks into the output, in pixel format code 1..10, rows
// in the order of the block rows, no gap between rows; pixels of edge blocks outside the image are not
// written. DXT1 writes alpha 255 where the format has alpha (no DXT1 transparency). False, with nothing
// written, for another format code, null buffers, or fewer bytes than the blocks the size needs. Formats
// other than RGBA8 go through a scratch strip of four rows; false when it cannot be allocated.
bool DecodeDXT1(uint16_t width, uint16_t height, const uint8_t* data, uint32_t byteCount, uint8_t* output,
                uint32_t format);
bool DecodeDXT3(uint16_t width, uint16_t height, const uint8_t* data, uint32_t byteCount, uint8_t* output,
                uint32_t format);
bool DecodeDXT5(uint16_t width, uint16_t height, const uint8_t* data, uint32_t byteCount, uint8_t* output,
                uint32_t format);

// Header of a DDS file in memory (more than 124 bytes, magic "DDS "). Recognised kinds: 24-bit RGB (3 bytes
// per pixel, format RGB8), 32-bit RGB with alpha (4, ARGB8), DXT1 (3, DXT1), DXT3 and DXT5 (4, DXT3 or DXT5).
// The mip count reads 0 as 1. False for anything else.
bool GetDDSInfo(const uint8_t* data, uint32_t byteCount, uint32_t& width, uint32_t& height, uint32_t& bytesPerPixel,
                uint32_t& format, uint32_t& mipCount);
// Width, height and bytes per pixel as GetDDSInfo gives them; a header that was read but not recognised
// answers false with bytes per pixel 0.
bool GetDDSBytesPerPixel(const uint8_t* data, uint32_t byteCount, uint32_t& width, uint32_t& height,
                         uint32_t& bytesPerPixel);
// Decodes the top level of a DDS file into width × height × bytes-per-pixel bytes (GetDDSInfo): R, G, B for
// 24-bit RGB and DXT1, R, G, B, A for the others. False when the file is not recognised, when its level data
// ends before the level does, or for a DXT level wider or higher than 65535.
bool DecodeDDS(const uint8_t* data, uint32_t byteCount, uint8_t* output);
// GetDDSBytesPerPixel of a file's bytes. False when it cannot be opened; an empty file logs "Null size image
// file : '%s'".
bool GetDDSFileInfo(const char* path, uint32_t& width, uint32_t& height, uint32_t& bytesPerPixel);
// Width and height of a DDZ file. A file that is not empty but does not start with "DDZ " and hold the four
// header words up to the width logs "The file \"%s\" doesn't appear to be a valid .ddz file !" and answers
// false; an empty one logs "Null size image file : '%s'".
bool GetDDZFileInfo(const char* path, uint32_t& width, uint32_t& height);

// The DXT compressor thread ("DXTCompressorThread"). The player compresses nothing: nothing creates it and
// Run does no work. Destruction waits for the thread and frees its blocks.
class DXTCompressor : public ImageDecompressor {
public:
    DXTCompressor();
    ~DXTCompressor() override;

    // Returns 0 at once.
    int Run() override;
    // Compression mode byte; 3 from construction, read by nothing.
    uint8_t GetMode() const { return m_mode; }

private:
    uint8_t m_mode;
};

// --- PVR files ---
// A 52-byte header, version 3 (first four bytes "PVR" 3, or the same bytes reversed; pixel formats 0..3 are
// PVRTC 2 bpp RGB, 2 bpp RGBA, 4 bpp RGB, 4 bpp RGBA; metadata between the header and the data) or legacy
// (anything else: pixel type 0x0C or 0x18 is 2 bpp, a nonzero alpha mask means alpha), then the PVRTC top
// level. Decoded pixels are RGB8 (3 bytes) without alpha and RGBA8 (4) with it.
constexpr uint32_t kPVRHeaderSize = 52;

// Width, height, bytes per pixel, texture format (PVRTC codes 18..21; 0 for a version-3 format past 3) and mip
// count (0 read as 1). False only for null data or fewer than 52 bytes.
bool GetPVRInfo(const uint8_t* data, uint32_t size, uint32_t& width, uint32_t& height, uint32_t& bytesPerPixel,
                uint32_t& format, uint32_t& mipCount);
// The first three outputs of GetPVRInfo.
bool GetPVRBytesPerPixel(const uint8_t* data, uint32_t size, uint32_t& width, uint32_t& height,
                         uint32_t& bytesPerPixel);
// GetPVRBytesPerPixel of a file's bytes. False when it cannot be opened or holds fewer than 52 bytes; an empty
// file logs "Null size image file : '%s'".
bool GetPVRFileInfo(const char* path, uint32_t& width, uint32_t& height, uint32_t& bytesPerPixel);
// Decodes the top level into width × height × bytes-per-pixel bytes (a version-3 format past 3 decodes as
// 4 bpp with alpha). True, writing nothing, for a size of 0. False, with nothing written, when width or
// height differs from the header's, when the header, metadata or top level do not lie inside `size` bytes,
// for sizes that are not powers of two, and when the scratch image of an image without alpha cannot be had.
bool DecodePVR(const uint8_t* data, uint32_t size, uint32_t width, uint32_t height, uint8_t* destination);

// --- Colour quantization ---
// Octree quantization over four channels c0..c3 (c3 the alpha): the pixels of one or several images descend a
// tree whose nodes have 16 children (one bit per channel and level), the tree is pruned bottom-up until no
// more nodes hold pixels than the wanted colour count, and each node left holding pixels becomes a palette
// entry, the mean of its pixels rounded half up (entries in post-order, children before parents). Pixels are
// then mapped to the palette by closest-colour search or by serpentine error diffusion.
//
// Threads: the quantizer keeps one process-wide state (QuantizerCube::GetInstance) without a lock, so one
// quantization runs at a time, start to end on one thread.
//
// Memory: pixel, index and palette blocks and the tree's blocks of 2048 nodes come from AllocateBlock. A node
// that cannot be allocated logs "Unable to quantize image,Memory allocation failed" (category 0); the
// quantization stops, its nodes are freed and the entry point answers false.

// Source layouts of QuantizerImage: which source bytes become c0 c1 c2 c3.
enum : uint32_t {
    kQuantizerLayoutRGBA = 0,  // s0 s1 s2 s3
    kQuantizerLayoutBGRA = 1,  // s2 s1 s0 s3
    kQuantizerLayoutRGB = 2,   // s0 s1 s2 255
    kQuantizerLayoutBGR = 3,   // s2 s1 s0 255
};

// One image passed through the quantizer: its pixels as c0..c3, and after mapping its palette (4 bytes per
// entry, c0..c3) and one 16-bit palette index per pixel in row order. Owns its three blocks.
class QuantizerImage {
public:
    QuantizerImage();
    // Takes width × height pixels, source pixel i at byte i × stride, in a layout above.
    QuantizerImage(const uint8_t* pixels, uint32_t width, uint32_t height, uint32_t stride, uint32_t layout);
    ~QuantizerImage();
    QuantizerImage(const QuantizerImage&) = delete;
    QuantizerImage& operator=(const QuantizerImage&) = delete;

    // Replaces the pixels as the constructor takes them; the palette and indices stay. False when they could
    // not be taken (HasMissingPixels).
    bool SetPixels(const uint8_t* pixels, uint32_t width, uint32_t height, uint32_t stride, uint32_t layout);

    uint32_t GetWidth() const { return m_width; }
    uint32_t GetHeight() const { return m_height; }
    uint32_t GetPixelCount() const { return m_pixelCount; }
    const uint8_t* GetPixels() const { return m_pixels; }
    const uint16_t* GetIndices() const { return m_indices; }
    const uint8_t* GetPalette() const { return m_palette; }
    uint32_t GetPaletteSize() const { return m_paletteSize; }
    // True when pixels were given but not held: an unknown layout, a size past 4 GiB or a failed allocation.
    // Such an image is quantized as one without pixels.
    bool HasMissingPixels() const { return m_missingPixels; }

private:
    friend class QuantizerCube;

    uint32_t m_height;
    uint32_t m_width;
    uint32_t m_pixelCount;
    uint8_t* m_pixels;
    uint16_t* m_indices;
    uint8_t* m_palette;
    uint32_t m_paletteSize;
    bool m_missingPixels;
};

// One node of the colour tree.
struct QuantizerNode {
    QuantizerNode* parent;         // the root is its own parent
    QuantizerNode* children[16];   // child i is valid when bit i of childMask is set
    uint8_t childIndex;            // index in the parent
    uint8_t level;                 // 0 for the root, 1..8 below
    uint16_t childMask;
    uint8_t mid[4];                // split value of c0..c3 at this node
    uint32_t error;                // pruning weight (wraps); after DefineColormap, the palette index
    uint32_t pixelCount;           // pixels classified here, with those merged up from pruned children
    uint64_t sums[4];              // of c0..c3 over those pixels
};

// The quantizer's state: the tree with its node pool, the reduction thresholds, and the search of the
// mapping step. One process-wide instance; the steps in order are Initialize, Classify (one or more images),
// ReduceColors, Assign (each image), FreeNodes.
class QuantizerCube {
public:
    static constexpr uint32_t kMaxDepth = 8;
    // Above this many nodes, classification prunes the deepest level.
    static constexpr uint32_t kMaxNodes = 266817;
    static constexpr uint32_t kNodesPerBlock = 2048;
    // Entry points clamp the colour count to 1..kMaxColors (palette indices are 16-bit).
    static constexpr uint32_t kMaxColors = 65535;

    static QuantizerCube& GetInstance();

    // --- Tree ---
    // Frees any node blocks left, derives the depth (a requested depth of 2 or more is used, capped at 8;
    // below 2 it follows the colour count, one level deeper with closestColor) and the level weights, and
    // creates the root. False when the root cannot be allocated (logged).
    bool Initialize(uint32_t maxColors, uint32_t depth, bool closestColor);
    // A node from the pool, or null when a new block is needed and cannot be allocated.
    QuantizerNode* NewNode(QuantizerNode* parent, uint32_t childIndex, uint32_t level, const uint8_t mid[4]);
    // Adds every pixel of the image to the tree. False, after the log line, when a node cannot be allocated.
    bool Classify(const QuantizerImage& image);
    // Frees every node block.
    void FreeNodes();

    // --- Reduction ---
    // Prunes until at most maxColors nodes (at least 1) hold pixels.
    void ReduceColors(uint32_t maxColors);
    // One pass over the subtree, children first: counts colours, finds the next threshold, prunes.
    void Reduce(QuantizerNode* node);
    // Prunes the nodes of the subtree at the current depth, children first.
    void PruneLevel(QuantizerNode* node);
    // Merges the node's pixels into its parent and unlinks it; its memory stays in the pool.
    void PruneChild(QuantizerNode* node);

    // --- Mapping ---
    // Gives the image its palette, palette size and indices: closest-colour search when closestColor is set
    // and dither clear, else error diffusion. False when the palette or index block cannot be allocated (the
    // image is then left without it); an image without pixels gets neither and answers true.
    bool Assign(QuantizerImage& image, bool dither, bool closestColor);
    // Writes the palette entries of the subtree, children first, into the palette Assign allocated; each
    // node's error becomes its palette index.
    void DefineColormap(QuantizerNode* node);
    // Searches the subtree for the palette entry nearest the target colour (first found wins a tie).
    void FindClosestColor(const QuantizerNode* node);
    // Maps an image whose palette and indices exist by error diffusion alone: 0 when done, 1 when it has no
    // palette or indices or its buffers cannot be allocated (which logs "Unable to dither image,Memory
    // allocation failed").
    int Dither(QuantizerImage& image);

    // --- State ---
    uint32_t GetDepth() const { return m_depth; }
    uint32_t GetColorCount() const { return m_colors; }
    uint32_t GetNodeCount() const { return m_nodeCount; }
    uint32_t GetLevelWeight(uint32_t level) const { return m_levelWeights[level]; }
    const QuantizerNode* GetRoot() const { return m_root; }

private:
    QuantizerCube();
    ~QuantizerCube();

    // Palette index of the colour nearest c, searched under the parent of the deepest node on c's path.
    uint16_t FindColorIndex(const uint8_t c[4]);
    // The deepest existing node on c's path from the root.
    const QuantizerNode* FindDeepestNode(const uint8_t c[4]) const;
    // Serpentine diffusion with the given buffers.
    void Diffuse(QuantizerImage& image, int32_t* cells, const uint8_t* clamp);

    QuantizerNode* m_root;
    uint8_t m_target[4];
    uint8_t* m_palette;
    uint32_t m_paletteCapacity;
    uint32_t m_bestDistance;
    uint32_t m_depth;
    uint32_t m_colors;
    uint32_t m_pruningThreshold;
    uint32_t m_nextThreshold;
    uint32_t m_squares[511];
    uint32_t m_levelWeights[kMaxDepth + 1];
    uint32_t m_nodeCount;
    uint32_t m_freeNodes;
    uint16_t m_bestIndex;
    QuantizerNode* m_nextNode;
    uint8_t* m_blocks;
};

// Reduces a 3-byte (RGB8, alpha 255) or 4-byte (any other bytesPerPixel of 4 or more, the fourth byte the
// alpha) image to at most 256 colours at depth 8 with closest-colour mapping. Writes 256 palette entries of 4
// bytes in the source's channel order to paletteOut (entries past the palette are zero; an image without
// pixels gives an all-zero palette) and one byte per pixel to indicesOut. False when bytes per pixel is below
// 3 or memory fails.
bool QuantizeTo256Colors(uint32_t width, uint32_t height, uint32_t bytesPerPixel, const uint8_t* source,
                         uint8_t* paletteOut, uint8_t* indicesOut);
// Quantizes one image to at most maxColors colours (clamped to 1..65535); tree depth 0 or 1 derives it. The
// image's palette, palette size and indices are the output. False when memory fails.
bool QuantizeImage(QuantizerImage& image, uint32_t maxColors, uint8_t depth, bool dither, bool closestColor);
// Quantizes count images to one shared palette: from the reference image alone when given (and then with
// closest-colour mapping), else from images 0, s, 2s ... with s = max(1, (count + 16) / 32). Every image is
// mapped; one whose blocks cannot be allocated is left without them and the others follow. False when memory
// failed for any of them.
bool QuantizeImages(QuantizerImage* images, uint32_t count, const QuantizerImage* reference, uint32_t maxColors,
                    uint8_t depth, bool dither, bool closestColor);
// Writes bytes 0..2 of palette entry indices[i] (4-byte entries) to bytes 0..2 of destination pixel i, at byte
// i × stride, for width × height pixels; nothing else of the destination is written.
void ApplyPalette(uint32_t width, uint32_t height, uint32_t stride, const uint8_t* palette, const uint8_t* indices,
                  uint8_t* destination);

}  // namespace ImageUtils
}  // namespace EngineCore
}  // namespace Nalvora
