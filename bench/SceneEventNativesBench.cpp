// The scene native sendEventToAllObjects ("*", one event with a number and a text) called through the engine
// function table (the table a plug-in receives) on a scene of 1,000 AI objects, half of them running a model
// with the event's handler and half a model without it, beside the same work written plainly: each object's
// models looked up in a std::unordered_map of handler names, and a message for each one that has the handler
// appended to a std::vector. Each call starts from an empty queue (the vector's capacity kept). The figure is
// native time over plain time.
#include <cstdlib>
#include <string>
#include <unordered_map>
#include <vector>

#include "EngineCore/HighLevel/AI/AIController.h"
#include "EngineCore/HighLevel/AI/AIEngine.h"
#include "EngineCore/HighLevel/AI/AIMessageManager.h"
#include "EngineCore/HighLevel/AI/AIModel.h"
#include "EngineCore/HighLevel/AI/API/AINativeAPI.h"
#include "EngineCore/HighLevel/Object/Object.h"
#include "EngineCore/HighLevel/Scene/Scene.h"
#include "EngineCore/HighLevel/Scene/SceneFactory.h"
#include "EngineCore/Kernel/ResourceFactory.h"
#include "EngineCore/Q3VX/Q3VXAIVariable.h"
#include "AIBenchGame.h"
#include "PairedBench.h"

using namespace Nalvora::EngineCore;

namespace {

constexpr int kObjects = 1000;
constexpr uint32_t kSendEventToAllObjectsSlot = 976;

// The plain form: a model's name and its handlers by name; an object's models; a message's target, model,
// event and arguments.
struct PlainModel {
    std::string name;
    std::unordered_map<std::string, int> handlers;
};
struct PlainObject {
    std::vector<const PlainModel*> models;
};
struct PlainMessage {
    const PlainObject* target;
    const std::string* model;
    const char* event;
    float number;
    std::string text;
};

// A game with the scene of the AI objects behind a handle (the bench model, whose handler is onTick, on every
// other object; a model without handlers on the rest), the same objects in the plain form, and the arguments of
// the calls.
struct Host : AIBenchGame {
    Host() : AIBenchGame("function Bench.onTick ( ) end") {
        engine = game->GetAIEngine();
        manager = game->GetMessageManager();
        native = GetNativeAPI()->GetFunctionAt(kSendEventToAllObjectsSlot - 1);
        scene = GetSceneFactory()->CreateScene(String("Bench"), String());
        other = static_cast<AIModel*>(GetResourceFactory()->CreateResource(kResourceTypeAIModel, String("Other")));
        if (scene == nullptr || native == nullptr || manager == nullptr || other == nullptr) std::abort();
        plainModels[0].name = "Bench";
        plainModels[0].handlers.emplace("onTick", 0);
        plainModels[1].name = "Other";
        plainObjects.resize(kObjects);
        for (int i = 0; i < kObjects; ++i) {
            Object* object = scene->CreateObject(kTypeDummy);
            if (object == nullptr || !object->CreateAIController()) std::abort();
            const bool handles = i % 2 == 0;
            if (object->GetAIController()->AddModel(handles ? model : other) == nullptr) std::abort();
            plainObjects[i].models.push_back(&plainModels[handles ? 0 : 1]);
        }
        arguments[0].SetHandleValue(static_cast<uint32_t>(engine->CreateHandle(kAIHandleKindScene, scene, false)));
        arguments[1].SetStringValue("*");
        arguments[2].SetStringValue("onTick");
        arguments[3].SetNumberValue(1.0f);
        arguments[4].SetStringValue("x");
        messages.reserve(kObjects);
        // The bytes of one call's messages, once they are checked to be one per handling object.
        Q3VX::AIVariable results[1];
        native(5, arguments, results);
        if (manager->GetQueuedMessageCount() != kObjects / 2) std::abort();
        queuedBytes = manager->GetQueue().GetSize();
        manager->Clear();
    }
    ~Host() {
        manager->Clear();
        engine->EndCall();
        scene->Release();
        other->Release();
    }

    // The seconds of `calls` native calls; negative when a call queues other than the bytes of one message per
    // handling object.
    double RunNative(uint64_t calls) {
        Q3VX::AIVariable results[1];
        bool isRight = true;
        const double start = PairedBench::ThreadSeconds();
        for (uint64_t n = 0; n < calls; ++n) {
            manager->Clear();
            isRight = native(5, arguments, results) == 0 && manager->GetQueue().GetSize() == queuedBytes && isRight;
        }
        const double seconds = PairedBench::ThreadSeconds() - start;
        return isRight ? seconds : -1.0;
    }

    // The same messages built plainly.
    double RunPlain(uint64_t calls) {
        bool isRight = true;
        const std::string event = "onTick";
        const double start = PairedBench::ThreadSeconds();
        for (uint64_t n = 0; n < calls; ++n) {
            messages.clear();
            for (const PlainObject& object : plainObjects) {
                for (const PlainModel* plain : object.models) {
                    if (plain->handlers.find(event) == plain->handlers.end()) continue;
                    messages.push_back(PlainMessage{&object, &plain->name, event.c_str(), 1.0f, "x"});
                }
            }
            isRight = messages.size() == kObjects / 2 && isRight;
        }
        const double seconds = PairedBench::ThreadSeconds() - start;
        return isRight ? seconds : -1.0;
    }

    AIEngine* engine;
    AIMessageManager* manager;
    Scene* scene = nullptr;
    AIModel* other = nullptr;
    Q3VX::AINativeFunction native = nullptr;
    Q3VX::AIVariable arguments[5];
    uint32_t queuedBytes = 0;
    PlainModel plainModels[2];
    std::vector<PlainObject> plainObjects;
    std::vector<PlainMessage> messages;
};

}  // namespace

int main(int argc, char** argv) {
    PairedBench::Add(PairedBench::AtMost("scene sendEventToAllObjects native", "1,000 AI objects, half handling",
                                         "std::unordered_map handler lookup and a std::vector of messages", 2.0),
                     [] {
                         auto host = std::make_shared<Host>();
                         PairedBench::Sides sides;
                         sides.engine = [host](uint64_t calls) { return host->RunNative(calls); };
                         sides.reference = [host](uint64_t calls) { return host->RunPlain(calls); };
                         return sides;
                     });
    return PairedBench::PairedMain(argc, argv);
}
