// Native plug-ins packed like a download for the tests: a plug-in folder "Plugins/<folder>/" whose manifest
// is signed at run time by a test authority (CertificateTestSupport) over the library entry, written by the
// project's pack writer and extracted by the pack reader. The tests that load a plug-in module share these
// steps.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "EngineCore/LowLevel/Core/Base/CRC32.h"
#include "EngineCore/LowLevel/Core/Crypto/CertificateTestSupport.h"
#include "EngineCore/LowLevel/Core/Crypto/Crypto.h"
#include "EngineCore/LowLevel/Core/Files/PakFile.h"
#include "EngineCore/LowLevel/Core/Files/PakFileFormat.h"
#include "EngineCore/LowLevel/Core/Text/String.h"
#include "PackWriter/PackWriter.h"

namespace SignedPluginPack {

using Nalvora::EngineCore::PakFile;
using Nalvora::EngineCore::String;

// The bytes of a whole file; empty when it cannot be read.
inline std::string ReadWhole(const std::string& path) {
    std::string bytes;
    FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr) return bytes;
    char chunk[65536];
    size_t count = 0;
    while ((count = std::fread(chunk, 1, sizeof(chunk), file)) > 0) bytes.append(chunk, count);
    std::fclose(file);
    return bytes;
}

inline std::string SHA1Hex(const std::string& data) {
    return Nalvora::EngineCore::Crypto::SHA1HexOfData(static_cast<int32_t>(data.size()), data.data()).GetBuffer();
}

inline void PutU32(std::string& out, uint32_t value) {
    for (int i = 0; i < 4; ++i) out += static_cast<char>(value >> (8 * i));
}

// The base64 lines between the PEM marker lines.
inline std::string PEMBody(const std::string& pem) {
    const size_t start = pem.find('\n') + 1;
    return pem.substr(start, pem.find("-----END") - start);
}

// The platform element naming the library for this build's architecture.
inline std::string LinuxPlatform(const std::string& soname) {
    return "<platform type=\"Linux\"><arch type=\"x86_64\">" + soname + "</arch></platform>";
}

// The certificate element of a manifest.
inline std::string CertificateElement(const std::string& pem) {
    return "  <certificate>" + PEMBody(pem) + "</certificate>\n";
}

// A manifest naming the plug-in, its files and its certificate element.
inline std::string Manifest(const std::string& pluginName, const std::string& platforms,
                            const std::string& certificate) {
    return "<manifest>\n <plugin name=\"" + pluginName + "\">\n  <files>" + platforms + "</files>\n" + certificate +
           " </plugin>\n</manifest>\n";
}

// The manifest followed by one signature block over the library entry of the folder (the form the pack
// reader checks), signed by the authority's signer.
inline std::string SignedManifest(const CertificateTestSupport::PluginSigningAuthority& authority,
                                  const std::string& library, const std::string& folderName,
                                  const std::string& soname, const std::string& manifest) {
    using namespace Nalvora::EngineCore;
    const std::string manifestHash = SHA1Hex(manifest);
    std::vector<unsigned char> signature =
        CertificateTestSupport::SignSHA1(authority.signerKey, manifestHash + SHA1Hex(library));
    uint8_t key[4];
    PakFileFormat::MakeSignatureKey(CRC32::ComputeText(manifestHash.c_str(), 0), key);
    PakFileFormat::Scramble(signature.data(), static_cast<uint32_t>(signature.size()), key, 0);
    std::string blocks;
    PutU32(blocks, 1);
    PutU32(blocks, PakFileFormat::kSignatureBlockTypeFileList);
    PutU32(blocks, 1);
    PutU32(blocks, CRC32::ComputeText(("Plugins/" + folderName + "/Contents/Linux/" + soname).c_str(), 0));
    blocks.append(reinterpret_cast<const char*>(signature.data()), signature.size());
    return manifest + blocks;
}

// Adds the signed plug-in under each folder name to the writer.
inline bool AddSignedPlugin(Nalvora::Tools::PackWriter& writer,
                            const CertificateTestSupport::PluginSigningAuthority& authority,
                            const std::string& pluginName, const std::string& soname, const std::string& library,
                            const std::string& folderName) {
    const std::string manifest = Manifest(pluginName, LinuxPlatform(soname), CertificateElement(authority.signerPEM));
    return writer.AddEntry("Plugins/" + folderName + "/Manifest.xml",
                           SignedManifest(authority, library, folderName, soname, manifest)) &&
           writer.AddEntry("Plugins/" + folderName + "/Contents/Linux/" + soname, library);
}

// Opens the pack as a downloaded pack, extracting its plug-ins below the extraction folder (ending in '/');
// true with the plug-ins folder they went to.
inline bool ExtractPlugins(const std::string& packPath, const std::string& extractionFolder, String& pluginsFolder) {
    PakFile pack;
    String gameName("Games/");
    String extraction(extractionFolder.c_str());
    if (!pack.Open(String(packPath.c_str()), false, &gameName, String("gam"), 0, &extraction, false)) return false;
    pluginsFolder = extraction;
    return true;
}

}  // namespace SignedPluginPack
