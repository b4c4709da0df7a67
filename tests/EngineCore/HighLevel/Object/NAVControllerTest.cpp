// Tests of the navigation controller on a line of five nodes: speed growth, travel past several nodes, waiting
// at an occupied node, node reservation across controllers, and the curve point.
#include "ObjectTestSupport.h"

#include "EngineCore/HighLevel/Object/NAVController.h"
#include "EngineCore/HighLevel/Scene/Scene.h"
#include "EngineCore/HighLevel/Scene/SceneNavigationManager.h"
#include "EngineCore/LowLevel/Core/Base/Memory.h"

namespace NAVControllerTestFile {

using namespace ObjectTestSupport;

namespace {

class NAVControllerTest : public ObjectFixture {
protected:
    void SetUp() override {
        ObjectFixture::SetUp();
        scene = Memory::New<Scene>(kMemoryTagNone);
    }
    void TearDown() override {
        for (Object* object : walkers) object->SetScene(nullptr);
        scene->Release();
        ObjectFixture::TearDown();
    }
    // The line: nodes 0..4 at x = 0, spacing, 2 x spacing ..., built into one region.
    void MakeLine(float spacing) {
        SceneNavigationManager& mesh = *scene->GetNavigationManager();
        mesh.SetNodeSpacing(spacing);
        for (int i = 0; i < 5; ++i) mesh.AddNode(Vector3(spacing * i, 0.0f, 0.0f));
        ASSERT_TRUE(mesh.Build());
    }
    // An object in the scene with a controller standing on the node.
    NAVController* Walker(int32_t node) {
        Object* object = factory->CreateObject(0, 0);
        object->SetScene(scene);
        object->Release();  // the scene's reference keeps it
        EXPECT_TRUE(object->CreateNAVController());
        walkers.push_back(object);
        NAVController* controller = object->GetNAVController();
        controller->SetCurrentNode(node);
        return controller;
    }
    std::vector<int> InUse() {
        std::vector<int> nodes;
        SceneNavigationManager& mesh = *scene->GetNavigationManager();
        for (int i = 0; i < static_cast<int>(mesh.GetNodeCount()); ++i) {
            if (mesh.GetNode(i).flags & kNavigationNodeInUse) nodes.push_back(i);
        }
        return nodes;
    }

