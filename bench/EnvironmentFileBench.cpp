// A user's environment of 1,000 variables (numbers, strings and booleans) saved to its .sts file and loaded
// back through the game's storage callbacks and the client session; beside the same record set compressed with
// zlib's compress2 (level 9), written, read back and unpacked with uncompress directly.
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <zlib.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "ClientCore/Engine/ClientSession.h"
#include "ClientCore/Network/NetworkManager.h"
#include "EngineCore/HighLevel/Game/Game.h"
#include "EngineCore/HighLevel/Game/GameFactory.h"
#include "EngineCore/HighLevel/Game/GamePlayer.h"
#include "EngineCore/Kernel/Kernel.h"
#include "EngineCore/LowLevel/Core/Base/Log.h"
#include "PairedBench.h"

using namespace Nalvora::ClientCore;
using namespace Nalvora::EngineCore;

namespace {

constexpr uint32_t kVariables = 1000;

// Owns the kernel's start and shutdown, a temporary home folder and the scratch buffers of the
// zlib side, which are members so that repeated calls reuse their memory.
struct World {
    World() : kernel(Kernel::GetInstance()) {
        // mkdtemp writes the folder's final name over the X's, so this must be a writable array
        // and not a pointer to a literal.
        char pattern[] = "/tmp/q3v-bench-env-XXXXXX";
        root = mkdtemp(pattern);
        Log::Enable(false);
        kernel->Init(1);
        kernel->SetHomePath(String(root.c_str()));
        network.reset(new NetworkManager());
        session.reset(new ClientSession());
        // The manager and the session each take a pointer to the other, so both are created before
        // they are joined.
        network->Initialize(kernel, session.get());
        session->SetNetworkManager(network.get());
        game = kernel->GetGameFactory()->CreateGame();
        game->SetName(String("Bench"));
        session->AttachGame(game, String("bench"));
        user = game->GetLocalPlayer();
        // The remainder picks the type, giving 334 numbers, 333 strings and 333 booleans:
        // variable3 is 1.5, variable4 is a text, variable5 is false and variable8 true.
        for (uint32_t i = 0; i < kVariables; ++i) {
            AIVariable value;
            if (i % 3 == 0) value.SetNumberValue(float(i) * 0.5f);
            if (i % 3 == 1) value.SetStringValue(String(("text of variable " + std::to_string(i)).c_str()));
            if (i % 3 == 2) value.SetBooleanValue(i % 2 == 0);
            user->SetEnvironmentVariable(String(("variable" + std::to_string(i)).c_str()), value);
        }
        user->SetEnvironmentName(String("bench"));
        // The same records as the session writes them: its table after one save and load.
        user->SaveEnvironment();
        user->LoadEnvironment(String("bench"));
        ClientSession::WriteEnvironmentRecords(session->GetEnvironmentVariables(), nullptr, records);
        // Copied into a string of its own, because the destructor needs the path after the session
        // is gone.
        savesFolder = session->GetSavesFolder().GetBuffer();
        referencePath = root + "/reference.sts";
    }
    // The session goes before the manager it points to, and the kernel shuts down after the game
    // is released. Files are removed before their folders, from the inside out, since std::remove
    // deletes a directory only when it is empty.
    ~World() {
        session.reset();
        network.reset();
        game->Release();
        kernel->Shutdown();
        Log::Enable(true);
        std::remove(referencePath.c_str());
        std::remove((savesFolder + "/bench.sts").c_str());
        std::remove(savesFolder.c_str());
        std::remove((root + "/.saves").c_str());
        std::remove(root.c_str());
    }

    // The load runs only if the save succeeded.
    bool ThroughSession() { return user->SaveEnvironment() && user->LoadEnvironment(String("bench")); }

    bool ThroughZlib() {
        // The largest size the packed data can reach, so compress2 cannot run out of room. The
        // call then replaces it with the real length, which is what gets written, while the vector
        // keeps the larger size.
        uLongf packedSize = compressBound(records.GetSize());
        // Five bytes go ahead of the zlib stream: one fixed byte, then the unpacked size in four.
        packed.resize(packedSize + 5);
        if (compress2(packed.data() + 5, &packedSize, records.GetData(), records.GetSize(), 9) != Z_OK) return false;
        packed[0] = 2;
        const uint32_t raw = records.GetSize();
        // Copied bytewise because offset 1 is not aligned for a 32-bit store.
        std::memcpy(packed.data() + 1, &raw, 4);
        FILE* file = std::fopen(referencePath.c_str(), "wb");
        if (file == nullptr) return false;
        std::fwrite(packed.data(), 1, packedSize + 5, file);
        std::fclose(file);
        file = std::fopen(referencePath.c_str(), "rb");
        if (file == nullptr) return false;
        read.resize(packedSize + 5);
        const size_t got = std::fread(read.data(), 1, read.size(), file);
        std::fclose(file);
        unpacked.resize(raw);
        // Goes in as the room available and comes back as the length unpacked. Z_OK also means
        // that the stream's own checksum matched.
        uLongf unpackedSize = raw;
        return uncompress(unpacked.data(), &unpackedSize, read.data() + 5, uLong(got - 5)) == Z_OK;
    }

    Kernel* kernel;
    std::string root;
    std::string referencePath;
    std::string savesFolder;
    std::unique_ptr<NetworkManager> network;
    std::unique_ptr<ClientSession> session;
    Game* game = nullptr;
    GamePlayer* user = nullptr;
    Buffer records;
    std::vector<uint8_t> packed;
    std::vector<uint8_t> read;
    std::vector<uint8_t> unpacked;
};

}  // namespace

int main(int argc, char** argv) {
    PairedBench::Add(PairedBench::Comparison("environment save and load", "1,000 variables",
                                             "zlib compress2 (9) + uncompress"),
                     [] {
                         // One world serves both sides, so the reference packs exactly the records
                         // that the session's table held after its first load.
                         auto world = std::make_shared<World>();
                         return PairedBench::MakeSides([world] { benchmark::DoNotOptimize(world->ThroughSession()); },
                                                       [world] { benchmark::DoNotOptimize(world->ThroughZlib()); });
                     });
    return PairedBench::PairedMain(argc, argv);
}
