// The OpenGL side of the GPU programs: ARB program text compiled into program objects and checked against the
// driver's error position and native limits, the generic and special programs created and cached under their
// keys, and program objects deleted.
#include <cstring>

#include "EngineCore/LowLevel/Core/Base/Log.h"
#include "EngineCore/LowLevel/Core/Base/Memory.h"
#include "EngineCore/LowLevel/Core/Base/Thread.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDevice.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDeviceState.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GL/GFXDeviceGL_EntryPoints.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDeviceDetail.h"

namespace Nalvora {
namespace EngineCore {

namespace {

// The program's resource count, 0 for an answer outside 0..65535.
uint16_t ProgramCount(GLenum target, GLenum name) {
    GLint value = 0;
    g_gl.glGetProgramivARB(target, name, &value);
    return value < 0 || value > 0xFFFF ? 0 : static_cast<uint16_t>(value);
}

// The fewest instructions a fragment program is loaded with. Mesa's state tracker (the 22.x series at least) reads
// a GLSL version through the program's instruction list, which shares its storage, whenever a draw uses textures:
// 0x120 bytes into the list, past the end of a list of a few instructions. The read is harmless where the heap
// is contiguous, and kills the player where the list ends its allocator's mapped region (the address sanitizer's
// size-class regions). Short programs are therefore loaded again with unused moves, which the driver's compiler
// drops, until their list is long enough.
constexpr GLint kLeastFragmentInstructions = 16;
constexpr char kPaddingDeclaration[] = "TEMP rUnusedPadding;\n";
constexpr char kPaddingLine[] = "MOV rUnusedPadding, fragment.color;\n";

// Loads the bound fragment program's text again with unused moves before its final END, when it has fewer
// instructions than kLeastFragmentInstructions; a text the driver refuses once padded is loaded again as it was.
void PadShortFragmentProgram(const char* text) {
    GLint instructions = 0;
    g_gl.glGetProgramivARB(GL_FRAGMENT_PROGRAM_ARB, GL_PROGRAM_INSTRUCTIONS_ARB, &instructions);
    if (instructions <= 0 || instructions >= kLeastFragmentInstructions) return;
    const char* end = nullptr;
    for (const char* at = std::strstr(text, "END"); at != nullptr; at = std::strstr(at + 1, "END")) end = at;
    if (end == nullptr) return;
    const uint32_t lines = static_cast<uint32_t>(kLeastFragmentInstructions - instructions);
    const size_t head = static_cast<size_t>(end - text);
    const size_t tail = std::strlen(end);
    const size_t size = head + sizeof(kPaddingDeclaration) - 1 + lines * (sizeof(kPaddingLine) - 1) + tail;
    // The driver reads the text up to its terminating zero, whatever length it is given.
    char* padded = static_cast<char*>(Memory::Alloc(static_cast<uint32_t>(size + 1), kMemoryTagShaders, __FILE__,
                                                    __LINE__));
    if (padded == nullptr) return;
    char* out = padded;
    std::memcpy(out, text, head);
    out += head;
    std::memcpy(out, kPaddingDeclaration, sizeof(kPaddingDeclaration) - 1);
    out += sizeof(kPaddingDeclaration) - 1;
    for (uint32_t i = 0; i < lines; ++i, out += sizeof(kPaddingLine) - 1) {
        std::memcpy(out, kPaddingLine, sizeof(kPaddingLine) - 1);
    }
    std::memcpy(out, end, tail + 1);
    g_gl.glProgramStringARB(GL_FRAGMENT_PROGRAM_ARB, GL_PROGRAM_FORMAT_ASCII_ARB, static_cast<GLsizei>(size), padded);
    Memory::Free(padded, static_cast<uint32_t>(size + 1), kMemoryTagShaders);
    GLint errorPosition = -1;
    g_gl.glGetIntegerv(GL_PROGRAM_ERROR_POSITION_ARB, &errorPosition);
    if (errorPosition != -1) {
        g_gl.glProgramStringARB(GL_FRAGMENT_PROGRAM_ARB, GL_PROGRAM_FORMAT_ASCII_ARB,
                                static_cast<GLsizei>(std::strlen(text)), text);
    }
}

// Generates a program name for the target, binds it and loads the text. A compilation error is logged in the
// category as "<kind> Program Compilation error ..."; outside the native limits the driver's warning is logged,
// and the program fails too when failOutsideNativeLimits is set. A failed program is unbound and deleted (0 is
// answered); a compiled one stays bound.
GLuint LoadProgram(GLenum target, const char* text, int category, const char* kind, const char* nativeLimitsWarning,
                   bool failOutsideNativeLimits) {
    GLuint name = 0;
    g_gl.glGenProgramsARB(1, &name);
    g_gl.glBindProgramARB(target, name);
    g_gl.glProgramStringARB(target, GL_PROGRAM_FORMAT_ASCII_ARB, static_cast<GLsizei>(std::strlen(text)), text);
    GLint errorPosition = -1;
    GLint underNativeLimits = -1;
    g_gl.glGetIntegerv(GL_PROGRAM_ERROR_POSITION_ARB, &errorPosition);
    g_gl.glGetProgramivARB(target, GL_PROGRAM_UNDER_NATIVE_LIMITS_ARB, &underNativeLimits);
    bool failed = false;
    if (errorPosition != -1) {
        const GLubyte* error = g_gl.glGetString(GL_PROGRAM_ERROR_STRING_ARB);
        Log::WarningF(category, "%s Program Compilation error (%#.8x) : \"%s\" (line %d)", kind, name,
                      error ? reinterpret_cast<const char*>(error) : "", errorPosition);
        failed = true;
    } else if (underNativeLimits != 1) {
        Log::Warning(category, nativeLimitsWarning);
        failed = failOutsideNativeLimits;
    }
    if (!failed) {
        if (target == GL_FRAGMENT_PROGRAM_ARB) PadShortFragmentProgram(text);
        return name;
    }
    g_gl.glBindProgramARB(target, 0);
    g_gl.glDeleteProgramsARB(1, &name);
    return 0;
}

// Counts a compiled program as graphic memory, writes its program file and caches it under its key. A program
// that cannot be cached (memory is short) could never be found again: it is uncounted and deleted.
template <typename Record>
bool CacheProgram(GFXDevice& device, IntegerHashTable64<Record>& cache, uint32_t keyLow, uint32_t keyHigh,
                  const Record& program, const char* text, bool special, bool fragment) {
    Memory::AddGraphicMemory(kMemoryTagShaders, program.length);
    device.WriteProgramFile(keyLow, keyHigh, text, special, fragment);
    if (cache.Add(GFXDevice::MakeProgramKey(keyLow, keyHigh), program)) return true;
    Memory::RemoveGraphicMemory(kMemoryTagShaders, program.length);
    const GLuint name = program.id;
    g_gl.glDeleteProgramsARB(1, &name);
    return false;
}

}  // namespace

// --- Compilation ---

// Adds a compilation timed from the timer's start to the frame statistics.
void GFXDevice::Detail::CountCompilation(GFXDevice& device, Timer& timer) {
    timer.Update();
    device.m_currentFrame.compileTime += timer.GetElapsed();
    ++device.m_currentFrame.compiledPrograms;
}

bool GFXDevice::Detail::CompileFragmentProgram_GL(GFXDevice& device, FragmentProgram* program, const char* text) {
    if (!device.m_caps.hasFragmentPrograms) return false;
    Timer timer;
    const GLenum target = GL_FRAGMENT_PROGRAM_ARB;
    program->driverData = nullptr;
    program->id = LoadProgram(target, text, kLogCategoryRendering, "Fragment", "Fragment Program under native limits",
                              true);
    if (program->id == 0) return false;
    CountCompilation(device, timer);
    program->aluInstructions = ProgramCount(target, GL_PROGRAM_ALU_INSTRUCTIONS_ARB);
    program->textureInstructions = ProgramCount(target, GL_PROGRAM_TEX_INSTRUCTIONS_ARB);
    program->textureIndirections = ProgramCount(target, GL_PROGRAM_TEX_INDIRECTIONS_ARB);
    program->temporaries = ProgramCount(target, GL_PROGRAM_TEMPORARIES_ARB);
    program->parameters = ProgramCount(target, GL_PROGRAM_PARAMETERS_ARB);
    program->attributes = ProgramCount(target, GL_PROGRAM_ATTRIBS_ARB);
    program->length = ProgramCount(target, GL_PROGRAM_LENGTH_ARB);
    return true;
}

bool GFXDevice::Detail::CompileVertexProgram_GL(GFXDevice& device, VertexProgram* program, const char* text) {
    if (!device.m_caps.hasVertexPrograms) return false;
    Timer timer;
    const GLenum target = GL_VERTEX_PROGRAM_ARB;
    program->driverData = nullptr;
    // Beyond the native limits the driver still runs a vertex program, only more slowly.
    program->id = LoadProgram(target, text, kLogCategoryDebug, "Vertex", "Vertex Program under native limits ", false);
    if (program->id == 0) return false;
    CountCompilation(device, timer);
    program->instructions = ProgramCount(target, GL_PROGRAM_INSTRUCTIONS_ARB);
    program->temporaries = ProgramCount(target, GL_PROGRAM_TEMPORARIES_ARB);
    program->parameters = ProgramCount(target, GL_PROGRAM_PARAMETERS_ARB);
    program->attributes = ProgramCount(target, GL_PROGRAM_ATTRIBS_ARB);
    program->length = ProgramCount(target, GL_PROGRAM_LENGTH_ARB);
    g_gl.glBindProgramARB(target, 0);
    return true;
}

// --- Generic programs ---

bool GFXDevice::Detail::CreateGenericVertexProgram_GL(GFXDevice& device, uint32_t keyLow, uint32_t keyHigh) {
    if (!device.m_caps.hasVertexPrograms) return false;
    IntegerHashTable64<VertexProgram>& cache = device.m_shared.vertexPrograms[kGFXProgramsGeneric];
    uint32_t index;
    if (cache.Find(GFXDevice::MakeProgramKey(keyLow, keyHigh), index)) return false;
    uint16_t matrices = 0;
    const char* text = device.GenerateVertexProgramText(keyLow, keyHigh, &matrices);
    if (text == nullptr) return false;
    VertexProgram program = {};
    if (!CompileVertexProgram_GL(device, &program, text)) return false;
    program.matrices = matrices;
    Log::MessageF(kLogCategoryRendering,
                  "Created generic vertex program %d : 0x%08x%08x (Ins:%d, Par:%d, Tmp:%d, Mat:%d)", program.id,
                  keyHigh, keyLow, program.instructions, program.parameters, program.temporaries, program.matrices);
    return CacheProgram(device, cache, keyLow, keyHigh, program, text, false, false);
}

bool GFXDevice::Detail::CreateGenericFragmentProgram_GL(GFXDevice& device, uint32_t keyLow, uint32_t keyHigh) {
    if (!device.m_caps.hasFragmentPrograms) return false;
    IntegerHashTable64<FragmentProgram>& cache = device.m_shared.fragmentPrograms[kGFXProgramsGeneric];
    uint32_t index;
    if (cache.Find(GFXDevice::MakeProgramKey(keyLow, keyHigh), index)) return false;
    const char* text = device.GenerateFragmentProgramText(keyLow, keyHigh);
    if (text == nullptr) return false;
    FragmentProgram program = {};
    if (!CompileFragmentProgram_GL(device, &program, text)) return false;
    Log::MessageF(kLogCategoryRendering,
                  "Created generic fragment program : 0x%08x%08x (ALUIns:%d, TEXIns:%d, TEXInd:%d, Par:%d, Att:%d, "
                  "Tmp:%d)",
                  keyHigh, keyLow, program.aluInstructions, program.textureInstructions, program.textureIndirections,
                  program.parameters, program.attributes, program.temporaries);
    return CacheProgram(device, cache, keyLow, keyHigh, program, text, false, true);
}

// --- Special programs ---

bool GFXDevice::Detail::CreateSpecialVertexProgram_GL(GFXDevice& device, uint32_t idLow, uint32_t idHigh) {
    if (!device.m_caps.hasVertexPrograms) return false;
    IntegerHashTable64<VertexProgram>& cache = device.m_shared.vertexPrograms[kGFXProgramsSpecial];
    uint32_t index;
    if (cache.Find(GFXDevice::MakeProgramKey(idLow, idHigh), index)) return true;
    // An id without text fails to compile, with its warning, at every request: nothing is cached for it.
    const char* text = device.GetSpecialVertexProgramText(idLow, idHigh);
    VertexProgram program = {};
    if (!CompileVertexProgram_GL(device, &program, text)) return false;
    Log::MessageF(kLogCategoryRendering, "Created special vertex program %d : 0x%08x%08x (Ins:%d, Par:%d, Tmp:%d)",
                  program.id, idHigh, idLow, program.instructions, program.parameters, program.temporaries);
    return CacheProgram(device, cache, idLow, idHigh, program, text, true, false);
}

bool GFXDevice::Detail::CreateSpecialFragmentProgram_GL(GFXDevice& device, uint32_t keyLow, uint32_t keyHigh) {
    if (!device.m_caps.hasFragmentPrograms) return false;
    IntegerHashTable64<FragmentProgram>& cache = device.m_shared.fragmentPrograms[kGFXProgramsSpecial];
    const uint64_t key = GFXDevice::MakeProgramKey(keyLow, keyHigh);
    uint32_t index;
    if (cache.Find(key, index)) {
        const uint32_t id = cache.GetValueAt(index).id;
        if (id != 0) return id != kFailedProgram;
        cache.RemoveAt(index);  // an empty record is made again
    }
    const char* text = device.GetSpecialFragmentProgramText(keyLow, keyHigh);
    if (text == nullptr || text[0] == '\0') return false;
    FragmentProgram program = {};
    if (!CompileFragmentProgram_GL(device, &program, text)) {
        // Cached as failed: later requests answer false at once, until the caches are rebuilt.
        program = {};
        program.id = kFailedProgram;
        cache.Add(key, program);
        return false;
    }
    Log::MessageF(kLogCategoryRendering,
                  "Created special fragment program : 0x%08x%08x (ALUIns:%d, TEXIns:%d, TEXInd:%d, Par:%d, Att:%d, "
                  "Tmp:%d)",
                  keyHigh, keyLow, program.aluInstructions, program.textureInstructions, program.textureIndirections,
                  program.parameters, program.attributes, program.temporaries);
    return CacheProgram(device, cache, keyLow, keyHigh, program, text, true, true);
}

// --- Deletion ---

void GFXDevice::Detail::DestroyProgram_GL(uint32_t name) {
    if (name == 0 || g_gl.glDeleteProgramsARB == nullptr) return;
    const GLuint program = name;
    g_gl.glDeleteProgramsARB(1, &program);
}

}  // namespace EngineCore
}  // namespace Nalvora
