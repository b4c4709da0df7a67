// The OpenGL driver's start-up over the recording GL library and the scripted window system: the capability
// detection in both profiles and its report, the whole-name extension test, the vendor rule, and the entry-point
// table.
#include <gtest/gtest.h>

#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDevice.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDeviceCaps.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDeviceContext.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GL/GFXDeviceGL_EntryPoints.h"
#include "EngineCore/LowLevel/Graphics/GFXRenderTarget.h"
#include "GFXDeviceTestSupport.h"

namespace GFXDeviceGLTestFile {

namespace {

using namespace Nalvora::EngineCore;
using GFXDeviceTestSupport::HasLine;
using GFXDeviceTestSupport::RecordedGLDevice;
using GFXDeviceTestSupport::Texts;
using GLTestSupport::GLCall;
using GLTestSupport::GLRecorder;
using ResourceTestSupport::LogRecorder;

// The separator line of the capability report, 44 dashes long. The report test compares it
// exactly, so its length must follow the device's own.
const std::string kRule(44, '-');

// The recorder's extension list without the given names (whole words).
void RemoveExtensions(GLRecorder& gl, const std::vector<std::string>& names) {
    // The stream takes a copy of the list, so the recorder's string can be replaced safely at the
    // end.
    std::istringstream words(gl.GetString(GL_EXTENSIONS));
    std::string list;
    std::string word;
    while (words >> word) {
        bool removed = false;
        // Whole words are compared, so removing GL_ARB_shadow leaves
        // GL_ARB_fragment_program_shadow in the list.
        for (const std::string& name : names) removed = removed || word == name;
        if (removed) continue;
        // A blank goes in only between words, so the new list has none at its start, even when the
        // first name was removed.
        if (!list.empty()) list += ' ';
        list += word;
    }
    gl.SetString(GL_EXTENSIONS, list);
}

// Native program limits of both kinds.
void SetNativeInstructions(GLRecorder& gl, GLint count) {
    // Vertex and fragment programs have separate limits in the driver. Both are set, so that a
    // case does not have one kind scripted and the other left at the recorder's default.
    gl.SetProgramLimit(GL_VERTEX_PROGRAM_ARB, GL_MAX_PROGRAM_NATIVE_INSTRUCTIONS_ARB, count);
    gl.SetProgramLimit(GL_FRAGMENT_PROGRAM_ARB, GL_MAX_PROGRAM_NATIVE_INSTRUCTIONS_ARB, count);
}

// What the driver answers, and what the device must make of it.
struct DetectionCase {
    const char* name;
    // Runs before the device is opened, because the capabilities are read during opening.
    std::function<void(GLRecorder&)> script;
    // Passed on to Open; 1 asks for the reduced feature set that the fail-safe case checks.
    uint8_t failSafe;
    // Receives the device as opening left it, even when opening failed, together with the log text
    // written meanwhile.
    std::function<void(RecordedGLDevice&, const std::vector<std::string>& log)> check;
};

TEST(GFXDeviceGL, CapabilitiesFollowWhatTheDriverAnswers) {
    const DetectionCase cases[] = {
        {"software vendor",
         [](GLRecorder& gl) {
             gl.SetString(GL_VENDOR, "Microsoft Corporation");
             gl.SetString(GL_VERSION, "1.1.0");
         },
         0,
         [](RecordedGLDevice& r, const std::vector<std::string>& log) {
             const GFXDeviceCaps& caps = r.device->GetCaps();
             EXPECT_EQ(caps.vendor, kGFXVendorMicrosoft);
             // The version is stored as major * 10 + minor, so "1.1.0" becomes 11 and the last
             // part is ignored.
             EXPECT_EQ(caps.glVersion, 11u);
             EXPECT_EQ(caps.maxTextureUnits, 2u);
             EXPECT_EQ(caps.hardwareRendering, 0);
             EXPECT_EQ(caps.hasVertexPrograms, 0);
             EXPECT_EQ(caps.hasTwoByteGlyphTextures, 0);
             // For this vendor the extension part of the report is left out altogether, whereas
             // the 2.1 case below expects its heading.
             EXPECT_FALSE(HasLine(log, "GL Extensions :"));
             // All five quality hints are sent in either case. This vendor gets GL_FASTEST at the
             // first and the last of them, while the 2.1 case finds GL_NICEST at the third.
             EXPECT_EQ(r.gl.CountCalls("glHint"), 5u);
             EXPECT_EQ(r.gl.CallsNamed("glHint")[0], GLCall("glHint", GL_PERSPECTIVE_CORRECTION_HINT, GL_FASTEST));
             EXPECT_EQ(r.gl.CallsNamed("glHint")[4], GLCall("glHint", GL_FOG_HINT, GL_FASTEST));
         }},
        {"version 2.1", [](GLRecorder& gl) { gl.SetString(GL_VERSION, "2.1 Mesa"); }, 0,
         [](RecordedGLDevice& r, const std::vector<std::string>& log) {
             // Only the leading numbers count: the text after "2.1" has no effect on the result.
             EXPECT_EQ(r.device->GetCaps().glVersion, 21u);
             EXPECT_EQ(r.device->GetCaps().hardwareRendering, 1);
             EXPECT_TRUE(HasLine(log, "GL Extensions :"));
             EXPECT_EQ(r.gl.CallsNamed("glHint")[2], GLCall("glHint", GL_LINE_SMOOTH_HINT, GL_NICEST));
         }},
        {"version 3.1", [](GLRecorder& gl) { gl.SetString(GL_VERSION, "3.1.0"); }, 0,
         [](RecordedGLDevice& r, const std::vector<std::string>&) { EXPECT_EQ(r.device->GetCaps().glVersion, 31u); }},
        {"version 4.6", [](GLRecorder& gl) { gl.SetString(GL_VERSION, "4.6.0 NVIDIA 535.0"); }, 0,
         [](RecordedGLDevice& r, const std::vector<std::string>&) { EXPECT_EQ(r.device->GetCaps().glVersion, 32u); }},
        {"version string of Mesa",
         [](GLRecorder& gl) { gl.SetString(GL_VERSION, "4.5 (Compatibility Profile) Mesa 22.3.6"); }, 0,
         [](RecordedGLDevice& r, const std::vector<std::string>&) {
             EXPECT_EQ(r.device->GetCaps().glVersion, 32u);
             // The limit of 32 applies to the number alone; the driver's full text is kept
             // unchanged.
             EXPECT_STREQ(r.device->GetCaps().versionString, "4.5 (Compatibility Profile) Mesa 22.3.6");
         }},
        {"OpenGL 1.0", [](GLRecorder& gl) { gl.SetString(GL_VERSION, "1.0 Ancient"); }, 0,
         [](RecordedGLDevice& r, const std::vector<std::string>& log) {
             // A version below 1.1 makes the start fail. The checks that follow make sure the
             // failed start gives everything back: the current context, both render targets, the
             // display, the window and the GL context.
             EXPECT_FALSE(r.device->IsInitialized());
             EXPECT_EQ(GFXDeviceContext::GetCurrent(), nullptr);
             EXPECT_EQ(r.device->GetRenderTarget(), nullptr);
             EXPECT_EQ(r.device->GetWindowRenderTarget(), nullptr);
             // Nothing was left current.
             EXPECT_EQ(r.gl.CallsNamed("glXMakeCurrent").back(),
                       GLCall("glXMakeCurrent", GLTestSupport::GLPtr{false}, 0, GLTestSupport::GLPtr{true}));
             // The window went with the target.
             EXPECT_EQ(r.x.OpenDisplays(), 0);
             EXPECT_EQ(r.x.LiveWindows(), 0);
             EXPECT_EQ(r.x.LiveContexts(), 0);
             // The driver's version is logged even though the start fails, so the log still shows
             // what was found, while the closing success line must be absent.
             EXPECT_TRUE(HasLine(log, "GL Driver : 1.0 Ancient"));
             EXPECT_FALSE(HasLine(log, "Graphic device initialized !"));
         }},
        {"huge native limits before OpenGL 2.0",
         [](GLRecorder& gl) {
             gl.SetString(GL_VERSION, "1.5.0");
             // Large limits alone are not enough: this case and the next differ only in the
             // version string, and programs come on only with 2.0.
             SetNativeInstructions(gl, 2000000);
         },
         0,
         [](RecordedGLDevice& r, const std::vector<std::string>&) {
             const GFXDeviceCaps& caps = r.device->GetCaps();
             EXPECT_EQ(caps.hasVertexPrograms, 0);
             EXPECT_EQ(caps.hasFragmentPrograms, 0);
             // When programs are off, their limits read 0 instead of the driver's numbers.
             EXPECT_EQ(caps.maxVertexProgramInstructions, 0u);
             EXPECT_EQ(caps.maxFragmentProgramInstructions, 0u);
             EXPECT_FALSE(r.device->UsesVertexPrograms());
         }},
        {"huge native limits on OpenGL 2.0",
         [](GLRecorder& gl) {
             gl.SetString(GL_VERSION, "2.0.0");
             SetNativeInstructions(gl, 2000000);
         },
         0,
         [](RecordedGLDevice& r, const std::vector<std::string>&) {
             const GFXDeviceCaps& caps = r.device->GetCaps();
             EXPECT_EQ(caps.hasVertexPrograms, 1);
             EXPECT_EQ(caps.hasFragmentPrograms, 1);
             EXPECT_EQ(caps.maxVertexProgramInstructions, 256u);  // the smaller of 256 and the native limit
             EXPECT_TRUE(r.device->UsesVertexPrograms());
             EXPECT_TRUE(r.device->UsesFragmentPrograms());
         }},
        {"vertex programs without fragment programs",
         [](GLRecorder& gl) { RemoveExtensions(gl, {"GL_ARB_fragment_program"}); }, 0,
         [](RecordedGLDevice& r, const std::vector<std::string>& log) {
             // The two kinds are used together or not at all. Losing the fragment extension also
             // turns vertex programs off, although their own extension is still listed.
             EXPECT_EQ(r.device->GetCaps().hasVertexPrograms, 0);
             EXPECT_EQ(r.device->GetCaps().hasFragmentPrograms, 0);
             EXPECT_EQ(r.device->GetCaps().maxFragmentProgramImageUnits, 0u);
             EXPECT_TRUE(HasLine(log, "GL Extension Not Found : GL_ARB_fragment_program"));
         }},
        {"no border clamp",
         [](GLRecorder& gl) {
             // Both names have to go, because either one would provide the feature. The log line
             // checked below shows that the SGIS name is tried too.
             RemoveExtensions(gl, {"GL_ARB_texture_border_clamp", "GL_SGIS_texture_border_clamp"});
         },
         0,
         [](RecordedGLDevice& r, const std::vector<std::string>& log) {
             EXPECT_EQ(r.device->GetCaps().hasBorderClamp, 0);
             // Mipmaps are switched off along with border clamping, while edge clamping does not
             // depend on it and stays.
             EXPECT_EQ(r.device->GetCaps().hasMipmaps, 0);
             EXPECT_EQ(r.device->GetCaps().hasEdgeClamp, 1);
             EXPECT_TRUE(HasLine(log, "GL Extension Not Found : GL_SGIS_texture_border_clamp"));
         }},
        {"16 texture units", [](GLRecorder& gl) { gl.SetInteger(GL_MAX_TEXTURE_UNITS_ARB, {16}); }, 0,
         [](RecordedGLDevice& r, const std::vector<std::string>& log) {
             // The driver offers 16 units, but the device keeps at most 8, and the report shows
             // the limited number.
             EXPECT_EQ(r.device->GetCaps().maxTextureUnits, 8u);
             EXPECT_TRUE(HasLine(log, "GPU Max Texture Units : 8 ( 4 recommended )."));
         }},
        {"Mesa counts with the named vendors for shadows and queries",
         [](GLRecorder& gl) { gl.SetString(GL_VENDOR, "Mesa/X.org"); }, 0,
         [](RecordedGLDevice& r, const std::vector<std::string>& log) {
             // The vendor is classed as "other", yet shadows and queries are on. Compare the Intel
             // case below, where the rest of the script is the same and both are off.
             EXPECT_EQ(r.device->GetCaps().vendor, kGFXVendorOther);
             EXPECT_EQ(r.device->GetCaps().hasShadowCompare, 1);
             EXPECT_EQ(r.device->GetCaps().hasOcclusionQueries, 1);
             EXPECT_TRUE(HasLine(log, "GPU Max Query Counter Bits : 32"));
         }},
        {"NVIDIA", [](GLRecorder& gl) { gl.SetString(GL_VENDOR, "NVIDIA Corporation"); }, 0,
         [](RecordedGLDevice& r, const std::vector<std::string>&) {
             EXPECT_EQ(r.device->GetCaps().vendor, kGFXVendorNVIDIA);
             EXPECT_EQ(r.device->GetCaps().hasShadowCompare, 1);
             EXPECT_EQ(r.device->GetCaps().forceProcessorSkinning, 0);
         }},
        {"another vendor keeps the rule", [](GLRecorder& gl) { gl.SetString(GL_VENDOR, "Intel Open Source"); }, 0,
         [](RecordedGLDevice& r, const std::vector<std::string>& log) {
             EXPECT_EQ(r.device->GetCaps().vendor, kGFXVendorIntel);
             EXPECT_EQ(r.device->GetCaps().hasShadowCompare, 0);
             EXPECT_EQ(r.device->GetCaps().hasOcclusionQueries, 0);
             // This vendor has its skinning moved to the processor, in contrast to the NVIDIA
             // case, which expects 0 here.
             EXPECT_EQ(r.device->GetCaps().forceProcessorSkinning, 1);
             // With queries ruled out by vendor, the report shows 0 counter bits, where the Mesa
             // case shows 32.
             EXPECT_TRUE(HasLine(log, "GPU Max Query Counter Bits : 0"));
         }},
        {"fail-safe on Mesa", [](GLRecorder& gl) { gl.SetString(GL_VENDOR, "Mesa/X.org"); }, 1,
         [](RecordedGLDevice& r, const std::vector<std::string>&) {
             const GFXDeviceCaps& caps = r.device->GetCaps();
             // The same vendor string without fail-safe gives 1 here, so the difference comes from
             // the flag alone.
             EXPECT_EQ(caps.hasShadowCompare, 0);
             EXPECT_EQ(caps.hasVertexPrograms, 0);
             EXPECT_EQ(caps.hasFramebufferObjects, 0);
             EXPECT_EQ(caps.hasAnisotropicFiltering, 0);
             // Without the filter the limit falls back to 1, which in OpenGL means no anisotropy,
             // rather than to 0.
             EXPECT_EQ(caps.maxAnisotropy, 1u);
             EXPECT_EQ(caps.hasDrawRangeElements, 0);
         }},
        {"extension names are whole words",
         [](GLRecorder& gl) {
             gl.SetString(GL_VENDOR, "Mesa/X.org");
             RemoveExtensions(gl, {"GL_ARB_shadow"});
             // The added name begins with the removed one, so a plain substring search would
             // wrongly report GL_ARB_shadow as present. The addition has to follow the removal,
             // which rebuilds the list.
             gl.SetString(GL_EXTENSIONS, std::string(gl.GetString(GL_EXTENSIONS)) + " GL_ARB_shadow_ambient");
         },
         0,
         [](RecordedGLDevice& r, const std::vector<std::string>& log) {
             EXPECT_EQ(r.device->GetCaps().hasShadowCompare, 0);
             EXPECT_TRUE(HasLine(log, "GL Extension Not Found : GL_ARB_shadow"));
             EXPECT_FALSE(HasLine(log, "GL Extension Found : GL_ARB_shadow"));
         }},
        {"no query counter bits",
         [](GLRecorder& gl) {
             gl.SetString(GL_VENDOR, "Mesa/X.org");
             // A driver may list the query extension and still count with 0 bits, which OpenGL
             // allows. Queries then return nothing useful, so the feature has to be off.
             gl.SetQueryCounterBits(0);
         },
         0,
         [](RecordedGLDevice& r, const std::vector<std::string>&) {
             EXPECT_EQ(r.device->GetCaps().hasOcclusionQueries, 0);
         }},
        {"missing entry points turn features off",
         [](GLRecorder& gl) {
             gl.SetString(GL_VENDOR, "Mesa/X.org");
             // The extension names stay in the list and only these functions disappear. The checks
             // show that a feature needs its functions as well as its name.
             gl.RemoveEntryPoint("glDrawBuffersARB");
             gl.RemoveEntryPoint("glGetQueryObjectuivARB");
             gl.RemoveEntryPoint("glProgramStringARB");
         },
         0,
         [](RecordedGLDevice& r, const std::vector<std::string>&) {
             const GFXDeviceCaps& caps = r.device->GetCaps();
             EXPECT_EQ(caps.hasDrawBuffers, 0);
             // One draw buffer remains, the ordinary colour output, so code that loops up to this
             // limit still works.
             EXPECT_EQ(caps.maxDrawBuffers, 1u);
             EXPECT_EQ(caps.hasOcclusionQueries, 0);
             // Vertex and fragment programs are both loaded through glProgramStringARB, so losing
             // that one function disables the two of them.
             EXPECT_EQ(caps.hasVertexPrograms, 0);
             EXPECT_EQ(caps.hasFragmentPrograms, 0);
             EXPECT_EQ(g_gl.glDrawBuffersARB, nullptr);
         }},
    };
    for (const DetectionCase& c : cases) {
        SCOPED_TRACE(c.name);
        RecordedGLDevice r;
        // The order is fixed: the script changes the driver first, then the log starts, then the
        // device opens. A log created after Open would miss the start-up lines that the checks
        // look for.
        c.script(r.gl);
        LogRecorder log;
        const bool opened = r.Open(0, c.failSafe);
        // Not a plain expectation of success, because the OpenGL 1.0 case is meant to fail. The
        // return value only has to agree with the device's own state.
        EXPECT_EQ(opened, r.device->IsInitialized());
        c.check(r, Texts(log));
    }
}

TEST(GFXDeviceGL, TheCapabilityReportReadsLineByLine) {
    GLRecorder gl;
    // Replaces the ARB name by its EXT form, so that the report contains one "Not Found" line and
    // the fallback that follows it.
    RemoveExtensions(gl, {"GL_ARB_texture_env_combine"});
    gl.SetString(GL_EXTENSIONS, std::string(gl.GetString(GL_EXTENSIONS)) + " GL_EXT_texture_env_combine");
    auto device = std::make_unique<GFXDevice>();
    GFXDeviceCaps caps;
    LogRecorder log;
    // Detection is called directly on a device that was never opened, so the log holds the report
    // and none of the window or context messages.
    ASSERT_TRUE(device->DetectGLCapabilities(caps, 0));

    std::vector<std::string> expected = {
        kRule,
        "Surface R bits : 8",
        "Surface G bits : 8",
        "Surface B bits : 8",
        "Surface A bits : 8",
        "Surface Z bits : 24",
        "Surface S bits : 8",
        kRule,
        "GL Vendor : Recording Vendor",
        "GL Device : GL Recorder",
        "GL Driver : 2.1 Recording",
        kRule,
        "GL Extensions :",
        kRule,
        "GL Extension Found : GL_ARB_multitexture",
        "GL Extension Not Found : GL_ARB_texture_env_combine",
        "GL Extension Found : GL_EXT_texture_env_combine",
    };
    // The order is the order in which the device looks the names up, not that of the driver's
    // list. A lookup added to the device needs its name at the matching place here.
    const char* const found[] = {
        "GL_ARB_texture_env_add", "GL_EXT_draw_range_elements", "GL_EXT_texture_edge_clamp",
        "GL_ARB_texture_border_clamp", "GL_ARB_texture_mirrored_repeat", "GL_ARB_texture_compression",
        "GL_EXT_texture_compression_s3tc", "GL_EXT_bgra", "GL_APPLE_packed_pixels", "GL_EXT_texture3D",
        "GL_ARB_texture_cube_map", "GL_ARB_texture_rectangle", "GL_EXT_texture_lod_bias",
        "GL_ARB_pixel_buffer_object", "GL_ARB_vertex_buffer_object", "GL_ARB_vertex_program",
        "GL_ARB_fragment_program", "GL_EXT_gpu_program_parameters", "GL_ARB_depth_texture", "GL_ARB_shadow",
        "GL_ARB_fragment_program_shadow", "GL_SGIS_generate_mipmap", "GL_EXT_framebuffer_object",
        "GL_EXT_framebuffer_blit", "GL_EXT_texture_filter_anisotropic", "GL_ARB_occlusion_query",
        "GL_ARB_draw_buffers", "GL_EXT_blend_func_separate", "GL_ARB_texture_float", "GL_ARB_texture_env_crossbar",
        "GL_ATI_envmap_bumpmap", "NVX_gpu_memory_info", "GL_ATI_meminfo", "GL_AMD_performance_monitor",
    };
    for (const char* name : found) expected.push_back(std::string("GL Extension Found : ") + name);
    // These are the recorder's default limits after the device's own ceilings. The query counter
    // bits are 0 although the extension is found, because the default vendor string is not one
    // that gets queries.
    const std::vector<std::string> report = {
        kRule,
        "GPU Max Capabilities :",
        kRule,
        "GPU Max Texture Units : 4 ( 4 recommended ).",
        "GPU Max Hardware Lights : 8",
        "GPU Max Draw Buffers : 4",
        kRule,
        "GPU Max Texture Size : 4096 ( 4096 rectangles, 2048 cubemaps, 256 volumes )",
        "GPU Max Texture Anisotropy : 16",
        "GPU Max Texture Mipmap Bias : 4.00",
        "GPU Max Point Size : 64",
        "GPU Min Line Width : 1.00",
        "GPU Max Line Width : 8.00",
        "GPU Max Elements Vertices : 65536",
        "GPU Max Elements Indices : 65536",
        "GPU Max Query Counter Bits : 0",
        kRule,
        "GPU Max Vertex Program Instructions : 256",
        "GPU Max Vertex Program Temporaries : 32",
        "GPU Max Vertex Program Parameters : 256 ( 256 local, 256 env )",
        "GPU Max Vertex Program Attributes : 16",
        "GPU Max Vertex Program Address Registers : 1",
        kRule,
        "GPU Max Fragment Program Instructions : 256",
        "GPU Max Fragment Program TEX Instructions : 64",
        "GPU Max Fragment Program TEX Indirections : 4",
        "GPU Max Fragment Program ALU Instructions : 128",
        "GPU Max Fragment Program Temporaries : 32",
        "GPU Max Fragment Program Parameters : 256 ( 256 local, 256 env )",
        "GPU Max Fragment Program Attributes : 16",
        "GPU Max Fragment Program Texture Coords : 8",
        "GPU Max Fragment Program Image Units : 8",
        kRule,
        "GPU Bump Unit 0 : 0",
        "GPU Bump Unit 1 : 1",
        kRule,
    };
    expected.insert(expected.end(), report.begin(), report.end());
    // Whole vectors are compared, so an extra, missing or reordered line fails just like a changed
    // text.
    EXPECT_EQ(Texts(log), expected);

    // Levels and categories: the extension lines are debug messages, a missing one a debug warning.
    for (const auto& line : log.Get()) {
        // 12 is the length of "GL Extension". The heading "GL Extensions :" starts with the same
        // characters, so it is expected in the debug category too.
        const bool extensionLine = line.text.compare(0, 12, "GL Extension") == 0;
        // 'W' is a warning and 'M' an ordinary message. In this report only the line for
        // GL_ARB_texture_env_combine says "Not Found", so it is the single warning.
        EXPECT_EQ(line.level, line.text.find("Not Found") != std::string::npos ? 'W' : 'M') << line.text;
        if (extensionLine) {
            EXPECT_EQ(line.category, kLogCategoryDebug) << line.text;
        }
        if (line.text.compare(0, 3, "GPU") == 0) {
            EXPECT_EQ(line.category, kLogCategoryRendering) << line.text;
        }
    }
    // The EXT name alone is enough for the feature, even though the ARB one was reported missing.
    EXPECT_EQ(caps.hasTextureEnvCombine, 1);
    EXPECT_EQ(caps.hasEnvBumpMapping, 1);
    EXPECT_EQ(caps.surfaceDepthBits, 24);
    EXPECT_FLOAT_EQ(caps.maxMipmapLodBias, 4.0f);
}

TEST(GFXDeviceGL, ExtensionTestsMatchWholeNamesAndLog) {
    GLRecorder gl;
    // GL_ARB_shadow appears here at the start of one longer name and at the end of another, but
    // never as a word by itself. The double blank checks that an empty gap between names does no
    // harm.
    gl.SetString(GL_EXTENSIONS, "GL_ARB_shadow_ambient GL_EXT_bgra  GL_XGL_ARB_shadow");
    LogRecorder log;
    EXPECT_FALSE(GFXDevice::HasGLExtension("GL_ARB_shadow"));
    EXPECT_TRUE(GFXDevice::HasGLExtension("GL_EXT_bgra"));
    // One letter short of a listed name, so this catches a comparison that stops at the end of the
    // name asked for.
    EXPECT_FALSE(GFXDevice::HasGLExtension("GL_EXT_bgr"));
    // A null name answers false and is logged with nothing after the colon. It does not read the
    // driver's list: the count of 3 below belongs to the three real GL names.
    EXPECT_FALSE(GFXDevice::HasGLExtension(nullptr));
    // Window-system extensions are logged under their own "WGL" prefix, and this test does not add
    // to the glGetString count either.
    EXPECT_FALSE(GFXDevice::HasWGLExtension("WGL_ARB_pbuffer"));
    EXPECT_EQ(Texts(log), (std::vector<std::string>{
                              "GL Extension Not Found : GL_ARB_shadow", "GL Extension Found : GL_EXT_bgra",
                              "GL Extension Not Found : GL_EXT_bgr", "GL Extension Not Found : ",
                              "WGL Extension Not Found : WGL_ARB_pbuffer"}));
    // Each test of a name reads the driver's list again.
    EXPECT_EQ(gl.CountCalls("glGetString"), 3u);
    gl.SetString(GL_EXTENSIONS, "");
    EXPECT_FALSE(GFXDevice::HasGLExtension("GL_EXT_bgra"));
}

TEST(GFXDeviceGL, TheEntryPointTableIsFilledByNameAndClearedFirst) {
    GLRecorder gl;
    // No device is needed for this: constructing the recorder already fills the global table, with
    // core functions, extension functions and window-system ones.
    EXPECT_NE(g_gl.glEnable, nullptr);
    EXPECT_NE(g_gl.glActiveTextureARB, nullptr);
    EXPECT_NE(g_gl.glXSwapIntervalMESA, nullptr);
    const std::vector<std::string> fetched = gl.CallsNamed("glXGetProcAddressARB");
    ASSERT_EQ(fetched.size(), 52u);  // the 50 extension functions and the 2 swap-control ones
    // The first and the fiftieth lookups are pinned, so the extension functions take indexes 0 to
    // 49 and the swap-control ones 50 and 51. A function added to the table changes the count and
    // perhaps these positions.
    EXPECT_EQ(fetched.front(), GLCall("glXGetProcAddressARB", GLTestSupport::GLText{"glActiveTextureARB"}));
    EXPECT_EQ(fetched[49], GLCall("glXGetProcAddressARB", GLTestSupport::GLText{"glTexImage3DEXT"}));

    // A driver without occlusion queries: a second load leaves no stale address behind.
    for (const char* name : {"glGenQueriesARB", "glDeleteQueriesARB", "glIsQueryARB", "glBeginQueryARB",
                             "glEndQueryARB", "glGetQueryivARB", "glGetQueryObjectivARB", "glGetQueryObjectuivARB"}) {
        // This changes only what the driver will answer next time. The table still holds the
        // addresses from the first load until Load runs again.
        gl.RemoveEntryPoint(name);
    }
    gl.Load();
    // The first and last of the eight removed functions are checked. Null here means that the
    // second load overwrote the old addresses, which a caller could otherwise take for a working
    // function.
    EXPECT_EQ(g_gl.glGenQueriesARB, nullptr);
    EXPECT_EQ(g_gl.glGetQueryObjectuivARB, nullptr);
    // A function the driver still has is filled in again, so the clearing did not simply leave the
    // table empty.
    EXPECT_NE(g_gl.glBindBufferARB, nullptr);
}

}  // namespace

}  // namespace GFXDeviceGLTestFile
