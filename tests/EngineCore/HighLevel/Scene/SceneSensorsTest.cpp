// Sensors of a scene: the contact events a pair of sensor objects sends to their AI models, the shape tests and
// filters that decide a contact, the sweep against a brute-force pair test, the ray picks against sensors and
// shapes, and the spatial queries.
#include <cmath>
#include <cstring>
#include <random>
#include <set>
#include <tuple>

#include "EngineCore/HighLevel/AI/AIController.h"
#include "EngineCore/HighLevel/AI/AIMessageManager.h"
#include "EngineCore/HighLevel/AI/AIMessageRecord.h"
#include "EngineCore/HighLevel/AI/AIModel.h"
#include "EngineCore/HighLevel/AI/AIModelInstance.h"
#include "EngineCore/HighLevel/Game/Game.h"
#include "EngineCore/HighLevel/Game/GameFactory.h"
#include "EngineCore/HighLevel/Object/ObjectAttributes/ObjectSensorAttributes.h"
#include "EngineCore/HighLevel/Object/ObjectAttributes/ObjectShapeAttributes.h"
#include "EngineCore/Kernel/Kernel.h"
#include "EngineCore/LowLevel/Core/Math/Frustum.h"
#include "EngineCore/LowLevel/Core/Math/Quaternion.h"
#include "EngineCore/LowLevel/Graphics/GFXBufferData.h"
#include "EngineCore/LowLevel/Graphics/GFXMesh.h"
#include "EngineCore/LowLevel/Graphics/GFXMeshSubset.h"
#include "EngineCore/LowLevel/Graphics/GFXVertexBuffer.h"
#include "SceneTestSupport.h"

namespace {

using namespace SceneTestSupport;

// One queued sensor event as its receiver gets it.
struct Event {
    // Filled from the record header's second field and compared with the receiver's GetID(),
    // whereas otherHandle holds a GetHandle() value, so the two numbers can't be matched with each
    // other.
    uint32_t target;
    std::string model;
    std::string name;
    float sensor;
    uint32_t otherHandle;  // 0: no object
    float otherSensor;
    // The floats are compared exactly, which works because they are sensor IDs, small whole
    // numbers copied bit for bit out of the queue.
    bool operator==(const Event& o) const {
        return std::tie(target, model, name, sensor, otherHandle, otherSensor) ==
               std::tie(o.target, o.model, o.name, o.sensor, o.otherHandle, o.otherSensor);
    }
};

// GoogleTest prints a failed comparison of event lists through this operator, e.g.
// 5:Watcher:onSensorCollision(4,7,9).
std::ostream& operator<<(std::ostream& out, const Event& e) {
    return out << e.target << ":" << e.model << ":" << e.name << "(" << e.sensor << "," << e.otherHandle << ","
               << e.otherSensor << ")";
}

// Gives each test a current game, whose message queue collects the events, and keeps the models
// and meshes it makes until TearDown. Tests drive a sensor pass with Sense or a whole frame with
// the scene's Update, then read the outcome from TakeEvents or the scene's contact table.
class SensorTest : public SceneFixture {
protected:
    void SetUp() override {
        SceneFixture::SetUp();
        game = kernel->GetGameFactory()->CreateGame();
        ASSERT_NE(game, nullptr);
        // The sensor pass does nothing without a current game, so it is set before a test body
        // runs.
        kernel->SetCurrentGame(game);
        messages = game->GetMessageManager();
        ASSERT_NE(messages, nullptr);
    }
    // The models are released after the scene whose objects run them, and the game, which hands
    // out the message manager, goes after both.
    void TearDown() override {
        for (GFXMesh* mesh : meshes) mesh->Release();
        kernel->SetCurrentGame(nullptr);
        if (scene) scene->Release();
        scene = nullptr;
        for (AIModel* model : models) model->Release();
        game->Release();
        SceneFixture::TearDown();
    }

