// Reads arbitrary bytes as a dynamics controller's section of an object record: the first byte picks the record
// version (30 to 52), the rest is the section. The controller's object joins a new scene with a joint of each
// kind (to the world or to a second object), its body is built in the scene's world and stepped for a few
// frames; the controller is then saved (into a file that is dropped), copied into the second object (whose new
// body takes up the joints naming it) and reset, stepped again, and the scene released.
#include <cstddef>
#include <cstdint>

#include "EngineCore/HighLevel/Dynamics/DYNController.h"
#include "EngineCore/HighLevel/Object/Object.h"
#include "EngineCore/HighLevel/Object/ObjectFactory.h"
#include "EngineCore/HighLevel/Scene/Scene.h"
#include "EngineCore/HighLevel/Scene/SceneDynamicsManager.h"
#include "EngineCore/HighLevel/Scene/SceneFactory.h"
#include "EngineCore/Kernel/KernelServices.h"
#include "FuzzSupport.h"

using namespace Nalvora::EngineCore;

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    FuzzSupport::StartKernel();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1 || size > (1u << 20)) return 0;
    const uint8_t version = static_cast<uint8_t>(30 + data[0] % 23);
    FuzzSupport::ServeFile("Section.bin", data + 1, size - 1);
    Scene* scene = KernelServices::GetSceneFactory()->CreateScene(String("Fuzz"), String());
    if (scene == nullptr) return 0;
    ObjectFactory* objects = KernelServices::GetObjectFactory();
    Object* object = objects->CreateObject(0, 0);
    Object* other = objects->CreateObject(0, 0);
    if (object != nullptr && other != nullptr && object->CreateDYNController() && other->CreateDYNController() &&
        scene->AddObject(object) && scene->AddObject(other)) {
        DYNController* controller = object->GetDYNController();
        File file;
        if (file.OpenForLoad((FuzzSupport::TemporaryFolder() + "Section.bin").c_str(), true)) {
            controller->Load(file, version);
            file.Close();
        }
        controller->EnableDynamics(true);
        controller->EnableCollisions(true);
        controller->CreateBallJoint(1, nullptr);
        controller->CreateHingeJoint(2, other);
        controller->CreateHinge2Joint(3, other);
        controller->CreateSliderJoint(4, other);
        controller->CreateUniversalJoint(5, nullptr);
        SceneDynamicsManager* manager = scene->GetDynamicsManager();
        for (int frame = 0; frame < 3 && manager != nullptr; ++frame) manager->Update(0.05f);
        File saved;
        if (saved.OpenForSave((FuzzSupport::TemporaryFolder() + "Saved.bin").c_str(), true, 256)) {
            controller->Save(saved);
            saved.CloseWithoutSaving();
        }
        other->GetDYNController()->CopyFrom(controller);
        controller->Reset();
        for (int frame = 0; frame < 2 && manager != nullptr; ++frame) manager->Update(0.05f);
    }
    if (object != nullptr) object->Release();
    if (other != nullptr) other->Release();
    scene->Release();
    return 0;
}
