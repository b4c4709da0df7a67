// GPU program keys (the packing of a program description into its 64-bit cache key), the program files, the
// linked pairs, the release of the program caches, and the binding of special programs into the current context
// and its reset.
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDevice.h"

#include <cstdio>
#include <cstring>

#include "EngineCore/Kernel/Kernel.h"
#include "EngineCore/LowLevel/Core/Base/Memory.h"
#include "EngineCore/LowLevel/Core/Files/File.h"
#include "EngineCore/LowLevel/Core/System/FileUtils.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDeviceContext.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDeviceState.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDeviceDetail.h"

namespace Nalvora {
namespace EngineCore {

namespace {

// Bytes that do not enter a key.
constexpr uint8_t kNotInKey = 0xFF;

// First key bit of each vertex description byte, in record order. The description's 20th byte and the texture
// generation and matrix bytes of stages 4 to 7 stay out of the key.
constexpr uint8_t kVertexKeyBits[sizeof(GFXDevice::VertexProgramDesc)] = {
    0, 3, 5, 32, 34, 36,               // skin influences, light counts, front counts
    7, 23, 8, 21, 22, 24, 25, 30,      // vertex colour emissive .. fog combine min
    26, 28, 29, 27, 31, kNotInKey,     // second coordinates .. clip position output, reserved
    9, 12, 15, 18,                     // texture generation, stages 0..3
    kNotInKey, kNotInKey, kNotInKey, kNotInKey,
    11, 14, 17, 20,                    // texture matrix, stages 0..3
    kNotInKey, kNotInKey, kNotInKey, kNotInKey,
};

// First key bit of each of the fragment description's 32 bytes, in record order.
constexpr uint8_t kFragmentKeyBits[32] = {
    32, 35, 39, 43, 47,                // light counts, front counts
    0, 8, 6, 9, 30,                    // blend mode, vertex colour, vertex alpha, fog, alpha test
    14, 15, 22, 21, 16, 17, 18, 19,    // specular mapping .. specular map on base coordinates
    23, 24, 25, 26, 27, 28, 29,        // alpha mode masked .. normal map intensity blend
    20, 31, 7, 10, 13, 11, 12,         // effect map 0 projective .. depth output
};

// The OR of every byte shifted to its first bit; bytes are not masked, so one larger than its field spills
// into the next.
uint64_t PackKey(const uint8_t* bytes, const uint8_t* bits, uint32_t count) {
    uint64_t key = 0;
    for (uint32_t i = 0; i < count; ++i) {
        if (bits[i] != kNotInKey) key |= static_cast<uint64_t>(bytes[i]) << bits[i];
    }
    return key;
}

// A program record's driver data is a byte block with its byte count in a header in front of it.
constexpr uint32_t kProgramDataHeaderSize = 4;

void FreeProgramData(uint8_t*& data) {
    if (data == nullptr) return;
    uint8_t* block = data - kProgramDataHeaderSize;
    uint32_t size;
    std::memcpy(&size, block, sizeof(size));
    Memory::Free(block, size + kProgramDataHeaderSize, kMemoryTagShaders);
    data = nullptr;
}

// Program files are written with one buffer of this size.
constexpr uint32_t kProgramFileBufferSize = 0x100000;

}  // namespace

// The 64-bit keys of two descriptions: each byte shifted to its field's first bit and ORed in, unmasked (a
// byte larger than its field spills into the next). 0 when the device has no program of that kind.
GFXDevice::VertexProgramKey GFXDevice::MakeVertexProgramKey(const VertexProgramDesc& desc) const {
    if (!m_caps.hasVertexPrograms) return 0;
    return PackKey(reinterpret_cast<const uint8_t*>(&desc), kVertexKeyBits, sizeof(kVertexKeyBits));
}

GFXDevice::FragmentProgramKey GFXDevice::MakeFragmentProgramKey(const FragmentProgramDesc& desc) const {
    if (!m_caps.hasFragmentPrograms) return 0;
    return PackKey(reinterpret_cast<const uint8_t*>(&desc), kFragmentKeyBits, sizeof(kFragmentKeyBits));
}

// --- Program files ---

// While program dumping is on, writes the text as "<home>Shaders/<G|S><key high><key low>.<vps|fps>"
// (the folder made when missing); nothing without a home path.
void GFXDevice::WriteProgramFile(uint32_t keyLow, uint32_t keyHigh, const char* text, bool special, bool fragment) {
    if (!m_saveProgramFiles || text == nullptr) return;
    // Without a home path the file would land in the working folder.
    const String& home = Kernel::GetInstance()->GetHomePath();
    if (home.IsEmpty()) return;
    if (!FileUtils::CreateDirectory(home + "Shaders")) return;
    char name[32];
    std::snprintf(name, sizeof(name), "Shaders/%c%08x%08x.%s", special ? 'S' : 'G', keyHigh, keyLow,
                  fragment ? "fps" : "vps");
    const String path = home + name;
    File file;
    if (!file.OpenForSave(path.GetBuffer(), false, kProgramFileBufferSize)) return;
    file.WriteString(String(text));
    file.Close();
}

// --- Linked pairs ---

// Linked program pairs (drivers that link vertex and fragment programs; the OpenGL driver does not): true
// when the pair of the kind (0 generic, 1 special) is cached or was created. The create and destroy
// operations answer false under every driver of this platform.
bool GFXDevice::GetLinkedProgram(uint32_t kind, const uint128& key) {
    if (!m_caps.useLinkedPrograms || kind >= kGFXProgramCacheCount) return false;
    uint32_t index;
    if (m_shared.linkedPrograms[kind].Find(key, index)) return true;
    return kind == kGFXProgramsSpecial ? CreateLinkedProgram(key) : CreateGenericLinkedProgram(key);
}

// --- Release of the program caches ---

template <typename Record>
void GFXDevice::Detail::ReleasePrograms(GFXDevice& device,
                                        IntegerHashTable64<Record> (&caches)[kGFXProgramCacheCount]) {
    const bool deleteObjects = device.m_driverKind == kGFXDriverOpenGL && device.m_initialized;
    for (IntegerHashTable64<Record>& cache : caches) {
        for (uint32_t i = 0; i < cache.GetCount(); ++i) {
            Record& program = cache.GetValueAt(i);
            if (IsUsableProgramName(program.id)) {
                Memory::RemoveGraphicMemory(kMemoryTagShaders, program.length);
                if (deleteObjects) DestroyProgram_GL(program.id);
            }
            FreeProgramData(program.driverData);
        }
        cache.Clear(true);
    }
}

// Release every cached program of both caches of the kind (generic and special): the GL object deleted on
// OpenGL, its length uncounted from graphic memory, its driver data freed; records whose name is 0 or the
// failed marker only leave the cache. Shutdown releases vertex, fragment, then linked programs.
void GFXDevice::ReleaseVertexPrograms() { Detail::ReleasePrograms(*this, m_shared.vertexPrograms); }

void GFXDevice::ReleaseFragmentPrograms() { Detail::ReleasePrograms(*this, m_shared.fragmentPrograms); }

void GFXDevice::ReleaseLinkedPrograms() {
    for (IntegerHashTable128<LinkedProgram>& cache : m_shared.linkedPrograms) {
        for (uint32_t i = 0; m_driverKind == kGFXDriverOpenGL && i < cache.GetCount(); ++i) {
            const uint32_t id = cache.GetValueAt(i).id;
            if (IsUsableProgramName(id)) DestroyLinkedProgram(id);
        }
        cache.Clear(true);
    }
}

// --- Binding ---

// Finds both special programs in their caches, creating the missing ones, and binds them into the current
// context. A vertex program that cannot be had clears the context's vertex program; a fragment program that
// cannot be had clears the fragment program and leaves the vertex program bound. True when both are bound.
bool GFXDevice::UseSpecialPrograms(uint32_t vertexIdLow, uint32_t vertexIdHigh, uint32_t fragmentKeyLow,
                                   uint32_t fragmentKeyHigh) {
    GFXDeviceContext* context = GFXDeviceContext::GetCurrent();
    if (context == nullptr) return false;
    IntegerHashTable64<VertexProgram>& vertexCache = m_shared.vertexPrograms[kGFXProgramsSpecial];
    const uint64_t vertexKey = MakeProgramKey(vertexIdLow, vertexIdHigh);
    uint32_t index;
    if ((!vertexCache.Find(vertexKey, index) &&
         (!CreateSpecialVertexProgram(vertexIdLow, vertexIdHigh) || !vertexCache.Find(vertexKey, index))) ||
        vertexCache.GetValueAt(index).id == kFailedProgram) {
        context->SetVertexProgram(0, nullptr, 0);
        return false;
    }
    const VertexProgram& vertex = vertexCache.GetValueAt(index);
    context->SetVertexProgram(vertex.id, vertex.driverData, vertex.reserved);

    IntegerHashTable64<FragmentProgram>& fragmentCache = m_shared.fragmentPrograms[kGFXProgramsSpecial];
    const uint64_t fragmentKey = MakeProgramKey(fragmentKeyLow, fragmentKeyHigh);
    if ((!fragmentCache.Find(fragmentKey, index) &&
         (!CreateSpecialFragmentProgram(fragmentKeyLow, fragmentKeyHigh) || !fragmentCache.Find(fragmentKey, index))) ||
        fragmentCache.GetValueAt(index).id == kFailedProgram) {
        context->SetFragmentProgram(0, nullptr);
        return false;
    }
    const FragmentProgram& fragment = fragmentCache.GetValueAt(index);
    context->SetFragmentProgram(fragment.id, fragment.driverData);
    if (!m_caps.useLinkedPrograms) return true;
    // Drivers that link pairs bind the pair as well (none on this platform).
    const uint128 pair = {vertexIdLow, vertexIdHigh, fragmentKeyLow, fragmentKeyHigh};
    return GetLinkedProgram(kGFXProgramsSpecial, pair) && BindLinkedProgram(pair);
}

// True when the program of the kind (special 0 generic, 1 special; fragment or vertex) is cached (a failed
// one included) or was created now. Generic fragment keys that ask for rectangle textures the device lacks,
// colour-and-normal output without draw buffers, or alpha test on a driver that links programs are refused.
bool GFXDevice::EnsureProgram(uint32_t special, bool fragment, uint32_t keyLow, uint32_t keyHigh) {
    if (special > 1) return false;
    const uint64_t key = MakeProgramKey(keyLow, keyHigh);
    if (fragment && special == 0) {
        // Effect map 0 as a rectangle (bit 7), colour and normal output (bit 11), alpha test (bit 30).
        if ((key & (1u << 7)) && !m_caps.hasRectangleTextures) return false;
        if ((key & (1u << 11)) && !m_caps.hasDrawBuffers) return false;
        if ((key & (1u << 30)) && m_caps.useLinkedPrograms) return false;
    }
    uint32_t index;
    if (fragment) {
        if (m_shared.fragmentPrograms[special].Find(key, index)) return true;
        return special ? CreateSpecialFragmentProgram(keyLow, keyHigh) : CreateGenericFragmentProgram(keyLow, keyHigh);
    }
    if (m_shared.vertexPrograms[special].Find(key, index)) return true;
    return special ? CreateSpecialVertexProgram(keyLow, keyHigh) : CreateGenericVertexProgram(keyLow, keyHigh);
}

// On the current context: forgets the bound programs of the kinds in use and the device's remembered
// program state, and turns colour material off.
void GFXDevice::ResetPrograms() {
    GFXDeviceContext* context = GFXDeviceContext::GetCurrent();
    ProgramBindingState& state = m_drawFlags.programState;
    if (m_frame.useVertexPrograms) {
        if (context) context->SetVertexProgram(0, nullptr, 0);
        std::memset(state.vertexWords, 0, sizeof(state.vertexWords));
    }
    if (m_frame.useFragmentPrograms) {
        if (context) context->SetFragmentProgram(0, nullptr);
        std::memset(state.fragmentWords, 0, sizeof(state.fragmentWords));
    }
    if (context) context->SetState(kGFXStateColorMaterialEnable, 0);
    std::memset(state.bytes, 0, sizeof(state.bytes));
    state.word = 0;
}

}  // namespace EngineCore
}  // namespace Nalvora
