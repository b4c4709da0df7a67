// The application package's resources, models, overlay movies, screenshots, plug-ins and restart: each body
// serves the script function and the native of its slot.
#include "EngineCore/HighLevel/AI/API/AIScriptAPI_ApplicationResources.h"

#include <cstdint>

#include "EngineCore/HighLevel/AI/API/AIScriptAPI_ApplicationUser.h"
#include "EngineCore/HighLevel/Game/Game.h"
#include "EngineCore/HighLevel/Model/ObjectModelFactory.h"
#include "EngineCore/Kernel/Kernel.h"
#include "EngineCore/Kernel/Resource.h"
#include "EngineCore/Kernel/ResourceFactory.h"
#include "EngineCore/LowLevel/Core/Files/FileManager.h"
#include "EngineCore/LowLevel/Core/Math/MathUtils.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDevice.h"

namespace Nalvora {
namespace EngineCore {
namespace ApplicationResources {

namespace {

using ApplicationUser::CurrentGame;

// A name argument: a string's text or a number's; "" for anything else.
template <class Call>
String NameArgument(const Call& call, int index) {
    const char* text = call.Text(index);
    return String(text != nullptr ? text : "");
}

// A resource type argument truncated toward zero; 0 for what is no number.
template <class Call>
uint32_t TypeArgument(const Call& call, int index) {
    return static_cast<uint32_t>(call.Integer(index));
}

// A size argument truncated toward zero into 16 bits, saturating (NaN gives 0).
template <class Call>
uint16_t SizeArgument(const Call& call, int index) {
    return static_cast<uint16_t>(SaturatingTruncate(call.Number(index), 0, UINT16_MAX));
}

// Whether a mounted pack holds the file: data root, the name's folder with its '/', the folder, the name's file
// part (or the whole name), '.' and the extension.
bool IsInPack(const String& directory, const String& fileName, const String& name, const String& folder,
              const String& extension) {
    Kernel* kernel = Kernel::GetInstance();
    FileManager* files = kernel->GetFileManager();
    if (files == nullptr) return false;
    String path = kernel->GetHomePath();
    path += directory;
    path += folder;
    path += fileName.IsEmpty() ? name : fileName;
    path += ".";
    path += extension;
    return files->IsFileInPack(path);
}

// A screenshot of the size given in arguments 2 and 3, swapped on a screen turned a quarter; the game confines
// the name.
template <class Call>
bool SaveScreenshot(const Call& call, bool toTexture) {
    Game* game = CurrentGame();
    if (game == nullptr) return false;
    uint16_t width = SizeArgument(call, 2);
    uint16_t height = SizeArgument(call, 3);
    const GFXDevice* device = Kernel::GetInstance()->GetGraphicDevice();
    const int16_t rotation = device != nullptr ? device->GetViewportRotation() : 0;
    if (rotation == 90 || rotation == -90) {
        const uint16_t swap = width;
        width = height;
        height = swap;
    }
    return game->SaveScreenshot(NameArgument(call, 1), toTexture, width, height);
}

}  // namespace

// application.playOverlayExternalMovie ( sPath ) and application.playOverlayMovie ( sName ): whether an overlay
// movie plays afterwards.
template <class Call>
int PlayOverlayExternalMovie(Call& call) {
    Game* game = CurrentGame();
    return call.ReturnBoolean(game != nullptr && game->PlayOverlayExternalMovie(NameArgument(call, 1)));
}

template <class Call>
int PlayOverlayMovie(Call& call) {
    Game* game = CurrentGame();
    return call.ReturnBoolean(game != nullptr && game->PlayOverlayMovie(NameArgument(call, 1)));
}

// application.forceModelToStayLoaded ( sModelName, bForce ).
template <class Call>
int ForceModelToStayLoaded(Call& call) {
    if (Game* game = CurrentGame()) game->ForceModelToStayLoaded(NameArgument(call, 1), call.Boolean(2));
    return call.ReturnNothing();
}

// application.forceResourceToStayLoaded ( sResourceName, kResourceType, bForce ).
template <class Call>
int ForceResourceToStayLoaded(Call& call) {
    if (Game* game = CurrentGame()) {
        game->ForceResourceToStayLoaded(TypeArgument(call, 2), NameArgument(call, 1), call.Boolean(3));
    }
    return call.ReturnNothing();
}

// application.isModelLoaded ( sModelName ): whether the model factory holds the model (no reference taken).
template <class Call>
int IsModelLoaded(Call& call) {
    const ObjectModelFactory* factory = Kernel::GetInstance()->GetObjectModelFactory();
    return call.ReturnBoolean(factory != nullptr && factory->FindModel(NameArgument(call, 1), String()) != nullptr);
}

// application.isResourceLoaded ( sResourceName, kResourceType ): whether the resource factory holds it.
template <class Call>
int IsResourceLoaded(Call& call) {
    const Kernel* kernel = Kernel::GetInstance();
    const ResourceFactory* factory = kernel->GetResourceFactory();
    return call.ReturnBoolean(factory != nullptr && factory->IsResourceLoaded(TypeArgument(call, 2),
                                                                              NameArgument(call, 1),
                                                                              kernel->GetDefaultSourcePath()));
}

// application.isModelReferenced ( sModelName ): referenced by the game, or its model file is in a pack.
template <class Call>
int IsModelReferenced(Call& call) {
    const Game* game = CurrentGame();
    const String name = NameArgument(call, 1);
    bool referenced = game != nullptr && game->IsModelReferenced(name);
    const ObjectModelFactory* factory = Kernel::GetInstance()->GetObjectModelFactory();
    if (!referenced && factory != nullptr) {
        String directory;
        String fileName;
        name.SplitPath(directory, fileName);
        referenced = IsInPack(directory, fileName, name, factory->GetFolder(), String::Wrap("mdo"));
    }
    return call.ReturnBoolean(referenced);
}

// application.isResourceReferenced ( sResourceName, kResourceType ): referenced by the game, or a file of the type
// is in a pack under one of the type's extensions (types 1 to 24 only).
template <class Call>
int IsResourceReferenced(Call& call) {
    const Game* game = CurrentGame();
    const String name = NameArgument(call, 1);
    const uint32_t type = TypeArgument(call, 2);
    bool referenced = game != nullptr && game->IsResourceReferenced(type, name);
    const ResourceFactory* factory = Kernel::GetInstance()->GetResourceFactory();
    if (!referenced && factory != nullptr && type >= 1 && type <= kResourceTypeLast) {
        String directory;
        String fileName;
        name.SplitPath(directory, fileName);
        String folder = factory->GetRootFolder();
        folder += factory->GetTypeFolder(type);
        const uint32_t extensionCount = factory->GetTypeExtensionCount(type);
        for (uint32_t i = 0; i < extensionCount && !referenced; ++i) {
            referenced = IsInPack(directory, fileName, name, folder, factory->GetTypeExtension(type, i));
        }
    }
    return call.ReturnBoolean(referenced);
}

// application.getResourceProperty ( sResourceName, kResourceType, kProperty ): gets (and releases again) a
// texture, loading it when it is not loaded; its properties are not read: nil in every case.
template <class Call>
int GetResourceProperty(Call& call) {
    ResourceFactory* factory = Kernel::GetInstance()->GetResourceFactory();
    if (factory != nullptr && TypeArgument(call, 2) == kResourceTypeTexture) {
        if (Resource* texture = factory->GetResource(kResourceTypeTexture, NameArgument(call, 1))) texture->Release();
    }
    return call.ReturnNil();
}

// application.saveCurrentUserViewportToTexture ( sTextureName, nWidth, nHeight ): bOK.
template <class Call>
int SaveCurrentUserViewportToTexture(Call& call) {
    return call.ReturnBoolean(SaveScreenshot(call, true));
}

// application.saveCurrentUserScreen ( sFileName, nWidth, nHeight ): the frame to the host's file callback.
template <class Call>
int SaveCurrentUserScreen(Call& call) {
    SaveScreenshot(call, false);
    return call.ReturnNothing();
}

// application.restart ( [ sDataProfileName ] ): the game restarts at its next frame; a given argument (nil too,
// as "") replaces the restart argument, none keeps the previous one.
template <class Call>
int Restart(Call& call) {
    Game* game = CurrentGame();
    if (game == nullptr) return call.ReturnNothing();
    if (call.GetArgumentCount() >= 1) game->SetRestartArgument(NameArgument(call, 1));
    game->RequestRestart();
    return call.ReturnNothing();
}

// application.registerNativePlugin ( sFolder ): loads and registers the plug-in folder of that name below the
// game's plug-ins folder, under the game's checks; true when it is registered afterwards.
template <class Call>
int RegisterNativePlugin(Call& call) {
    Game* game = CurrentGame();
    const String name = NameArgument(call, 1);
    return call.ReturnBoolean(game != nullptr && !name.IsEmpty() && game->LoadNativePluginFolder(name));
}

// application.isPluginRegistered ( sFolder ): whether the current game has a plug-in under that name.
template <class Call>
int IsPluginRegistered(Call& call) {
    const Game* game = CurrentGame();
    return call.ReturnBoolean(game != nullptr && game->IsNativePluginRegistered(NameArgument(call, 1)));
}

#define Q3V_APPLICATION_RESOURCE_BODY(Body)                                  \
    template int Body<ScriptCall>(ScriptCall&); \
    template int Body<NativeCall>(NativeCall&);
Q3V_APPLICATION_RESOURCE_BODY(PlayOverlayExternalMovie)
Q3V_APPLICATION_RESOURCE_BODY(PlayOverlayMovie)
Q3V_APPLICATION_RESOURCE_BODY(ForceModelToStayLoaded)
Q3V_APPLICATION_RESOURCE_BODY(ForceResourceToStayLoaded)
Q3V_APPLICATION_RESOURCE_BODY(IsModelLoaded)
Q3V_APPLICATION_RESOURCE_BODY(IsResourceLoaded)
Q3V_APPLICATION_RESOURCE_BODY(IsModelReferenced)
Q3V_APPLICATION_RESOURCE_BODY(IsResourceReferenced)
Q3V_APPLICATION_RESOURCE_BODY(GetResourceProperty)
Q3V_APPLICATION_RESOURCE_BODY(SaveCurrentUserViewportToTexture)
Q3V_APPLICATION_RESOURCE_BODY(SaveCurrentUserScreen)
Q3V_APPLICATION_RESOURCE_BODY(Restart)
Q3V_APPLICATION_RESOURCE_BODY(RegisterNativePlugin)
Q3V_APPLICATION_RESOURCE_BODY(IsPluginRegistered)
#undef Q3V_APPLICATION_RESOURCE_BODY

}  // namespace ApplicationResources
}  // namespace EngineCore
}  // namespace Nalvora
