// The movie player's life and the movies it creates.
#include "EngineCore/LowLevel/Movie/MOVPlayer.h"

#include "EngineCore/Kernel/Kernel.h"
#include "EngineCore/Kernel/ResourceFactory.h"
#include "EngineCore/LowLevel/Movie/MOVMovie.h"

namespace Nalvora {
namespace EngineCore {

MOVPlayer::MOVPlayer() : m_overlayTexture(nullptr) {}

MOVPlayer::~MOVPlayer() {}

MOVMovie* MOVPlayer::CreateMovie(const String& name) {
    ResourceFactory* factory = GetResourceFactory();
    if (factory == nullptr) return nullptr;
    const String qualifiedName = Kernel::GetInstance()->GetCurrentLoadFolder() + name;
    return static_cast<MOVMovie*>(factory->GetResource(kResourceTypeMovie, qualifiedName));
}

MOVMovie* MOVPlayer::CreateExternalMovie(const String& name) {
    ResourceFactory* factory = GetResourceFactory();
    if (factory == nullptr) return nullptr;
    MOVMovie* movie = static_cast<MOVMovie*>(factory->CreateTemporaryResource(kResourceTypeMovie));
    if (movie == nullptr) return nullptr;
    if (!movie->OpenExternal(name)) {
        movie->Release();
        return nullptr;
    }
    return movie;
}

}  // namespace EngineCore
}  // namespace Nalvora