    // A model of that name with handlers of the names (flags as given).
    AIModel* Model(const char* name, std::vector<std::pair<const char*, uint8_t>> handlers) {
        // Create hands back the base type Resource, hence the cast. The fixture keeps the
        // reference in models and gives it up in TearDown, so callers must not release the model.
        Resource* resource = nullptr;
        EXPECT_TRUE(AIModel::Create(&resource));
        AIModel* model = static_cast<AIModel*>(resource);
        model->SetName(String(name));
        for (const auto& handler : handlers) {
            uint32_t index = 0;
            // InsertEmpty makes an entry under the handler's name and reports its index, through
            // which the flags are then written.
            EXPECT_TRUE(model->GetHandlers().InsertEmpty(String(handler.first), index));
            model->GetHandlers().GetValueAt(index).flags = handler.second;
        }
        models.push_back(model);
        return model;
    }
    // Has handlers for begin, stay and end; its name is the model name that E expects by default.
    AIModel* Watcher() {
        return Model("Watcher", {{"onSensorCollisionBegin", 0}, {"onSensorCollision", 0}, {"onSensorCollisionEnd", 0}});
    }
    // A sensor object of the scene at the position, running the model (none: no AI controller), with one sensor.
    Object* SensorObject(const Vector3& at, AIModel* model) {
        Object* object = scene->CreateObject(kTypeSensor);
        EXPECT_NE(object, nullptr);
        if (model != nullptr) {
            // The controller must exist before AddModel is called on it. An object without one
            // receives no events but can still be the partner in a contact.
            EXPECT_TRUE(object->CreateAIController());
            EXPECT_NE(object->GetAIController()->AddModel(model), nullptr);
        }
        MoveTo(object, at);
        return object;
    }
    static ObjectSensorAttributes* Sensors(Object* object) { return object->GetSensorAttributes(); }
    static void MoveTo(Object* object, const Vector3& at) {
        // The order matters: the new translation first, then the hierarchy's transforms, then the
        // bounding box. Tests also call this with an unchanged position to bring an object up to
        // date after a rotation.
        object->GetTransform().SetTranslation(at, kGlobalSpace);
        object->UpdateHierarchyTransforms(true);
        object->UpdateBoundingBox();
    }
    // The sphere is centred on the object's own origin, so the object's position is the sensor's
    // centre. The bounding box is refreshed last because the sensor's extent has changed.
    static void SetSphere(Object* object, uint32_t index, float radius, uint8_t id = 0) {
        Sensors(object)->SetShapeTypeAt(index, kShapeTypeSphere);
        Sensors(object)->SetSphereAt(index, Sphere(Vector3(), radius));
        Sensors(object)->SetIDAt(index, id);
        object->UpdateBoundingBox();
    }
    // half holds half the edge lengths: Vector3(1, 1, 1) gives a box from -1 to 1 on each axis, 2
    // wide.
    static void SetBox(Object* object, uint32_t index, const Vector3& half, uint8_t id = 0) {
        Sensors(object)->SetShapeTypeAt(index, kShapeTypeBox);
        Sensors(object)->SetBoxAt(index, Box(-half, half));
        Sensors(object)->SetIDAt(index, id);
        object->UpdateBoundingBox();
    }
    // Returns the new sensor's index, 0 for an object's first one. The bounding box isn't
    // refreshed here; a caller that depends on it does so itself or through SetSphere and SetBox.
    static uint32_t AddSensor(Object* object) {
        uint32_t index = 0;
        EXPECT_TRUE(Sensors(object)->AddSensor(index));
        return index;
    }
    // A pair of sensor objects with one unit sphere each, 1.5 apart on x.
    void MakePair(AIModel* modelA, AIModel* modelB) {
        // The radii add up to 2, so at 1.5 the spheres overlap by 0.5 and the pair touches from
        // the first pass on. The members a and b are overwritten, so a test that calls this
        // repeatedly removes the old pair first.
        a = SensorObject(Vector3(0, 0, 0), modelA);
        b = SensorObject(Vector3(1.5f, 0, 0), modelB);
        AddSensor(a);
        AddSensor(b);
        a->UpdateBoundingBox();
        b->UpdateBoundingBox();
    }

    // One sensor pass over the objects given as the frame's active sensor objects.
    void Sense(std::vector<Object*> active) {
        // The list belongs to the scene and is filled by Scene::Update in a normal frame.
        // Replacing it by hand lets a pass see exactly the given objects in the given order.
        Array<Object*, kMemoryTagObjects>& list = scene->GetActiveSensorObjects();
        list.RemoveAll(false);
        for (Object* object : active) list.Add(object);
        scene->UpdateSensors();
    }
    void Sense() { Sense({a, b}); }