    Scene* scene = nullptr;
    std::vector<Object*> walkers;
};

}  // namespace

TEST_F(NAVControllerTest, SpeedGrowsWithTheAccelerationUpToTheLimit) {
    MakeLine(1000.0f);
    NAVController* walker = Walker(0);
    EXPECT_EQ(walker->GetAcceleration(), 1.0f);
    EXPECT_EQ(walker->GetSpeedLimit(), 10.0f);
    ASSERT_TRUE(walker->SetTargetNode(4));
    walker->Update(0.1f);
    EXPECT_FLOAT_EQ(walker->GetSpeed(), 0.05f);
    EXPECT_EQ(walker->GetNextNode(), 1);
    for (int frame = 1; frame < 200; ++frame) walker->Update(0.1f);
    EXPECT_NEAR(walker->GetSpeed(), 10.0f, 1e-4f);
    walker->Update(0.1f);
    EXPECT_EQ(walker->GetSpeed(), 10.0f);
    EXPECT_GT(walker->GetOwner()->GetTransform().translation.x, 0.0f);
    EXPECT_EQ(InUse(), (std::vector<int>{0, 1}));
}

TEST_F(NAVControllerTest, OneFramePassesSeveralNodesReleasingEachInTurn) {
    MakeLine(1.0f);
    NAVController* walker = Walker(0);
    walker->SetAcceleration(100.0f);
    walker->SetSpeedLimit(100.0f);
    ASSERT_TRUE(walker->SetTargetNode(4));
    walker->Update(0.05f);  // speed 2.5: 0.125 along the first step
    EXPECT_EQ(InUse(), (std::vector<int>{0, 1}));
    walker->Update(0.02f);  // speed 3.5: 0.07 further
    walker->Update(0.5f);   // speed 28.5: past nodes 1, 2 and 3 to the end
    EXPECT_EQ(walker->GetCurrentNode(), 4);
    EXPECT_EQ(walker->GetPreviousNode(), 3);
    EXPECT_EQ(InUse(), (std::vector<int>{4}));
    EXPECT_FLOAT_EQ(walker->GetOwner()->GetTransform().translation.x, 4.0f);
    walker->Update(0.1f);  // arrived
    EXPECT_EQ(walker->GetTargetNode(), -1);
    EXPECT_EQ(walker->GetSpeed(), 0.0f);
}

TEST_F(NAVControllerTest, AnOccupiedNodeMakesTheWalkerWaitThenDropItsPath) {
    MakeLine(1.0f);
    NAVController* walker = Walker(0);
    walker->SetAcceleration(100.0f);
    walker->SetSpeedLimit(100.0f);
    ASSERT_TRUE(walker->SetTargetNode(4));
    walker->Update(0.05f);
    // Node 3 is taken after the path was found (a search never enters a node in use).
    NAVController* blocker = Walker(3);
    walker->Update(0.4f);  // speed 22.5: reaches node 2, node 3 is taken
    EXPECT_EQ(walker->GetCurrentNode(), 2);
    EXPECT_EQ(walker->GetSpeed(), 0.0f);
    EXPECT_EQ(InUse(), (std::vector<int>{2, 3}));
    EXPECT_GT(walker->GetPathNodeCount(), 0u);
    walker->Update(0.5f);
    EXPECT_GT(walker->GetPathNodeCount(), 0u);
    walker->Update(0.6f);  // waited 1.1 s in all, over the timeout: the path is dropped
    EXPECT_EQ(walker->GetPathNodeCount(), 0u);
    EXPECT_EQ(blocker->GetCurrentNode(), 3);
}

TEST_F(NAVControllerTest, TwoControllersNeverHoldOneNode) {
    MakeLine(10.0f);
    NAVController* a = Walker(0);
    NAVController* b = Walker(2);
    ASSERT_TRUE(a->SetTargetNode(1));
    a->Update(0.1f);
    EXPECT_EQ(a->GetNextNode(), 1);
    ASSERT_TRUE(b->SetTargetNode(0));
    b->Update(0.1f);  // node 1 is a's: b finds no way and stays
    EXPECT_EQ(b->GetNextNode(), -1);
    EXPECT_EQ(b->GetSpeed(), 0.0f);

    // A new target releases a's next node and forgets it, so a reserves again before moving.
    ASSERT_TRUE(a->SetTargetNode(3));
    EXPECT_EQ(a->GetNextNode(), -1);
    EXPECT_EQ(InUse(), (std::vector<int>{0, 2}));
    b->Update(0.1f);
    EXPECT_EQ(b->GetNextNode(), 1);
    a->Update(0.1f);  // node 1 is b's now: a finds no way and stays
    EXPECT_EQ(a->GetNextNode(), -1);
    EXPECT_EQ(InUse(), (std::vector<int>{0, 1, 2}));

    // Destroying b releases its current and next nodes only.
    Object* owner = b->GetOwner();
    owner->DestroyNAVController();
    EXPECT_EQ(InUse(), (std::vector<int>{0}));
    a->Update(0.1f);
    EXPECT_EQ(a->GetNextNode(), 1);
    EXPECT_EQ(InUse(), (std::vector<int>{0, 1}));
}

TEST_F(NAVControllerTest, TargetsOutsideTheRegionAndTheCurvePoint) {
    MakeLine(1.0f);
    const int32_t island = scene->GetNavigationManager()->AddNode(Vector3(0.0f, 0.0f, 50.0f));
    scene->GetNavigationManager()->GetNode(island).region = 7;
    NAVController* walker = Walker(0);
    EXPECT_FALSE(walker->SetTargetNode(island));
    EXPECT_EQ(walker->GetTargetNode(), -1);
    EXPECT_TRUE(walker->SetTargetNode(-1));
    EXPECT_FALSE(walker->SetTargetNode(99));

    // Catmull-Rom across, straight in height.
    const Vector3 p0(0, 0, 0), p1(1, 1, 0), p2(2, 3, 1), p3(3, 3, 3);
    const Vector3 mid = NAVController::CurvePoint(p0, p1, p2, p3, 0.5f);
    EXPECT_FLOAT_EQ(mid.x, 1.5f);
    EXPECT_FLOAT_EQ(mid.y, 2.0f);
    EXPECT_FLOAT_EQ(mid.z, 0.375f);
    EXPECT_FLOAT_EQ(NAVController::CurvePoint(p0, p1, p2, p3, 0.0f).z, 0.0f);
    EXPECT_FLOAT_EQ(NAVController::CurvePoint(p0, p1, p2, p3, 1.0f).x, 2.0f);
}

}  // namespace NAVControllerTestFile
