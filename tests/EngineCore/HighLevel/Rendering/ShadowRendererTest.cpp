// The shadow renderer on the recorded OpenGL device: its options per driver kind, the reconciling of the requests
// with the device, a buffer that cannot be made, the light records of point and clipped lights, the casters and
// receiver subsets of a frame (which allocates nothing once warm) and the fitting of cascades and point faces.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "EngineCore/HighLevel/Rendering/ShadowRenderer.h"
#include "EngineCore/LowLevel/Core/Base/Memory.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDeviceCaps.h"
#include "RenderingTestSupport.h"
#include "ShadowRendererTestSupport.h"

namespace {

using namespace Nalvora::EngineCore;
using GFXDeviceTestSupport::Texts;
using ResourceTestSupport::LogRecorder;
using ShadowRendererTestSupport::FillFrameLists;
using ShadowRendererTestSupport::LookingAlong;
using ShadowRendererTestSupport::NegatedZ;
using ShadowRendererTestSupport::ShadowSceneBuilder;

// Lets the case tables hold driver kinds as plain integers, which SCOPED_TRACE can print when a
// case fails.
constexpr GFXDriverKind Kind(int kind) { return static_cast<GFXDriverKind>(kind); }

// Counts the lines equal to the whole text. A line that only contains it does not count, so the
// sizes and numbers inside a message are checked too.
size_t Count(const std::vector<std::string>& lines, const std::string& text) {
    return static_cast<size_t>(std::count(lines.begin(), lines.end(), text));
}

// Runs the shadow renderer either through PrepareFrame or stage by stage on records filled by
// hand. The stages read what earlier ones left in the renderer, so a test that skips PrepareFrame
// has to call them in order.
class ShadowRendererTest : public RenderingTestSupport::RendererFixture {
protected:
    void SetUp() override {
        // The base class goes first: the scene and the renderer used below are its members.
        RendererFixture::SetUp();
        builder = std::make_unique<ShadowSceneBuilder>(scene);
        shadows = renderer->GetShadowRenderer();
        ASSERT_NE(shadows, nullptr);
    }
    void TearDown() override {
        // The device shuts down as the OpenGL driver it was opened as.
        device->SetDriverKindForTests(kGFXDriverOpenGL);
        // The builder was made over the fixture's scene, so it goes before the base class takes
        // the fixture down.
        builder.reset();
        RendererFixture::TearDown();
    }
    // The recorded driver with hardware depth comparison, as Mesa reports it.
    void CompareInHardware() {
        // The caps are copied, changed and set as a whole, so those not named here keep their
        // values.
        GFXDeviceCaps caps = device->GetCaps();
        caps.hasShadowCompare = 1;
        caps.hardwareRendering = 1;
        device->SetCapsForTests(caps);
    }
    // The renderer's view of the scene from its camera (at (0, 0, 10) looking down -Z).
    void View() {
        // A failed ASSERT in this helper leaves only the helper; the calling test would go on
        // without a view.
        ASSERT_TRUE(renderer->Render(scene, true));
        ASSERT_TRUE(renderer->SetupCamera(camera, nullptr, nullptr));
    }
    // A record of the kind for the light, filled by hand.
    ShadowRenderer::LightRecord& Record(uint32_t index, Object* light, uint8_t kind, const Quaternion& rotation) {
        Array<ShadowRenderer::LightRecord>& records = shadows->GetLightRecords();
        // The list grows just far enough to hold the index: index 0 on an empty list adds one
        // record, and a second call for index 0 adds none.
        if (records.GetCount() <= index) records.AddEmpty(index + 1 - records.GetCount());
        ShadowRenderer::LightRecord& record = records[index];
        record.light = light;
        record.kind = kind;
        record.rotation = rotation;
        // The direction is derived from the rotation, so the two cannot disagree; the identity
        // rotation gives (0, 0, -1).
        record.direction = NegatedZ(rotation);
        record.position = light->GetTransform().GetGlobalTranslation();
        record.range = 10.0f;
        // Only the fields above are written. A record filled a second time keeps its casters,
        // splits and matrices until a later stage replaces them.
        return record;
    }