    // The events queued since the last call, in queue order.
    std::vector<Event> TakeEvents() {
        std::vector<Event> events;
        // Records of varying length lie one after another in the raw bytes, and each record's end
        // is the offset of the next.
        const CommandBuffer& queue = messages->GetQueue();
        const uint8_t* data = queue.GetData();
        uint32_t offset = 0;
        while (offset < queue.GetSize()) {
            const uint32_t end = AIMessageRecord::RecordEnd(data, offset, queue.GetSize());
            AIMessageRecord::Header header;
            // An end of 0 marks a record that can't be read. Leaving the loop is necessary, since
            // offset = 0 would start the walk again from the front and never finish.
            if (end == 0 || !AIMessageRecord::ReadHeader(data, offset, end, header)) {
                ADD_FAILURE() << "bad record";
                break;
            }
            EXPECT_EQ(header.kind, AIMessageManager::kMessageObjectHandler);
            EXPECT_EQ(header.argumentCount, 4u);
            // ReadArgument moves position on to the next argument, so the four are read in order:
            // handler name, the receiver's sensor ID, the other object, the other sensor's ID.
            uint32_t position = header.arguments;
            AIMessageRecord::Argument arguments[4];
            for (AIMessageRecord::Argument& argument : arguments) {
                EXPECT_TRUE(AIMessageRecord::ReadArgument(data, position, end, argument));
            }
            Event event;
            event.target = header.second;
            event.model = header.modelName;
            // The payload is read as a zero-terminated string and copied into the event, because
            // Clear empties the queue once the walk is done.
            event.name = reinterpret_cast<const char*>(data + arguments[0].payload);
            // memcpy avoids reading a float through a pointer that may not be aligned for it.
            std::memcpy(&event.sensor, data + arguments[1].payload, 4);
            event.otherHandle = 0;
            // An end event for a partner that has left the scene carries no object here;
            // otherHandle then keeps the 0 set above.
            if (arguments[2].type == kAIMessageArgumentObject) std::memcpy(&event.otherHandle, data + arguments[2].payload, 4);
            std::memcpy(&event.otherSensor, data + arguments[3].payload, 4);
            events.push_back(event);
            offset = end;
        }
        messages->Clear();
        return events;
    }
    // Builds the event that the object in to should receive. A null other stands for a partner
    // that is gone and gives handle 0.
    static Event E(const Object* to, const char* name, float sensor, const Object* other, float otherSensor,
                   const char* model = "Watcher") {
        return Event{to->GetID(), model, name, sensor, other != nullptr ? other->GetHandle() : 0u, otherSensor};
    }

    GFXMesh* TriangleMesh() {
        // One triangle facing +z at z = 0 covering (0, 0) .. (2, 2) below the diagonal.
        GFXMesh* mesh = GFXMesh::Create();
        // The fixture's list owns this reference, so a test passes the mesh on without releasing
        // it.
        meshes.push_back(mesh);
        GFXMeshSubset* subset = mesh->AddSubset();
        GFXVertexBuffer* vertices = nullptr;
        EXPECT_TRUE(GFXVertexBuffer::Create(kGFXVertexFormatPositionColor, kGFXBufferUsageCPUOnly, 0, 3, &vertices));
        EXPECT_TRUE(vertices->Lock(kLockModeWrite, 0, 0, 0));
        // The slanted edge runs along x + y = 0, so a point such as (-0.5, -0.5), with a sum of
        // -1, lies inside the triangle.
        const Vector3 corners[3] = {Vector3(-2, -2, 0), Vector3(2, -2, 0), Vector3(-2, 2, 0)};
        for (int i = 0; i < 3; ++i) {
            // Steps by the buffer's stride, not by sizeof(Vector3), because each vertex also has a
            // colour after its position. The colour isn't written.
            std::memcpy(vertices->GetLockPointer() + i * vertices->GetStride(), &corners[i], sizeof(Vector3));
        }
        vertices->Unlock();
        subset->SetVertexBuffer(vertices);
        // Drops the creator's reference; the subset keeps the buffer alive from here on.
        vertices->Release();
        subset->SetPrimitiveType(kGFXPrimitiveTriangleList);
        // Must follow the vertex upload, since the volumes are computed from the positions and
        // picking tests the bounding sphere.
        mesh->UpdateBoundingVolumes();
        return mesh;
    }

