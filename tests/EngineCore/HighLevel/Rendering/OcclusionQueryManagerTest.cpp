// The occlusion query manager over the recording GL library, whose query answers the tests script: results read
// back into the objects whose own queries they are, a batch left pending by a late result and resumed where it
// stopped, and the volume material following the show-volumes switch.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <vector>

#include "EngineCore/HighLevel/Rendering/OcclusionQueryManager.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDeviceCaps.h"
#include "EngineCore/LowLevel/Graphics/GFXMaterial.h"
#include "RenderingTestSupport.h"

namespace {

using namespace Nalvora::EngineCore;
using RenderingTestSupport::RendererFixture;

class OcclusionQueries : public RendererFixture {
protected:
    void SetUp() override {
        RendererFixture::SetUp();
        GFXDeviceCaps caps = device->GetCaps();
        caps.hasOcclusionQueries = 1;
        caps.shufflesOcclusionCandidates = 0;  // candidates are issued in the order the test gives
        device->SetCapsForTests(caps);
        manager = renderer->GetOcclusionQueryManager();
        attributes = camera->GetCameraAttributes();
    }

    // Objects in a scene, sorted by descending address, so that the order they are offered in is the reverse
    // of the tables' order.
    std::vector<Object*> NewObjectsByDescendingAddress(int count) {
        std::vector<Object*> objects;
        for (int i = 0; i < count; ++i) objects.push_back(scene->CreateObject(kTypeShape));
        std::sort(objects.begin(), objects.end(), std::greater<Object*>());
        return objects;
    }
    void Issue(const std::vector<Object*>& candidates) {
        for (Object* object : candidates) attributes->GetOcclusionCandidates().Add(object);
        attributes->SetOcclusionBatchRequested(true);
        manager->IssueQueries(attributes);
    }
    // The query issued for the object, 0 when it is not in the batch.
    uint32_t QueryOf(const Object* object) {
        uint32_t index = 0;
        PointerHashTable<uint32_t, kMemoryTagObjects>& queried = attributes->GetQueriedObjects();
        return queried.GetCount() != 0 && queried.Find(object, index) ? queried.GetValueAt(index) : 0;
    }
    // The object's occluded count, 0 when it is not in the table.
    uint32_t CountOf(const Object* object) {
        uint32_t index = 0;
        PointerHashTable<uint32_t, kMemoryTagObjects>& occluded = attributes->GetOccludedObjects();
        return occluded.GetCount() != 0 && occluded.Find(object, index) ? occluded.GetValueAt(index) : 0;
    }

