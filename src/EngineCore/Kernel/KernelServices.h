// The Kernel's services for code that uses one of them and not the Kernel itself: each answers what the Kernel's
// getter of the same name answers (null while the service is absent). Declared apart from Kernel.h, so that a
// change to the Kernel does not rebuild every user of a service; defined in Kernel.cpp. Main thread only, as the
// Kernel. The resource factory has its own, GetResourceFactory (ResourceFactory.h).
#pragma once

namespace Nalvora {
namespace EngineCore {

class GFXDevice;
class Game;
class GameFactory;
class INPDevice;
class ObjectFactory;
class ObjectModelFactory;
class SNDDevice;
class SceneFactory;
class VIDDevice;

namespace KernelServices {

GFXDevice* GetGraphicDevice();
SNDDevice* GetSoundDevice();
INPDevice* GetInputDevice();
VIDDevice* GetVideoDevice();
// The game that script and plug-in calls act on (Kernel::GetCurrentGame).
Game* GetCurrentGame();
GameFactory* GetGameFactory();
ObjectFactory* GetObjectFactory();
ObjectModelFactory* GetObjectModelFactory();
SceneFactory* GetSceneFactory();

}  // namespace KernelServices

}  // namespace EngineCore
}  // namespace Nalvora
