// Frames, frame buffer objects, the per-draw setters and the full-screen switches, over the recording GL library
// and the scripted window system: what a scene's begin and end leave behind, the frame buffer creations with
// their refusals, tables and binds, the completeness warnings, the light lists and render-state setters, the
// desktop mode that leaving full screen restores, the full-screen window's size, and a lost X connection.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDevice.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDeviceCaps.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDeviceContext.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDeviceRecords.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDeviceX11.h"
#include "EngineCore/LowLevel/Graphics/GFXRenderTarget.h"
#include "EngineCore/LowLevel/Graphics/GFXTexture.h"
#include "GFXDeviceTestSupport.h"

namespace GFXDeviceFramesTestFile {

namespace {

using namespace Nalvora::EngineCore;
using GFXDeviceTestSupport::Counted;
using GFXDeviceTestSupport::HasLine;
using GFXDeviceTestSupport::NewVertexBuffer;
using GFXDeviceTestSupport::RecordedGLDevice;
using GFXDeviceTestSupport::Texts;
using GLTestSupport::GLCall;
using GLTestSupport::GLInts;
using GLTestSupport::GLOut;
using GLTestSupport::XScript;
using ResourceTestSupport::LogRecorder;

// A texture that only describes a driver object: its usage, size and GPU name (never created through a device).
class FakeTexture {
public:
    // The factory hands back the base Resource pointer, hence the cast down. The name goes
    // straight into the texture's GPU name slot, so the recording library never issues it.
    // SetDescription takes the format before the usage, the other way round from this constructor.
    FakeTexture(GFXTextureUsage usage, uint32_t format, uint32_t name, uint16_t width = 64, uint16_t height = 32) {
        Resource* resource = nullptr;
        GFXTexture::Create(&resource);
        m_texture = static_cast<GFXTexture*>(resource);
        m_texture->SetDescription(format, usage, width, height);
        *m_texture->GetGPUNameSlot() = name;
    }
    // The driver never issued this name, so it is taken out of the slot before the release and the
    // texture goes away describing no driver object.
    ~FakeTexture() {
        *m_texture->GetGPUNameSlot() = 0;
        m_texture->Release();
    }
    // A copy would hold the same pointer without a reference of its own, and the two destructors
    // would release the texture twice.
    FakeTexture(const FakeTexture&) = delete;
    FakeTexture& operator=(const FakeTexture&) = delete;
    // The pointer is borrowed: it takes no reference and must not be used after the FakeTexture
    // has gone.
    GFXTexture* get() const { return m_texture; }

private:
    // Holds the one reference that Create gave; the destructor releases it.
    GFXTexture* m_texture;
};

// The attachments of the frame buffers the tests make: colour texture 11, depth texture 12, depth render buffer
// 13, second colour texture 14.
struct Attachments {
    // The usage decides how a texture is attached, and the name is the number that then shows in
    // the recorded call. All four keep the default size of 64 by 32, which a bound frame buffer's
    // viewport must follow.
    FakeTexture color{kGFXTextureUsageRenderTarget, kGFXTextureFormatRGBA8, 11};
    FakeTexture depth{kGFXTextureUsageRenderTarget, kGFXTextureFormatDepth24, 12};
    // The render buffer usage sends this one through glFramebufferRenderbufferEXT, where the depth
    // texture above goes through glFramebufferTexture2DEXT.
    FakeTexture depthBuffer{kGFXTextureUsageRenderBuffer, kGFXTextureFormatDepth24, 13};
    FakeTexture second{kGFXTextureUsageRenderTarget, kGFXTextureFormatRGBA8, 14};
};

// Opens a device over the recording library for each test and shuts it down afterwards. A test
// scripts the driver's answers through r.gl, calls the device, then compares the recorded calls,
// so it has to clear the recording just before the step it looks at. TearDown runs before the
// members are destroyed, which means the attachments outlive the device's use of them.
class GFXDeviceFrames : public ::testing::Test {
protected:
    void SetUp() override {
        // If opening fails, the assertion leaves SetUp and gtest skips the test body, so the tests
        // can use the device without checking it.
        ASSERT_TRUE(r.Open());
        // Opening records calls of its own; dropping them lets a test compare the whole list.
        r.gl.ClearCalls();
    }
    void TearDown() override { r.device->Shutdown(); }

    GFXDevice& Device() { return *r.device; }
    GFXDeviceContext* Context() { return r.Context(); }
    // The recorded calls from the first one of that name on.
    std::vector<std::string> CallsFrom(const std::string& name) const {
        // The opening bracket is part of the comparison, so that asking for glClear does not stop
        // at glClearColor. The result runs to the end of the recording, which lets a comparison
        // also prove that nothing followed the expected calls.
        const std::vector<std::string>& calls = r.gl.Calls();
        for (size_t i = 0; i < calls.size(); ++i) {
            if (calls[i].compare(0, name.size() + 1, name + "(") == 0) {
                return std::vector<std::string>(calls.begin() + static_cast<long>(i), calls.end());
            }
        }
        // No such call gives an empty list. It compares unequal to any expected sequence, but
        // front() must not be called on it.
        return {};
    }