    OcclusionQueryManager* manager = nullptr;
    ObjectCameraAttributes* attributes = nullptr;
};

TEST_F(OcclusionQueries, EachCountLandsOnTheObjectWhoseOwnQueryWasRead) {
    const std::vector<Object*> objects = NewObjectsByDescendingAddress(3);
    Issue(objects);
    ASSERT_EQ(attributes->GetQueriedObjects().GetCount(), 3u);
    // The queries were made in the order offered: the first object holds the first query of the pool.
    EXPECT_EQ(QueryOf(objects[0]), attributes->GetOcclusionQueryPool()[0]);
    EXPECT_EQ(gl->gl.CountCalls("glBeginQueryARB"), 3u);
    // Only the object at the highest address, the last entry of the table, drew no sample.
    for (Object* object : objects) gl->gl.SetQueryResult(QueryOf(object), true, object == objects[0] ? 0 : 12);

    manager->ReadResults(attributes);
    EXPECT_EQ(CountOf(objects[0]), 1u);
    EXPECT_EQ(attributes->GetOccludedObjects().GetCount(), 1u);
    EXPECT_EQ(attributes->GetQueriedObjects().GetCount(), 0u);
    EXPECT_FALSE(attributes->AreOcclusionResultsPending());
    EXPECT_FALSE(attributes->IsOcclusionBatchRequested());
}

TEST_F(OcclusionQueries, ALateResultKeepsTheBatchPendingAndTheNextFrameResumesAtTheSameEntry) {
    const std::vector<Object*> objects = NewObjectsByDescendingAddress(3);
    Issue(objects);
    // Table order is ascending address: objects[2], objects[1], objects[0]. The second entry is late.
    gl->gl.SetQueryResult(QueryOf(objects[2]), true, 0);
    gl->gl.SetQueryResult(QueryOf(objects[0]), true, 0);
    gl->gl.ClearCalls();
    manager->ReadResults(attributes);
    EXPECT_TRUE(attributes->AreOcclusionResultsPending());
    EXPECT_EQ(attributes->GetOcclusionNextResult(), 1u);
    EXPECT_EQ(CountOf(objects[2]), 1u);
    EXPECT_EQ(CountOf(objects[0]), 0u);  // not read yet
    EXPECT_EQ(gl->gl.CountCalls("glFlush"), 1u);

    // While pending, no batch is issued and the offered candidates stay for later.
    gl->gl.ClearCalls();
    Issue({objects[1]});
    EXPECT_EQ(gl->gl.CountCalls("glBeginQueryARB"), 0u);
    EXPECT_EQ(attributes->GetOcclusionCandidates().GetCount(), 1u);
    EXPECT_EQ(attributes->GetQueriedObjects().GetCount(), 3u);

    // The result arrives: reading goes on from entry 1, entry 0 is not counted twice.
    gl->gl.SetQueryResult(QueryOf(objects[1]), true, 7);
    gl->gl.ClearCalls();
    manager->ReadResults(attributes);
    EXPECT_FALSE(attributes->AreOcclusionResultsPending());
    EXPECT_EQ(attributes->GetOcclusionNextResult(), 0u);
    EXPECT_EQ(CountOf(objects[2]), 1u);
    EXPECT_EQ(CountOf(objects[1]), 0u);
    EXPECT_EQ(CountOf(objects[0]), 1u);
    const std::string ofFirst = GLTestSupport::GLCall("glGetQueryObjectuivARB", QueryOf(objects[2]));
    const std::string firstPrefix = ofFirst.substr(0, ofFirst.size() - 1) + ", ";
    EXPECT_GT(gl->gl.CountCalls("glGetQueryObjectuivARB"), 0u);
    for (const std::string& call : gl->gl.CallsNamed("glGetQueryObjectuivARB")) {
        EXPECT_NE(call.compare(0, firstPrefix.size(), firstPrefix), 0) << call;
    }
}

TEST_F(OcclusionQueries, WithoutDeviceSupportNoQueryIsDrawnAndCandidatesAreDropped) {
    GFXDeviceCaps caps = device->GetCaps();
    caps.hasOcclusionQueries = 0;
    device->SetCapsForTests(caps);
    Object* object = scene->CreateObject(kTypeShape);
    attributes->GetOccludedObjects().Add(object, 3u);
    Issue({object});
    EXPECT_EQ(gl->gl.CountCalls("glGenQueriesARB"), 0u);
    EXPECT_EQ(attributes->GetOcclusionCandidates().GetCount(), 0u);
    manager->ReadResults(attributes);
    EXPECT_FALSE(attributes->IsOcclusionBatchRequested());
}

TEST_F(OcclusionQueries, ShowVolumesChangesTheMaterialOnlyWhenTheValueChanges) {
    GFXMaterial* material = manager->GetVolumeMaterial();
    ASSERT_NE(material, nullptr);
    EXPECT_EQ(material->GetFlags() & (kMaterialFlagDepthWrite | kMaterialFlagTwoSided), kMaterialFlagTwoSided);
    EXPECT_EQ(material->GetEmissiveColor(), 0x203040FFu);
    // A flag changed behind the manager's back stays as it is when the value given is the current one.
    material->SetDepthWrite(true);
    manager->SetShowVolumes(false);
    EXPECT_NE(material->GetFlags() & kMaterialFlagDepthWrite, 0u);
    manager->SetShowVolumes(true);
    EXPECT_TRUE(manager->GetShowVolumes());
    manager->SetShowVolumes(false);
    EXPECT_EQ(material->GetFlags() & kMaterialFlagDepthWrite, 0u);
}

}  // namespace
