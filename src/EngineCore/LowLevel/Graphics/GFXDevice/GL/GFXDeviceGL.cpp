// The OpenGL driver's start-up and shut-down: the capability detection with its report, the GPU program
// decision, the quality hints, and frame pacing through the GLX swap-control extensions.
#include <cstring>

#include "EngineCore/LowLevel/Core/Base/Log.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDevice.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDeviceContext.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDeviceState.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDeviceX11.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GL/GFXDeviceGL_EntryPoints.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDeviceDetail.h"
#include "EngineCore/LowLevel/Graphics/GFXRenderTarget.h"

namespace Nalvora {
namespace EngineCore {

namespace {

const char* const kRule = "--------------------------------------------";

// The vendor string of the software rasterizer class (vendor code 3). Mesa's drivers, llvmpipe included,
// report vendors of their own and count as hardware.
const char* const kSoftwareRendererVendor = "Software Rasterizer";

// Vendor codes by substring of the vendor string, the first match winning.
struct VendorName {
    // The search with strstr is case-sensitive: "ATI" is not found in "Corporation", but it would
    // be found in "CORPORATION", which is one reason to keep the NVIDIA entry ahead of it.
    const char* text;
    GFXVendor code;
};
const VendorName kVendors[] = {
    {"NVIDIA", kGFXVendorNVIDIA},       {"ATI", kGFXVendorATI},       {"Intel", kGFXVendorIntel},
    {"Matrox", kGFXVendorMatrox},       {"Apple", kGFXVendorApple},   {"Microsoft", kGFXVendorMicrosoft},
    {kSoftwareRendererVendor, kGFXVendorSoftware},                    {"S3", kGFXVendorS3},
    {"SiS", kGFXVendorSiS},             {"Imagination", kGFXVendorImagination},
};

// Version codes by the first three characters of the version string; any other string gives 31 or 32.
struct VersionName {
    // Exactly three characters take part in the comparison, so a longer text here would have its
    // tail ignored.
    const char* text;
    uint32_t code;
};
// "1.0" has no entry because VersionCode answers it before the search, and "3.1" and later have
// none because the fallback there sorts them.
const VersionName kVersions[] = {
    {"1.1", 11}, {"1.2", 12}, {"1.3", 13}, {"1.4", 14}, {"1.5", 15}, {"2.0", 20}, {"2.1", 21}, {"3.0", 30},
};

// One extension test of the hardware profile: the extension, the alternatives tried in turn when it is missing,
// and the capability flags cleared when none is found (null: the test is only logged).
typedef uint8_t GFXDeviceCaps::*CapsFlag;
struct ExtensionTest {
    const char* name;
    // Slots left out of the table are null, and RunExtensionTests stops at the first null, so a
    // single alternative has to stand in the first slot.
    const char* alternatives[2];
    // Both flags go together when the test fails; null slots are skipped one by one.
    CapsFlag cleared[2];
};
// A flag may appear in several rows and then needs each of them: hasDXTCompression survives only
// if both compression rows succeed, and hasBGRA needs both the BGRA and the packed-pixels row.
// Rows can clear a flag but not set one, so their order affects the log and not the result.
const ExtensionTest kExtensionTests[] = {
    {"GL_ARB_multitexture", {}, {&GFXDeviceCaps::hasMultitexture}},
    {"GL_ARB_texture_env_combine", {"GL_EXT_texture_env_combine"}, {&GFXDeviceCaps::hasTextureEnvCombine}},
    {"GL_ARB_texture_env_add", {"GL_EXT_texture_env_add"}, {&GFXDeviceCaps::hasTextureEnvAdd}},
    {"GL_EXT_draw_range_elements", {}, {&GFXDeviceCaps::hasDrawRangeElements}},
    {"GL_EXT_texture_edge_clamp", {"GL_SGIS_texture_edge_clamp"}, {&GFXDeviceCaps::hasEdgeClamp}},
    {"GL_ARB_texture_border_clamp", {"GL_SGIS_texture_border_clamp"},
     {&GFXDeviceCaps::hasBorderClamp, &GFXDeviceCaps::hasMipmaps}},
    {"GL_ARB_texture_mirrored_repeat", {"GL_IBM_texture_mirrored_repeat"}, {&GFXDeviceCaps::hasMirroredRepeat}},
    {"GL_ARB_texture_compression", {}, {&GFXDeviceCaps::hasDXTCompression}},
    {"GL_EXT_texture_compression_s3tc", {}, {&GFXDeviceCaps::hasDXTCompression}},
    {"GL_EXT_bgra", {}, {&GFXDeviceCaps::hasBGRA}},
    {"GL_APPLE_packed_pixels", {"GL_EXT_packed_pixels"}, {&GFXDeviceCaps::hasBGRA}},
    {"GL_EXT_texture3D", {}, {&GFXDeviceCaps::hasVolumeTextures}},
    {"GL_ARB_texture_cube_map", {"GL_EXT_texture_cube_map"}, {&GFXDeviceCaps::hasCubeTextures}},
    {"GL_ARB_texture_rectangle", {"GL_EXT_texture_rectangle", "GL_NV_texture_rectangle"},
     {&GFXDeviceCaps::hasRectangleTextures}},
    {"GL_EXT_texture_lod_bias", {}, {&GFXDeviceCaps::hasLodBias}},
    {"GL_ARB_pixel_buffer_object", {"GL_EXT_pixel_buffer_object"}, {&GFXDeviceCaps::hasPixelBufferObjects}},
    {"GL_ARB_vertex_buffer_object", {}, {&GFXDeviceCaps::staticVertexBufferObjects}},
    {"GL_ARB_vertex_program", {}, {&GFXDeviceCaps::hasVertexPrograms}},
    {"GL_ARB_fragment_program", {}, {&GFXDeviceCaps::hasFragmentPrograms}},
    {"GL_EXT_gpu_program_parameters", {}, {&GFXDeviceCaps::hasProgramEnvParameters}},
    {"GL_ARB_depth_texture", {}, {&GFXDeviceCaps::hasDepthTextures}},
    {"GL_ARB_shadow", {}, {&GFXDeviceCaps::hasShadowCompare}},
    {"GL_ARB_fragment_program_shadow", {}, {&GFXDeviceCaps::hasFragmentProgramShadow}},
    {"GL_SGIS_generate_mipmap", {}, {&GFXDeviceCaps::hasAutoMipmapGeneration}},
    {"GL_EXT_framebuffer_object", {}, {&GFXDeviceCaps::hasFramebufferObjects}},
    {"GL_EXT_framebuffer_blit", {}, {}},
    {"GL_EXT_texture_filter_anisotropic", {}, {&GFXDeviceCaps::hasAnisotropicFiltering}},
    {"GL_ARB_occlusion_query", {}, {&GFXDeviceCaps::hasOcclusionQueries}},
    {"GL_ARB_draw_buffers", {}, {&GFXDeviceCaps::hasDrawBuffers}},
    {"GL_EXT_blend_func_separate", {}, {&GFXDeviceCaps::hasSeparateBlend}},
    {"GL_ARB_texture_float", {}, {}},
    {"GL_ARB_texture_env_crossbar", {}, {&GFXDeviceCaps::hasTextureEnvCrossbar}},
    {"GL_ATI_envmap_bumpmap", {}, {&GFXDeviceCaps::hasEnvBumpMapping}},
    {"NVX_gpu_memory_info", {}, {}},
    {"GL_ATI_meminfo", {}, {}},
    {"GL_AMD_performance_monitor", {}, {}},
};

// OpenGL returns null here when the query fails, for instance without a current context.
// VendorCode and CopyText accept that null.
const char* GLString(GLenum name) { return reinterpret_cast<const char*>(g_gl.glGetString(name)); }

GLint GetInteger(GLenum name) {
    // The zeros are the answer when GL rejects the name, since a failed query leaves the array
    // untouched. Four slots leave room for queries that write more than one value.
    GLint values[4] = {0, 0, 0, 0};
    g_gl.glGetIntegerv(name, values);
    return values[0];
}

// Calls glGetProgramivARB without testing the pointer, so HasProgramEntryPoints must have
// succeeded first; both program detectors see to that. A rejected query gives 0.
GLint GetProgramLimit(GLenum target, GLenum name) {
    GLint value = 0;
    g_gl.glGetProgramivARB(target, name, &value);
    return value;
}

// A plain cast would turn -1 into 4294967295 and make a bad driver answer look like a huge limit;
// here it becomes 0.
uint32_t NotNegative(GLint value) { return value > 0 ? static_cast<uint32_t>(value) : 0u; }

uint32_t Smaller(uint32_t a, uint32_t b) { return a < b ? a : b; }

// The smaller of a program limit and its native limit.
uint32_t NativeLimit(GLenum target, GLenum limit, GLenum nativeLimit) {
    // With a limit of 1024 and a native limit of 256 the result is 256. If either query fails or
    // is negative the result is 0, which callers see as "not available".
    return Smaller(NotNegative(GetProgramLimit(target, limit)), NotNegative(GetProgramLimit(target, nativeLimit)));
}

void CopyText(char (&target)[64], const char* text) {
    // strncpy writes no terminator when the source fills the given length, so the last byte is set
    // separately. Text beyond 63 characters is cut, and null becomes an empty text.
    std::strncpy(target, text != nullptr ? text : "", sizeof(target) - 1);
    target[sizeof(target) - 1] = '\0';
}

GFXVendor VendorCode(const char* vendor) {
    if (vendor == nullptr) return kGFXVendorOther;
    // The table order decides when several texts occur in the same vendor string.
    for (const VendorName& entry : kVendors) {
        if (std::strstr(vendor, entry.text) != nullptr) return entry.code;
    }
    return kGFXVendorOther;
}

// The version code, or 0 for OpenGL 1.0.
uint32_t VersionCode(const char* version) {
    const char* text = version != nullptr ? version : "";
    // Tested ahead of the table because 0 is the value on which DetectGLCapabilities gives up and
    // start-up fails.
    if (std::strncmp(text, "1.0", 3) == 0) return 0;
    for (const VersionName& entry : kVersions) {
        // Text after the third character is ignored, so "2.1.2" gives 21 like a plain "2.1".
        if (std::strncmp(text, entry.text, 3) == 0) return entry.code;
    }
    // The comparison is by character order: "3.1.0" gives 31, while "3.3.0" and "4.6.0" sort after
    // "3.1" and both give 32. Code that reads glVersion therefore can't tell versions above 3.1
    // apart.
    return std::strncmp(text, "3.1", 3) <= 0 ? 31 : 32;
}

// The nine entry points both ARB program kinds need.
bool HasProgramEntryPoints() {
    // An extension name in the driver's list does not prove that its functions were resolved, so
    // the pointers are tested as well. One missing pointer rules out vertex and fragment programs
    // alike.
    return g_gl.glBindProgramARB && g_gl.glDeleteProgramsARB && g_gl.glDisableVertexAttribArrayARB &&
           g_gl.glEnableVertexAttribArrayARB && g_gl.glGenProgramsARB && g_gl.glGetProgramivARB &&
           g_gl.glProgramLocalParameter4fvARB && g_gl.glProgramStringARB && g_gl.glVertexAttribPointerARB;
}

bool HasQueryEntryPoints() {
    // Tested before glGetQueryivARB is called for the counter bits; if one of them is missing the
    // bits stay 0 and occlusion queries are turned off.
    return g_gl.glGenQueriesARB && g_gl.glDeleteQueriesARB && g_gl.glIsQueryARB && g_gl.glBeginQueryARB &&
           g_gl.glEndQueryARB && g_gl.glGetQueryivARB && g_gl.glGetQueryObjectivARB && g_gl.glGetQueryObjectuivARB;
}

bool HasBumpEntryPoints() {
    // DetectBumpUnits calls glGetTexBumpParameterivATI directly after this test, so the pointer
    // has to be covered here.
    return g_gl.glTexBumpParameterivATI && g_gl.glTexBumpParameterfvATI && g_gl.glGetTexBumpParameterivATI &&
           g_gl.glGetTexBumpParameterfvATI;
}

// The starting values of one profile, before the extension tests lower them.
void SetProfile(GFXDeviceCaps& caps, bool software, bool compatibility, bool isMesa) {
    const bool hardware = !software;
    // Set for a hardware driver started without the compatibility flag. Flags taken from it are 0
    // both for software renderers and in compatibility mode, while those taken from hardware
    // survive compatibility mode.
    const uint8_t advanced = hardware && !compatibility ? 1 : 0;
    // Reads vendor and glVersion, which the caller must have filled in beforehand. ATI with
    // version code 13 or lower starts without static buffer objects and without ranged element
    // draws.
    const bool oldATI = caps.vendor == kGFXVendorATI && caps.glVersion <= 13;
    // Mesa implements shadow comparison and occlusion queries fully, as the two named vendors do.
    const bool trustedQueries = caps.vendor == kGFXVendorNVIDIA || caps.vendor == kGFXVendorATI || isMesa;
    // Replaces the detected code, whatever the driver reported; versionString keeps the driver's
    // own text. It comes after oldATI, which looks at the detected value.
    if (software) caps.glVersion = 11;
    caps.hardwareRendering = hardware;
    caps.hasFixedFunctionPipeline = 1;
    caps.hasMultitexture = 1;
    // For an old ATI driver this is 0 while the dynamic flags below start at 1.
    // DetectGLCapabilities later clears those too, because it makes all four buffer flags depend
    // on this one.
    caps.staticVertexBufferObjects = hardware && !oldATI;
    caps.staticIndexBufferObjects = caps.staticVertexBufferObjects;
    caps.dynamicVertexBufferObjects = hardware;
    caps.dynamicIndexBufferObjects = hardware;
    // S3 hardware at version code 11 is the one hardware case that starts without it; the
    // extension tests may still remove it elsewhere.
    caps.hasDXTCompression = hardware && !(caps.vendor == kGFXVendorS3 && caps.glVersion == 11);
    caps.hasBGRA = hardware;
    caps.hasTwoByteGlyphTextures = hardware;
    caps.hasOneByteGlyphTextures = 0;
    caps.hasEdgeClamp = 1;
    caps.hasBorderClamp = 1;
    caps.hasMirroredRepeat = 1;
    caps.hasMipmaps = 1;
    caps.hasLodBias = hardware;
    // Version codes 14 and up qualify, and the GL_SGIS_generate_mipmap test must then succeed as
    // well.
    caps.hasAutoMipmapGeneration = hardware && caps.glVersion > 13;
    caps.supportsProjectors = 1;
    caps.hasTextureEnvAdd = 1;
    caps.hasTextureEnvCombine = 1;
    caps.hasTextureEnvCrossbar = 1;
    caps.hasEnvBumpMapping = advanced;
    caps.hasAnisotropicFiltering = advanced;
    // Linear texture filtering is trusted on the hardware profile (Mesa's llvmpipe included), not on the
    // software renderers.
    caps.supportsLinearFiltering = hardware;
    caps.hasRectangleTextures = advanced;
    caps.hasDepthTextures = advanced;
    caps.hasVolumeTextures = 1;
    caps.hasCubeTextures = 1;
    // Later steps of the detection leave this alone, so it remains 0 even on drivers that could do
    // it.
    caps.hasNonPowerOfTwoTextures = 0;
    // A hardware driver from another vendor, such as Intel without "Mesa" in its vendor string,
    // starts at 0, and its extension list can't raise the flag again.
    caps.hasShadowCompare = advanced && trustedQueries;
    // Both start from the same value but part ways later: each has its own extension test, and
    // queries must also report counter bits.
    caps.hasOcclusionQueries = caps.hasShadowCompare;
    caps.hasVertexPrograms = advanced;
    caps.hasFragmentPrograms = advanced;
    caps.hasFragmentProgramShadow = advanced;
    caps.hasProgramEnvParameters = advanced;
    caps.hasFramebufferObjects = advanced;
    caps.hasPixelBufferObjects = advanced;
    caps.hasDrawRangeElements = advanced && !oldATI;
    // Follows hardware and not advanced, so compatibility mode keeps it. The caller still checks
    // the entry point before asking for the number of buffers.
    caps.hasDrawBuffers = hardware;
    caps.hasSeparateBlend = hardware;
    // Fixed answers of this driver that other code reads.
    caps.hasQuadPrimitives = 1;
    caps.canAppendStreamVertices = 1;
    caps.hasLinePrimitives = 1;
    caps.useSpriteProgram44 = 1;
    caps.supportsDepthPostEffects = 1;
    caps.compressTexturesOnUpload = 1;
    caps.hasReflectors = 1;
    caps.rendersOffscreenUpsideDown = 0;
    caps.shufflesOcclusionCandidates = 1;
    caps.supportsLowResolutionParticles = advanced;
    caps.copyFrameAroundPasses = 0;
    // Off for software, NVIDIA and ATI; on for other hardware, for example Intel, Mesa vendors
    // included.
    caps.forceProcessorSkinning = hardware && caps.vendor != kGFXVendorNVIDIA && caps.vendor != kGFXVendorATI;
    caps.defaultRGBFormat = 1;
    caps.defaultRGBAFormat = 3;
    caps.acceptsColourlessFBOs = 1;
    caps.fullViewportShadowMaps = 1;
    caps.restoresFrame = 0;
    caps.bufferSetPerLight = 0;
    caps.defaultDepthBias = 0.0f;
}

void RunExtensionTests(GFXDeviceCaps& caps) {
    Log::Message(kLogCategoryDebug, kRule);
    Log::Message(kLogCategoryDebug, "GL Extensions :");
    Log::Message(kLogCategoryDebug, kRule);
    for (const ExtensionTest& test : kExtensionTests) {
        // Each lookup writes its own log line, so an extension found through an alternative still
        // leaves a warning for the first name.
        bool found = GFXDevice::HasGLExtension(test.name);
        for (const char* alternative : test.alternatives) {
            // If GL_ARB_texture_rectangle and its EXT form are missing but the NV form is present,
            // the loop runs twice, logs two warnings and one success, and the flag is kept.
            if (found || alternative == nullptr) break;
            found = GFXDevice::HasGLExtension(alternative);
        }
        if (found) continue;
        for (CapsFlag flag : test.cleared) {
            // The flag is a pointer to a member, which lets one loop write any capability of the
            // record the table names.
            if (flag != nullptr) caps.*flag = 0;
        }
    }
    Log::Message(kLogCategoryDebug, kRule);
}

void DetectVertexPrograms(GFXDeviceCaps& caps) {
    const GLenum target = GL_VERTEX_PROGRAM_ARB;
    // Vertex programs are accepted only along with fragment programs. HasProgramEntryPoints comes
    // last in the condition, and the queries below run only if it held.
    bool accepted = caps.hasVertexPrograms && caps.hasFragmentPrograms && HasProgramEntryPoints();
    if (accepted) {
        // A missing native limit query gives 0 and so counts against the driver in the loop below.
        const GLint natives[4] = {GetProgramLimit(target, GL_MAX_PROGRAM_NATIVE_INSTRUCTIONS_ARB),
                                  GetProgramLimit(target, GL_MAX_PROGRAM_NATIVE_TEMPORARIES_ARB),
                                  GetProgramLimit(target, GL_MAX_PROGRAM_NATIVE_ATTRIBS_ARB),
                                  GetProgramLimit(target, GL_MAX_PROGRAM_NATIVE_ADDRESS_REGISTERS_ARB)};
        // Drivers before OpenGL 2.0 that claim huge native limits run the programs in software.
        for (GLint native : natives) {
            // At version code 15 a native limit of 65535 rejects the programs and 65534 passes; at
            // 20 or above both pass. Zero or less rejects at any version, and one bad limit of the
            // four is enough.
            if (native <= 0 || (caps.glVersion < 20 && native > 65534)) accepted = false;
        }
    }
    if (!accepted) {
        // DetectFragmentPrograms reads this flag next, so a rejection here takes fragment programs
        // away too.
        caps.hasVertexPrograms = 0;
        // The limits are zeroed along with the flag so that code looking at a limit instead of the
        // flag reaches the same conclusion.
        caps.maxVertexProgramInstructions = 0;
        caps.maxVertexProgramTemporaries = 0;
        caps.maxVertexProgramParameters = 0;
        caps.maxVertexProgramLocalParameters = 0;
        caps.maxVertexProgramEnvParameters = 0;
        caps.maxVertexProgramAddressRegisters = 0;
        caps.maxVertexProgramAttributes = 0;
        return;
    }
    caps.maxVertexProgramInstructions =
        NativeLimit(target, GL_MAX_PROGRAM_INSTRUCTIONS_ARB, GL_MAX_PROGRAM_NATIVE_INSTRUCTIONS_ARB);
    caps.maxVertexProgramTemporaries =
        NativeLimit(target, GL_MAX_PROGRAM_TEMPORARIES_ARB, GL_MAX_PROGRAM_NATIVE_TEMPORARIES_ARB);
    // The native parameter count is not among the four checked above, so it can be 0 although the
    // programs were accepted.
    caps.maxVertexProgramParameters =
        NativeLimit(target, GL_MAX_PROGRAM_PARAMETERS_ARB, GL_MAX_PROGRAM_NATIVE_PARAMETERS_ARB);
    caps.maxVertexProgramAddressRegisters =
        NativeLimit(target, GL_MAX_PROGRAM_ADDRESS_REGISTERS_ARB, GL_MAX_PROGRAM_NATIVE_ADDRESS_REGISTERS_ARB);
    caps.maxVertexProgramAttributes =
        NativeLimit(target, GL_MAX_PROGRAM_ATTRIBS_ARB, GL_MAX_PROGRAM_NATIVE_ATTRIBS_ARB);
    // Depends on maxVertexProgramParameters, so it must follow that assignment. With 1024 local
    // parameters reported and 256 parameters in total, 256 is stored.
    caps.maxVertexProgramLocalParameters = Smaller(
        NotNegative(GetProgramLimit(target, GL_MAX_PROGRAM_LOCAL_PARAMETERS_ARB)), caps.maxVertexProgramParameters);
    caps.maxVertexProgramEnvParameters = Smaller(
        NotNegative(GetProgramLimit(target, GL_MAX_PROGRAM_ENV_PARAMETERS_ARB)), caps.maxVertexProgramParameters);
}

void DetectFragmentPrograms(GFXDeviceCaps& caps) {
    const GLenum target = GL_FRAGMENT_PROGRAM_ARB;
    // Has to run after DetectVertexPrograms, whose verdict is in hasVertexPrograms by now. Outside
    // that verdict there is no check for oversized native limits here.
    if (!(caps.hasVertexPrograms && caps.hasFragmentPrograms && HasProgramEntryPoints())) {
        caps.hasFragmentPrograms = 0;
        caps.maxFragmentProgramInstructions = 0;
        caps.maxFragmentProgramTexInstructions = 0;
        caps.maxFragmentProgramTexIndirections = 0;
        caps.maxFragmentProgramAluInstructions = 0;
        caps.maxFragmentProgramTemporaries = 0;
        caps.maxFragmentProgramParameters = 0;
        caps.maxFragmentProgramLocalParameters = 0;
        caps.maxFragmentProgramEnvParameters = 0;
        caps.maxFragmentProgramAttributes = 0;
        caps.maxFragmentProgramTextureCoords = 0;
        caps.maxFragmentProgramImageUnits = 0;
        return;
    }
    caps.maxFragmentProgramInstructions =
        NativeLimit(target, GL_MAX_PROGRAM_INSTRUCTIONS_ARB, GL_MAX_PROGRAM_NATIVE_INSTRUCTIONS_ARB);
    // Texture and arithmetic instructions have limits of their own besides the total above; a
    // program has to fit all of them.
    caps.maxFragmentProgramTexInstructions =
        NativeLimit(target, GL_MAX_PROGRAM_TEX_INSTRUCTIONS_ARB, GL_MAX_PROGRAM_NATIVE_TEX_INSTRUCTIONS_ARB);
    caps.maxFragmentProgramTexIndirections =
        NativeLimit(target, GL_MAX_PROGRAM_TEX_INDIRECTIONS_ARB, GL_MAX_PROGRAM_NATIVE_TEX_INDIRECTIONS_ARB);
    caps.maxFragmentProgramAluInstructions =
        NativeLimit(target, GL_MAX_PROGRAM_ALU_INSTRUCTIONS_ARB, GL_MAX_PROGRAM_NATIVE_ALU_INSTRUCTIONS_ARB);
    caps.maxFragmentProgramTemporaries =
        NativeLimit(target, GL_MAX_PROGRAM_TEMPORARIES_ARB, GL_MAX_PROGRAM_NATIVE_TEMPORARIES_ARB);
    caps.maxFragmentProgramParameters =
        NativeLimit(target, GL_MAX_PROGRAM_PARAMETERS_ARB, GL_MAX_PROGRAM_NATIVE_PARAMETERS_ARB);
    caps.maxFragmentProgramAttributes =
        NativeLimit(target, GL_MAX_PROGRAM_ATTRIBS_ARB, GL_MAX_PROGRAM_NATIVE_ATTRIBS_ARB);
    // Capped by the total parameter count as for vertex programs, so maxFragmentProgramParameters
    // must be set already.
    caps.maxFragmentProgramLocalParameters = Smaller(
        NotNegative(GetProgramLimit(target, GL_MAX_PROGRAM_LOCAL_PARAMETERS_ARB)), caps.maxFragmentProgramParameters);
    caps.maxFragmentProgramEnvParameters = Smaller(
        NotNegative(GetProgramLimit(target, GL_MAX_PROGRAM_ENV_PARAMETERS_ARB)), caps.maxFragmentProgramParameters);
    // These two are limits of the context and not of a program target, hence glGetIntegerv; they
    // have no native counterpart to compare with.
    caps.maxFragmentProgramTextureCoords = NotNegative(GetInteger(GL_MAX_TEXTURE_COORDS_ARB));
    // The driver's full number at this point; DetectGLCapabilities lowers it to at most 8
    // afterwards.
    caps.maxFragmentProgramImageUnits = NotNegative(GetInteger(GL_MAX_TEXTURE_IMAGE_UNITS_ARB));
    // An instruction limit of 0, total or native, withdraws fragment programs after the fact.
    // Vertex programs were decided earlier and keep their flag.
    if (caps.maxFragmentProgramInstructions == 0) caps.hasFragmentPrograms = 0;
}

void LogCapabilityReport(const GFXDeviceCaps& caps, uint32_t queryCounterBits) {
    // The report goes to the rendering category, while the extension lines go to the debug
    // category, so the two can be filtered separately.
    const int c = kLogCategoryRendering;
    Log::Message(c, "GPU Max Capabilities :");
    Log::Message(c, kRule);
    Log::MessageF(c, "GPU Max Texture Units : %d ( 4 recommended ).", caps.maxTextureUnits);
    Log::MessageF(c, "GPU Max Hardware Lights : %d", caps.maxLights);
    Log::MessageF(c, "GPU Max Draw Buffers : %d", caps.maxDrawBuffers);
    Log::Message(c, kRule);
    // A size of 0 in the brackets means the texture kind is unavailable, since its limit is then
    // not queried.
    Log::MessageF(c, "GPU Max Texture Size : %d ( %d rectangles, %d cubemaps, %d volumes )", caps.maxTextureSize,
                  caps.maxRectangleTextureSize, caps.maxCubeTextureSize, caps.maxVolumeTextureSize);
    Log::MessageF(c, "GPU Max Texture Anisotropy : %d", caps.maxAnisotropy);
    Log::MessageF(c, "GPU Max Texture Mipmap Bias : %.2f", caps.maxMipmapLodBias);
    Log::MessageF(c, "GPU Max Point Size : %d", caps.maxPointSize);
    Log::MessageF(c, "GPU Min Line Width : %.2f", caps.minLineWidth);
    Log::MessageF(c, "GPU Max Line Width : %.2f", caps.maxLineWidth);
    Log::MessageF(c, "GPU Max Elements Vertices : %d", caps.maxElementsVertices);
    Log::MessageF(c, "GPU Max Elements Indices : %d", caps.maxElementsIndices);
    // Passed in as an argument because the capability record keeps just the yes or no of occlusion
    // queries, not the bit count.
    Log::MessageF(c, "GPU Max Query Counter Bits : %d", queryCounterBits);
    Log::Message(c, kRule);
    Log::MessageF(c, "GPU Max Vertex Program Instructions : %d", caps.maxVertexProgramInstructions);
    Log::MessageF(c, "GPU Max Vertex Program Temporaries : %d", caps.maxVertexProgramTemporaries);
    Log::MessageF(c, "GPU Max Vertex Program Parameters : %d ( %d local, %d env )", caps.maxVertexProgramParameters,
                  caps.maxVertexProgramLocalParameters, caps.maxVertexProgramEnvParameters);
    Log::MessageF(c, "GPU Max Vertex Program Attributes : %d", caps.maxVertexProgramAttributes);
    Log::MessageF(c, "GPU Max Vertex Program Address Registers : %d", caps.maxVertexProgramAddressRegisters);
    Log::Message(c, kRule);
    Log::MessageF(c, "GPU Max Fragment Program Instructions : %d", caps.maxFragmentProgramInstructions);
    Log::MessageF(c, "GPU Max Fragment Program TEX Instructions : %d", caps.maxFragmentProgramTexInstructions);
    Log::MessageF(c, "GPU Max Fragment Program TEX Indirections : %d", caps.maxFragmentProgramTexIndirections);
    Log::MessageF(c, "GPU Max Fragment Program ALU Instructions : %d", caps.maxFragmentProgramAluInstructions);
    Log::MessageF(c, "GPU Max Fragment Program Temporaries : %d", caps.maxFragmentProgramTemporaries);
    Log::MessageF(c, "GPU Max Fragment Program Parameters : %d ( %d local, %d env )",
                  caps.maxFragmentProgramParameters, caps.maxFragmentProgramLocalParameters,
                  caps.maxFragmentProgramEnvParameters);
    Log::MessageF(c, "GPU Max Fragment Program Attributes : %d", caps.maxFragmentProgramAttributes);
    Log::MessageF(c, "GPU Max Fragment Program Texture Coords : %d", caps.maxFragmentProgramTextureCoords);
    Log::MessageF(c, "GPU Max Fragment Program Image Units : %d", caps.maxFragmentProgramImageUnits);
    Log::Message(c, kRule);
}

// The bump-mapping units of the ATI environment bump extension, logged; the capability goes without them.
void DetectBumpUnits(GFXDeviceCaps& caps) {
    if (!caps.hasEnvBumpMapping || !HasBumpEntryPoints()) {
        // The flag may still be 1 here when the driver lists the extension but an entry point did
        // not resolve.
        caps.hasEnvBumpMapping = 0;
        return;
    }
    constexpr GLint kMaxListed = 31;
    GLint count = 0;
    g_gl.glGetTexBumpParameterivATI(GL_BUMP_NUM_TEX_UNITS_ATI, &count);
    // GL writes as many entries as it has units, without knowing the array's size, so the count is
    // checked before the second query. With more than 31 units the listing and its closing rule
    // are left out and the capability stays.
    if (count > kMaxListed) return;
    GLint units[kMaxListed + 1] = {};
    if (count > 0) g_gl.glGetTexBumpParameterivATI(GL_BUMP_TEX_UNITS_ATI, units);
    for (GLint i = 0; i < count; ++i) {
        // GL answers with texture unit names, so subtracting GL_TEXTURE0 gives the index:
        // GL_TEXTURE2 is logged as 2.
        Log::MessageF(kLogCategoryRendering, "GPU Bump Unit %d : %d", i, units[i] - static_cast<GLint>(GL_TEXTURE0));
    }
    Log::Message(kLogCategoryRendering, kRule);
}

}  // namespace

// --- Start and stop ---

bool GFXDevice::Detail::Initialize_GL(GFXDevice& device, uint8_t failSafe) {
    Log::Message(kLogCategoryRendering, kRule);
    Log::Message(kLogCategoryRendering, "Using OpenGL device driver");
    Log::Message(kLogCategoryRendering, kRule);
    // Needs a current GL context, as every value is read from it. The flag asks for the reduced
    // profile without the advanced features.
    if (!device.DetectGLCapabilities(device.m_caps, failSafe)) {
        GFXDeviceContext::SetCurrent(nullptr);
        // Only this reference exists yet, because windowRenderTarget is set further down. Nulling
        // the pointer afterwards keeps a later Shutdown_GL from releasing it a second time.
        if (device.m_frame.currentRenderTarget != nullptr) device.m_frame.currentRenderTarget->Release();
        device.m_frame.currentRenderTarget = nullptr;
        return false;
    }
    // The frame state gets its own copies of both flags, so a later change to m_caps does not
    // reach them by itself.
    device.m_frame.useVertexPrograms = device.m_caps.hasVertexPrograms;
    device.m_frame.useFragmentPrograms = device.m_caps.hasFragmentPrograms;
    // The render target current at start-up becomes the window's. It must not be null here,
    // because AddRef is called on it without a test.
    device.m_shared.windowRenderTarget = device.m_frame.currentRenderTarget;
    // Two pointers now hold the same target, so it needs a second reference; Shutdown_GL releases
    // once for each pointer.
    device.m_shared.windowRenderTarget->AddRef();

    // Hardware is asked for the best quality and software renderers for the least work; GL treats
    // both as mere hints.
    const GLenum quality = device.m_caps.hardwareRendering ? GL_NICEST : GL_FASTEST;
    const GLenum kHints[] = {GL_PERSPECTIVE_CORRECTION_HINT, GL_POINT_SMOOTH_HINT, GL_LINE_SMOOTH_HINT,
                             GL_POLYGON_SMOOTH_HINT, GL_FOG_HINT};
    for (GLenum hint : kHints) g_gl.glHint(hint, quality);
    g_gl.glFlush();
    // Blocks until the driver has carried out everything sent so far, so start-up work is finished
    // before the device counts as initialized.
    g_gl.glFinish();
    // CreateListedBuffer refuses to work while this is 0, so it must be set before the default
    // resources are made.
    device.m_initialized = 1;
    // Uses the swap-control kind stored in m_pacing, so DetectSwapControl_GL must have run before
    // for the interval to reach an extension.
    ApplySwapInterval_GL(device);
    // Without its default texture the device stays initialized and the start-up reports the failure.
    if (!device.CreateDefaultTexture()) return false;
    // A failure here, too, leaves m_initialized at 1 and the render target references in place, so
    // the caller still has to shut the device down.
    return device.CreateDefaultMaterial();
}

bool GFXDevice::Detail::Shutdown_GL(GFXDevice& device) {
    GFXDeviceContext::SetCurrent(nullptr);
    // The current target may have changed since start-up, so each pointer is tested and released
    // by itself. This drops the current reference, the next pair the window's.
    if (device.m_frame.currentRenderTarget != nullptr) device.m_frame.currentRenderTarget->Release();
    device.m_frame.currentRenderTarget = nullptr;
    if (device.m_shared.windowRenderTarget != nullptr) device.m_shared.windowRenderTarget->Release();
    device.m_shared.windowRenderTarget = nullptr;
    // From here on new vertex and index buffers are refused. Deleting them does not depend on this
    // flag.
    device.m_initialized = 0;
    // Forgets the extension found for the old window, so ApplySwapInterval_GL makes no
    // swap-control call until detection has run for a new one.
    device.m_pacing.swapControl = kSwapControlNone;
    device.m_pacing.lastSwap = -1.0;
    Log::Message(kLogCategoryRendering, "Graphic device shut down...");
    return true;
}

// --- Capabilities ---

// Whether the current GL context's extension string holds the name as a whole word; logs "GL Extension
// Found : %s" or warns "GL Extension Not Found : %s" (debug category).
bool GFXDevice::HasGLExtension(const char* name) {
    // A null name counts as not found and is logged as empty text, which keeps a null pointer out
    // of the %s format.
    if (name != nullptr && ExtensionListHas(GLString(GL_EXTENSIONS), name)) {
        Log::MessageF(kLogCategoryDebug, "GL Extension Found : %s", name);
        return true;
    }
    Log::WarningF(kLogCategoryDebug, "GL Extension Not Found : %s", name != nullptr ? name : "");
    return false;
}

// A window-system extension test of another platform: false after "WGL Extension Not Found : %s".
bool GFXDevice::HasWGLExtension(const char* name) {
    // No list is consulted: GLX is the window system used here, so the answer does not depend on
    // the name.
    Log::WarningF(kLogCategoryDebug, "WGL Extension Not Found : %s", name != nullptr ? name : "");
    return false;
}

// Fills the record from the current GL context (zeroed first) and writes the capability report; the
// compatibility flag removes the advanced features. False only for an OpenGL 1.0 implementation.
bool GFXDevice::DetectGLCapabilities(GFXDeviceCaps& caps, uint8_t compatibility) {
    // Clears the caller's record at once, so its old contents are gone even when the function
    // returns false. Limits that are not set below stay 0.
    caps = GFXDeviceCaps();
    Log::Message(kLogCategoryRendering, kRule);
    const struct {
        GLenum name;
        const char* line;
        uint8_t GFXDeviceCaps::*field;
    } kSurfaceBits[] = {
        {GL_RED_BITS, "Surface R bits : %d", &GFXDeviceCaps::surfaceRedBits},
        {GL_GREEN_BITS, "Surface G bits : %d", &GFXDeviceCaps::surfaceGreenBits},
        {GL_BLUE_BITS, "Surface B bits : %d", &GFXDeviceCaps::surfaceBlueBits},
        {GL_ALPHA_BITS, "Surface A bits : %d", &GFXDeviceCaps::surfaceAlphaBits},
        {GL_DEPTH_BITS, "Surface Z bits : %d", &GFXDeviceCaps::surfaceDepthBits},
        {GL_STENCIL_BITS, "Surface S bits : %d", &GFXDeviceCaps::surfaceStencilBits},
    };
    for (const auto& bits : kSurfaceBits) {
        const GLint value = GetInteger(bits.name);
        Log::MessageF(kLogCategoryRendering, bits.line, value);
        // The log shows the full value and the record its low byte: 24 stays 24, but 256 would be
        // stored as 0.
        caps.*bits.field = static_cast<uint8_t>(value & 0xFF);
    }
    Log::Message(kLogCategoryRendering, kRule);

    const char* vendor = GLString(GL_VENDOR);
    Log::MessageF(kLogCategoryRendering, "GL Vendor : %s", vendor != nullptr ? vendor : "");
    // Must come before SetProfile, which picks several starting values by vendor.
    caps.vendor = VendorCode(vendor);
    CopyText(caps.rendererName, GLString(GL_RENDERER));
    Log::MessageF(kLogCategoryRendering, "GL Device : %s", caps.rendererName);
    CopyText(caps.versionString, GLString(GL_VERSION));
    Log::MessageF(kLogCategoryRendering, "GL Driver : %s", caps.versionString);
    // Reads the copy, which may be cut at 63 characters; that does no harm, as the first three
    // decide.
    caps.glVersion = VersionCode(caps.versionString);
    // Leaves before any profile is applied, so the capability flags are all 0 and just the surface
    // bits, vendor and texts are filled in.
    if (caps.glVersion == 0) return false;

    // Vendor strings containing "Microsoft" get the software profile as well, with version code 11
    // and no extension tests.
    const bool software = caps.vendor == kGFXVendorSoftware || caps.vendor == kGFXVendorMicrosoft;
    const bool isMesa = vendor != nullptr && std::strstr(vendor, "Mesa") != nullptr;
    SetProfile(caps, software, compatibility != 0, isMesa);
    // The tests have to follow SetProfile, which would otherwise overwrite the flags they cleared.
    // For software renderers the profile's values stand untested.
    if (!software) RunExtensionTests(caps);

    // The extension table clears just the static vertex flag when buffer objects are missing; this
    // step carries that over to the other three, and does the same for old ATI drivers.
    if (!caps.staticVertexBufferObjects) {
        caps.staticIndexBufferObjects = 0;
        caps.dynamicVertexBufferObjects = 0;
        caps.dynamicIndexBufferObjects = 0;
    }
    // Both the flag and the entry point are required; otherwise the flag is dropped and the record
    // says one draw buffer.
    if (caps.hasDrawBuffers && g_gl.glDrawBuffersARB != nullptr) {
        caps.maxDrawBuffers = NotNegative(GetInteger(GL_MAX_DRAW_BUFFERS_ARB));
    } else {
        caps.hasDrawBuffers = 0;
        caps.maxDrawBuffers = 1;
    }
    if (software) {
        caps.maxTextureUnits = 2;
    } else {
        // Without multitexture there is a single unit, and the query is skipped because its name
        // belongs to the missing extension.
        caps.maxTextureUnits = caps.hasMultitexture ? NotNegative(GetInteger(GL_MAX_TEXTURE_UNITS_ARB)) : 1;
    }
    caps.maxLights = NotNegative(GetInteger(GL_MAX_LIGHTS));
    caps.maxTextureSize = NotNegative(GetInteger(GL_MAX_TEXTURE_SIZE));
    caps.maxPointSize = NotNegative(GetInteger(GL_POINT_SIZE_MAX));
    caps.maxElementsVertices = 0;
    caps.maxElementsIndices = 0;
    if (caps.hasDrawRangeElements && g_gl.glDrawRangeElementsEXT != nullptr) {
        const GLint vertices = GetInteger(GL_MAX_ELEMENTS_VERTICES);
        const GLint indices = GetInteger(GL_MAX_ELEMENTS_INDICES);
        // Both limits must be positive. With 4096 vertices and 0 indices, both fields stay 0 and
        // ranged draws are turned off.
        if (vertices > 0 && indices > 0) {
            caps.maxElementsVertices = static_cast<uint32_t>(vertices);
            caps.maxElementsIndices = static_cast<uint32_t>(indices);
        } else {
            caps.hasDrawRangeElements = 0;
        }
    } else {
        caps.hasDrawRangeElements = 0;
    }
    // Asking only when the feature exists avoids a GL error for an unknown name, which would stay
    // pending for a later error check to find. The same holds for the next two limits.
    caps.maxVolumeTextureSize = caps.hasVolumeTextures ? NotNegative(GetInteger(GL_MAX_3D_TEXTURE_SIZE)) : 0;
    caps.maxCubeTextureSize = caps.hasCubeTextures ? NotNegative(GetInteger(GL_MAX_CUBE_MAP_TEXTURE_SIZE)) : 0;
    caps.maxRectangleTextureSize =
        caps.hasRectangleTextures ? NotNegative(GetInteger(GL_MAX_RECTANGLE_TEXTURE_SIZE_ARB)) : 0;
    // Here the value without the feature is 1 and not 0, because an anisotropy of 1 means ordinary
    // filtering.
    caps.maxAnisotropy =
        caps.hasAnisotropicFiltering ? NotNegative(GetInteger(GL_MAX_TEXTURE_MAX_ANISOTROPY_EXT)) : 1;
    caps.maxMipmapLodBias = 0.0f;
    if (caps.hasLodBias) {
        GLfloat bias[4] = {0.0f, 0.0f, 0.0f, 0.0f};
        g_gl.glGetFloatv(GL_MAX_TEXTURE_LOD_BIAS, bias);
        caps.maxMipmapLodBias = bias[0];
    }
    // This order is required: the fragment step reads the flag that the vertex step may clear.
    DetectVertexPrograms(caps);
    DetectFragmentPrograms(caps);

    GLint queryCounterBits = 0;
    if (caps.hasOcclusionQueries && HasQueryEntryPoints()) {
        g_gl.glGetQueryivARB(GL_SAMPLES_PASSED_ARB, GL_QUERY_COUNTER_BITS_ARB, &queryCounterBits);
    }
    // Catches three cases at once: no extension, a missing entry point, and a driver that offers
    // queries but reports 0 counter bits, which the extension allows.
    if (queryCounterBits <= 0) caps.hasOcclusionQueries = 0;
    // Placed after DetectFragmentPrograms because that may have withdrawn the programs this
    // feature works in.
    caps.hasFragmentProgramShadow = caps.hasFragmentProgramShadow && caps.hasFragmentPrograms;
    GLfloat lineWidths[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    // GL writes two values, the smallest and the largest width.
    g_gl.glGetFloatv(GL_LINE_WIDTH_RANGE, lineWidths);
    caps.minLineWidth = lineWidths[0];
    caps.maxLineWidth = lineWidths[1];
    // Whatever the driver offers, at most 8 units are used: 32 becomes 8 and 4 stays 4. The image
    // units below are capped alike, but maxFragmentProgramTextureCoords is not.
    caps.maxTextureUnits = Smaller(caps.maxTextureUnits, 8);
    caps.maxFragmentProgramImageUnits = Smaller(caps.maxFragmentProgramImageUnits, 8);
    caps.defaultRGBFormat = 1;
    caps.defaultRGBAFormat = 3;

    // Comes after the caps above, so the report shows the numbers the engine works with and not
    // the driver's raw ones.
    LogCapabilityReport(caps, NotNegative(queryCounterBits));
    DetectBumpUnits(caps);
    return true;
}

// --- Frame pacing ---

// Finds the GLX swap-control extension of the new window (stored in m_pacing) and its refresh rate.
void GFXDevice::Detail::DetectSwapControl_GL(GFXDevice& device, _XDisplay* display, int screen, float refreshRate) {
    // In seconds: 50 Hz gives 0.02. A rate of 1 or less is taken as unknown and replaced by 60 Hz,
    // which also avoids a division by zero.
    device.m_pacing.refreshPeriod = refreshRate > 1.0f ? 1.0 / refreshRate : 1.0 / 60.0;
    device.m_pacing.lastSwap = -1.0;
    const char* extensions = g_x->glXQueryExtensionsString(display, screen);
    // A GLX function pointer can be non-null although the display lacks the extension, so the name
    // must be listed for this screen too. The EXT form is preferred when both are present.
    if (g_gl.glXSwapIntervalEXT != nullptr && ExtensionListHas(extensions, "GLX_EXT_swap_control")) {
        device.m_pacing.swapControl = kSwapControlEXT;
    } else if (g_gl.glXSwapIntervalMESA != nullptr && ExtensionListHas(extensions, "GLX_MESA_swap_control")) {
        device.m_pacing.swapControl = kSwapControlMESA;
    } else {
        device.m_pacing.swapControl = kSwapControlNone;
    }
}

// Hands the swap interval to the swap-control extension of the current context's drawable.
void GFXDevice::Detail::ApplySwapInterval_GL(GFXDevice& device) {
    const GFXDeviceContext* context = GFXDeviceContext::GetCurrent();
    // With no current context there is no drawable to set. The interval remains in m_swapInterval
    // and takes effect when this is called again with a context.
    if (context == nullptr) return;
    const GFXDeviceContext::WindowBinding& window = context->GetWindowBinding();
    switch (device.m_pacing.swapControl) {
        case kSwapControlEXT:
            // This form names the display and drawable explicitly, which is why the window binding
            // is fetched; the MESA form below takes the interval alone and acts on the current
            // context.
            g_gl.glXSwapIntervalEXT(static_cast<_XDisplay*>(window.display), window.drawable, device.m_swapInterval);
            break;
        case kSwapControlMESA:
            g_gl.glXSwapIntervalMESA(device.m_swapInterval);
            break;
        default:
            // Present waits out the interval itself.
            break;
    }
}

}  // namespace EngineCore
}  // namespace Nalvora