    // Declared before the attachments and therefore destroyed after them.
    RecordedGLDevice r;
    Attachments a;
};

const std::string kBind = "glBindFramebufferEXT";

// Builds the text under which the recording library lists a bind of this frame buffer; name 0 is
// the window's own.
std::string BindCall(uint32_t name) { return GLCall("glBindFramebufferEXT", GL_FRAMEBUFFER_EXT, name); }

// --- Frames ---

TEST_F(GFXDeviceFrames, AScenesBeginAndEndLeaveTheResetStateAndNoPerDrawObjects) {
    GFXDevice& device = Device();
    GFXDeviceContext* context = Context();
    ASSERT_NE(context, nullptr);
    // The rectangle is given in fractions of the target: an origin halfway across, then a size of
    // half the width and the full height.
    device.SetViewportRect(Vector2(0.5f, 0.0f), Vector2(0.5f, 1.0f));
    // A mask of 0 is applied first, so that the 15 found after the begin can only come from the
    // reset state and not from an untouched default.
    device.SetColorWriteMask(0, 0, 0, 0);
    context->Flush();
    ASSERT_EQ(context->GetApplied().colorWriteMask, 0u);
    r.gl.ClearCalls();

    // Without clear flags: the viewport is set up, nothing is cleared, the reset state is applied.
    ASSERT_TRUE(device.BeginScene(0, 0, 0));
    EXPECT_TRUE(device.IsInScene());
    EXPECT_TRUE(context->IsInScene());
    const uint16_t* pixels = device.GetViewportPixels();
    // The fractions turn into pixels of the 64 by 48 window: x is 0.5 * 64 = 32, y is 0, the width
    // is 0.5 * 64 = 32 and the height is 1.0 * 48 = 48.
    EXPECT_EQ(std::vector<uint16_t>(pixels, pixels + 4), (std::vector<uint16_t>{32, 0, 32, 48}));
    EXPECT_EQ(r.gl.CountCalls("glClear"), 0u);
    // The four channel bits together, 1 + 2 + 4 + 8 = 15.
    EXPECT_EQ(context->GetApplied().colorWriteMask, 15u);
    // Both dirty words being empty shows that the reset state went to the driver within the begin
    // and does not wait for the first draw.
    EXPECT_EQ(context->GetDirtyWord(0), 0u);
    EXPECT_EQ(context->GetDirtyWord(1), 0u);
    // Scenes do not nest: a begin inside a scene is refused.
    EXPECT_FALSE(device.BeginScene(1, 1, 1));

    // The per-draw objects of the scene go with its end.
    GFXVertexBuffer* buffer = NewVertexBuffer();
    // The test keeps its own reference to the buffer, and to the map below. A count of 1 after the
    // end therefore proves that the device kept none.
    device.SetCurrentVertexBuffer(buffer);
    Counted* map = Counted::New();
    device.SetMapOverride(kGFXOverrideNormalMap, map);
    const GFXDevice::LightRecord light{0, 0, {0.0f, 0.0f, 0.0f}, 1.0f, 0xFF0000FFu};
    // The lists hold pointers to the record, not copies, so it has to live until the scene's end
    // empties them. Adding to the lists directly fills all nine, whatever AddLight would have
    // chosen.
    for (uint32_t list = 0; list < 6; ++list) device.GetActiveLights(list).Add(&light);
    for (uint32_t list = 0; list < 3; ++list) device.GetSelectedLights(list).Add(&light);
    context->SetVertexProgram(7, nullptr, 0);
    context->SetFragmentProgram(8, nullptr);
    // The recording starts after the two programs were set, so a program bind counted below would
    // have to come from EndScene.
    r.gl.ClearCalls();

    EXPECT_TRUE(device.EndScene());
    EXPECT_FALSE(device.IsInScene());
    EXPECT_FALSE(context->IsInScene());
    EXPECT_EQ(device.GetCurrentVertexBuffer(), nullptr);
    EXPECT_EQ(buffer->GetReferenceCount(), 1u);
    EXPECT_FALSE(device.IsMapOverrideSet(kGFXOverrideNormalMap));
    EXPECT_EQ(map->GetReferenceCount(), 1u);
    for (uint32_t list = 0; list < 6; ++list) EXPECT_EQ(device.GetActiveLights(list).GetCount(), 0u) << list;
    for (uint32_t list = 0; list < 3; ++list) EXPECT_EQ(device.GetSelectedLights(list).GetCount(), 0u) << list;
    // Forgotten without telling the driver.
    EXPECT_EQ(context->GetVertexProgram(), 0u);
    // The context's record is zeroed while the driver still has its programs bound. The next
    // program that is set is then compared against none.
    EXPECT_EQ(context->GetFragmentProgram(), 0u);
    EXPECT_EQ(r.gl.CountCalls("glBindProgramARB"), 0u);
    // A second end has no scene to end.
    EXPECT_FALSE(device.EndScene());
    buffer->Release();
    map->Release();

    // A cleared scene clears with the device's clear colour.
    device.SetClearColor(0x336699FFu);
    // The flags of BeginScene stand for colour, depth and stencil. With 1, 0, 1 a single glClear
    // carries the colour and stencil bits and leaves out the depth bit.
    r.gl.ClearCalls();
    ASSERT_TRUE(device.BeginScene(1, 0, 1));
    EXPECT_EQ(r.gl.CountCalls("glClearColor"), 1u);
    EXPECT_EQ(r.gl.CountCalls("glClear"), 1u);
    EXPECT_TRUE(HasLine(r.gl.Calls(), GLCall("glClear", GL_COLOR_BUFFER_BIT | GL_STENCIL_BUFFER_BIT)));
    EXPECT_TRUE(device.EndScene());

    // No current target: no context, the old target dropped, nothing to flush.
    GFXRenderTarget* window = device.GetWindowRenderTarget();
    // Counted before the switch, because the device gives up exactly one reference to its old
    // target. The window pointer is used again afterwards, so another reference must keep the
    // target alive.
    const uint32_t references = window->GetReferenceCount();
    ASSERT_TRUE(device.SetRenderTarget(nullptr));
    EXPECT_EQ(GFXDeviceContext::GetCurrent(), nullptr);
    EXPECT_EQ(device.GetRenderTarget(), nullptr);
    EXPECT_EQ(window->GetReferenceCount(), references - 1);
    // Both calls need a current context and answer false without one, instead of calling the
    // driver.
    EXPECT_FALSE(device.FlushDriver(true));
    EXPECT_FALSE(device.BeginScene(1, 1, 1));

    // Setting the window target again makes its context current, after which true waits with
    // glFinish and false only starts the work with glFlush.
    ASSERT_TRUE(device.SetRenderTarget(window));
    r.gl.ClearCalls();
    EXPECT_TRUE(device.FlushDriver(true));
    EXPECT_TRUE(device.FlushDriver(false));
    EXPECT_EQ(r.gl.Calls(), (std::vector<std::string>{"glFinish()", "glFlush()"}));
}

// --- Frame buffer objects ---

TEST_F(GFXDeviceFrames, ADepthOnlyFrameBufferDrawsAndReadsNoColour) {
    // Scripts the names that glGenFramebuffersEXT returns, so the expected calls can be written
    // with fixed numbers.
    r.gl.HandOutNames({5});
    // Starts from a value the driver does not hand out, so a name left unwritten would show.
    uint32_t name = 99;
    ASSERT_TRUE(Device().CreateFBO(nullptr, a.depth.get(), nullptr, &name));
    EXPECT_EQ(name, 5u);
    // The whole creation in order. The binding in force is read first so that it can be given back
    // last. Draw and read buffers belong to the bound frame buffer object, so they are set to none
    // after the bind and before the status check; with no colour attachment, the extension would
    // otherwise report the object as incomplete.
    EXPECT_EQ(r.gl.Calls(), (std::vector<std::string>{
                                GLCall("glGetIntegerv", GL_FRAMEBUFFER_BINDING_EXT, GLOut{}),
                                GLCall("glGenFramebuffersEXT", 1, GLOut{}),
                                BindCall(5),
                                GLCall("glDrawBuffer", GL_NONE),
                                GLCall("glReadBuffer", GL_NONE),
                                GLCall("glFramebufferTexture2DEXT", GL_FRAMEBUFFER_EXT, GL_DEPTH_ATTACHMENT_EXT,
                                       GL_TEXTURE_2D, 12, 0),
                                GLCall("glCheckFramebufferStatusEXT", GL_FRAMEBUFFER_EXT),
                                BindCall(0),
                            }));

    r.gl.ClearCalls();
    ASSERT_TRUE(Device().BindFBO(5));
    // The list starts at the bind, so calls that the device makes before it are left out of the
    // comparison.
    EXPECT_EQ(CallsFrom(kBind), (std::vector<std::string>{BindCall(5), GLCall("glDrawBuffer", GL_NONE),
                                                          GLCall("glReadBuffer", GL_NONE)}));
    EXPECT_EQ(Device().GetCurrentFBO(), 5u);
    // Index 1 of the attachments is the depth target, index 0 the colour texture.
    EXPECT_EQ(Device().GetCurrentFBOAttachments()[1], a.depth.get());
    // The viewport follows the depth texture's size.
    EXPECT_EQ(Device().GetViewportPixels()[2], 64u);
    // Both sizes come from the attachment, 64 by 32, and not from the window, whose height is 48.
    EXPECT_EQ(Device().GetViewportPixels()[3], 32u);

    r.gl.ClearCalls();
    ASSERT_TRUE(Device().UnbindFBO());
    // Frame buffer 0 has no colour attachments, so going back to it selects the back buffer for
    // drawing and reading.
    EXPECT_EQ(r.gl.Calls(), (std::vector<std::string>{BindCall(0), GLCall("glDrawBuffer", GL_BACK),
                                                      GLCall("glReadBuffer", GL_BACK)}));
    EXPECT_EQ(Device().GetCurrentFBOAttachments()[1], nullptr);
    // Nothing bound: the unbind leaves the driver alone.
    r.gl.ClearCalls();
    EXPECT_TRUE(Device().UnbindFBO());
    EXPECT_EQ(r.gl.CountCalls(kBind), 0u);

    // Destroying goes through the address of the name, which lets the device zero the caller's
    // variable as well as drop the table entry.
    Device().DestroyFBO(&name);
    EXPECT_EQ(name, 0u);
    EXPECT_EQ(Device().GetFBOs().GetCount(), 0u);
}

TEST_F(GFXDeviceFrames, AColourFrameBufferAttachesEachTargetAndGivesTheFoundBindingBack) {
    // Scripts a binding made outside the device: the driver reports frame buffer 9 as bound when
    // the creation asks.
    r.gl.SetInteger(GL_FRAMEBUFFER_BINDING_EXT, {9});
    r.gl.HandOutNames({6});
    uint32_t name = 0;
    ASSERT_TRUE(Device().CreateFBO(a.color.get(), a.depthBuffer.get(), a.second.get(), &name));
    EXPECT_EQ(name, 6u);
    // With a second colour texture the draw buffers are set as a list through glDrawBuffersARB.
    // Counting from that call, index 1 is the read buffer, 2 to 4 are the colour, depth and second
    // colour attachments, and 6 is the return to frame buffer 9.
    const std::vector<std::string> created = CallsFrom("glDrawBuffersARB");
    // Fatal, because the lines below index the list up to 6.
    ASSERT_EQ(created.size(), 7u);
    EXPECT_EQ(created[1], GLCall("glReadBuffer", GL_COLOR_ATTACHMENT0_EXT));
    EXPECT_EQ(created[2], GLCall("glFramebufferTexture2DEXT", GL_FRAMEBUFFER_EXT, GL_COLOR_ATTACHMENT0_EXT,
                                 GL_TEXTURE_2D, 11, 0));
    // The depth target is a render buffer here, so it is attached by its own call, with no mip
    // level at the end.
    EXPECT_EQ(created[3], GLCall("glFramebufferRenderbufferEXT", GL_FRAMEBUFFER_EXT, GL_DEPTH_ATTACHMENT_EXT,
                                 GL_RENDERBUFFER_EXT, 13));
    EXPECT_EQ(created[4], GLCall("glFramebufferTexture2DEXT", GL_FRAMEBUFFER_EXT, GL_COLOR_ATTACHMENT1_EXT,
                                 GL_TEXTURE_2D, 14, 0));
    EXPECT_EQ(created[6], BindCall(9));

    // The bind remembers frame buffer 9 and the unbind goes back to it.
    r.gl.ClearCalls();
    ASSERT_TRUE(Device().BindFBO(6));
    EXPECT_EQ(CallsFrom(kBind), (std::vector<std::string>{BindCall(6), GLCall("glDrawBuffer", GL_COLOR_ATTACHMENT0_EXT),
                                                          GLCall("glReadBuffer", GL_COLOR_ATTACHMENT0_EXT)}));
    r.gl.ClearCalls();
    ASSERT_TRUE(Device().UnbindFBO());
    // Frame buffer 9 is an object and not the window, so its first colour attachment is selected,
    // where going back to 0 would select GL_BACK.
    EXPECT_EQ(r.gl.Calls(), (std::vector<std::string>{BindCall(9), GLCall("glDrawBuffer", GL_COLOR_ATTACHMENT0_EXT),
                                                      GLCall("glReadBuffer", GL_COLOR_ATTACHMENT0_EXT)}));
    Device().DestroyFBO(&name);
}

TEST_F(GFXDeviceFrames, BadAttachmentsAreRefusedBeforeAnyGLCall) {
    FakeTexture staticColor(kGFXTextureUsageStatic, kGFXTextureFormatRGBA8, 21);
    FakeTexture dynamicColor(kGFXTextureUsageDynamic, kGFXTextureFormatRGBA8, 22);
    FakeTexture staticDepth(kGFXTextureUsageStatic, kGFXTextureFormatDepth24, 23);
    // Each row is one refused combination. The last two go through CreateOffscreenFBO, which also
    // refuses a depth texture alone, although CreateFBO accepts that.
    struct Case {
        const char* what;
        GFXTexture* color;
        GFXTexture* depth;
        GFXTexture* second;
        bool offscreen;
    } cases[] = {
        {"nothing", nullptr, nullptr, nullptr, false},
        {"a static colour texture", staticColor.get(), a.depth.get(), nullptr, false},
        {"a dynamic colour texture", dynamicColor.get(), a.depth.get(), nullptr, false},
        {"a colour texture without depth target", a.color.get(), nullptr, nullptr, false},
        {"a static depth texture", a.color.get(), staticDepth.get(), nullptr, false},
        {"a static second colour texture", a.color.get(), a.depth.get(), staticColor.get(), false},
        {"an offscreen frame buffer without colour", nullptr, a.depth.get(), nullptr, true},
        {"an offscreen colour texture without depth target", a.color.get(), nullptr, nullptr, true},
    };
    for (const Case& c : cases) {
        r.gl.ClearCalls();
        // The preset 77 shows that a refusal writes 0 to the name and does not leave the caller's
        // old value there.
        uint32_t name = 77;
        const bool made = c.offscreen ? Device().CreateOffscreenFBO(c.color, c.depth, c.second, &name)
                                      : Device().CreateFBO(c.color, c.depth, c.second, &name);
        EXPECT_FALSE(made) << c.what;
        EXPECT_EQ(name, 0u) << c.what;
        // An empty recording shows that the arguments are judged before the driver is asked for a
        // name or for its current binding.
        EXPECT_TRUE(r.gl.Calls().empty()) << c.what;
    }

    // Without the features the device has no frame buffers, or no second colour attachment.
    GFXDeviceCaps caps = Device().GetCaps();
    // The caps are changed on a copy and handed back to the device. Without draw buffers just the
    // second colour texture is in the way, so the creation below passes one.
    caps.hasDrawBuffers = 0;
    Device().SetCapsForTests(caps);
    r.gl.ClearCalls();
    uint32_t name = 0;
    EXPECT_FALSE(Device().CreateFBO(a.color.get(), a.depth.get(), a.second.get(), &name));
    // This adds to the earlier change. A plain colour and depth pair, which needs no draw buffer
    // list, is now refused as well.
    caps.hasFramebufferObjects = 0;
    Device().SetCapsForTests(caps);
    EXPECT_FALSE(Device().CreateFBO(a.color.get(), a.depth.get(), nullptr, &name));
    EXPECT_TRUE(r.gl.Calls().empty());
    EXPECT_EQ(Device().GetFBOs().GetCount(), 0u);
}

TEST_F(GFXDeviceFrames, NoColourWithADepthRenderBufferIsRefusedAndTheOldBindingComesBack) {
    // Unlike a depth texture alone, this pair is refused only after a name was generated and
    // bound, so the creation has to undo both steps.
    r.gl.SetInteger(GL_FRAMEBUFFER_BINDING_EXT, {4});
    r.gl.HandOutNames({8});
    uint32_t name = 55;
    EXPECT_FALSE(Device().CreateFBO(nullptr, a.depthBuffer.get(), nullptr, &name));
    EXPECT_EQ(name, 0u);
    // The order of the undoing counts: frame buffer 4 is bound again first, then 8 is deleted.
    // Deleting a bound frame buffer would make the driver fall back to 0 and lose the binding that
    // was found.
    EXPECT_EQ(CallsFrom(kBind), (std::vector<std::string>{BindCall(8), BindCall(4),
                                                          GLCall("glDeleteFramebuffersEXT", 1, GLInts{{8}})}));
    EXPECT_EQ(Device().GetFBOs().GetCount(), 0u);
}

TEST_F(GFXDeviceFrames, EachIncompleteStatusIsWarnedByNameAndTheFrameBufferDeleted) {
    // The last row is a status with no name of its own, which gets the general text.
    const struct {
        GLenum status;
        const char* text;
    } cases[] = {
        {GL_FRAMEBUFFER_INCOMPLETE_ATTACHMENT_EXT, "GL_FRAMEBUFFER_INCOMPLETE_ATTACHMENT_EXT"},
        {GL_FRAMEBUFFER_INCOMPLETE_MISSING_ATTACHMENT_EXT, "GL_FRAMEBUFFER_INCOMPLETE_MISSING_ATTACHMENT_EXT"},
        {GL_FRAMEBUFFER_INCOMPLETE_DIMENSIONS_EXT, "GL_FRAMEBUFFER_INCOMPLETE_DIMENSIONS_EXT"},
        {GL_FRAMEBUFFER_INCOMPLETE_FORMATS_EXT, "GL_FRAMEBUFFER_INCOMPLETE_FORMATS_EXT"},
        {GL_FRAMEBUFFER_INCOMPLETE_DRAW_BUFFER_EXT, "GL_FRAMEBUFFER_INCOMPLETE_DRAW_BUFFER_EXT"},
        {GL_FRAMEBUFFER_INCOMPLETE_READ_BUFFER_EXT, "GL_FRAMEBUFFER_INCOMPLETE_READ_BUFFER_EXT"},
        {GL_FRAMEBUFFER_UNSUPPORTED_EXT, "GL_FRAMEBUFFER_UNSUPPORTED_EXT"},
        {0x1234, "GL FBO PROGRAMMING ERROR"},
    };
    for (const auto& c : cases) {
        r.gl.SetFramebufferStatus(c.status);
        // The name 30 is scripted anew in each round, since the round before used it up.
        r.gl.HandOutNames({30});
        r.gl.ClearCalls();
        // Lives for one round, so the log holds this round's warnings alone and a count of 1 is
        // exact.
        LogRecorder log;
        uint32_t name = 0;
        EXPECT_FALSE(Device().CreateFBO(a.color.get(), a.depth.get(), nullptr, &name)) << c.text;
        EXPECT_EQ(name, 0u);
        // Fatal, because the next lines read the first entry.
        ASSERT_EQ(log.Get().size(), 1u) << c.text;
        EXPECT_EQ(log.Get()[0].text, c.text);
        EXPECT_EQ(log.Get()[0].category, kLogCategoryRendering);
        // The delete is the last call of all, so the old binding was restored before it.
        EXPECT_EQ(r.gl.Calls().back(), GLCall("glDeleteFramebuffersEXT", 1, GLInts{{30}})) << c.text;
    }
    EXPECT_EQ(Device().GetFBOs().GetCount(), 0u);
}

TEST_F(GFXDeviceFrames, NamesInAnyOrderStaySortedAndEachBinds) {
    // An empty table finds nothing.
    EXPECT_FALSE(Device().BindFBO(3));
    // Name 0 is no frame buffer of the table, so binding it is refused too; going back to the
    // window is the job of UnbindFBO.
    EXPECT_FALSE(Device().BindFBO(0));
    EXPECT_EQ(r.gl.CountCalls(kBind), 0u);

    // The driver hands the names out unsorted. The array keeps that order, 7, 3, 5, while the
    // table must hold 3, 5, 7.
    r.gl.HandOutNames({7, 3, 5});
    uint32_t names[3] = {};
    for (uint32_t& name : names) ASSERT_TRUE(Device().CreateFBO(a.color.get(), a.depth.get(), nullptr, &name));
    EXPECT_EQ(names[0], 7u);
    // A reference to the device's own table, so the counts read further down show the effect of
    // each destroy.
    const PointerHashTable<GFXDevice::FBOData>& table = Device().GetFBOs();
    ASSERT_EQ(table.GetCount(), 3u);
    const uint32_t sorted[] = {3, 5, 7};
    for (uint32_t i = 0; i < 3; ++i) {
        // The key is built from the name, and the sorting is by key. A table out of order would
        // break the search that a bind relies on.
        EXPECT_EQ(table.GetKeyAt(i), GFXDevice::FBOKey(sorted[i]));
        EXPECT_EQ(*table.GetValueAt(i).nameSlot, sorted[i]);
    }
    // Looks the names up as 7, 3, 5, which are the last, first and middle entries. Unbinding after
    // each keeps one round from influencing the next.
    for (uint32_t name : names) {
        r.gl.ClearCalls();
        EXPECT_TRUE(Device().BindFBO(name)) << name;
        EXPECT_EQ(CallsFrom(kBind).front(), BindCall(name));
        EXPECT_TRUE(Device().UnbindFBO());
    }
    EXPECT_FALSE(Device().BindFBO(4));

    // Destroying one keeps the others in order; a name the table does not hold is still deleted.
    Device().DestroyFBO(&names[2]);
    // The third name created was 5, so 3 and 7 remain and 7 moves from index 2 to index 1.
    ASSERT_EQ(table.GetCount(), 2u);
    EXPECT_EQ(table.GetKeyAt(1), GFXDevice::FBOKey(7));
    uint32_t stranger = 40;
    r.gl.ClearCalls();
    Device().DestroyFBO(&stranger);
    EXPECT_EQ(stranger, 0u);
    // The delete is the only call, and the count below stays at 2: a name without an entry changes
    // nothing in the table.
    EXPECT_EQ(r.gl.Calls(), (std::vector<std::string>{GLCall("glDeleteFramebuffersEXT", 1, GLInts{{40}})}));
    EXPECT_EQ(table.GetCount(), 2u);
    Device().DestroyFBO(&names[0]);
    Device().DestroyFBO(&names[1]);
}

TEST_F(GFXDeviceFrames, AnOffscreenBindWaitsForThePublicUnbind) {
    // The two creations take the names in order: 2 for the public frame buffer and 6 for the
    // offscreen one.
    r.gl.HandOutNames({2, 6});
    uint32_t publicName = 0;
    uint32_t offscreenName = 0;
    ASSERT_TRUE(Device().CreateFBO(a.color.get(), a.depth.get(), nullptr, &publicName));
    ASSERT_TRUE(Device().CreateOffscreenFBO(a.color.get(), a.depthBuffer.get(), nullptr, &offscreenName));
    EXPECT_EQ(Device().GetOffscreenFBOs().GetCount(), 1u);
    // Each table knows only its own names.
    EXPECT_FALSE(Device().BindFBO(offscreenName));
    EXPECT_FALSE(Device().BindOffscreenFBO(publicName));

    ASSERT_TRUE(Device().BindFBO(publicName));
    r.gl.ClearCalls();
    // Refused while a public frame buffer is bound, and without a bind call, so the public one
    // stays in force. After the unbind the same call succeeds.
    EXPECT_FALSE(Device().BindOffscreenFBO(offscreenName));
    EXPECT_EQ(r.gl.CountCalls(kBind), 0u);
    ASSERT_TRUE(Device().UnbindFBO());
    r.gl.ClearCalls();
    ASSERT_TRUE(Device().BindOffscreenFBO(offscreenName));
    EXPECT_EQ(CallsFrom(kBind), (std::vector<std::string>{BindCall(6), GLCall("glDrawBuffer", GL_COLOR_ATTACHMENT0_EXT),
                                                          GLCall("glReadBuffer", GL_COLOR_ATTACHMENT0_EXT)}));
    EXPECT_EQ(Device().GetCurrentOffscreenFBO(), 6u);
    r.gl.ClearCalls();
    ASSERT_TRUE(Device().UnbindOffscreenFBO());
    // Draw and read buffers are left as they are.
    EXPECT_EQ(CallsFrom(kBind), (std::vector<std::string>{BindCall(0)}));
    EXPECT_EQ(Device().GetCurrentOffscreenFBOAttachments()[0], nullptr);

    Device().DestroyFBO(&publicName);
    Device().DestroyOffscreenFBO(&offscreenName);
    EXPECT_EQ(offscreenName, 0u);
    EXPECT_EQ(Device().GetOffscreenFBOs().GetCount(), 0u);
}

TEST_F(GFXDeviceFrames, ABindMarksOnlyTheViewportRectanglesThatWereApplied) {
    // A name the table does not hold: the bind stops after zeroing the rectangles, before any set-up of its own.
    GFXDeviceContext* context = Context();
    const GFXRenderState rectangles[] = {kGFXStateViewportX, kGFXStateViewportY, kGFXStateViewportWidth,
                                         kGFXStateViewportHeight, kGFXStateScissorX, kGFXStateScissorY,
                                         kGFXStateScissorWidth, kGFXStateScissorHeight};
    // Zeroes are set and flushed, so that the applied values equal what the bind is about to
    // write.
    for (GFXRenderState state : rectangles) context->SetState(state, 0);
    context->Flush();
    EXPECT_FALSE(Device().BindFBO(9));
    for (GFXRenderState state : rectangles) EXPECT_FALSE(context->IsStateDirty(state)) << state;

    // Now the widths and heights are applied as 64 and 48 while the positions stay 0.
    context->SetState(kGFXStateViewportWidth, 64);
    context->SetState(kGFXStateViewportHeight, 48);
    context->SetState(kGFXStateScissorWidth, 64);
    context->SetState(kGFXStateScissorHeight, 48);
    context->Flush();
    EXPECT_FALSE(Device().BindFBO(9));
    // The wanted width has gone from 64 to 0 and differs from the applied 64, so it is marked; x
    // was 0 and stays 0, so it is not.
    EXPECT_EQ(context->GetDesiredState(kGFXStateViewportWidth), 0u);
    EXPECT_TRUE(context->IsStateDirty(kGFXStateViewportWidth));
    EXPECT_TRUE(context->IsStateDirty(kGFXStateScissorHeight));
    EXPECT_FALSE(context->IsStateDirty(kGFXStateViewportX));
}

// --- Setters ---

TEST_F(GFXDeviceFrames, LightsAreFiledByKindAndFlags) {
    using Light = GFXDevice::LightRecord;
    // A record starts with its kind and flags and ends with its colour. This colour has nothing
    // but its lowest byte set, the alpha, and counts as black, so the light is dropped.
    const Light black{0, 0x100, {}, 1.0f, 0x000000FFu};
    const Light plain{0, 0, {}, 1.0f, 0x10000000u};
    const Light rangeFront{0, 0x100 | 0x200, {}, 1.0f, 0x00FF00FFu};
    const Light rangeSecond{0, 0x100 | 0x400, {}, 1.0f, 0x0000FFFFu};
    const Light directional{2, 0x200, {}, 0.0f, 0xFFFFFFFFu};
    const Light directionalSecond{2, 0x400, {}, 0.0f, 0xFFFFFFFFu};
    // The faintest colour that still counts: a single step of blue, with an alpha of 0.
    const Light plainFront{0, 0x200, {}, 1.0f, 0x00000100u};
    GFXDevice& device = Device();
    device.AddLight(&black);
    device.AddLight(nullptr);
    // Neither the black light nor the null pointer may reach a list.
    for (uint32_t list = 0; list < 6; ++list) EXPECT_EQ(device.GetActiveLights(list).GetCount(), 0u);

    // Kind 2 goes to list 0, or to list 1 with flag 0x400. Kind 0 goes to list 2, or with flag
    // 0x100 to list 4, and to list 5 if 0x400 is set too. For kind 0 the flag 0x200 puts the light
    // at the front of its list.
    device.AddLight(&plain);
    device.AddLight(&plainFront);
    device.AddLight(&rangeSecond);
    device.AddLight(&rangeFront);
    device.AddLight(&rangeFront);
    device.AddLight(&directional);
    device.AddLight(&directionalSecond);
    device.AddLight(&directional);
    // Copies a list into a vector, so that contents and order are compared at once. The comparison
    // is by address, which tells lights with equal values apart.
    const auto list = [&](uint32_t index) {
        const Array<const Light*>& lights = device.GetActiveLights(index);
        return std::vector<const Light*>(lights.begin(), lights.end());
    };
    EXPECT_EQ(list(0), (std::vector<const Light*>{&directional, &directional}));  // appended, flag or not
    EXPECT_EQ(list(1), (std::vector<const Light*>{&directionalSecond}));
    // The plain light was added first, yet the flagged one stands before it.
    EXPECT_EQ(list(2), (std::vector<const Light*>{&plainFront, &plain}));
    EXPECT_EQ(list(3), (std::vector<const Light*>{}));
    // The same light added twice is listed twice; nothing filters duplicates.
    EXPECT_EQ(list(4), (std::vector<const Light*>{&rangeFront, &rangeFront}));
    EXPECT_EQ(list(5), (std::vector<const Light*>{&rangeSecond}));

    // Projectors keep what they were given, in order.
    const float box[6] = {-1.0f, -2.0f, -3.0f, 1.0f, 2.0f, 3.0f};
    Counted* map = Counted::New();
    // The far clip differs per projector, 10 to 14, so that the record at index 4 can be
    // recognised as the last one added.
    for (uint32_t i = 0; i < 5; ++i) {
        device.AddProjector(box, Matrix44(), Matrix44(), 0.5f, 10.0f + i, 1, map, 0xFF000080u, 2);
    }
    const Array<GFXDevice::ProjectorRecord>& projectors = device.GetActiveProjectors();
    ASSERT_EQ(projectors.GetCount(), 5u);
    // The index 4 gives 10 + 4 = 14. The checks below also pin the argument order, in which the
    // map's kind comes before the map and the projector's own kind comes last.
    EXPECT_EQ(projectors[4].farClip, 14.0f);
    EXPECT_EQ(projectors[4].box[5], 3.0f);
    EXPECT_EQ(projectors[4].map, map);
    EXPECT_EQ(projectors[4].color, 0xFF000080u);
    EXPECT_EQ(projectors[4].kind, 2);
    EXPECT_EQ(projectors[4].mapKind, 1);
    EXPECT_EQ(map->GetReferenceCount(), 1u);  // not retained
    // Empties the list seen through the same reference. The records held no reference to the map,
    // so its count is still the test's own.
    device.ReleaseFrameObjects();
    EXPECT_EQ(projectors.GetCount(), 0u);
    map->Release();
}

TEST_F(GFXDeviceFrames, TheViewMatrixGivesTheCameraUnlessItHasNoWTerm) {
    GFXDevice& device = Device();
    // A camera at (1, 2, 3) turned a quarter about y: the view is the inverse of its placement.
    Quaternion turn;
    // The angle is in radians, a quarter of a full turn.
    turn.SetAxisAngle(Vector3(0.0f, 1.0f, 0.0f), 1.5707964f);
    Matrix44 placement;
    placement.SetTranslationRotation(Vector3(1.0f, 2.0f, 3.0f), turn);
    Matrix44 view;
    ASSERT_TRUE(view.SetInverse(placement));
    // With no inverse passed in, the device works it out itself. Inverting the view gives the
    // placement back, which the loop below compares element by element.
    ASSERT_TRUE(device.SetViewMatrix(view, nullptr));
    const Vector3 position = device.GetCameraPosition();
    EXPECT_NEAR(position.x, 1.0f, 1e-4f);
    EXPECT_NEAR(position.y, 2.0f, 1e-4f);
    EXPECT_NEAR(position.z, 3.0f, 1e-4f);
    // The absolute value leaves the direction of the turn open; only the axis is checked.
    EXPECT_NEAR(std::fabs(device.GetCameraRight().z), 1.0f, 1e-4f);  // x turned onto the z axis
    EXPECT_NEAR(device.GetCameraUp().y, 1.0f, 1e-4f);
    for (int i = 0; i < 16; ++i) EXPECT_NEAR(device.GetInverseViewMatrix().m[i], placement.m[i], 1e-4f) << i;

    // No w term: the matrix is kept, the axes are the unit axes, the camera stays where it was.
    Matrix44 flat = view;
    // Clears the w term of a view that is otherwise valid, so nothing else can be the cause of the
    // different path.
    flat.m[15] = 0.0f;
    // An inverse that is passed in is stored as it is, without being compared with the view. The 7
    // could not come from a calculation.
    Matrix44 given;
    given.m[0] = 7.0f;
    ASSERT_TRUE(device.SetViewMatrix(flat, &given));
    EXPECT_EQ(device.GetViewMatrix().m[15], 0.0f);
    EXPECT_EQ(device.GetViewMatrix().m[12], flat.m[12]);
    // Exact comparisons, since the unit axes are set as constants and not calculated.
    EXPECT_EQ(device.GetCameraRight().x, 1.0f);
    EXPECT_EQ(device.GetCameraUp().y, 1.0f);
    EXPECT_EQ(device.GetCameraForward().z, 1.0f);
    // The z of 3 is left over from the first view matrix.
    EXPECT_NEAR(device.GetCameraPosition().z, 3.0f, 1e-4f);
    EXPECT_EQ(device.GetInverseViewMatrix().m[0], 7.0f);

    Matrix44 world;
    // Element 12 is the x translation. A move by 4 along x has the inverse -4, calculated here
    // because no inverse is passed.
    world.m[12] = 4.0f;
    ASSERT_TRUE(device.SetWorldMatrix(world, nullptr));
    EXPECT_EQ(device.GetWorldMatrix().m[12], 4.0f);
    EXPECT_EQ(device.GetInverseWorldMatrix().m[12], -4.0f);
}

TEST_F(GFXDeviceFrames, RenderStateSettersMarkOnlyWhatDiffersFromTheApplied) {
    GFXDevice& device = Device();
    GFXDeviceContext* context = Context();
    // Brings the applied state level with the wanted one, so that a dirty flag seen later comes
    // from the setter under test.
    context->Flush();
    ASSERT_EQ(context->GetApplied().colorWriteMask, 15u);

    ASSERT_TRUE(device.SetColorWriteMask(0, 0, 0, 0));
    EXPECT_EQ(context->GetDesiredState(kGFXStateColorWriteMask), 0u);
    EXPECT_TRUE(context->IsStateDirty(kGFXStateColorWriteMask));
    r.gl.ClearCalls();
    context->Flush();
    EXPECT_TRUE(HasLine(r.gl.Calls(), GLCall("glColorMask", 0, 0, 0, 0)));
    // The value equals what the flush has just applied, so there is nothing to send and the flag
    // stays clear.
    device.SetColorWriteMask(0, 0, 0, 0);
    EXPECT_FALSE(context->IsStateDirty(kGFXStateColorWriteMask));

    device.SetColorWriteMask(1, 0, 1, 1);
    // The first argument is bit 0, so 1, 0, 1, 1 gives 1 + 4 + 8 = 13.
    EXPECT_EQ(context->GetDesiredState(kGFXStateColorWriteMask), 13u);
    EXPECT_EQ(device.GetColorWriteMask()[2], 1);
    device.SetColorWriteEnable(1);
    // Enabling the whole mask adds the channel that was off: 13 + 2 = 15.
    EXPECT_EQ(context->GetDesiredState(kGFXStateColorWriteMask), 15u);
    EXPECT_EQ(device.GetColorWriteMask()[1], 1);

    device.SetDepthTest(1, 0);
    EXPECT_EQ(context->GetDesiredState(kGFXStateDepthTestEnable), 1u);
    EXPECT_TRUE(context->IsStateDirty(kGFXStateDepthTestEnable));
    // Only the test's enable differs from the applied state. The depth write state already has its
    // applied value and so is not marked.
    EXPECT_FALSE(context->IsStateDirty(kGFXStateDepthWriteEnable));

    // The texture-coordinate transform: identity components clear their flags and keep their records.
    ASSERT_TRUE(device.SetTextureTransform(Vector2(0.25f, 0.0f), Vector2(1.0f, 2.0f)));
    // Each component has a bit: the x offset of 0.25 sets 1 and the y scale of 2 sets 8. The y
    // offset of 0 and the x scale of 1 are identity and set none.
    EXPECT_EQ(device.GetTextureTransformFlags(), 1 | 8);
    EXPECT_EQ(device.GetTextureTransformValue(0), 0.25f);
    EXPECT_EQ(device.GetTextureTransformValue(3), 2.0f);
    ASSERT_TRUE(device.SetTextureTransform(Vector2(0.0f, 0.0f), Vector2(1.0f, 1.0f)));
    EXPECT_EQ(device.GetTextureTransformFlags(), 0);
    // The stored 0.25 outlives its flag, so a value means something only while its flag is set.
    EXPECT_EQ(device.GetTextureTransformValue(0), 0.25f);
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // NaN compares unequal to everything, 0 included, so the y offset counts as a change and sets
    // bit 2.
    device.SetTextureTransform(Vector2(0.0f, nan), Vector2(1.0f, 1.0f));
    EXPECT_EQ(device.GetTextureTransformFlags(), 2);

    device.SetViewportRect(Vector2(0.1f, 0.2f), Vector2(0.3f, 0.4f));
    // Index 3 is the second vector's y; the first two entries hold the origin.
    EXPECT_EQ(device.GetViewRect()[3], 0.4f);
    device.SetStereoEye(2);
    EXPECT_EQ(device.GetStereoEye(), 2);
}

// --- Full screen over the scripted window system ---

class GFXDeviceFullscreenModes : public ::testing::Test {
protected:
    void SetUp() override {
        // The recorded desktop size is static and shared by all devices, so it is cleared before
        // and after each test to keep one test's size out of the next.
        GFXDevice::ResetSavedDesktopSizeForTests();
        // Scripted before the device opens. The first entry is the mode the screen starts in,
        // which is why the tests expect a desktop of 1024 by 768.
        r.x.SetVideoModes({{1024, 768, 65000, 1344, 806}, {800, 600, 40000, 1056, 628}});
        ASSERT_TRUE(r.Open());
        // The switch back waits with the frame pacing's sleep: no wait here.
        r.device->SetFrameClockForTests(nullptr, [](double) {});
    }
    void TearDown() override {
        // The shutdown comes before the reset, because leaving full screen there still needs the
        // recorded size.
        r.device->Shutdown();
        GFXDevice::ResetSavedDesktopSizeForTests();
    }
    // Returns the live binding, so each call shows the state of that moment. It needs the window
    // target and cannot be used after a shutdown.
    GFXDeviceContext::WindowBinding& Binding() {
        return r.device->GetWindowRenderTarget()->GetWindowContext()->GetWindowBinding();
    }

