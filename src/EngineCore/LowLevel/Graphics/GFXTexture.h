// A texture resource: one GPU texture (format, size, depth, mip levels, usage) with the driver names that hold it,
// read from its file (PVR, ETC, ATC, DDZ, DDS, JPEG or TGA, one reader per source file GFXTexture_*.cpp) or
// created from pixels or blank, its pixels converted, DXT-decoded and mipmapped on the way, updated from the
// processor, counted in the graphic memory, and rebuilt after a lost context.
//
// Memory contract: made with Memory::New<GFXTexture> under kMemoryTagTextures (Create);
// the last Release destroys it. A creation uses one scratch block (a sized block, kMemoryTagTextures) for
// conversion, decoding and the mip chain and frees it before it returns. The processor copy (a sized block) exists
// only on a device that can lose its context, for textures not read from a file. Every texture is in the Kernel's
// texture list from its construction to its destruction. A reader holds the file's content (File) and one data
// block (a sized block, kMemoryTagTextures) until the creation returns. A JPEG load makes its decoder
// (Memory::New<ImageUtils::JPGDecompressor>, kMemoryTagTextures) with the file and output blocks it owns, and
// deletes it once the texture is created from it.
//
// Threads: main thread only (it owns the graphic context), except the worker of the Kernel's image decoder pool
// that runs its JPEG decoder, which touches only its decoder's blocks; the texture polls it
// (FinishBackgroundLoad) and never frees or replaces the decoder while it decodes: a reset, a creation and the
// destructor first take it back from the queue or wait for it.
#pragma once

#include <cstdint>

#include "EngineCore/Kernel/Resource.h"
#include "EngineCore/LowLevel/Graphics/GFXTextureFormat.h"

namespace Nalvora {
namespace EngineCore {

class GFXDevice;
struct GFXDeviceCaps;
namespace ImageUtils {
class JPGDecompressor;
}

// Bits of a texture's state flags. The device's texture update reads the first: such a texture lives on the
// rectangle target.
enum GFXTextureState : uint8_t {
    kGFXTextureStateNonPowerOfTwo = 0x1,  // width or height is not a power of two
    kGFXTextureStateVolume        = 0x2,  // depth above 1
};

// Creation flags a texture reads; the others are stored and handed to the driver.
enum GFXTextureCreationFlag : uint32_t {
    kGFXTextureCreationCompress    = 0x1,  // the driver may compress RGB8 / RGBA8 pixels (DXT1 / DXT5)
    kGFXTextureCreationRawPixels   = 0x4,  // the pixels go to the driver unchanged: no conversion, decoding or mips
    kGFXTextureCreationRawPixels2  = 0x8,  // the same
};

class GFXTexture : public Resource {
public:
    // The resource factory's creator for kind 1: "Not enough memory to allocate texture." when the heap refuses.
    static bool Create(Resource** out);

    // An empty texture (format 0, depth 1), registered with the Kernel.
    GFXTexture();
    ~GFXTexture() override;

    uint32_t Release() override { return ReleaseObject(this, kMemoryTagTextures); }

    // The pixel data's memory figure: the level-0 figure of the format table, plus a quarter of the previous
    // term for each further level (a 4 x 4 DXT1 counts 6, format 27 counts 0). What the graphic memory counts.
    uint32_t GetDataMemorySize() const override;
    // Resets the texture and reads the first candidate file a reader accepts: for each root (the alternative
    // root when set, then the data root) and each texture file format in its load rank order, root + the
    // name's folder + "Resources/Textures/" + the name's last part + "." + extension. True whether or not a file
    // was read (a texture without a readable file stays empty and nothing is logged for missing files); false
    // only for a name that FileUtils::IsSafeRelativePath refuses (logged there), for which nothing is opened.
    bool Load() override;
    bool LoadAndNotify() override { return Load() && OnLoaded(); }
    // Textures are never saved.
    bool Save(const String& /*targetPath*/) override { return false; }
    // A JPEG decode in progress: false while its thread runs; then creates the texture from the decoded pixels
    // when the decode succeeded, frees the decoder and answers true. True at once when no decode is pending.
    bool FinishBackgroundLoad() override;
    bool IsLoadingInBackground() override { return m_jpgDecompressor != nullptr; }