    std::unique_ptr<ShadowSceneBuilder> builder;
    // Borrowed from the renderer, which owns it; it is not released here.
    ShadowRenderer* shadows = nullptr;
};

// Each setter returns the value it stored, which may differ from the request, and the getters must
// report the same value afterwards.
TEST_F(ShadowRendererTest, OptionsStoreTheirClampedValuesByDriverKind) {
    struct Case {
        int kind;
        uint32_t sevenBuffers;  // what a request of 7 buffers stores
        uint32_t size4096;      // what a request of 4096 texels stores
    };
    // A request of 7 buffers becomes 4 on kind 1 and 2 on kinds 4 and 12; 4096 texels are cut to
    // 1024 on kind 4 alone.
    const Case cases[] = {{1, 4, 4096}, {4, 2, 1024}, {12, 2, 4096}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        device->SetDriverKindForTests(Kind(c.kind));
        EXPECT_EQ(shadows->SetBufferCount(0), 1u);
        EXPECT_EQ(shadows->SetBufferCount(7), c.sevenBuffers);
        EXPECT_EQ(shadows->GetBufferCount(), c.sevenBuffers);
        // Two buffers are within the limit of all three kinds. Kinds 1 and 12 still store 4096
        // with two buffers requested: the setter does not apply the two-buffer limit, which
        // UpdateSettings puts on the active size.
        EXPECT_EQ(shadows->SetBufferCount(2), 2u);
        EXPECT_EQ(shadows->SetBufferSize(64), 128u);
        EXPECT_EQ(shadows->SetBufferSize(4096), c.size4096);
        EXPECT_EQ(shadows->GetBufferSize(), c.size4096);
        EXPECT_EQ(shadows->SetPCFSampleCount(5), 4u);
        // Counts go down to a supported one, not to the nearest: 3 is closer to 4 but gives 0,
        // just as 5 gives 4 and 200 gives 8.
        EXPECT_EQ(shadows->SetPCFSampleCount(3), 0u);
        EXPECT_EQ(shadows->SetPCFSampleCount(200), 8u);
        EXPECT_EQ(shadows->GetPCFSampleCount(), 8u);
    }
    // The renderer's own requests until a game sets its options.
    Renderer fresh;
    // A new renderer is needed here because the loop has changed the requests of the fixture's
    // own.
    EXPECT_EQ(fresh.GetShadowRenderer()->GetBufferCount(), 3u);
    EXPECT_EQ(fresh.GetShadowRenderer()->GetPCFSampleCount(), 4u);
}

TEST_F(ShadowRendererTest, FourCascadesOnADeviceOfOneAreAnnouncedOnce) {
    // Driver kind 5 without depth textures keeps one cascade.
    device->SetDriverKindForTests(Kind(5));
    GFXDeviceCaps caps = device->GetCaps();
    caps.hasDepthTextures = 0;
    device->SetCapsForTests(caps);
    // The request is stored as 4 although the device can keep only one cascade; the cut shows up
    // in the active count after UpdateSettings.
    EXPECT_EQ(shadows->SetBufferCount(4), 4u);
    LogRecorder log;
    EXPECT_TRUE(shadows->UpdateSettings());
    EXPECT_TRUE(shadows->UpdateSettings());
    // The second update finds the active count already at 1 and must stay silent. Comparing the
    // active count with the stored request of 4 would log the switch on each update.
    EXPECT_EQ(Count(Texts(log), "Switching to 1 shadow cascades"), 1u);
    EXPECT_EQ(shadows->GetActiveCascadeCount(), 1u);
}

TEST_F(ShadowRendererTest, ReconcilingSwitchesPCFSoftnessAndBufferSize) {
    CompareInHardware();
    GFXDeviceCaps caps = device->GetCaps();
    // Sets the ceiling that the request of 4096 texels meets further down.
    caps.maxTextureSize = 4096;
    device->SetCapsForTests(caps);
    LogRecorder log;
    ASSERT_TRUE(shadows->UpdateSettings());
    // The whole list is compared, so an extra message or a changed order fails as well. Three
    // cascades and PCF4 are the requests a new renderer starts with.
    EXPECT_EQ(Texts(log), (std::vector<std::string>{"Switching to 1-1 shadow blur downscale factors",
                                                    "Switching to 1024x1024 shadow buffers",
                                                    "Switching to 3 shadow cascades", "Switching to PCF4 shadows"}));
    // This buffer is the probe for the steps below: its presence in the list tells whether a
    // switch kept the buffers or dropped them.
    ASSERT_TRUE(shadows->AddShadowBuffer());

    // PCF alone keeps the buffers.
    log.Clear();
    shadows->SetPCFSampleCount(8);
    ASSERT_TRUE(shadows->UpdateSettings());
    EXPECT_EQ(Texts(log), (std::vector<std::string>{"Switching to PCF8 shadows"}));
    EXPECT_EQ(shadows->GetShadowBuffers().GetCount(), 1u);

    // Soft shadows come with their masks at half the 64 x 48 window, and go with them.
    shadows->EnableScreenSpaceBlur(false);
    // Settling on hard shadows and then clearing the log gives the switch to soft a known start,
    // so that the next list holds its messages alone.
    ASSERT_TRUE(shadows->UpdateSettings());
    EXPECT_FALSE(shadows->IsSoftShadowsActive());
    log.Clear();
    shadows->EnableScreenSpaceBlur(true);
    ASSERT_TRUE(shadows->UpdateSettings());
    EXPECT_EQ(Texts(log),
              (std::vector<std::string>{"Switching to soft shadows", "Created Soft Shadow Textures : 32x24"}));
    ASSERT_NE(shadows->GetSoftShadowTexture(0), nullptr);
    EXPECT_EQ(shadows->GetSoftShadowTexture(1)->GetWidth(), 32u);
    EXPECT_NE(shadows->GetSoftShadowFBO(1), 0u);
    log.Clear();
    shadows->EnableScreenSpaceBlur(false);
    ASSERT_TRUE(shadows->UpdateSettings());
    EXPECT_EQ(Texts(log), (std::vector<std::string>{"Switching to hard shadows"}));
    // The masks, their depth texture and their frame buffers go together, and the getters then
    // give null or 0 rather than stale handles.
    EXPECT_EQ(shadows->GetSoftShadowTexture(0), nullptr);
    EXPECT_EQ(shadows->GetSoftShadowDepthTexture(), nullptr);
    EXPECT_EQ(shadows->GetSoftShadowFBO(0), 0u);
    // Switching between soft and hard touches only the masks; the shadow buffer added earlier is
    // still there.
    EXPECT_EQ(shadows->GetShadowBuffers().GetCount(), 1u);

    // One buffer may take the device's largest texture, two stop at 1024; each size drops the buffers.
    log.Clear();
    // The count has to be 1 before the update, since with two buffers the active size would stop
    // at 1024.
    shadows->SetBufferCount(1);
    shadows->SetBufferSize(4096);
    ASSERT_TRUE(shadows->UpdateSettings());
    EXPECT_EQ(Count(Texts(log), "Switching to 4096x4096 shadow buffers"), 1u);
    EXPECT_EQ(shadows->GetActiveBufferSize(), 4096u);
    EXPECT_EQ(shadows->GetShadowBuffers().GetCount(), 0u);
    shadows->SetBufferCount(2);
    // Only the count has changed. The request is still 4096, and the update brings the active size
    // down to 1024 by itself. The log was cleared before the 4096 step, so the 1024 line from the
    // start of the test is not counted.
    ASSERT_TRUE(shadows->UpdateSettings());
    EXPECT_EQ(Count(Texts(log), "Switching to 1024x1024 shadow buffers"), 1u);
    EXPECT_EQ(shadows->GetActiveBufferSize(), 1024u);
}

TEST_F(ShadowRendererTest, ABufferWhoseFrameBufferFailsReleasesItsDepthTextureOnce) {
    // Settles the active buffer size first, which AddShadowBuffer uses for its textures.
    ASSERT_TRUE(shadows->UpdateSettings());
    gl->gl.SetFramebufferStatus(GL_FRAMEBUFFER_UNSUPPORTED_EXT);
    LogRecorder log;
    EXPECT_FALSE(shadows->AddShadowBuffer());
    // The failed buffer stays in the list as a record with a null depth texture, so code that
    // walks the list must expect null there.
    ASSERT_EQ(shadows->GetShadowBuffers().GetCount(), 1u);
    EXPECT_EQ(shadows->GetShadowBuffers()[0].depthTexture, nullptr);
    EXPECT_EQ(Count(Texts(log), "Created depth shadow texture : 1024x1024"), 0u);
    // Removing the record releases nothing a second time (the sanitizer would stop a second release).
    shadows->ReleaseBuffers();
    EXPECT_EQ(shadows->GetShadowBuffers().GetCount(), 0u);
    gl->gl.SetFramebufferStatus(GL_FRAMEBUFFER_COMPLETE_EXT);
    EXPECT_TRUE(shadows->AddShadowBuffer());
    // The log has run since before the failed attempt, so a count of 1 means that only the
    // complete buffer was announced.
    EXPECT_EQ(Count(Texts(log), "Created depth shadow texture : 1024x1024"), 1u);
}

// The light is turned on all three axes, so faces built along the world's axes would fail the
// comparison with the light's own frame.
TEST_F(ShadowRendererTest, APointLightGivesSixFacesLookingSixWaysOnOpenGLOnly) {
    CompareInHardware();
    Object* caster = builder->Shape(Vector3(0.0f, 0.0f, 0.0f));
    Object* ground = builder->Shape(Vector3(0.0f, -2.0f, 0.0f));
    // A turned light: its faces follow its own frame, not the world's.
    Quaternion turn;
    turn.SetEulerAngles(0.3f, 0.7f, -0.2f);
    Object* light = builder->Light(kLightKindPoint, Vector3(0.0f, 3.0f, 0.0f), turn);
    View();
    FillFrameLists(*shadows, {caster, ground}, {caster, ground}, {light});
    ASSERT_TRUE(shadows->PrepareFrame(camera));
    ASSERT_EQ(shadows->GetLightRecordCount(), 6u);
    std::vector<Vector3> directions;
    for (uint32_t i = 0; i < 6; ++i) {
        const ShadowRenderer::LightRecord& record = shadows->GetLightRecord(i);
        SCOPED_TRACE(i);
        EXPECT_EQ(record.kind, ShadowRenderer::kRecordPointFace);
        const Vector3 expected = NegatedZ(record.rotation);
        EXPECT_NEAR((record.direction - expected).GetLength(), 0.0f, 1e-5f);
        // Two perpendicular unit directions are about 1.41 apart and two opposite ones 2, while
        // equal ones are 0 apart. A distance above 1 therefore means that the faces look different
        // ways.
        for (const Vector3& other : directions) EXPECT_GT((record.direction - other).GetLength(), 1.0f);
        // Each face looks along an axis of the light's own frame.
        float frame[9];
        Matrix44::GetRotation(turn, frame);
        float largest = 0.0f;
        for (int axis = 0; axis < 3; ++axis) {
            // The rotation comes as nine floats, with three neighbouring ones for each axis of the
            // light's frame.
            const Vector3 column(frame[3 * axis], frame[3 * axis + 1], frame[3 * axis + 2]);
            // The absolute value lets a face look either way along an axis. Together with the
            // distance check above, six faces on three axes must be both ways of each.
            largest = std::max(largest, std::fabs(Dot(record.direction, column)));
        }
        EXPECT_NEAR(largest, 1.0f, 1e-5f);
        directions.push_back(record.direction);
    }
    // The first face looks the light's own way; the order of the other five is left open.
    EXPECT_NEAR(Dot(directions[0], NegatedZ(turn)), 1.0f, 1e-5f);

    // Other drivers skip point lights.
    device->SetDriverKindForTests(kGFXDriverNULL);
    // The frame lists still hold the point light. With it skipped no record is built, so the call
    // returns false and the count falls from 6 to 0.
    EXPECT_FALSE(shadows->BuildLightRecords());
    EXPECT_EQ(shadows->GetLightRecordCount(), 0u);
}

TEST_F(ShadowRendererTest, LightsOutsideTheViewGoAndClipRectanglesTurnWithTheDisplay) {
    CompareInHardware();
    Object* caster = builder->Shape(Vector3(0.0f, 0.0f, 0.0f));
    Object* outside = builder->Light(kLightKindDirectional, Vector3(0.0f, 5.0f, 0.0f));
    // Its x runs from 1 to 2 and the view ends at 1, so the rectangle only touches the edge and
    // the light is dropped.
    outside->GetLightAttributes()->SetShadowClipRectangle(1.0f, -1.0f, 2.0f, 1.0f);
    Object* turned = builder->Light(kLightKindDirectional, Vector3(0.0f, 5.0f, 0.0f));
    turned->GetLightAttributes()->SetShadowClipRectangle(-1.0f, -0.5f, 0.5f, 1.0f);
    device->SetViewportRotation(90);
    View();
    FillFrameLists(*shadows, {caster}, {caster}, {outside, turned});
    ASSERT_TRUE(shadows->PrepareFrame(camera));
    // The light list itself is reduced to the survivors, and a directional light takes one record
    // however many cascades it has.
    ASSERT_EQ(shadows->GetShadowLights().GetCount(), 1u);
    EXPECT_EQ(shadows->GetShadowLights()[0], turned);
    ASSERT_EQ(shadows->GetLightRecordCount(), 1u);
    const float* stored = shadows->GetLightRecord(0).clipRectangle;
    // The quarter turn sends (x, y) to (y, -x). With x in -1..0.5 and y in -0.5..1, the new x
    // takes the old y range, -0.5..1, and the new y is the negated x range, also -0.5..1.
    EXPECT_EQ(std::vector<float>(stored, stored + 4), (std::vector<float>{-0.5f, -0.5f, 1.0f, 1.0f}));
}

TEST_F(ShadowRendererTest, CastersAreFilteredBySizeScopeAndTheVolumeTheirShadowSweeps) {
    Object* light = builder->Light(kLightKindDirectional, Vector3(0.0f, 0.0f, 20.0f));
    Object* seen = builder->Shape(Vector3(0.0f, 0.0f, 0.0f));
    Object* atCamera = builder->Shape(Vector3(0.0f, 0.0f, 10.0f));
    // Behind the camera (at z 10, looking down -Z), with the light shining down -Z through the view.
    Object* behind = builder->Shape(Vector3(0.0f, 0.0f, 14.0f));
    View();
    FillFrameLists(*shadows, {seen, atCamera, behind}, {seen}, {light});
    ASSERT_TRUE(shadows->SetCamera(camera));
    ASSERT_TRUE(shadows->ComputeCasterSizeFactors());
    // Entries follow the order of the caster list, so entry 1 is the shape at the camera's own
    // position. Its factor is 0, below the minimum size, which keeps it out of the record's
    // casters.
    EXPECT_EQ(shadows->GetCasterEntries()[1].sizeFactor, 0.0f);
    EXPECT_GT(shadows->GetCasterEntries()[0].sizeFactor, shadows->GetMinCasterSize());

    Record(0, light, ShadowRenderer::kRecordDirectional, Quaternion());
    ASSERT_TRUE(shadows->CollectCasters(0));
    // This reference is read again after the second collection. That works because filling record
    // 0 anew does not grow the record list.
    const Array<Object*>& casters = shadows->GetLightRecord(0).casters;
    EXPECT_EQ(casters.GetCount(), 2u);
    EXPECT_NE(casters.Find(seen), Array<Object*>::kInvalidIndex);
    EXPECT_NE(casters.Find(behind), Array<Object*>::kInvalidIndex);

    // Shining the other way, the shadow behind the camera never reaches the view.
    Quaternion back;
    // Half a turn makes the light shine along +Z. The shape at z 14 then throws its shadow away
    // from the view, which begins at z 10 and runs towards -Z.
    back.SetEulerAngles(0.0f, 3.1415927f, 0.0f);
    Record(0, light, ShadowRenderer::kRecordDirectional, back);
    ASSERT_TRUE(shadows->CollectCasters(0));
    EXPECT_EQ(casters.Find(behind), Array<Object*>::kInvalidIndex);

    // A light lighting only its parent, without a parent, casts nothing.
    light->GetLightAttributes()->SetFlags(light->GetLightAttributes()->GetFlags() | kLightScopeParent);
    EXPECT_FALSE(shadows->CollectCasters(0));
}

TEST_F(ShadowRendererTest, ReceiverSubsetsAreKeyedOnceAndAWarmFrameAllocatesNothing) {
    CompareInHardware();
    // Both receivers share one mesh of two subsets, so the keys must tell the objects apart and
    // not just the meshes.
    GFXMesh* twoSubsets = builder->Mesh(2);
    Object* first = builder->Shape(Vector3(-1.0f, 0.0f, 0.0f), twoSubsets);
    Object* second = builder->Shape(Vector3(1.0f, 0.0f, 0.0f), twoSubsets);
    Object* sun = builder->Light(kLightKindDirectional, Vector3(0.0f, 5.0f, 0.0f), LookingAlong(Vector3(0.2f, -1.0f, -0.3f)));
    Object* moon = builder->Light(kLightKindDirectional, Vector3(0.0f, 5.0f, 0.0f), LookingAlong(Vector3(-0.4f, -1.0f, 0.1f)));
    View();
    FillFrameLists(*shadows, {first, second}, {first, second}, {sun});
    ASSERT_TRUE(shadows->PrepareFrame(camera));
    // A key holds the receiver's index in the upper 16 bits and the subset in the lower 16:
    // 0x10001 is subset 1 of the second receiver.
    const std::vector<uint32_t> keys = {0x00000u, 0x00001u, 0x10000u, 0x10001u};
    auto recordKeys = [&](uint32_t record) {
        const Array<uint32_t>& list = shadows->GetLightRecord(record).renderInfoKeys;
        return std::vector<uint32_t>(list.begin(), list.end());
    };
    EXPECT_EQ(recordKeys(0), keys);
    ASSERT_EQ(shadows->GetRenderInfos().GetCount(), 4u);
    EXPECT_EQ(shadows->GetRenderInfos().GetValueAt(2).object, second);
    EXPECT_EQ(shadows->GetRenderInfos().GetValueAt(3).subsetIndex, 1u);

    // A second light adds the same keys to its own list, no entry.
    FillFrameLists(*shadows, {first, second}, {first, second}, {sun, moon});
    ASSERT_TRUE(shadows->PrepareFrame(camera));
    ASSERT_EQ(shadows->GetLightRecordCount(), 2u);
    EXPECT_EQ(recordKeys(1), keys);
    // Entries belong to a receiver and its subset, not to a light. Two receivers of two subsets
    // make four entries for one light or for two.
    EXPECT_EQ(shadows->GetRenderInfos().GetCount(), 4u);

    // Warm frames: the next allocation would fail, and it is still pending after three frames.
    const uint32_t records = shadows->GetLightRecords().GetCount();
    // Arms a single failure. Had a frame allocated through Memory, it would have used the failure
    // up, and the probe after the loop would succeed.
    Memory::FailNextAllocations(1);
    for (int frame = 0; frame < 3; ++frame) {
        FillFrameLists(*shadows, {first, second}, {first, second}, {sun, moon});
        EXPECT_TRUE(shadows->PrepareFrame(camera));
    }
    void* pending = Memory::Alloc(8, kMemoryTagNone, __FILE__, __LINE__);
    // Disarmed before the check, so that a failure nobody used cannot hit a later allocation.
    Memory::FailNextAllocations(0);
    EXPECT_EQ(pending, nullptr);
    // Reached with a block only when the check above has failed; it is freed so that the test does
    // not leak as well.
    if (pending != nullptr) Memory::Free(pending, 8, kMemoryTagNone);
    EXPECT_EQ(shadows->GetLightRecords().GetCount(), records);
    EXPECT_EQ(recordKeys(1), keys);
}

TEST_F(ShadowRendererTest, CascadeSplitsMixUniformAndWeightedSlicesAndKeepTheirMinimumSpacing) {
    shadows->SetBufferCount(4);
    ASSERT_TRUE(shadows->UpdateSettings());
    ASSERT_EQ(shadows->GetActiveCascadeCount(), 4u);
    Object* light = builder->Light(kLightKindDirectional, Vector3());
    ShadowRenderer::LightRecord& record = Record(0, light, ShadowRenderer::kRecordDirectional, Quaternion());
    struct Case {
        float range;
        float splits[4];
    };
    // Over 100 units the slices are 15, 22.5, 27.5 and 35 deep, growing with distance, where an
    // even cut would make each 25. Over 2 units an even cut would step by 0.5, so the minimum
    // spacing of 1 takes over and the splits run past the range to 4.
    const Case cases[] = {{100.0f, {15.0f, 37.5f, 65.0f, 100.0f}}, {2.0f, {1.0f, 2.0f, 3.0f, 4.0f}}};
    for (const Case& c : cases) {
        record.rangeStart = 0.0f;
        record.rangeEnd = c.range;
        ASSERT_TRUE(shadows->ComputeSplitDistances(0));
        for (int i = 0; i < 4; ++i) EXPECT_FLOAT_EQ(record.splitDistances[i], c.splits[i]) << c.range << " " << i;
    }
}

TEST_F(ShadowRendererTest, ConstantSamplingMovesTheViewInWholeTexels) {
    struct Case {
        float value;
        float texel;
        float snapped;
    };
    // Values go to the nearest multiple of the texel, and halves go down: 1.5 gives 1, 2.5 gives 2
    // and -0.5 gives -1. With a texel of 0.5, 1.25 is 2.5 texels, which snaps to 2 texels, or 1.0.
    const Case cases[] = {{1.5f, 1.0f, 1.0f}, {2.5f, 1.0f, 2.0f}, {-0.5f, 1.0f, -1.0f},
                          {1.6f, 1.0f, 2.0f}, {1.25f, 0.5f, 1.0f}, {-1.2f, 0.5f, -1.0f}};
    for (const Case& c : cases) EXPECT_EQ(ShadowRenderer::SnapToTexel(c.value, c.texel), c.snapped) << c.value;

    shadows->EnableConstantSampling(true);
    ASSERT_TRUE(shadows->UpdateSettings());
    Object* light = builder->Light(kLightKindDirectional, Vector3(), LookingAlong(Vector3(0.3f, -1.0f, 0.45f)));
    Object* caster = builder->Shape(Vector3(0.3f, 0.2f, 1.0f));
    View();
    FillFrameLists(*shadows, {caster}, {caster}, {light});
    // PrepareFrame is not used here, so the stages the fit depends on are run by hand: the camera,
    // the casters' size factors, then the receivers' bounds.
    ASSERT_TRUE(shadows->SetCamera(camera));
    ASSERT_TRUE(shadows->ComputeCasterSizeFactors());
    ASSERT_TRUE(shadows->ComputeReceiverBounds());
    // The reference stays on record 0, so it shows the slices and matrices that
    // FitDirectionalLight writes afterwards.
    const ShadowRenderer::LightRecord& record = Record(0, light, ShadowRenderer::kRecordDirectional,
                                                       light->GetTransform().GetGlobalRotation());
    ASSERT_TRUE(shadows->FitDirectionalLight(0));
    ASSERT_EQ(record.cascadeCount, 3u);
    for (uint32_t c = 0; c < record.cascadeCount; ++c) {
        const Vector3* corners = record.sliceCorners[c];
        // The longer of the slice's diagonal, from a near corner to the opposite far one, and the
        // far face's diagonal. Neither length changes when the slice only moves or turns, so the
        // texel size holds still with the camera.
        const float extent = std::max((corners[0] - corners[6]).GetLength(), (corners[4] - corners[6]).GetLength());
        const float texel = extent / shadows->GetActiveBufferSize();
        for (int i = 12; i < 15; ++i) {
            // Elements 12 to 14 are the view's translation. Divided by the texel they must be
            // whole numbers; the tolerance of a hundredth of a texel covers float rounding.
            const float units = record.viewMatrices[c].m[i] / texel;
            EXPECT_NEAR(units, std::round(units), 1e-2f) << c << " " << i;
        }
        // A square of the extent's side centred on the view.
        EXPECT_NEAR(record.projectionMatrices[c].m[0], 2.0f / extent, 1e-5f);
    }
}

TEST_F(ShadowRendererTest, PointsAtOneDepthGetATenthBothWaysAndPointFacesKeepTheirDepthRange) {
    // A light looking straight down onto a flat caster in a view squeezed to the plane y = 0: all sixteen points
    // of the fit lie at one depth.
    ASSERT_TRUE(shadows->UpdateSettings());
    Object* light = builder->Light(kLightKindDirectional, Vector3(0.0f, 5.0f, 0.0f), LookingAlong(Vector3(0.0f, -1.0f, 0.0f)));
    Object* flat = builder->Shape(Vector3(0.0f, 0.0f, 0.0f), builder->Mesh(1, Vector3(1.0f, 0.0f, 1.0f)));
    View();
    FillFrameLists(*shadows, {flat}, {flat}, {light});
    ASSERT_TRUE(shadows->SetCamera(camera));
    // A copy of the camera's frustum with its four side planes replaced; the near and far planes
    // stay as SetCamera left them.
    Frustum squeezed = shadows->GetCameraFrustum();
    squeezed.planes[kFrustumPlaneRight] = Plane(Vector3(-1.0f, 0.0f, 0.0f), 5.0f);
    squeezed.planes[kFrustumPlaneLeft] = Plane(Vector3(1.0f, 0.0f, 0.0f), 5.0f);
    // This plane keeps y >= 0 and the top one y <= 0, so only y = 0 is left, while the left and
    // right planes keep x in -5..5.
    squeezed.planes[kFrustumPlaneBottom] = Plane(Vector3(0.0f, 1.0f, 0.0f), 0.0f);
    squeezed.planes[kFrustumPlaneTop] = Plane(Vector3(0.0f, -1.0f, 0.0f), 0.0f);
    shadows->SetCameraFrustumForTests(squeezed);
    ShadowRenderer::LightRecord& record = Record(0, light, ShadowRenderer::kRecordDirectional,
                                                 light->GetTransform().GetGlobalRotation());
    record.casters.RemoveAll(false);
    // The caster list is filled by hand in place of CollectCasters, so that the bounds below come
    // from the flat shape alone.
    record.casters.Add(flat);
    ASSERT_TRUE(shadows->ComputeCasterBounds(0));
    // The slice of cascade 0 runs from the range start to the first split, here 1 to 12 units from
    // the camera. Its eight corners and the eight of the caster's box are the sixteen points.
    record.rangeStart = 1.0f;
    record.splitDistances[0] = 12.0f;
    ASSERT_TRUE(shadows->FitCascade(0, 0));
    // Depth runs -1..1 over the window: element 10 is -2 / (far - near).
    EXPECT_NEAR(record.projectionMatrices[0].m[10], -2.0f / 0.2f, 1e-2f);

    // A renderer on a driver whose depth runs 0..1 still gives point faces the -1..1 range.
    device->SetDriverKindForTests(Kind(4));
    Renderer zeroToOne;
    // The driver goes back before the renderer is used. It took its depth range when it was made,
    // so IsZeroToOneDepth still holds below.
    device->SetDriverKindForTests(kGFXDriverOpenGL);
    ShadowRenderer* other = zeroToOne.GetShadowRenderer();
    ASSERT_TRUE(other->IsZeroToOneDepth());
    other->GetLightRecords().AddEmpty(1);
    ShadowRenderer::LightRecord& face = other->GetLightRecords()[0];
    face.kind = ShadowRenderer::kRecordPointFace;
    face.range = 10.0f;
    ASSERT_TRUE(other->FitPerspectiveProjection(0));
    // The near distance is 0.01 and the far one is the record's range of 10, which gives about
    // -1.0020. A 0..1 projection would give -far / (far - near), about -1.0010, which the
    // tolerance tells apart.
    EXPECT_NEAR(face.projectionMatrices[0].m[10], -(10.0f + 0.01f) / (10.0f - 0.01f), 1e-5f);
    // Depth already in 0..1 needs no scaling for a texture lookup, hence 1; a -1..1 range would
    // need 0.5.
    EXPECT_EQ(other->GetTextureBiasMatrix().m[10], 1.0f);
}

}  // namespace
