// The folders of a pack that hold the games, the scenes and the object models: their factories' folders, which
// the pack reader, the files' paths and the cache names put in front of a name.
#pragma once

namespace Nalvora {
namespace EngineCore {

constexpr const char* kGameFolder        = "Games/";
constexpr const char* kSceneFolder       = "Scenes/";
constexpr const char* kObjectModelFolder = "Models/";

}  // namespace EngineCore
}  // namespace Nalvora