    // --- File readers (true: the texture was created, or for JPEG its decode started or done) ---
    // Reads one file, the reader chosen by the texture file format whose extension is the path's last three
    // characters without regard to case ("tpl", "gxt" and "bmp" always fail); any other ending logs "Unknown
    // texture file format".
    bool LoadFromFile(const String& path);
    // Each reader opens the path through File (packs first, then the disk), checks the header and that the
    // file holds the data the header implies, and creates the texture. A refused file logs its warning
    // (category Load/Save) except where a reader fails silently: a file that cannot be opened or is too short
    // for its header, and for PVR, ETC and ATC a device without the block format.
    bool LoadPVR(const String& path);
    bool LoadETC(const String& path);
    bool LoadATC(const String& path);
    bool LoadDDZ(const String& path);
    bool LoadDDS(const String& path);
    bool LoadJPG(const String& path);
    bool LoadTGA(const String& path);

    // What the DDS and DDZ headers describe: a size, a pixel kind and the level count (0 counts as 1).
    enum DDSPixelKind : uint8_t {
        kDDSKindRefused,
        kDDSKindDXT1,
        kDDSKindDXT3,
        kDDSKindDXT5,
        kDDSKindR8G8B8,
        kDDSKindR5G6B5,
        kDDSKindA8R8G8B8,
        kDDSKindA4R4G4B4,
    };
    struct DDSPixels {
        uint32_t width;
        uint32_t height;
        DDSPixelKind kind;
        uint32_t mipCount;
        uint8_t* data;
        // Slices of a volume; 1 for a flat texture.
        uint32_t depth = 1;
    };
    // The shared tail of the DDS and DDZ readers: the pixel kind's fix-up over dataLength bytes (B, G, R becomes
    // R, G, B; A R G B nibbles become R G B A), then the creation with flags 0 and the file's levels.
    bool CreateFromDDSPixels(const DDSPixels& pixels, uint32_t dataLength);
    // Runs the decoder's destructor when destroy is set, frees it and clears the slot.
    static void DeleteJPGDecompressor(ImageUtils::JPGDecompressor** slot, bool destroy);
    // Takes this texture's decode back from the decoder pool when no worker has started it.
    void WithdrawJPGDecode();

    // --- Creation (true on success) ---
    // The general creators: width, height and depth, usage, creation flags, border colour (packed, 0 none),
    // pixels (null: a blank white image or none, by usage), format and mip count (0: the full chain when the
    // texture can have one). Usage 3 is refused, leaving the texture as it was. Create24 makes RGB8 textures,
    // Create16 R5G6B5, CreateA8 / CreateL8 / CreateLA8 single- and two-channel ones (their format argument is
    // ignored).
    bool Create(uint16_t width, uint16_t height, uint16_t depth, uint8_t usage, uint32_t creationFlags,
                uint32_t borderColor, const void* pixels, uint8_t format, uint8_t mipCount);
    bool Create24(uint16_t width, uint16_t height, uint16_t depth, uint8_t usage, uint32_t creationFlags,
                  uint32_t borderColor, const void* pixels, uint8_t format, uint8_t mipCount);
    bool Create16(uint16_t width, uint16_t height, uint16_t depth, uint8_t usage, uint32_t creationFlags,
                  uint32_t borderColor, const void* pixels, uint8_t format, uint8_t mipCount);
    bool CreateA8(uint16_t width, uint16_t height, uint16_t depth, uint8_t usage, uint32_t creationFlags,
                  uint32_t borderColor, const void* pixels, uint8_t format, uint8_t mipCount);
    bool CreateL8(uint16_t width, uint16_t height, uint16_t depth, uint8_t usage, uint32_t creationFlags,
                  uint32_t borderColor, const void* pixels, uint8_t format, uint8_t mipCount);
    bool CreateLA8(uint16_t width, uint16_t height, uint16_t depth, uint8_t usage, uint32_t creationFlags,
                   uint32_t borderColor, const void* pixels, uint8_t format, uint8_t mipCount);
    // Usage 1 only: a dynamic texture of the caller's format.
    bool CreateDynamic(uint16_t width, uint16_t height, uint16_t depth, uint8_t usage, uint32_t creationFlags,
                       uint32_t borderColor, const void* pixels, uint8_t format, uint8_t mipCount);
    // Depth targets (formats 14, 15, 16, 17): usages 1 to 3 make one level without pixels (usage 3 a render
    // buffer), other usages a white image of the format.
    bool CreateDepth32(uint16_t width, uint16_t height, uint16_t depth, uint8_t usage, uint32_t creationFlags,
                       uint32_t borderColor);
    bool CreateDepth24(uint16_t width, uint16_t height, uint16_t depth, uint8_t usage, uint32_t creationFlags,
                       uint32_t borderColor);
    bool CreateDepth16(uint16_t width, uint16_t height, uint16_t depth, uint8_t usage, uint32_t creationFlags,
                       uint32_t borderColor);
    bool CreateFormat17(uint16_t width, uint16_t height, uint16_t depth, uint8_t usage, uint32_t creationFlags,
                        uint32_t borderColor);
    // The routine every creator ends in: checks the device and the size rules, converts or decodes the pixels for
    // the device, generates the mip chain, creates the driver objects, keeps a processor copy where the device
    // can lose its context and counts the graphic memory. On failure the description is cleared. "Graphic device
    // not initialized", "Graphic device does not support non power of two textures" and "Could not allocate
    // memory for texture (%dx%d)" are logged as warnings; a size above the device's limit, a size product that
    // does not fit 32 bits, a scratch block that cannot be allocated, a conversion or decoding that fails and a
    // driver refusal fail without a message.
    bool CreateWithFormat(uint8_t format, uint8_t usage, uint32_t creationFlags, uint16_t width, uint16_t height,
                          uint16_t depth, const void* pixels, uint8_t mipCount, uint32_t borderColor);

