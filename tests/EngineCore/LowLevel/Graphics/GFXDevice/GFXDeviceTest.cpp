// The graphic device: its construction (sample directions, defaults), the forwarders before Initialize and
// under the NULL driver, the small setters, the per-draw resets, Shutdown's releases and the content dump.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "EngineCore/Kernel/ResourceTestBasics.h"
#include "EngineCore/LowLevel/Core/Math/MathUtils.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDevice.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDeviceCaps.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDeviceContext.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDeviceRecords.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDeviceState.h"
#include "EngineCore/LowLevel/Graphics/GFXMaterial.h"
#include "EngineCore/LowLevel/Graphics/GFXRenderTarget.h"
#include "EngineCore/LowLevel/Graphics/GFXVertexBuffer.h"
#include "GFXDeviceTestSupport.h"

namespace GFXDeviceTestFile {

namespace {

using namespace Nalvora::EngineCore;
using GFXDeviceTestSupport::Counted;
using GFXDeviceTestSupport::NewVertexBuffer;
using GFXDeviceTestSupport::OpenNULLDevice;
using ResourceTestSupport::LogRecorder;

// The kernel must not depend on the caller's seeds, and building it must not disturb them. Both
// seeds are set to known values, one device is constructed, and the seeds are read back. A second
// device is then constructed under another random seed and the two kernels are compared.
TEST(GFXDevice, TheAmbientOcclusionKernelIsTheSameEveryTimeAndLeavesTheGeneratorsAlone) {
    SetRandomSeed(12345);
    SetGaussianSeed(678);
    auto first = std::make_unique<GFXDevice>();
    EXPECT_EQ(GetRandomSeed(), 12345);
    EXPECT_EQ(GetGaussianSeed(), 678u);
    // Without a new seed here, equal kernels could simply come from both devices having started at
    // 12345.
    SetRandomSeed(999);
    auto second = std::make_unique<GFXDevice>();
    EXPECT_EQ(GetRandomSeed(), 999);
    // The comparison is bitwise, stricter than comparing floats: 0.0 and -0.0 would already count
    // as different.
    EXPECT_EQ(std::memcmp(first->GetAmbientOcclusionKernel(), second->GetAmbientOcclusionKernel(),
                          sizeof(Vector4) * GFXDevice::kRandomVectorCount),
              0);

    float longest = 0.0f;
    for (uint32_t i = 0; i < GFXDevice::kRandomVectorCount; ++i) {
        const Vector4& v = first->GetAmbientOcclusionKernel()[i];
        // A sample may lie on the plane z = 0 but never behind it, so the kernel covers only one
        // half space. With w exactly 0, the length below needs just x, y and z.
        EXPECT_GE(v.z, 0.0f) << i;
        EXPECT_EQ(v.w, 0.0f) << i;
        const float length = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
        // A zero vector has no direction, so each sample is checked for it separately; the maximum
        // alone would hide one.
        EXPECT_GT(length, 0.0f) << i;
        longest = std::max(longest, length);
    }
    // Lengths spread around 0.25: |gaussian(0, 0.75) + 0.25| stays below 1.
    EXPECT_LT(longest, 1.0f);
    // Not all the same direction.
    EXPECT_NE(first->GetAmbientOcclusionKernel()[0], first->GetAmbientOcclusionKernel()[1]);
}

TEST(GFXDevice, ConstructionDefaults) {
    auto device = std::make_unique<GFXDevice>();
    // Entries are indexed by the numeric value of GFXLightLimit, so they must stay in enum order.
    // If kGFXLightLimitCount grows, the missing entries become 0 and the loop expects 0 for the
    // new limits until values are added here.
    const uint32_t limits[kGFXLightLimitCount] = {3, 6, 3, 12, 3, 12, 6, 12};
    for (uint32_t i = 0; i < kGFXLightLimitCount; ++i) {
        EXPECT_EQ(device->GetLightLimit(static_cast<GFXLightLimit>(i)), limits[i]) << i;
    }
    EXPECT_EQ(device->GetDriverKind(), kGFXDriverNone);
    EXPECT_FALSE(device->IsInitialized());
    EXPECT_EQ(device->GetCaps().maxTextureUnits, 0u);
    EXPECT_EQ(device->GetTextureFilteringQuality(), 1u);
    EXPECT_EQ(device->GetAnisotropyLevel(), 1u);
    EXPECT_EQ(device->GetClearColor(), 0x000000FFu);
    EXPECT_FLOAT_EQ(device->GetPixelAspectRatio(), 1.0f);
    EXPECT_EQ(device->GetSkinningMatrices().GetCapacity(), 64u);
    EXPECT_EQ(device->GetNativeDevice(), nullptr);
    // A non-null dummy, never dereferenced here, shows that a failed GetDefaultTexture overwrites
    // its output with null. Starting from null would prove nothing.
    GFXTexture* texture = reinterpret_cast<GFXTexture*>(1);
    EXPECT_FALSE(device->GetDefaultTexture(texture));
    EXPECT_EQ(texture, nullptr);
}

// Every create forwarder, answered by a device of the given state; destroy forwarders run on slots of 7.
struct ForwarderResults {
    // One flag for each forwarder's return value; the callers decide which ones should be true in
    // their device state.
    bool createVertexBuffer, createIndexBuffer, createTexture, updateTexture, createVolume, createCube,
        createRenderBuffer, createFBO, createOffscreenFBO, bindOffscreen, createQuery, specialVertex,
        specialFragment, linked;
    // Both frame buffer destroys are expected to leave the same value, so one field stands for the
    // pair.
    uint32_t nameAfterDestroyFBO;
};

// Makes the same calls whatever state the device is in. Expectations that hold in both states are
// checked in here, while results that differ between them are returned for the caller to check.
ForwarderResults RunForwarders(GFXDevice& device) {
    ForwarderResults r{};
    uint32_t name = 0;
    uint32_t unpack = 0;
    r.createVertexBuffer = device.CreateVertexBuffer(&name, 16, 64, 0);
    r.createIndexBuffer = device.CreateIndexBuffer(&name, 2, 64, 0);
    r.createTexture = device.CreateTexture(&name, 3, 8, 8, 1, 0, 0, nullptr, 3, &unpack, nullptr, 0);
    // The name passed is whatever the create above left, which is 0 here. Under the NULL driver
    // both calls still return true, so success does not imply a nonzero name.
    r.updateTexture = device.UpdateTexture(name, 0, 0, 0, 8, 8, 0, nullptr, 3, 0);
    r.createVolume = device.CreateVolumeTexture(&name, 1, 8, 8, 4, 1, 0, 0, nullptr, 1, &unpack, nullptr);
    r.createCube = device.CreateCubeTexture(&name, 1, 8, 1, nullptr, 1);
    r.createRenderBuffer = device.CreateRenderBuffer(&name, 16, 8, 8);
    r.createFBO = device.CreateFBO(nullptr, nullptr, nullptr, &name);
    r.createOffscreenFBO = device.CreateOffscreenFBO(nullptr, nullptr, nullptr, &name);
    r.bindOffscreen = device.BindOffscreenFBO(1);
    r.createQuery = device.CreateOcclusionQuery(&name);
    r.specialVertex = device.CreateSpecialVertexProgram(7, 0);
    r.specialFragment = device.CreateSpecialFragmentProgram(40, 0);
    r.linked = device.CreateLinkedProgram(uint128{1, 0, 0, 0});
    EXPECT_EQ(name, 0u);  // nothing was made

    // Destroys: nothing to do, but the frame buffer destroys clear the name once the device is up.
    uint32_t slots[8] = {7, 7, 7, 7, 7, 7, 7, 7};
    device.DestroyVertexBuffer(&slots[0]);
    device.DestroyIndexBuffer(&slots[1]);
    device.DestroyTexture(&slots[2], &slots[3]);
    device.DestroyVolumeTexture(&slots[4], &slots[5]);
    device.DestroyCubeTexture(&slots[6]);
    device.DestroyRenderBuffer(&slots[7]);
    // Six calls cover the eight slots, because the texture and volume texture destroys take two
    // each. A 7 in every slot shows that none of them wrote through its pointers, in either state.
    for (uint32_t slot : slots) EXPECT_EQ(slot, 7u);
    // These two names stay out of the array because their result depends on the state: 7 survives
    // before Initialize, and 0 is left under the NULL driver.
    uint32_t fbo = 7;
    uint32_t offscreen = 7;
    device.DestroyFBO(&fbo);
    device.DestroyOffscreenFBO(&offscreen);
    EXPECT_EQ(fbo, offscreen);
    r.nameAfterDestroyFBO = fbo;
    return r;
}

// Runs the forwarders twice on one device, before and after opening the NULL driver, so any
// difference in the results comes from the driver state alone.
TEST(GFXDevice, ForwardersWithoutADriverAndUnderTheNULLDriver) {
    auto device = std::make_unique<GFXDevice>();
    const ForwarderResults before = RunForwarders(*device);
    EXPECT_FALSE(before.createVertexBuffer || before.createIndexBuffer || before.createTexture ||
                 before.updateTexture || before.createVolume || before.createCube || before.createRenderBuffer ||
                 before.createFBO || before.createOffscreenFBO || before.bindOffscreen || before.createQuery ||
                 before.specialVertex || before.specialFragment || before.linked);
    EXPECT_EQ(before.nameAfterDestroyFBO, 7u);

    // Fatal on failure, since everything below is meaningless on a device that did not open.
    ASSERT_TRUE(OpenNULLDevice(*device));
    const ForwarderResults null = RunForwarders(*device);
    // Textures are "made" (they keep their processor copies); nothing else is.
    EXPECT_TRUE(null.createTexture);
    EXPECT_TRUE(null.updateTexture);
    EXPECT_FALSE(null.createVertexBuffer || null.createIndexBuffer || null.createVolume || null.createCube ||
                 null.createRenderBuffer || null.createFBO || null.createOffscreenFBO || null.bindOffscreen ||
                 null.createQuery || null.specialVertex || null.specialFragment || null.linked);
    EXPECT_EQ(null.nameAfterDestroyFBO, 0u);
    // The preset 5 reveals any write: a failed query must leave the caller's count alone.
    uint32_t samples = 5;
    EXPECT_FALSE(device->GetOcclusionQueryResult(1, &samples));
    EXPECT_EQ(samples, 5u);
    EXPECT_TRUE(device->Shutdown());
}

TEST(GFXDevice, SmallSetters) {
    auto device = std::make_unique<GFXDevice>();
    // Levels above 4 are stored as 4, so 7 becomes 4 while 2, 4 and 0 are kept. The default is 1,
    // so the last row also shows that 0 is a real value and not ignored.
    const struct {
        int32_t level;
        uint8_t stored;
    } qualities[] = {{7, 4}, {2, 2}, {4, 4}, {0, 0}};
    for (const auto& q : qualities) {
        // The return value does not tell whether the level was stored: it is false here although
        // the next line reads the new level back.
        EXPECT_FALSE(device->SetTextureFilteringQuality(q.level));  // true only under OpenGL
        EXPECT_EQ(device->GetTextureFilteringQuality(), q.stored) << q.level;
    }

    // Suspending is stored only by a driver that can suspend rendering.
    device->SetRenderingSuspended(1);
    EXPECT_FALSE(device->IsRenderingSuspended());
    // The caps are copied, changed in one field and put back whole, so the other caps keep their
    // values.
    GFXDeviceCaps caps = device->GetCaps();
    caps.canSuspendRendering = 1;
    device->SetCapsForTests(caps);
    device->SetRenderingSuspended(1);
    EXPECT_TRUE(device->IsRenderingSuspended());

    // The default font is retained while held and released when replaced.
    Counted* font = Counted::New();
    Counted* other = Counted::New();
    EXPECT_TRUE(device->SetDefaultFont(font));
    EXPECT_TRUE(device->SetDefaultFont(font));  // the same object: no second reference
    // One reference belongs to the test and one to the device. Had the repeated set counted again,
    // this would be 3.
    EXPECT_EQ(font->GetReferenceCount(), 2u);
    EXPECT_TRUE(device->SetDefaultFont(other));
    EXPECT_EQ(font->GetReferenceCount(), 1u);
    // The pointer is only borrowed. It is never released here, and the live count still reaches 0
    // at the end, so GetDefaultFont adds no reference for the caller.
    RefCounter* held = nullptr;
    EXPECT_TRUE(device->GetDefaultFont(held));
    EXPECT_EQ(held, other);
    font->Release();
    other->Release();
    // The device still holds `other`; destroying it gives it back.
    EXPECT_EQ(Counted::Live(), 1);
    // Destroyed explicitly, so that the destructor has run before the live count is read. This
    // device was never initialized, so the destructor has to release the font without a Shutdown
    // call.
    device.reset();
    EXPECT_EQ(Counted::Live(), 0);
}

// Two resets are covered: ClearLightLists, which empties the lists, and
// ResetDeviceMaterialOverrides, which restores the override defaults and gives back the map
// references.
TEST(GFXDevice, PerDrawResetsKeepStorageAndReleaseMaps) {
    auto device = std::make_unique<GFXDevice>();
    GFXDevice::LightRecord light{2, 0, {0.0f, 0.0f, 1.0f}, 0.0f, 0xFFFFFFFFu};
    for (uint32_t list = 0; list < 6; ++list) device->GetActiveLights(list).Add(&light);
    for (uint32_t list = 0; list < 3; ++list) device->GetSelectedLights(list).Add(&light);
    device->ClearLightLists();
    for (uint32_t list = 0; list < 6; ++list) {
        EXPECT_EQ(device->GetActiveLights(list).GetCount(), 0u);
        // The count drops to 0 but the capacity stays at 4, so clearing keeps the storage for the
        // next draw.
        EXPECT_EQ(device->GetActiveLights(list).GetCapacity(), 4u);
    }
    for (uint32_t list = 0; list < 3; ++list) EXPECT_EQ(device->GetSelectedLights(list).GetCount(), 0u);

    Counted* maps[kGFXOverrideCount];
    for (uint32_t i = 0; i < kGFXOverrideCount; ++i) {
        maps[i] = Counted::New();
        device->SetMapOverride(static_cast<GFXMapOverride>(i), maps[i]);
        EXPECT_TRUE(device->IsMapOverrideSet(static_cast<GFXMapOverride>(i)));
        // One reference from New and one taken by the override slot.
        EXPECT_EQ(maps[i]->GetReferenceCount(), 2u);
    }
    // Each slot gets its own value, from 0x11223344 to 0x1122334B, and none is 0, so a slot missed
    // by the reset would show.
    for (uint32_t i = 0; i < 8; ++i) device->SetColorOverride(i, 0x11223344u + i);
    device->SetOpacityOverride(0.5f, 0.25f);
    // Iterating by reference matters: the writes must reach the device's own frame state, not
    // copies.
    for (GFXDevice::TexCoordTransform& t : device->GetFrameStateForTests().effectMapTexTransforms) {
        t = GFXDevice::TexCoordTransform{{0.5f, 0.5f}, {2.0f, 3.0f}, {0.5f, 0.5f, 1.0f}};
    }
    ResetDeviceMaterialOverrides(device.get());
    for (uint32_t i = 0; i < kGFXOverrideCount; ++i) {
        EXPECT_EQ(device->GetMapOverride(static_cast<GFXMapOverride>(i)), nullptr);
        EXPECT_FALSE(device->IsMapOverrideSet(static_cast<GFXMapOverride>(i)));
        // Only the test's reference is left, and releasing it on the next line destroys the map.
        // The live count of 0 at the end depends on both.
        EXPECT_EQ(maps[i]->GetReferenceCount(), 1u);
        maps[i]->Release();
    }
    for (uint32_t i = 0; i < 8; ++i) EXPECT_EQ(device->GetColorOverride(i), 0u);
    EXPECT_EQ(device->GetOpacityOverride(), 0.0f);
    EXPECT_EQ(device->GetOpacityOverrideWeight(), 0.0f);
    for (uint32_t map = 0; map < 2; ++map) {
        const GFXDevice::TexCoordTransform& t = device->GetEffectMapTexTransform(map);
        // The neutral transform has scale 1, not 0, so clearing the record to zeros would fail
        // here. The expected vector is in parentheses because the macro would otherwise split it
        // at its commas.
        EXPECT_EQ(std::vector<float>({t.offset[0], t.offset[1], t.scale[0], t.scale[1], t.rotation[0],
                                      t.rotation[1], t.rotation[2]}),
                  (std::vector<float>{0.0f, 0.0f, 1.0f, 1.0f, 0.0f, 0.0f, 0.0f}));
    }
    EXPECT_EQ(Counted::Live(), 0);
}

// Follows one device through opening, Present, Shutdown and a second Shutdown. The order matters:
// the objects added after Present are there for Shutdown to release.
TEST(GFXDevice, TheNULLDriverMakesItsWindowContextCurrentAndShutdownReleasesEverything) {
    auto device = std::make_unique<GFXDevice>();
    {
        LogRecorder log;
        ASSERT_TRUE(OpenNULLDevice(*device));
        std::vector<std::string> texts;
        for (const auto& line : log.Get()) texts.push_back(line.text);
        // After the start-up report (whose full text the window tests check).
        const std::string rule(44, '-');
        // Must be fatal: with fewer than five lines, texts.end() - 5 would point before the
        // beginning.
        ASSERT_GE(texts.size(), 5u);
        EXPECT_EQ(std::vector<std::string>(texts.end() - 5, texts.end()),
                  (std::vector<std::string>{"Window created : 320x200", rule, "Using NULL device driver", rule,
                                            "Graphic device initialized !"}));
    }
    GFXRenderTarget* window = device->GetWindowRenderTarget();
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->GetReferenceCount(), 2u);  // current and window target
    GFXDeviceContext* context = window->GetWindowContext();
    ASSERT_NE(context, nullptr);
    EXPECT_EQ(GFXDeviceContext::GetCurrent(), context);
    EXPECT_EQ(GFXDeviceContext::GetDriverKind(), static_cast<uint32_t>(kGFXDriverNULL));
    EXPECT_EQ(context->GetDevice(), device.get());
    // Matches the width in the logged "320x200".
    EXPECT_EQ(context->GetWindowBinding().width, 320u);
    // No texture limits under the NULL driver, so no anisotropy.
    EXPECT_EQ(device->GetCaps().maxTextureUnits, 8u);
    EXPECT_EQ(device->GetCaps().maxAnisotropy, 0u);

