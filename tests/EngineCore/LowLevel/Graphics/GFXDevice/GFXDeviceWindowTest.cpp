// The device's start-up and window over the scripted window system: the start-up report, the window's X objects
// with or without a parent, the creation's failure lines (X errors included) with nothing left behind, the NULL
// driver without a display, the display modes, a connection lost during the creation, and frame pacing with an
// injected clock.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "EngineCore/LowLevel/Core/System/System.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDevice.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDeviceCaps.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDeviceContext.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDeviceX11.h"
#include "EngineCore/LowLevel/Graphics/GFXRenderTarget.h"
#include "GFXDeviceTestSupport.h"

namespace GFXDeviceWindowTestFile {

namespace {

using namespace Nalvora::EngineCore;
using GFXDeviceTestSupport::HasLine;
using GFXDeviceTestSupport::OpenNULLDevice;
using GFXDeviceTestSupport::RecordedGLDevice;
using GFXDeviceTestSupport::Texts;
using GLTestSupport::GLCall;
using GLTestSupport::XScript;
using ResourceTestSupport::LogRecorder;

const std::string kRule(44, '-');

// The start-up report's lines up to the adapter's, which every start writes, then the given ones.
std::vector<std::string> WithReportHead(const std::vector<std::string>& rest) {
    std::vector<std::string> lines = {
        kRule,
        std::string("Engine build    : ") + System::GetEngineBuildString(),
        kRule,
        "Size of bool    : 1",
        "Size of float   : 4",
        "Size of uint8   : 1",
        "Size of uint16  : 2",
        "Size of uint32  : 4",
        "Size of uint64  : 8",
        "Size of uintptr : 8",
        kRule,
        "Support SSE     : 0",
        "Support VFP     : 0",
        "Support VFPU    : 0",
        "Support NEON    : 0",
        kRule,
        "Primary display adapter : Unknown",
    };
    lines.insert(lines.end(), rest.begin(), rest.end());
    return lines;
}

// The lines of the given level, in order.
std::vector<std::string> LinesOfLevel(const LogRecorder& log, char level) {
    std::vector<std::string> lines;
    for (const auto& line : log.Get()) {
        if (line.level == level) lines.push_back(line.text);
    }
    return lines;
}

TEST(GFXDeviceWindow, TheStartupReportAndTheWindowsOfTheTarget) {
    RecordedGLDevice r;
    // The video-mode extension with 1024 x 768 at two rates, the current mode first.
    r.x.SetVideoModes({{1600, 1200, 162000, 2160, 1250}, {1024, 768, 65000, 1344, 806}, {1024, 768, 78750, 1312, 800}});
    LogRecorder log;
    ASSERT_TRUE(r.Open());
    const std::vector<std::string> lines = Texts(log);
    const std::vector<std::string> report = WithReportHead({
        "Current display mode : 1600 x 1200 (96 ppi)",
        "Desired display mode : 64 x 48",
        "Desired multisampling taps : 0",
        kRule,
        "Valid display modes :",
        "00) 1600 x 1200",
        "01) 1024 x 768",
        "Window visual: 8 stencil bits",
        "Window created : 64x48",
        kRule,
        "Using OpenGL device driver",
        kRule,
    });
    ASSERT_GE(lines.size(), report.size());
    EXPECT_EQ(std::vector<std::string>(lines.begin(), lines.begin() + report.size()), report);
    EXPECT_EQ(lines.back(), "Graphic device initialized !");
    EXPECT_EQ(r.device->GetPixelDensity(), 96u);

    // The windowed window of the asked size and a borderless one of the desktop's, both named; one context (the
    // full-screen one comes at the first switch).
    ASSERT_EQ(r.x.Windows().size(), 2u);
    const XScript::Window& windowed = r.x.Windows()[0];
    const XScript::Window& fullscreen = r.x.Windows()[1];
    EXPECT_EQ(windowed.width, 64);
    EXPECT_EQ(windowed.height, 48);
    EXPECT_FALSE(windowed.overrideRedirect);
    EXPECT_EQ(windowed.name, "Q3VEngine");
    EXPECT_EQ(fullscreen.width, 1600);
    EXPECT_EQ(fullscreen.height, 1200);
    EXPECT_TRUE(fullscreen.overrideRedirect);
    EXPECT_EQ(fullscreen.name, "Q3VEngine");
    EXPECT_EQ(r.x.LiveContexts(), 1);
    EXPECT_EQ(r.x.LiveColormaps(), 1);

    GFXRenderTarget* target = r.device->GetWindowRenderTarget();
    ASSERT_NE(target, nullptr);
    EXPECT_EQ(target->GetReferenceCount(), 2u);
    EXPECT_EQ(target->GetWindow(), windowed.id);
    const GFXDeviceContext::WindowBinding& binding = target->GetWindowContext()->GetWindowBinding();
    EXPECT_EQ(binding.drawable, windowed.id);
    EXPECT_EQ(binding.fullscreenWindow, fullscreen.id);
    EXPECT_EQ(binding.glxContext, binding.mainContext);
    EXPECT_EQ(binding.sharedContext, nullptr);
    EXPECT_EQ(GFXDeviceContext::GetCurrent(), target->GetWindowContext());
    EXPECT_EQ(target->GetOffscreenFBO(0), 0u);

    // Shutdown gives every window-system object back, and a second one says nothing.
    log.Clear();
    EXPECT_TRUE(r.device->Shutdown());
    EXPECT_EQ(Texts(log), (std::vector<std::string>{"Graphic device shutting down...", "Graphic device shut down..."}));
    EXPECT_EQ(GFXDeviceContext::GetCurrent(), nullptr);
    EXPECT_EQ(r.x.LiveWindows(), 0);
    EXPECT_EQ(r.x.LiveContexts(), 0);
    EXPECT_EQ(r.x.LiveColormaps(), 0);
    EXPECT_EQ(r.x.OpenDisplays(), 0);
    log.Clear();
    EXPECT_TRUE(r.device->Shutdown());
    EXPECT_TRUE(log.Get().empty());
}

TEST(GFXDeviceWindow, WithAParentWindowOnlyTheFullscreenWindowIsMade) {
    RecordedGLDevice r;
    // The host's window carries the game's title, and so does the full-screen window.
    r.x.NameForeignWindow(0x4242, "Demo");
    ASSERT_TRUE(r.Open(0x4242));
    ASSERT_EQ(r.x.Windows().size(), 1u);
    EXPECT_TRUE(r.x.Windows()[0].overrideRedirect);
    EXPECT_EQ(r.x.Windows()[0].name, "Demo");
    EXPECT_EQ(r.x.Windows()[0].width, 1280);  // the screen's size without the video-mode extension
    EXPECT_EQ(r.x.LiveColormaps(), 0);
    GFXRenderTarget* target = r.device->GetWindowRenderTarget();
    EXPECT_EQ(target->GetWindow(), 0x4242u);
    EXPECT_EQ(target->GetParentWindow(), 0x4242u);
    EXPECT_EQ(target->GetWindowContext()->GetWindowBinding().drawable, 0x4242u);
    // The caller's window is not the device's to destroy.
    EXPECT_TRUE(r.device->Shutdown());
    EXPECT_EQ(r.x.CountCalls("XDestroyWindow"), 1u);
    EXPECT_EQ(r.x.LiveWindows(), 0);
}

// One way the window creation fails: the script, and the error lines before "Could not create 3D window".
struct FailureCase {
    const char* name;
    std::function<void(RecordedGLDevice&)> script;
    std::vector<std::string> errors;
};

TEST(GFXDeviceWindow, EachFailedCreationLogsItsLinesAndLeavesNothingBehind) {
    const FailureCase cases[] = {
        {"no display", [](RecordedGLDevice& r) { r.x.FailOpenDisplay(":42"); }, {"Couldn't open display :42"}},
        {"no visual", [](RecordedGLDevice& r) { r.x.FailVisual(); },
         {"Couldn't get an RGB, Double-buffered visual", "Couldn't not create window"}},
        {"no current mode line", [](RecordedGLDevice& r) { r.x.FailModeLine(); },
         {"Couldn't not create fullscreen context"}},
        {"an X error on a window", [](RecordedGLDevice& r) { r.x.RaiseErrorOn("XCreateWindow"); },
         {"Couldn't not create window"}},
        {"no main context", [](RecordedGLDevice& r) { r.x.FailContext(1); },
         {"glXCreateContext failed", "Couldn't not create window"}},
        {"an X error on a context", [](RecordedGLDevice& r) { r.x.RaiseErrorOn("glXCreateContext"); },
         {"glXCreateContext failed", "Couldn't not create window"}},
        {"a refused make-current", [](RecordedGLDevice& r) { r.gl.FailMakeCurrent(true); },
         {"Couldn't not set GL context"}},
    };
    for (const FailureCase& c : cases) {
        SCOPED_TRACE(c.name);
        {
            RecordedGLDevice r;
            c.script(r);
            LogRecorder log;
            EXPECT_FALSE(r.Open());
            EXPECT_EQ(LinesOfLevel(log, 'E'), c.errors);
            for (const auto& line : log.Get()) {
                if (line.level == 'E') {
                    EXPECT_EQ(line.category, kLogCategoryNone) << line.text;
                }
            }
            EXPECT_EQ(LinesOfLevel(log, 'W'), (std::vector<std::string>{"Could not create 3D window"}));
            EXPECT_FALSE(r.device->IsInitialized());
            EXPECT_EQ(r.device->GetDriverKind(), kGFXDriverOpenGL);
            EXPECT_EQ(r.device->GetRenderTarget(), nullptr);
            EXPECT_EQ(GFXDeviceContext::GetCurrent(), nullptr);
            EXPECT_EQ(r.x.OpenDisplays(), 0);
            EXPECT_EQ(r.x.LiveWindows(), 0);
            EXPECT_EQ(r.x.LiveContexts(), 0);
            EXPECT_EQ(r.x.LiveColormaps(), 0);
        }
        // The device can be initialized again once the server answers.
        RecordedGLDevice again;
        EXPECT_TRUE(again.Open());
    }
}

// The connection to the X server lost within a call of the window's creation: the creation ends before the GL
// library's next call (which would run on through the dead connection), without error lines that would blame the
// visual, the window or the context, and nothing is released through the connection. Each of the GL library's calls
// is marked under way, so that the application ends the process on a loss found during one.
TEST(GFXDeviceWindow, AConnectionLostDuringTheCreationEndsItBeforeTheGLLibrarysNextCall) {
    {
        RecordedGLDevice r;
        ASSERT_TRUE(r.Open());
        EXPECT_EQ(r.x.UnmarkedGLXCalls(), std::vector<std::string>());
    }
    for (const char* call : {"glXChooseVisual", "XSync", "XCreateWindow", "glXCreateContext",
                             "glXQueryExtensionsString"}) {
        SCOPED_TRACE(call);
        RecordedGLDevice r;
        r.x.LoseConnectionIn(call);
        LogRecorder log;
        EXPECT_FALSE(r.Open());
        EXPECT_TRUE(IsDisplayLost());
        EXPECT_EQ(LinesOfLevel(log, 'E'), std::vector<std::string>());
        const std::vector<std::string>& calls = r.x.Calls();
        const auto lost = std::find(calls.begin(), calls.end(), call);
        ASSERT_NE(lost, calls.end());
        for (auto later = lost + 1; later != calls.end(); ++later) {
            EXPECT_NE(later->rfind("glX", 0), 0u) << *later;
            EXPECT_NE(*later, "XDestroyWindow");
            EXPECT_NE(*later, "XCloseDisplay");
        }
        EXPECT_EQ(r.x.UnmarkedGLXCalls(), std::vector<std::string>());
        EXPECT_FALSE(r.device->IsInitialized());
        EXPECT_EQ(GFXDeviceContext::GetCurrent(), nullptr);
    }
}

TEST(GFXDeviceWindow, TheNULLDriverWithoutADisplay) {
    XScript x;
    x.FailOpenDisplay("");
    auto device = std::make_unique<GFXDevice>();
    LogRecorder log;
    ASSERT_TRUE(OpenNULLDevice(*device));
    EXPECT_EQ(Texts(log), WithReportHead({
                              "Desired display mode : 320 x 200",
                              "Desired multisampling taps : 0",
                              "Window created : 320x200",
                              kRule,
                              "Using NULL device driver",
                              kRule,
                              "Graphic device initialized !",
                          }));
    EXPECT_EQ(device->GetPixelDensity(), 0u);
    EXPECT_TRUE(x.Windows().empty());
    log.Clear();
    EXPECT_TRUE(device->Shutdown());
    EXPECT_EQ(log.Get().size(), 2u);
    log.Clear();
    EXPECT_TRUE(device->Shutdown());
    EXPECT_TRUE(log.Get().empty());
}

// The NULL driver sets its few limits and leaves every other capability as the earlier OpenGL start found it.
TEST(GFXDeviceWindow, TheNULLDriverKeepsTheOtherCapabilitiesOfAnEarlierOpenGLStart) {
    RecordedGLDevice r;
    ASSERT_TRUE(r.Open());
    const GFXDeviceCaps earlier = r.device->GetCaps();
    ASSERT_EQ(earlier.maxAnisotropy, 16u);
    ASSERT_NE(earlier.glVersion, 0u);
    ASSERT_EQ(earlier.hasFixedFunctionPipeline, 1);
    ASSERT_NE(earlier.maxTextureUnits, 8u);
    ASSERT_TRUE(r.device->Shutdown());
    ASSERT_TRUE(OpenNULLDevice(*r.device));
    const GFXDeviceCaps& caps = r.device->GetCaps();
    EXPECT_EQ(caps.maxAnisotropy, 16u);
    EXPECT_EQ(caps.glVersion, earlier.glVersion);
    EXPECT_EQ(caps.hasFixedFunctionPipeline, 1);
    EXPECT_STREQ(caps.rendererName, earlier.rendererName);
    EXPECT_EQ(caps.maxTextureUnits, 8u);
    EXPECT_EQ(caps.maxVertexProgramEnvParameters, 4096u);
    EXPECT_EQ(caps.defaultRGBAFormat, 3u);
}

TEST(GFXDeviceWindow, DisplayModesFromTheServer) {
    XScript x;
    Array<GFXDisplayMode> modes;
    GFXDisplayMode current;
    // Without the video-mode extension: the screen's size, one mode.
    x.SetScreenSize(800, 600);
    ASSERT_TRUE(GFXDevice::GetDisplayModes(modes));
    ASSERT_EQ(modes.GetCount(), 1u);
    EXPECT_EQ(modes[0].width, 800u);
    EXPECT_EQ(modes[0].pixelsPerInch, 0u);
    ASSERT_TRUE(GFXDevice::GetCurrentDisplayMode(current));
    EXPECT_EQ(current.width, 800u);
    EXPECT_EQ(current.pixelsPerInch, 96u);
    // With it: one entry per size, in the server's order.
    x.SetVideoModes({{1024, 768, 65000, 1344, 806}, {1024, 768, 78750, 1312, 800}, {640, 480, 25175, 800, 525}});
    ASSERT_TRUE(GFXDevice::GetDisplayModes(modes));
    ASSERT_EQ(modes.GetCount(), 2u);
    EXPECT_EQ(modes[1].width, 640u);
    EXPECT_EQ(modes[1].height, 480u);
    EXPECT_EQ(x.OpenDisplays(), 0);
    // No display: nothing, and a zero mode.
    x.FailOpenDisplay(":0");
    EXPECT_FALSE(GFXDevice::GetDisplayModes(modes));
    EXPECT_EQ(modes.GetCount(), 0u);
    EXPECT_FALSE(GFXDevice::GetCurrentDisplayMode(current));
    EXPECT_EQ(current.width, 0u);
    EXPECT_EQ(current.pixelsPerInch, 0u);
}

// --- Frame pacing ---

double g_now = 0.0;
std::vector<double> g_sleeps;
double FakeNow() { return g_now; }
void FakeSleep(double seconds) {
    g_sleeps.push_back(seconds);
    g_now += seconds;
}

// Presents n frames that take no time; the sleeps they made.
std::vector<double> PresentFrames(GFXDevice& device, int count) {
    g_now = 100.0;
    g_sleeps.clear();
    device.SetFrameClockForTests(&FakeNow, &FakeSleep);
    for (int i = 0; i < count; ++i) device.Present();
    device.SetFrameClockForTests(nullptr, nullptr);
    return g_sleeps;
}

TEST(GFXDeviceWindow, WithoutSwapControlPresentWaitsOutTheInterval) {
    RecordedGLDevice r;
    ASSERT_TRUE(r.Open());
    EXPECT_FALSE(r.device->HasSwapControl());
    r.device->SetSwapInterval(1);
    std::vector<double> sleeps = PresentFrames(*r.device, 4);
    ASSERT_EQ(sleeps.size(), 3u);  // the first frame has no earlier swap to wait for
    for (double s : sleeps) EXPECT_NEAR(s, 1.0 / 60.0, 1e-9);
    EXPECT_EQ(r.gl.CountCalls("glXSwapBuffers"), 4u);

    r.device->SetSwapInterval(2);
    sleeps = PresentFrames(*r.device, 3);
    ASSERT_EQ(sleeps.size(), 2u);
    EXPECT_NEAR(sleeps[0], 2.0 / 60.0, 1e-9);

    r.device->SetSwapInterval(0);
    EXPECT_TRUE(PresentFrames(*r.device, 5).empty());

    // A frame that took longer than the interval is not made to wait.
    r.device->SetSwapInterval(1);
    g_now = 0.0;
    g_sleeps.clear();
    r.device->SetFrameClockForTests(&FakeNow, &FakeSleep);
    r.device->Present();
    g_now += 0.05;
    r.device->Present();
    EXPECT_TRUE(g_sleeps.empty());
    r.device->SetFrameClockForTests(nullptr, nullptr);
}

TEST(GFXDeviceWindow, TheModeLineGivesTheRefreshRate) {
    RecordedGLDevice r;
    // 75 Hz: 78,750 kHz over 1312 x 800 pixels.
    r.x.SetVideoModes({{1024, 768, 78750, 1312, 800}});
    ASSERT_TRUE(r.Open());
    r.device->SetSwapInterval(1);
    const std::vector<double> sleeps = PresentFrames(*r.device, 2);
    ASSERT_EQ(sleeps.size(), 1u);
    EXPECT_NEAR(sleeps[0], 1312.0 * 800.0 / 78750000.0, 1e-6);
}

TEST(GFXDeviceWindow, SwapControlExtensionsPaceTheSwapsThemselves) {
    struct Case {
        const char* extensions;
        const char* call;
        std::string expected;
    };
    const Case cases[] = {
        {"GLX_ARB_create_context GLX_MESA_swap_control", "glXSwapIntervalMESA", GLCall("glXSwapIntervalMESA", 1)},
        {"GLX_EXT_swap_control GLX_MESA_swap_control", "glXSwapIntervalEXT", ""},
        {"GLX_EXT_swap_control_tear", "", ""},  // a longer name is not the extension
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.extensions);
        RecordedGLDevice r;
        r.x.SetGLXExtensions(c.extensions);
        ASSERT_TRUE(r.Open());
        EXPECT_EQ(r.device->HasSwapControl(), c.call[0] != '\0');
        r.gl.ClearCalls();
        r.device->SetSwapInterval(1);
        if (c.call[0] != '\0') {
            ASSERT_EQ(r.gl.CountCalls(c.call), 1u);
            if (!c.expected.empty()) {
                EXPECT_EQ(r.gl.CallsNamed(c.call)[0], c.expected);
            }
            EXPECT_TRUE(PresentFrames(*r.device, 3).empty());
        } else {
            EXPECT_EQ(PresentFrames(*r.device, 3).size(), 2u);
        }
    }
}

TEST(GFXDeviceWindow, TheAnimationTimeStartsAgainAfterADay) {
    auto device = std::make_unique<GFXDevice>();
    Timer& timer = device->GetFrameTimerForTests();
    timer.startSeconds -= 86400 + 5;
    device->Present();
    EXPECT_NEAR(device->GetAnimationTime(), 5.0f, 0.1f);
    timer.startSeconds -= 86400;
    device->Present();
    EXPECT_NEAR(device->GetAnimationTime(), 5.0f, 0.1f);
}

}  // namespace

}  // namespace GFXDeviceWindowTestFile