    // --- Pixels ---
    // Updates the texture from the processor: level count 1 updates a rectangle of level 0 (width and height 0:
    // the texture's), any other count (0: all) updates whole levels one after the other from the pixels. False
    // without a GPU texture, for volume textures and formats the update does not accept. A whole-texture update
    // refreshes the processor copy of the levels it sends. z and depth are not read.
    bool Upload(const void* pixels, uint32_t x, uint32_t y, uint32_t z, uint32_t width, uint32_t height,
                uint32_t depth, uint32_t levelCount);
    // Bytes per pixel of the texture's format: 0 for format 0, the compressed formats and unknown codes.
    uint8_t GetBytesPerPixel() const { return GetTextureFormatInfo(m_format).bytesPerPixel; }

    // --- Lost context ---
    // Drops the driver objects (and their graphic memory) and keeps the description and the processor copy.
    void DestroyGPUTexture();
    // Creates the driver objects again from the description and the processor copy (none: the content is lost);
    // a texture read from a file is read again. True for an empty texture or one whose objects exist.
    bool CreateGPUTexture(uint32_t flag);
    // Waits for a background decode, destroys the driver objects, frees the copy and clears the description
    // (usage, depth, creation flags and border colour stay).
    void Reset();

    // 1 when exactly one of the two file names (after the last "/") holds an at sign and it is b's, 0 when it is
    // a's; else the order of the files' modification times (-1, 0, 1).
    static int CompareFileCandidates(const String& a, const String& b);

    // --- Description ---
    // A texture format code (1 RGB8, 3 RGBA8, 5 BGRA8, 11..13 DXT1/3/5, 14..16 depth, ...); 0: no storage.
    uint32_t GetFormat() const { return m_format; }
    uint8_t GetMipCount() const { return m_mipCount; }
    uint8_t GetStateFlags() const { return m_stateFlags; }
    GFXTextureUsage GetUsage() const { return static_cast<GFXTextureUsage>(m_usage); }
    uint16_t GetWidth() const { return m_width; }
    uint16_t GetHeight() const { return m_height; }
    uint16_t GetDepth() const { return m_depth; }
    uint32_t GetCreationFlags() const { return m_creationFlags; }
    uint32_t GetBorderColor() const { return m_borderColor; }
    const uint8_t* GetCPUCopy() const { return m_cpuCopy; }
    // Sets the fields the device reads without creating anything (for code that describes an existing name).
    void SetDescription(uint32_t format, GFXTextureUsage usage, uint16_t width, uint16_t height);
    // True for the formats that hold an alpha channel (the alpha column of the format table).
    bool HasAlpha() const { return GetTextureFormatInfo(m_format).hasAlpha; }