    // Present resets and flushes the current context.
    context->SetState(kGFXStateBlendEnable, 1);
    EXPECT_TRUE(device->Present());
    EXPECT_EQ(context->GetDirtyWord(0), 0u);
    // The 1 set just before does not survive: Present resets the state first, so 0 is what gets
    // applied, and no dirty bits remain in the first word.
    EXPECT_EQ(context->GetAppliedState(kGFXStateBlendEnable), 0u);
    EXPECT_EQ(context->GetStageCount(), 8u);

    // Generated buffers and the default font are released at Shutdown.
    GFXVertexBuffer* quad = NewVertexBuffer();
    // The extra reference keeps the buffer alive through Shutdown, so its count can still be read
    // afterwards. Shutdown gives up the one held for the map, which leaves 1.
    quad->AddRef();
    ASSERT_TRUE(device->GetQuadVertexBuffers().Add(42, quad));
    Counted* font = Counted::New();
    device->SetDefaultFont(font);
    // The device is now the font's only owner, so the live count of 0 after Shutdown proves that
    // it let go.
    font->Release();
    LogRecorder log;
    EXPECT_TRUE(device->Shutdown());
    EXPECT_EQ(quad->GetReferenceCount(), 1u);
    EXPECT_EQ(device->GetQuadVertexBuffers().GetCount(), 0u);
    // Shutdown frees the key storage too, unlike the per-draw clears, which keep their capacity.
    EXPECT_EQ(device->GetQuadVertexBuffers().GetKeys().GetCapacity(), 0u);
    EXPECT_EQ(Counted::Live(), 0);
    quad->Release();
    // The test took no reference on the window target, so the window and context pointers fetched
    // earlier must not be used from here on.
    EXPECT_EQ(device->GetWindowRenderTarget(), nullptr);
    EXPECT_EQ(device->GetRenderTarget(), nullptr);
    EXPECT_EQ(GFXDeviceContext::GetCurrent(), nullptr);
    ASSERT_EQ(log.Get().size(), 2u);
    EXPECT_EQ(log.Get()[0].text, "Graphic device shutting down...");
    EXPECT_EQ(log.Get()[1].text, "Graphic device shut down...");
    // A second Shutdown logs nothing.
    EXPECT_TRUE(device->Shutdown());
    EXPECT_EQ(log.Get().size(), 2u);
}

// Switching to no target must drop the current reference, the current context and the collected
// lights, and switching back must restore the first two.
TEST(GFXDevice, RenderTargetSwitchReleasesTheDrawObjects) {
    auto device = std::make_unique<GFXDevice>();
    ASSERT_TRUE(OpenNULLDevice(*device));
    GFXRenderTarget* window = device->GetWindowRenderTarget();
    GFXDevice::LightRecord light{0, 0, {0.0f, 0.0f, 0.0f}, 1.0f, 0xFF0000FFu};
    device->GetActiveLights(2).Add(&light);
    EXPECT_TRUE(device->SetRenderTarget(nullptr));
    EXPECT_EQ(GFXDeviceContext::GetCurrent(), nullptr);
    EXPECT_EQ(device->GetActiveLights(2).GetCount(), 0u);
    // Only the current-target reference is given up, from 2 to 1. The device still holds the
    // window target, which is why the same pointer can be set again below.
    EXPECT_EQ(window->GetReferenceCount(), 1u);
    EXPECT_TRUE(device->SetRenderTarget(window));
    EXPECT_EQ(GFXDeviceContext::GetCurrent(), window->GetWindowContext());
    EXPECT_EQ(window->GetReferenceCount(), 2u);
    EXPECT_TRUE(device->Shutdown());
}

// The dump works on a device that was never initialized and reports zero for each kind of object.
TEST(GFXDevice, ContentDumpLines) {
    auto device = std::make_unique<GFXDevice>();
    LogRecorder log;
    device->DumpContent();
    const std::string rule(56, '=');
    std::vector<std::string> texts;
    for (const auto& line : log.Get()) {
        EXPECT_EQ(line.level, 'M');
        EXPECT_EQ(line.category, kLogCategoryDebug);
        texts.push_back(line.text);
    }
    // Compares the whole output, so order and spacing count. The double space after "index" and
    // the padding after "textures:" line the numbers up in one column.
    EXPECT_EQ(texts, (std::vector<std::string>{rule, "Dumping Graphic Device Content :", rule,
                                              "Active vertex buffers: 0", "Active index  buffers: 0",
                                              "Active render buffers: 0", "Active textures:       0", rule}));
}

}  // namespace

}  // namespace GFXDeviceTestFile
