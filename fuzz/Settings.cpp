// Reads arbitrary bytes as a settings file (SettingsFile) and as the client's configuration file
// (ClientConfigFile, then ClientOptions, which keeps its values in range): every key is looked up, one value
// is changed and each file is written back into the harness's temporary folder.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include "ClientCore/Engine/ClientConfigFile.h"
#include "ClientCore/Engine/ClientOptions.h"
#include "EngineCore/LowLevel/Core/System/SettingsFile.h"
#include "FuzzSupport.h"

using namespace Nalvora::EngineCore;
using Nalvora::ClientCore::ClientConfigFile;
using Nalvora::ClientCore::ClientOptions;

namespace {

bool WriteFile(const std::string& path, const uint8_t* data, size_t size) {
    FILE* file = std::fopen(path.c_str(), "wbe");
    if (file == nullptr) return false;
    const bool isWritten = size == 0 || std::fwrite(data, 1, size, file) == size;
    return std::fclose(file) == 0 && isWritten;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    FuzzSupport::QuietLog();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > (256u << 10)) return 0;
    const std::string path = FuzzSupport::TemporaryFolder() + "settings.cfg";

    if (!WriteFile(path, data, size)) return 0;
    {
        SettingsFile settings;
        if (settings.Open(String(path.c_str()))) {
            for (uint32_t i = 0; i < settings.GetEntryCount(); ++i) {
                String value;
                int32_t number = 0;
                settings.GetValue(settings.GetKeyAt(i), value);
                settings.GetIntValue(settings.GetKeyAt(i), number);
            }
            if (settings.GetEntryCount() > 0) settings.SetIntValue(settings.GetKeyAt(0), -7);
            settings.Save();
        }
    }

    if (!WriteFile(path, data, size)) return 0;
    {
        ClientConfigFile config(true, String(path.c_str()));
        for (uint32_t i = 0; i < config.GetCount(); ++i) {
            String value;
            int32_t number = 0;
            config.GetString(config.GetEntryAt(i).key, value);
            config.GetInt(config.GetEntryAt(i).key, number);
        }
        config.SetInt(String("ResWidth"), 640);
        config.Save();
    }

    if (!WriteFile(path, data, size)) return 0;
    {
        ClientOptions options;
        options.SetConfigFile(String(path.c_str()));
        options.Save(String(), true);
    }
    return 0;
}