    // --- GPU names, kept for the device's update and destroy operations (0: none) ---
    uint32_t GetGPUName() const { return m_gpuName; }
    uint32_t* GetGPUNameSlot() { return &m_gpuName; }
    uint32_t* GetPixelUnpackBufferSlot() { return &m_pixelUnpackBuffer; }

private:
    // The readers' shared steps: the PVR container of PVRTC or ETC1 blocks, and the DDS header with its data
    // size rule (compressed: the DDZ body inflated).
    bool LoadPVRContainer(const String& path, bool etc);
    bool LoadDDSFile(const String& path, bool compressed);
    // Steps shared by CreateWithFormat and the depth-style path: the device check, the reset of a storage, the
    // size rules and the description. False when the creation stops there.
    bool BeginCreation(GFXDevice* device, uint8_t format, uint8_t usage, uint32_t creationFlags, uint16_t width,
                       uint16_t height, uint16_t depth, uint32_t borderColor, bool& powerOfTwo);
    // What a general creator makes for each usage: usage 3 is refused; usages 1 and 2 make targetFormat (through
    // the depth-style path when so marked; usage 2 never keeps the pixels, usage 1 only when so marked); other
    // usages take the caller's pixels and format, or without pixels a white image of whiteFormat, one level.
    struct UsageRule {
        uint8_t targetFormat;
        bool targetDepthStyle;
        bool dynamicKeepsPixels;
        uint8_t whiteFormat;
        uint8_t whiteBytesPerPixel;
    };
    bool CreateForUsage(const UsageRule& rule, uint16_t width, uint16_t height, uint16_t depth, uint8_t usage,
                        uint32_t creationFlags, uint32_t borderColor, const void* pixels, uint8_t format,
                        uint8_t mipCount);
    // The four depth creators: usages 1 to 3 through the depth-style path, others a white image of the format.
    bool CreateDepthFormat(uint8_t format, uint16_t width, uint16_t height, uint16_t depth, uint8_t usage,
                           uint32_t creationFlags, uint32_t borderColor);
    // Usages 1 to 3 of the depth creators and usages 1 and 2 of Create16: one level without pixels.
    bool CreateDepthStyle(uint8_t format, uint8_t usage, uint32_t creationFlags, uint16_t width, uint16_t height,
                          uint16_t depth, uint32_t borderColor);
    // A blank image of 0xFF bytes (bytesPerPixel per pixel, every slice) through CreateWithFormat, one level.
    bool CreateWhite(uint8_t format, uint8_t usage, uint32_t creationFlags, uint16_t width, uint16_t height,
                     uint16_t depth, uint32_t borderColor, uint32_t bytesPerPixel);
    // Converts or decodes the pixels into the device's format (the texture's format may change) and generates the
    // mip chain (chainBuilt); data and sourceFormat then name the scratch block when one was made. False when a
    // size does not fit 32 bits, the scratch cannot be allocated or a conversion or decoding fails.
    bool PreparePixels(const GFXDeviceCaps& caps, uint32_t driverFlags, bool powerOfTwo, const uint8_t*& data,
                       uint32_t& sourceFormat, uint8_t*& scratch, bool& chainBuilt);
    // The creation flags handed to the driver: a volume texture's lose the compression bit.
    uint32_t DriverCreationFlags() const;
    // The driver call that makes the storage for the description, from data in sourceFormat.
    bool CreateDriverObjects(GFXDevice* device, uint32_t creationFlags, const void* data, uint32_t sourceFormat);
    // Keeps a processor copy of the data's bytes (no copy when the block cannot be allocated).
    void KeepCPUCopy(const uint8_t* data, uint32_t sourceFormat, uint32_t bytes);
    void CountGraphicMemory();
    void UncountGraphicMemory();
    void ClearDescription();
    void FreeCPUCopy();

    uint8_t m_format;
    uint8_t m_mipCount;
    uint8_t m_stateFlags;
    uint8_t m_usage;
    uint16_t m_width;
    uint16_t m_height;
    uint16_t m_depth;
    uint32_t m_creationFlags;
    uint32_t m_borderColor;
    uint32_t m_gpuName;
    uint32_t m_pixelUnpackBuffer;
    uint32_t m_driverHandle;  // a third driver slot; the OpenGL driver does not use it
    uint8_t* m_cpuCopy;       // sized block of m_cpuCopyBytes bytes, all levels and slices, in m_cpuCopyFormat
    uint32_t m_cpuCopyBytes;
    uint8_t m_cpuCopyFormat;  // the format the copy's bytes are in (RGB8 for a texture the driver compresses)
    bool m_memoryCounted;     // the data's figure is in the graphic-memory count (also for names a driver never gives)
    ImageUtils::JPGDecompressor* m_jpgDecompressor;  // the JPEG decode in progress; null otherwise
};

}  // namespace EngineCore
}  // namespace Nalvora
