// The movie player's life.
#include "EngineCore/LowLevel/Movie/MOVPlayer.h"

namespace Nalvora {
namespace EngineCore {

MOVPlayer::MOVPlayer() : m_overlayTexture(nullptr) {}

MOVPlayer::~MOVPlayer() {}

}  // namespace EngineCore
}  // namespace Nalvora