    Game* game = nullptr;
    AIMessageManager* messages = nullptr;
    std::vector<AIModel*> models;
    std::vector<GFXMesh*> meshes;
    // Plain pointers without a reference of their own: a test that removes one from the scene and
    // still needs it calls AddRef first.
    Object* a = nullptr;
    Object* b = nullptr;
};

TEST_F(SensorTest, APairGetsBeginAndStayWhileTouchingAndOneEndAfter) {
    AIModel* watcher = Watcher();
    MakePair(watcher, watcher);
    // Two different IDs show that each receiver gets its own sensor's ID first and its partner's
    // second.
    Sensors(a)->SetIDAt(0, 4);
    Sensors(b)->SetIDAt(0, 9);
    Sense();
    // The first pass sends begin and stay together to each side, and a's events are queued before
    // b's.
    EXPECT_EQ(TakeEvents(), (std::vector<Event>{E(a, "onSensorCollisionBegin", 4, b, 9), E(a, "onSensorCollision", 4, b, 9),
                                                E(b, "onSensorCollisionBegin", 9, a, 4), E(b, "onSensorCollision", 9, a, 4)}));
    Sense();
    EXPECT_EQ(TakeEvents(), (std::vector<Event>{E(a, "onSensorCollision", 4, b, 9), E(b, "onSensorCollision", 9, a, 4)}));
    // Centres 5 apart exceed the radii's sum of 2, so the contact ends with one end event per side
    // and no stay in that pass.
    MoveTo(b, Vector3(5, 0, 0));
    Sense();
    EXPECT_EQ(TakeEvents(), (std::vector<Event>{E(a, "onSensorCollisionEnd", 4, b, 9), E(b, "onSensorCollisionEnd", 9, a, 4)}));
    EXPECT_EQ(scene->GetSensorContacts().GetCount(), 0u);
    Sense();
    EXPECT_TRUE(TakeEvents().empty());

    // Without a current game nothing is tested or sent.
    MoveTo(b, Vector3(1.5f, 0, 0));
    kernel->SetCurrentGame(nullptr);
    Sense();
    EXPECT_EQ(scene->GetSensorContacts().GetCount(), 0u);
    kernel->SetCurrentGame(game);
}

TEST_F(SensorTest, ShapesAndFiltersDecideAContact) {
    // Each case: the second object's x, how its sensor and the first one's are shaped and filtered.
    enum Shape { kSphere, kBox };
    // Both sensors reach 1 from their centre, so 2.0 is the touching distance. Two spheres need a
    // real overlap there, while a sphere and a box already count as touching. A filter must match
    // in both directions: with categories 1 and 2 and masks 2 and 4, the first accepts the second
    // (2 & 2) but not the reverse (4 & 1 is 0).
    const struct {
        const char* name;
        float x;
        Shape first, second;
        uint16_t categoryA, maskA, categoryB, maskB;
        bool touching;
    } cases[] = {
        {"spheres overlapping", 1.9f, kSphere, kSphere, 1, 1, 1, 1, true},
        {"spheres exactly touching", 2.0f, kSphere, kSphere, 1, 1, 1, 1, false},
        {"sphere exactly touching a box", 2.0f, kBox, kSphere, 1, 1, 1, 1, true},
        {"box exactly touching a sphere", 2.0f, kSphere, kBox, 1, 1, 1, 1, true},
        {"sphere beside a box", 2.01f, kBox, kSphere, 1, 1, 1, 1, false},
        {"boxes overlapping", 1.9f, kBox, kBox, 1, 1, 1, 1, true},
        {"boxes apart", 2.1f, kBox, kBox, 1, 1, 1, 1, false},
        {"mask matching one way only", 1.0f, kSphere, kSphere, 1, 2, 2, 4, false},
        {"masks matching both ways", 1.0f, kSphere, kSphere, 1, 2, 2, 1, true},
    };
    AIModel* watcher = Watcher();
    for (const auto& c : cases) {
        // The second object has no AI controller, so a contact yields two events, begin and stay
        // for a, instead of four.
        MakePair(watcher, nullptr);
        if (c.first == kBox) SetBox(a, 0, Vector3(1, 1, 1));
        if (c.second == kBox) SetBox(b, 0, Vector3(1, 1, 1));
        Sensors(a)->SetCategoryBitsAt(0, c.categoryA);
        Sensors(a)->SetMaskBitsAt(0, c.maskA);
        Sensors(b)->SetCategoryBitsAt(0, c.categoryB);
        Sensors(b)->SetMaskBitsAt(0, c.maskB);
        MoveTo(b, Vector3(c.x, 0, 0));
        Sense();
        EXPECT_EQ(scene->GetSensorContacts().GetCount(), c.touching ? 1u : 0u) << c.name;
        EXPECT_EQ(TakeEvents().size(), c.touching ? 2u : 0u) << c.name;  // the object without AI gets nothing
        for (Object* object : {a, b}) ASSERT_TRUE(scene->RemoveObject(object, false));
        // An empty pass ends the removed pair's contact, and the events it queues are thrown away,
        // so the next case starts with an empty contact table and queue.
        Sense({});
        TakeEvents();
    }

    // Turned boxes: an eighth of a turn about z brings a corner of b's box into a's.
    MakePair(watcher, watcher);
    // Unturned, the boxes reach 1 + 1 = 2 towards each other, which leaves a gap of 0.2 at a
    // distance of 2.2.
    SetBox(a, 0, Vector3(1, 1, 1));
    SetBox(b, 0, Vector3(1, 1, 1));
    MoveTo(b, Vector3(2.2f, 0, 0));
    Sense();
    EXPECT_EQ(scene->GetSensorContacts().GetCount(), 0u);
    Quaternion turn;
    // After the turn, b's corner points along x and reaches 1.414, so 1 + 1.414 = 2.414 exceeds
    // 2.2 and the boxes meet.
    turn.SetEulerAngles(0.0f, 0.0f, 0.785398f);
    b->GetTransform().SetRotation(turn, kGlobalSpace);
    MoveTo(b, Vector3(2.2f, 0, 0));
    Sense();
    EXPECT_EQ(scene->GetSensorContacts().GetCount(), 1u);
}

TEST_F(SensorTest, OnlyEnabledInstancesWithTheHandlersHear) {
    AIModel* stayOnly = Model("StayOnly", {{"onSensorCollision", 0}});
    // Handlers with flag value 0x2 get no event although their names match, whereas those with 0
    // do.
    AIModel* userFlagged = Model("Flagged", {{"onSensorCollisionBegin", 0x2}, {"onSensorCollision", 0x2}});
    AIModel* disabled = Watcher();
    MakePair(stayOnly, userFlagged);
    ASSERT_NE(a->GetAIController()->AddModel(disabled), nullptr);
    // Index 1 is the watcher, because MakePair has already added stayOnly at index 0.
    a->GetAIController()->GetInstanceAt(1)->SetEnabled(false);
    Sense();
    EXPECT_EQ(TakeEvents(), (std::vector<Event>{E(a, "onSensorCollision", 0, b, 0, "StayOnly")}));
    // Neither object with an AI controller: the pair is never tested, so the old contact ends and none begins.
    a->DestroyAIController();
    b->DestroyAIController();
    ASSERT_EQ(a->GetFlags() & kObjectHasAIController, 0u);
    Sense();
    EXPECT_EQ(scene->GetSensorContacts().GetCount(), 0u);
    // The pass above ends the old contact; this second one shows that no new contact is made
    // although the spheres still overlap.
    Sense();
    EXPECT_EQ(scene->GetSensorContacts().GetCount(), 0u);
}

TEST_F(SensorTest, ARemovedObjectsPartnerGetsTheEndWithNoObject) {
    AIModel* watcher = Watcher();
    MakePair(watcher, watcher);
    Sense();
    TakeEvents();
    // Keeps b alive after the scene lets go of it, until the Release at the end of the test.
    b->AddRef();
    ASSERT_TRUE(scene->RemoveObject(b, false));
    Sense({a});
    EXPECT_EQ(TakeEvents(), (std::vector<Event>{E(a, "onSensorCollisionEnd", 0, nullptr, 0)}));
    b->Release();
}

TEST_F(SensorTest, TwoSensorsOfOnePairWithDifferentIDsMakeTwoContacts) {
    AIModel* watcher = Watcher();
    MakePair(watcher, nullptr);
    // The argument AddSensor(a) runs first and supplies index 1. The reach is 0.6 + 1 = 1.6, so at
    // a distance of 1.5 this sensor touches b as well.
    SetSphere(a, AddSensor(a), 0.6f, 7);
    Sense();
    EXPECT_EQ(scene->GetSensorContacts().GetCount(), 2u);
    EXPECT_EQ(TakeEvents(), (std::vector<Event>{E(a, "onSensorCollisionBegin", 0, b, 0), E(a, "onSensorCollision", 0, b, 0),
                                                E(a, "onSensorCollisionBegin", 7, b, 0), E(a, "onSensorCollision", 7, b, 0)}));
    // Only the first pair still touches once b moves away from the small sensor's reach.
    MoveTo(b, Vector3(1.7f, 0, 0));
    Sense();
    // At 1.7 the sensor with ID 7 is out of its reach of 1.6, while the unit sphere still touches
    // within 2. Each contact thus goes on or ends by itself.
    EXPECT_EQ(TakeEvents(), (std::vector<Event>{E(a, "onSensorCollision", 0, b, 0), E(a, "onSensorCollisionEnd", 7, b, 0)}));
}

TEST_F(SensorTest, TheSweepFindsWhatEveryPairTestFinds) {
    // The objects need an AI controller for their pairs to be tested, but with no handlers in the
    // model no events pile up in the queue.
    AIModel* watcher = Model("Quiet", {});
    // The fixed seed gives the same layout on each run, so a failure can be repeated.
    std::mt19937 random(5);
    std::uniform_real_distribution<float> place(-20.0f, 20.0f);
    std::uniform_real_distribution<float> size(0.2f, 2.5f);
    std::vector<Object*> objects;
    for (int i = 0; i < 80; ++i) {
        // Squeezing y to -4 .. 4 crowds the objects together and yields more contacts.
        Object* object = SensorObject(Vector3(place(random), place(random) * 0.2f, place(random)), watcher);
        AddSensor(object);
        if (i % 3 == 0) {
            SetBox(object, 0, Vector3(size(random), size(random), size(random)));
        } else {
            SetSphere(object, 0, size(random));
        }
        objects.push_back(object);
    }
    // Objects a script placed at NaN take part in no contact (and keep the sort's order sound).
    for (int i = 0; i < 3; ++i) {
        Object* lost = SensorObject(Vector3(std::nanf(""), 0, 0), watcher);
        AddSensor(lost);
        // Puts the lost objects at positions 0, 20 and 40, so the sort meets NaN among ordinary
        // values and not just at the end.
        objects.insert(objects.begin() + 20 * i, lost);
    }
    Sense(objects);
    std::set<std::pair<uint32_t, uint32_t>> swept;
    const auto& contacts = scene->GetSensorContacts();
    for (uint32_t i = 0; i < contacts.GetCount(); ++i) {
        // A contact's key holds the two object IDs, one in the upper and one in the lower 32 bits;
        // the second cast cuts off the upper half. The comparison below relies on the object
        // listed earlier being in the upper half.
        swept.insert({static_cast<uint32_t>(contacts.GetKeyAt(i) >> 32), static_cast<uint32_t>(contacts.GetKeyAt(i))});
    }
    // Every pair on its own: a fresh table of one pass over the two objects.
    std::set<std::pair<uint32_t, uint32_t>> expected;
    for (size_t i = 0; i < objects.size(); ++i) {
        for (size_t j = i + 1; j < objects.size(); ++j) {
            // Clearing first makes the count speak for this pair alone, with nothing carried over
            // from the pair before.
            scene->GetSensorContacts().Clear();
            Sense({objects[i], objects[j]});
            if (scene->GetSensorContacts().GetCount() > 0) expected.insert({objects[i]->GetID(), objects[j]->GetID()});
        }
    }
    // Without this check, two empty sets would compare equal and the test would pass without a
    // single contact.
    EXPECT_FALSE(expected.empty());
    EXPECT_EQ(swept, expected);
}

TEST_F(SensorTest, TheFrameCollectsActiveObjectsWithActiveSensors) {
    AIModel* watcher = Watcher();
    MakePair(watcher, watcher);
    Object* silent = SensorObject(Vector3(0, 0, 0), nullptr);
    AddSensor(silent);
    // Its one sensor is switched off, so the object has nothing to contribute and must be left out
    // of the list.
    Sensors(silent)->SetSensorActive(0, false);
    Object* forced = SensorObject(Vector3(0, 0, 0), nullptr);
    AddSensor(forced);
    forced->SetFlags(forced->GetFlags() | kObjectForcedInactive);
    // A whole frame, unlike Sense, fills the active list itself and then runs the sensor pass, as
    // the four events below show.
    scene->Update(0.02f, -1);
    std::set<Object*> collected;
    for (Object* object : scene->GetActiveSensorObjects()) collected.insert(object);
    EXPECT_EQ(collected, (std::set<Object*>{a, b}));
    EXPECT_EQ(TakeEvents().size(), 4u);  // begin and stay, both ways

    // The active camera takes part when it carries sensors.
    Object* camera = scene->CreateObject(kTypeCamera | kTypeSensor);
    AddSensor(camera);
    scene->SetActiveCamera(camera);
    scene->Update(0.02f, -1);
    collected.clear();
    for (Object* object : scene->GetActiveSensorObjects()) collected.insert(object);
    EXPECT_EQ(collected.count(camera), 1u);
}

TEST_F(SensorTest, RayPicksReportTheNearestSensorWithinTheIDFilter) {
    MakePair(nullptr, nullptr);
    SetSphere(a, 0, 1.0f, 3);
    SetBox(b, 0, Vector3(0.25f, 0.25f, 0.25f), 8);
    MoveTo(b, Vector3(4, 0, 0));
    // Picks skip objects that aren't active, and no frame runs here that could set the state, so
    // it is set by hand. The other state bits are kept.
    for (Object* object : {a, b}) object->SetState(object->GetState() | kObjectStateActive);
    Object* hit = nullptr;
    float distance = -1.0f;
    uint8_t id = 0;

    // From inside a's sphere along +x: a at distance 0.
    const Ray ray(Vector3(0.5f, 0, 0), Vector3(10, 0, 0));
    // The start lies 0.5 from a's centre, inside its radius of 1, so the hit is at the start
    // itself and not where the ray leaves the sphere.
    ASSERT_TRUE(scene->GetFirstHitSensor(ray, hit, distance, id));
    EXPECT_EQ(hit, a);
    EXPECT_EQ(distance, 0.0f);
    EXPECT_EQ(id, 3u);
    // Only b's sensor in the range: squared distance to its near face at x = 3.75.
    ASSERT_TRUE(scene->GetFirstHitSensorWithIDInRange(ray, hit, distance, id, 4, 200));
    EXPECT_EQ(hit, b);
    // Distances come back squared: from x = 0.5 to 3.75 is 3.25, which is reported as 10.5625.
    EXPECT_NEAR(distance, 3.25f * 3.25f, 1e-4f);
    EXPECT_EQ(id, 8u);
    // Both IDs, 3 and 8, lie between 2 and 9, yet nothing is found: a range whose first bound is
    // above its last is empty and isn't swapped.
    EXPECT_FALSE(scene->GetFirstHitSensorWithIDInRange(ray, hit, distance, id, 9, 2));
    // A failed pick sets the output to null; it doesn't leave b from the pick before.
    EXPECT_EQ(hit, nullptr);
    ASSERT_TRUE(scene->GetFirstHitSensorWithID(ray, hit, distance, 8));
    EXPECT_EQ(hit, b);
    // The box turns with its owner: an eighth of a turn about z puts a corner at x = 4 - 0.3536.
    Quaternion turn;
    turn.SetEulerAngles(0.0f, 0.0f, 0.785398f);
    b->GetTransform().SetRotation(turn, kGlobalSpace);
    MoveTo(b, Vector3(4, 0, 0));
    ASSERT_TRUE(scene->GetFirstHitSensorWithID(ray, hit, distance, 8));
    // Half the box's diagonal is 0.25 * 1.41421 = 0.35355, and the centre is 3.5 from the ray's
    // start, so the corner is about 3.146 away.
    EXPECT_NEAR(std::sqrt(distance), 3.5f - 0.35355f, 1e-3f);
    // Inactive objects are not picked.
    b->SetState(b->GetState() & ~kObjectStateActive);
    EXPECT_FALSE(scene->GetFirstHitSensorWithID(ray, hit, distance, 8));
}

TEST_F(SensorTest, PickObjectTakesTheNearerShapeAndSkipsObjectsWithoutOne) {
    Object* high = scene->CreateObject(kTypeShape);
    Object* low = scene->CreateObject(kTypeShape);
    Object* bare = scene->CreateObject(kTypeDummy);
    ASSERT_TRUE(high->GetShapeAttributes()->SetMesh(TriangleMesh()));
    ASSERT_TRUE(low->GetShapeAttributes()->SetMesh(TriangleMesh()));
    MoveTo(high, Vector3(0, 0, 1));
    MoveTo(low, Vector3(0, 0, -3));
    MoveTo(bare, Vector3(0, 0, 5));
    Object* hit = nullptr;
    Vector3 point, normal;
    // The ray runs from z = 10 down to z = -10 and crosses both triangles, the one at z = 1 first.
    // The bare object, higher up at z = 5, has no shape to hit.
    ASSERT_TRUE(
        scene->PickObject(Scene::kAllObjects, Ray(Vector3(-0.5f, -0.5f, 10), Vector3(-0.5f, -0.5f, -10)), hit, &point, &normal));
    EXPECT_EQ(hit, high);
    EXPECT_NEAR(point.z, 1.0f, 1e-4f);
    // The vertex format has no normals, and the expected normal is +y, not the direction the
    // triangle faces.
    EXPECT_EQ(normal, Vector3(0, 1, 0));
    // A ray beside every bounding sphere finds nothing.
    EXPECT_FALSE(scene->PickObject(Scene::kAllObjects, Ray(Vector3(50, 0, 10), Vector3(50, 0, -10)), hit, nullptr, nullptr));
}

TEST_F(SensorTest, SpatialQueriesAppendWhatTheyMeet) {
    Object* one = scene->CreateObject(kTypeDummy);
    Object* two = scene->CreateObject(kTypeDummy);
    MoveTo(one, Vector3(0, 0, 0));
    MoveTo(two, Vector3(10, 0, 0));
    // The radius is read from the object, so the distances below hold whatever size a dummy has.
    const float r = one->GetBoundingSphere().radius;
    ASSERT_GT(r, 0.0f);
    Array<Object*> list;
    list.Add(two);  // the list is appended to, not emptied
    // The centre distance r + 1 equals the sum of the radii, which doesn't count as meeting; with
    // 1.01 on the next line the spheres overlap by 0.01.
    EXPECT_FALSE(scene->GetObjectsInSphere(Scene::kAllObjects, Sphere(Vector3(r + 1.0f, 0, 0), 1.0f), list));
    EXPECT_TRUE(scene->GetObjectsInSphere(Scene::kAllObjects, Sphere(Vector3(r + 1.0f, 0, 0), 1.01f), list));
    ASSERT_EQ(list.GetCount(), 2u);
    EXPECT_EQ(list[1], one);
    list.RemoveAll();
    EXPECT_TRUE(scene->GetObjectsTouchingObject(Scene::kAllObjects, one, list));
    EXPECT_EQ(list.GetCount(), 1u);  // itself
    list.RemoveAll();
    EXPECT_TRUE(scene->GetObjectsOnRay(Scene::kAllObjects, Ray(Vector3(10, 5, 0), Vector3(10, -5, 0)), list));
    EXPECT_EQ(list.GetCount(), 1u);
    EXPECT_TRUE(scene->GetObjectsOfType(Scene::kAllObjects, list));
    // One entry is left from the ray query, and the two objects of the scene are appended to it,
    // so the second one is in the list twice.
    EXPECT_EQ(list.GetCount(), 3u);
    EXPECT_FALSE(scene->GetObjectsOfType(kTypeLight, list));

    // A frustum far above everything holds nothing: true while the mask matched, false when it matched nothing.
    Frustum none;
    // With the same plane on each side, the frustum is the half-space above y = 1000, while both
    // objects lie at y = 0.
    for (Plane& plane : none.planes) plane = Plane(Vector3(0, 1, 0), -1000.0f);
    list.RemoveAll();
    EXPECT_TRUE(scene->GetObjectsInFrustum(Scene::kAllObjects, none, list));
    EXPECT_EQ(list.GetCount(), 0u);
    // The scene holds two dummies and no sensor object, so the type mask itself matches nothing.
    EXPECT_FALSE(scene->GetObjectsInFrustum(kTypeSensor, none, list));
}

}  // namespace
