// Helpers of the object tests: a fixture with the Kernel (and so its ObjectFactory) up, and attribute
// classes that record every hook they receive, standing in for the real kinds through the attribute maker.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "EngineCore/HighLevel/Object/Object.h"
#include "EngineCore/HighLevel/Object/ObjectAttributes/ObjectCameraAttributes.h"
#include "EngineCore/HighLevel/Object/ObjectAttributes/ObjectColliderAttributes.h"
#include "EngineCore/HighLevel/Object/ObjectAttributes/ObjectGroupAttributes.h"
#include "EngineCore/HighLevel/Object/ObjectAttributes/ObjectLightAttributes.h"
#include "EngineCore/HighLevel/Object/ObjectAttributes/ObjectOccluderAttributes.h"
#include "EngineCore/HighLevel/Object/ObjectAttributes/ObjectProjectorAttributes.h"
#include "EngineCore/HighLevel/Object/ObjectAttributes/ObjectReflectorAttributes.h"
#include "EngineCore/HighLevel/Object/ObjectAttributes/ObjectSensorAttributes.h"
#include "EngineCore/HighLevel/Object/ObjectAttributes/ObjectSfxAttributes.h"
#include "EngineCore/HighLevel/Object/ObjectAttributes/ObjectShapeAttributes.h"
#include "EngineCore/HighLevel/Object/ObjectFactory.h"

namespace Nalvora {
namespace EngineCore {
class Kernel;
}  // namespace EngineCore
}  // namespace Nalvora

namespace ObjectTestSupport {

using namespace Nalvora::EngineCore;

// Indexed by the kind's value, so the order has to follow the kObjectAttributes constants. A kind
// added without a name here would leave a null entry, which Add cannot turn into a string.
inline const char* const kKindNames[kObjectAttributesKindCount] = {
    "camera", "group", "light", "sfx", "shape", "sensor", "occluder", "collider", "reflector", "projector"};

// What the recording attributes heard ("shape.OnAttached", "box.light", ...), and how each kind answers
// GetBoundingBox.
struct Recorder {
    std::vector<std::string> calls;
    // By default no kind gives a box; a test turns on the ones it needs.
    bool answers[kObjectAttributesKindCount] = {};
    Box boxes[kObjectAttributesKindCount];

    // Joins kind and hook with a dot, as in "shape.OnAttached". The kind must be below
    // kObjectAttributesKindCount.
    void Add(uint32_t kind, const char* what) { calls.push_back(std::string(kKindNames[kind]) + "." + what); }
    // The calls that end in `what`, as their kind names.
    std::vector<std::string> KindsOf(const std::string& what) const {
        std::vector<std::string> kinds;
        for (const std::string& call : calls) {
            const size_t dot = call.find('.');
            // The whole text after the dot has to match: "OnSceneEnter" finds "light.OnSceneEnter"
            // and returns "light", while "Enter" finds nothing.
            if (call.compare(dot + 1, std::string::npos, what) == 0) kinds.push_back(call.substr(0, dot));
        }
        return kinds;
    }
};
// Attributes are made by plain functions that know nothing of the fixture, so they reach its
// recorder through this pointer. While it is null, nothing is recorded.
inline Recorder* g_recorder = nullptr;

// The real kind Base, every hook recorded.
template <typename Base, uint32_t Kind>
class Recording : public Base {
public:
    ~Recording() override { Note("destroyed"); }
    // Copies nothing and reports success, so CopyFrom of the real kind does not run.
    bool CopyFrom(const Object& /*source*/) override { return Note("CopyFrom"), true; }
    // This hook and the ones below do not call Base, so what the real kind would do in them does
    // not happen in a recording test.
    void OnModelChanged() override { Note("OnModelChanged"); }
    void OnParentChanged() override { Note("OnParentChanged"); }
    void OnSceneLeave() override { Note("OnSceneLeave"); }
    void OnSceneEnter() override { Note("OnSceneEnter"); }
    void OnTransformChanged() override { Note("OnTransformChanged"); }
    void OnSceneReset() override { Note("OnSceneReset"); }
    void Update(float /*frameTime*/, Object* /*camera*/) override { Note("Update"); }
    void OnAttached() override { Note("OnAttached"); }
    void OnActivate() override { Note("OnActivate"); }
    void OnDeactivate() override { Note("OnDeactivate"); }
    bool GetBoundingBox(Box& box) override {
        if (g_recorder == nullptr) return false;
        g_recorder->Add(Kind, "box");
        // The box is handed out even when the answer is false, which lets a test see whether the
        // caller uses it anyway.
        box = g_recorder->boxes[Kind];
        return g_recorder->answers[Kind];
    }

private:
    void Note(const char* what) {
        if (g_recorder) g_recorder->Add(Kind, what);
    }
};

// Each object comes from new and must go back through DestroyRecording, which deletes it. Any
// value not listed becomes a projector.
inline ObjectAttributes* CreateRecording(uint32_t kind) {
    switch (kind) {
        case kObjectAttributesCamera: return new Recording<ObjectCameraAttributes, kObjectAttributesCamera>();
        case kObjectAttributesGroup: return new Recording<ObjectGroupAttributes, kObjectAttributesGroup>();
        case kObjectAttributesLight: return new Recording<ObjectLightAttributes, kObjectAttributesLight>();
        case kObjectAttributesSfx: return new Recording<ObjectSfxAttributes, kObjectAttributesSfx>();
        case kObjectAttributesShape: return new Recording<ObjectShapeAttributes, kObjectAttributesShape>();
        case kObjectAttributesSensor: return new Recording<ObjectSensorAttributes, kObjectAttributesSensor>();
        case kObjectAttributesOccluder: return new Recording<ObjectOccluderAttributes, kObjectAttributesOccluder>();
        case kObjectAttributesCollider: return new Recording<ObjectColliderAttributes, kObjectAttributesCollider>();
        case kObjectAttributesReflector:
            return new Recording<ObjectReflectorAttributes, kObjectAttributesReflector>();
        default: return new Recording<ObjectProjectorAttributes, kObjectAttributesProjector>();
    }
}
inline void DestroyRecording(ObjectAttributes* attributes, uint32_t /*kind*/) { delete attributes; }
inline const ObjectAttributes::Maker kRecordingMaker = {CreateRecording, DestroyRecording};

// The Kernel up (its ObjectFactory with it).
class ObjectFixture : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Both pointers are fetched in SetUp, and the fixture never deletes them; TearDown only shuts
    // the Kernel down.
    Kernel* kernel = nullptr;
    ObjectFactory* factory = nullptr;
};

// The same, with every attribute a recording one.
class RecordingFixture : public ObjectFixture {
protected:
    void SetUp() override {
        ObjectFixture::SetUp();
        // Set before the maker, so the first recording attribute already has somewhere to write.
        g_recorder = &recorder;
        ObjectAttributes::SetMaker(&kRecordingMaker);
    }
    void TearDown() override {
        // The Kernel goes down while the recording maker and the recorder are still in place, so
        // an attribute destroyed during shutdown still meets the maker that created it and can
        // note its end.
        ObjectFixture::TearDown();
        ObjectAttributes::SetMaker(nullptr);
        g_recorder = nullptr;
    }

    // Belongs to the fixture, so each test starts with an empty list; g_recorder points here only
    // between SetUp and TearDown.
    Recorder recorder;
};

}  // namespace ObjectTestSupport
