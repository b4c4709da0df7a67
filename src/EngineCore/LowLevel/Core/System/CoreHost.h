// What the core library asks of the engine that runs it: the data root (home path), the alternative root
// and the client kind. The Kernel registers itself when it is constructed and withdraws when it is
// destroyed, so that the core never calls up into it. With nothing registered the core stands alone: no
// home path and no alternative root (paths are opened as they stand, from the disk only) and the
// player's client kind (1).
//
// Threads: the host is registered and withdrawn on the main thread; any thread may ask (the FileManager's
// worker reads the roots), and the answers are the host's own values, read as they are.
#pragma once

#include <cstdint>

#include "EngineCore/LowLevel/Core/Text/String.h"

namespace Nalvora {
namespace EngineCore {

class CoreHost {
public:
    virtual ~CoreHost() {}

    // The data root: empty, or ending with '/' (or '\\').
    virtual const String& GetHomePath() const = 0;
    // A second root that some clients try before the data root (empty: none).
    virtual const String& GetAlternativeRoot() const = 0;
    // The kind of client running the engine (1: the player).
    virtual int32_t GetClientKind() const = 0;

    // --- The registered host ---
    // Puts the host in place (null: none) and answers the one it replaces.
    static CoreHost* Register(CoreHost* host);
    // Withdraws the host when it is the registered one; another registered host stays.
    static void Unregister(CoreHost* host);
    // The registered host, or the stand-alone answers when none is.
    static const CoreHost& Get();
};

}  // namespace EngineCore
}  // namespace Nalvora
