// A host cache for the xml transfer tests, installed through the Kernel's cache callbacks: files by name, a
// scripted progress per status call, what each call got, and its files served through the File open hook.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "EngineCore/Kernel/Kernel.h"
#include "EngineCore/LowLevel/Core/Base/Buffer.h"
#include "EngineCore/LowLevel/Core/Files/File.h"
#include "EngineCore/LowLevel/Core/Text/String.h"

namespace XMLTransferTestSupport {

using Nalvora::EngineCore::Buffer;
using Nalvora::EngineCore::File;
using Nalvora::EngineCore::String;

struct ScriptedCache {
    // Installs this cache's callbacks in the Kernel and its files behind the File open hook; Uninstall puts
    // the open hook back and leaves the Kernel without cache callbacks.
    void Install() {
        InstallCallbacks(this);
        m_oldOpen = File::GetOpenFileCallback(m_oldOpenData);
        File::SetOpenFileCallback(&ScriptedCache::OnOpen, this);
    }
    void Uninstall() {
        File::SetOpenFileCallback(m_oldOpen, m_oldOpenData);
        InstallCallbacks(nullptr);
    }
    static void InstallCallbacks(ScriptedCache* with) {
        using Nalvora::EngineCore::Kernel;
        Kernel* kernel = Kernel::GetInstance();
        kernel->SetCacheAddFileCallback(with ? &ScriptedCache::OnAdd : nullptr, with);
        kernel->SetCacheFileStatusCallback(with ? &ScriptedCache::OnStatus : nullptr, with);
        kernel->SetCacheSendStatusCallback(with ? &ScriptedCache::OnSendStatus : nullptr, with);
        kernel->SetCacheWriteFileCallback(with ? &ScriptedCache::OnWrite : nullptr, with);
        kernel->SetCacheRemoveFileCallback(with ? &ScriptedCache::OnRemove : nullptr, with);
        kernel->SetCacheSendFileCallback(with ? &ScriptedCache::OnSend : nullptr, with);
    }

    std::map<std::string, std::string> files;
    std::vector<float> progress;
    size_t statusCalls = 0;
    float sendStatus = 0.5f;
    // The text a download brings into its file.
    std::string download = "<answer><item/></answer>";
    std::vector<std::string> calls;

    static ScriptedCache& Of(void* data) { return *static_cast<ScriptedCache*>(data); }
    static void OnAdd(const String& name, const String& url, const String& post, bool stream, void* data) {
        ScriptedCache& cache = Of(data);
        cache.calls.push_back(std::string("add ") + name.GetBuffer() + " " + url.GetBuffer() + " [" +
                              (post.IsEmpty() ? "" : post.GetBuffer()) + "]" + (stream ? " stream" : ""));
        cache.files[name.GetBuffer()] = cache.download;
    }
    static float OnStatus(const String&, void* data) {
        ScriptedCache& cache = Of(data);
        const size_t call = cache.statusCalls++;
        if (cache.progress.empty()) return -1.0f;
        return call < cache.progress.size() ? cache.progress[call] : cache.progress.back();
    }
    static float OnSendStatus(const String& name, void* data) {
        return Of(data).files.count(name.GetBuffer()) != 0 ? Of(data).sendStatus : -1.0f;
    }
    static bool OnWrite(const String& name, const Buffer& content, void* data) {
        Of(data).calls.push_back(std::string("write ") + name.GetBuffer());
        Of(data).files[name.GetBuffer()] = std::string(reinterpret_cast<const char*>(content.GetData()), content.GetSize());
        return true;
    }
    static bool OnRemove(const String& name, void* data) {
        Of(data).calls.push_back(std::string("remove ") + name.GetBuffer());
        return Of(data).files.erase(name.GetBuffer()) != 0;
    }
    static bool OnSend(const String& name, const String& target, void* data) {
        Of(data).calls.push_back(std::string("send ") + name.GetBuffer() + " " + target.GetBuffer() + " " +
                                 Of(data).files[name.GetBuffer()]);
        return true;
    }
    // The File open hook: serves the files it holds.
    static bool OnOpen(String& path, File& file, float&, uint32_t&, uint32_t& size, void* data) {
        const auto found = Of(data).files.find(path.GetBuffer());
        if (found == Of(data).files.end()) return false;
        file.GetBuffer().AddData(static_cast<uint32_t>(found->second.size()), found->second.data());
        size = static_cast<uint32_t>(found->second.size());
        return true;
    }

private:
    File::OpenFileCallback m_oldOpen = nullptr;
    void* m_oldOpenData = nullptr;
};

}  // namespace XMLTransferTestSupport