    RecordedGLDevice r;
};

TEST_F(GFXDeviceFullscreenModes, FullScreenShowsTheBorderlessWindowThroughTheSharedContext) {
    GFXDevice& device = *r.device;
    // Both windows exist from the opening on; the switches choose which one is shown and drawn to.
    const unsigned long windowed = Binding().window;
    const unsigned long fullscreen = Binding().fullscreenWindow;
    ASSERT_TRUE(device.SwitchToWindowed());  // nothing to leave
    EXPECT_EQ(r.x.CountCalls("XMapRaised"), 0u);

    LogRecorder log;
    r.gl.ClearCalls();
    ASSERT_TRUE(device.SwitchToFullscreen());
    EXPECT_TRUE(device.IsFullscreen());
    EXPECT_TRUE(HasLine(Texts(log), "Switching from windowed to fullscreen 1024x768"));
    // The desktop size is recorded on entering, since it is what leaving has to restore.
    EXPECT_EQ(GFXDevice::GetSavedDesktopWidth(), 1024u);
    EXPECT_EQ(GFXDevice::GetSavedDesktopHeight(), 768u);
    EXPECT_TRUE(r.x.FindWindow(fullscreen)->mapped);
    EXPECT_EQ(Binding().drawable, fullscreen);
    // The full-screen context is made at this first switch, sharing the windowed context's objects.
    EXPECT_NE(Binding().sharedContext, nullptr);
    EXPECT_EQ(Binding().glxContext, Binding().sharedContext);
    EXPECT_EQ(r.x.LastShareList(), Binding().mainContext);
    // The windowed context and the new full-screen one are both alive; switching does not replace
    // the first.
    EXPECT_EQ(r.x.LiveContexts(), 2);
    EXPECT_TRUE(HasLine(r.gl.Calls(), GLCall("glXMakeCurrent", GLTestSupport::GLPtr{false}, fullscreen,
                                             GLTestSupport::GLPtr{false})));
    // The work queued for the window is finished before another drawable is made current.
    EXPECT_EQ(r.gl.Calls().front(), "glFinish()");
    EXPECT_EQ(r.gl.CountCalls("glXSwapBuffers"), 1u);  // presented
    GFXRenderTarget* target = device.GetWindowRenderTarget();
    EXPECT_EQ(target->GetWidth(), 1024u);
    EXPECT_EQ(target->GetHeight(), 768u);

    // Again: nothing happens, the recorded size stays.
    r.x.SetCurrentMode(800, 600);
    // Compares the number of X calls, so that even a mode query would show. A second switch that
    // recorded the size again would store 800 by 600, and leaving would restore the wrong mode.
    const size_t calls = r.x.Calls().size();
    ASSERT_TRUE(device.SwitchToFullscreen());
    EXPECT_EQ(r.x.Calls().size(), calls);
    EXPECT_EQ(GFXDevice::GetSavedDesktopWidth(), 1024u);

    // Leaving: the mode changed meanwhile and the server lists the recorded size: it is switched back.
    ASSERT_TRUE(device.SwitchToWindowed());
    EXPECT_FALSE(device.IsFullscreen());
    EXPECT_FALSE(r.x.FindWindow(fullscreen)->mapped);
    EXPECT_EQ(Binding().drawable, windowed);
    EXPECT_EQ(Binding().glxContext, Binding().mainContext);
    // Fatal, because both entries are read next. No two scripted modes share a width or a height,
    // so a single dimension is enough to recognise the mode.
    ASSERT_EQ(r.x.SwitchedModes().size(), 2u);
    EXPECT_EQ(r.x.SwitchedModes()[0].width, 1024);
    EXPECT_EQ(r.x.SwitchedModes()[1].height, 768);
    EXPECT_EQ(r.x.CountCalls("XF86VidModeSetViewPort"), 1u);
    EXPECT_EQ(target->GetWidth(), 0u);  // until the window reports its size
}

TEST_F(GFXDeviceFullscreenModes, LeavingSwitchesTheModeOnlyWhenItDiffersAndIsListed) {
    GFXDevice& device = *r.device;
    // The mode did not change.
    ASSERT_TRUE(device.SwitchToFullscreen());
    ASSERT_TRUE(device.SwitchToWindowed());
    // The screen still has the recorded 1024 by 768, so there is no mode to restore.
    EXPECT_TRUE(r.x.SwitchedModes().empty());
    // Later switches reuse the full-screen context made at the first.
    const size_t contexts = r.x.CountCalls("glXCreateContext");
    ASSERT_TRUE(device.SwitchToFullscreen());
    ASSERT_TRUE(device.SwitchToWindowed());
    EXPECT_EQ(r.x.CountCalls("glXCreateContext"), contexts);

    // It changed, but the server no longer lists the recorded size.
    ASSERT_TRUE(device.SwitchToFullscreen());
    // Replacing the list also changes the current mode to 800 by 600. It differs from the recorded
    // size, but 1024 by 768 can no longer be found.
    r.x.SetVideoModes({{800, 600, 40000, 1056, 628}});
    ASSERT_TRUE(device.SwitchToWindowed());
    EXPECT_TRUE(r.x.SwitchedModes().empty());
    EXPECT_EQ(r.x.CountCalls("XF86VidModeGetAllModeLines") > 0, true);

    // Nothing recorded: nothing is compared or switched.
    ASSERT_TRUE(device.SwitchToFullscreen());
    // Clears the recorded size while full screen is shown, so the leave has nothing to compare the
    // new mode with.
    GFXDevice::ResetSavedDesktopSizeForTests();
    r.x.SetVideoModes({{640, 480, 25000, 800, 525}, {800, 600, 40000, 1056, 628}});
    ASSERT_TRUE(device.SwitchToWindowed());
    EXPECT_TRUE(r.x.SwitchedModes().empty());
}

TEST_F(GFXDeviceFullscreenModes, FailuresLeaveTheSwitchUndone) {
    GFXDevice& device = *r.device;
    // The desktop mode cannot be read: nothing changes.
    r.x.FailModeLine();
    EXPECT_FALSE(device.SwitchToFullscreen());
    EXPECT_FALSE(device.IsFullscreen());
    // The mode is read before any window is touched, so the windowed one is still on the screen.
    EXPECT_EQ(r.x.CountCalls("XUnmapWindow"), 0u);
}

TEST_F(GFXDeviceFullscreenModes, ARefusedFullScreenContextKeepsTheWindowAndALaterSwitchMakesIt) {
    GFXDevice& device = *r.device;
    const unsigned long windowed = Binding().window;
    // Two ways for the creation to fail: the second context comes back as none, or the X server
    // reports an error during the call. Both must end in the same state.
    const struct {
        const char* name;
        std::function<void()> script;
    } refusals[] = {
        {"no context", [this] { r.x.FailContext(2); }},
        {"an X error on the context", [this] { r.x.RaiseErrorOn("glXCreateContext"); }},
    };
    // Each script works once. Nothing resets it, and the creation still succeeds after the loop.
    for (const auto& refusal : refusals) {
        SCOPED_TRACE(refusal.name);
        refusal.script();
        LogRecorder log;
        EXPECT_FALSE(device.SwitchToFullscreen());
        // The whole log is compared. The message about switching is not in it, so the context is
        // made before the switch is announced.
        EXPECT_EQ(Texts(log), (std::vector<std::string>{"glXCreateContext failed"}));
        EXPECT_FALSE(device.IsFullscreen());
        EXPECT_EQ(r.x.CountCalls("XUnmapWindow"), 0u);
        EXPECT_EQ(Binding().drawable, windowed);
        EXPECT_EQ(Binding().glxContext, Binding().mainContext);
        EXPECT_EQ(Binding().sharedContext, nullptr);
        // Only the windowed context is alive, so a refused creation leaves no context behind.
        EXPECT_EQ(r.x.LiveContexts(), 1);
    }
    // The server takes it now: the switch goes through, and shutdown gives both contexts back.
    ASSERT_TRUE(device.SwitchToFullscreen());
    EXPECT_EQ(Binding().glxContext, Binding().sharedContext);
    EXPECT_EQ(r.x.LiveContexts(), 2);
    // Shut down here so that the contexts can be counted; TearDown then calls Shutdown a second
    // time on the closed device.
    ASSERT_TRUE(device.Shutdown());
    EXPECT_EQ(r.x.LiveContexts(), 0);
}

TEST_F(GFXDeviceFullscreenModes, AFailedMakeCurrentKeepsTheFlagAndShutdownLeavesFullScreenFirst) {
    GFXDevice& device = *r.device;
    // Stays in force until it is turned off again below, unlike the refusals that work once.
    r.gl.FailMakeCurrent(true);
    EXPECT_FALSE(device.SwitchToFullscreen());
    EXPECT_FALSE(device.IsFullscreen());
    r.gl.FailMakeCurrent(false);

    ASSERT_TRUE(device.SwitchToFullscreen());
    // The mode changes during full screen, so a switch back to a width of 1024 in the shutdown
    // proves that it left full screen with the recorded size.
    r.x.SetCurrentMode(800, 600);
    ASSERT_TRUE(device.Shutdown());
    EXPECT_FALSE(r.x.SwitchedModes().empty());
    EXPECT_EQ(r.x.SwitchedModes().back().width, 1024);
}

// The full-screen window resized by another client: while hidden, the next switch gives it the screen's size again
// (the size it reported meanwhile is stale); while shown, the frame presented after the resize gives the window
// target its new size.
TEST_F(GFXDeviceFullscreenModes, TheFullScreenWindowTakesTheScreensSizeAtEachSwitchAndFollowsAResize) {
    GFXDevice& device = *r.device;
    const unsigned long fullscreen = Binding().fullscreenWindow;
    GFXRenderTarget* target = device.GetWindowRenderTarget();
    // The window is still hidden, and its resize is reported before the first switch.
    r.x.ResizeWindow(fullscreen, 640, 512);
    ASSERT_TRUE(device.SwitchToFullscreen());
    EXPECT_EQ(r.x.FindWindow(fullscreen)->width, 1024);
    EXPECT_EQ(r.x.FindWindow(fullscreen)->height, 768);
    // Presenting handles the waiting window events. The old report of 640 by 512 must not
    // overwrite the size that the switch has set.
    ASSERT_TRUE(device.Present());
    EXPECT_EQ(target->GetWidth(), 1024u);
    EXPECT_EQ(target->GetHeight(), 768u);

    // The same resize, but now with the window shown, so the next frame has to accept it.
    r.x.ResizeWindow(fullscreen, 640, 512);
    LogRecorder log;
    ASSERT_TRUE(device.Present());
    EXPECT_EQ(target->GetWidth(), 640u);
    EXPECT_EQ(target->GetHeight(), 512u);
    EXPECT_TRUE(HasLine(Texts(log), "Fullscreen window resized to 640x512"));

    ASSERT_TRUE(device.SwitchToWindowed());
    ASSERT_TRUE(device.SwitchToFullscreen());
    // The 640 by 512 accepted before does not last: entering full screen sizes the window to the
    // screen once more.
    EXPECT_EQ(r.x.FindWindow(fullscreen)->width, 1024);
    EXPECT_EQ(target->GetWidth(), 1024u);
    EXPECT_EQ(target->GetHeight(), 768u);
}

// Once the connection to the X server is lost, no OpenGL or GLX call reaches the driver, neither in the rest of a
// frame nor at the shutdown, which forgets the contexts, windows and connection instead of releasing them through
// the dead connection; the switches fail.
TEST(GFXDeviceLostDisplay, NoGLCallReachesTheDriverAndNothingIsReleasedThroughTheConnection) {
    RecordedGLDevice r;
    ASSERT_TRUE(r.Open());
    GFXDevice& device = *r.device;
    device.SetFrameClockForTests(nullptr, [](double) {});
    ASSERT_TRUE(device.SwitchToFullscreen());
    r.gl.ClearCalls();
    // The mode queries open and close connections of their own.
    const size_t closes = r.x.CountCalls("XCloseDisplay");
    // The loss is a state of the whole process, so it is tied to a scope and forgotten on leaving
    // it. Declared after the device, it is undone before the device is destroyed.
    struct Loss {
        Loss() { OnDisplayLost(); }
        ~Loss() { ForgetDisplayLossForTests(); }
    } loss;
    EXPECT_TRUE(IsDisplayLost());
    // The frame calls go on reporting success, so a frame under way runs to its end without an
    // error path of its own.
    EXPECT_TRUE(device.BeginScene(1, 1, 1));
    EXPECT_TRUE(device.EndScene());
    EXPECT_TRUE(device.Present());
    device.FlushDriver(true);
    EXPECT_FALSE(device.SwitchToWindowed());
    EXPECT_TRUE(device.Shutdown());
    // One comparison covers everything since the switch: the scene, the present, the flush, the
    // refused switch and the shutdown.
    EXPECT_EQ(r.gl.Calls(), std::vector<std::string>());
    EXPECT_EQ(r.x.CountCalls("glXDestroyContext"), 0u);
    EXPECT_EQ(r.x.CountCalls("XDestroyWindow"), 0u);
    // The shutdown closes no connection; the count is compared with the one taken after the
    // switch, since the mode queries had closed theirs by then.
    EXPECT_EQ(r.x.CountCalls("XCloseDisplay"), closes);
    // The scripted server still counts both contexts, which shows that they were forgotten and not
    // destroyed.
    EXPECT_EQ(r.x.LiveContexts(), 2);
    EXPECT_EQ(GFXDeviceContext::GetCurrent(), nullptr);
}

TEST(GFXDeviceFullscreenNULL, TheNULLDriversWindowCannotSwitch) {
    // Not opened yet, so the first refusal tests a device that has no window at all.
    GFXDevice device;
    EXPECT_FALSE(device.SwitchToFullscreen());  // no window target yet
    ASSERT_TRUE(GFXDeviceTestSupport::OpenNULLDevice(device));
    EXPECT_FALSE(device.SwitchToFullscreen());
    EXPECT_FALSE(device.SwitchToWindowed());
    EXPECT_FALSE(device.IsFullscreen());
    // The NULL driver has no OpenGL context, so flushing, beginning a scene and binding a frame
    // buffer are all refused, as they are without a current target.
    EXPECT_FALSE(device.FlushDriver(true));
    EXPECT_FALSE(device.BeginScene(1, 1, 1));
    EXPECT_FALSE(device.BindFBO(1));
    device.Shutdown();
}

}  // namespace

}  // namespace GFXDeviceFramesTestFile
