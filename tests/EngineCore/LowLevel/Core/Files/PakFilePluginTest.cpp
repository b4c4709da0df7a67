// Native plug-in extraction while a pack opens, against a certificate authority the test builds at run
// time and trusts through the test seam: signed plug-ins are written (this platform's files only), unsigned,
// self-signed, tampered or partly signed ones are not unless lenient checks are switched on, and no entry
// path writes outside the plug-in folder.
#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <openssl/sha.h>
#include <openssl/x509.h>
#include <sys/stat.h>

#include <algorithm>
#include <string>
#include <vector>

#include "EngineCore/LowLevel/Core/Base/Log.h"
#include "EngineCore/LowLevel/Core/Crypto/Certificate.h"
#include "EngineCore/LowLevel/Core/Crypto/CertificateTestSupport.h"
#include "EngineCore/LowLevel/Core/Text/TempFolder.h"
#include "PakTestSupport.h"

namespace PakFilePluginTestFile {

using namespace Nalvora::EngineCore;
using namespace PakTestSupport;
using namespace CertificateTestSupport;
using TestFixtures::TempFolder;

namespace {

// The base64 lines between the PEM marker lines, each with its line feed.
std::string PEMBody(const std::string& pem) {
    const size_t start = pem.find('\n') + 1;
    return pem.substr(start, pem.find("-----END") - start);
}

std::string SHA1Hex(const std::string& data) {
    unsigned char digest[SHA_DIGEST_LENGTH];
    SHA1(reinterpret_cast<const unsigned char*>(data.data()), data.size(), digest);
    static const char kDigits[] = "0123456789abcdef";
    std::string text;
    for (unsigned char byte : digest) {
        text += kDigits[byte >> 4];
        text += kDigits[byte & 15];
    }
    return text;
}

uint32_t PathKey(const std::string& path) { return ZlibCRC(ToBytes(path)); }

enum class Signer { kNone, kAuthority, kSelf };

// What the plug-in of a test looks like.
struct PluginLayout {
    Signer signer = Signer::kAuthority;
    bool zeroBlocks = false;          // a certificate and a block count of 0
    bool listsMissingFile = false;    // the signed list names a file the pack does not hold
    bool tamperAfterSigning = false;  // the library changes after it was signed
    bool leavesReadmeUnsigned = false;
    bool hasEscapingEntry = false;    // an entry "Plugins/Demo/../../escaped.so"
    uint32_t blockType = Format::kSignatureBlockTypeFileList;
    bool isBlockEmpty = false;        // the one block lists no file (and so carries no signature)
    bool endsAtEndTag = false;        // nothing follows "</manifest>", not even the byte the text includes
};

const char* const kManifest = "Plugins/Demo/Manifest.xml";
const char* const kLibrary = "Plugins/Demo/Contents/Linux/libDemo.so";
const char* const kReadme = "Plugins/Demo/Contents/Resources/readme.txt";
const char* const kWindows = "Plugins/Demo/Contents/Windows/Demo.dll";
const char* const kArchive = "Plugins/Demo/Contents/Linux/libDemo.a";
const char* const kNeighbour = "Plugins/DemoExtra/Contents/Linux/libExtra.so";
const char* const kEscaping = "Plugins/Demo/../../escaped.so";

class PakFilePluginTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        s_authority = new PluginSigningAuthority();
        s_rootText = s_authority->rootPEM.c_str();
    }
    static void TearDownTestSuite() {
        delete s_authority;
        s_authority = nullptr;
    }

    void SetUp() override {
        SetTestTrustAnchors(&s_rootText, 1);
        Log::SetMessageCallback(&Record);
        Log::SetWarningCallback(&Record);
        s_lines.clear();
        m_pluginFolder = m_folder.Path("plugins") + "/";
    }
    void TearDown() override {
        SetTestTrustAnchors(nullptr, 0);
        Log::SetMessageCallback(nullptr);
        Log::SetWarningCallback(nullptr);
        PakFile::SetLenientPluginChecks(false);
        PakFile::SetExternalPlugins(false);
        PakFile::SetExtractPlugins(true);
    }

    // The pack of a game "Demo" (identifier 0xbeef) with the plug-in Demo and a folder DemoExtra beside it.
    std::string BuildPack(const PluginLayout& layout) {
        const std::string library = "\x7f" "ELF library bytes";
        const std::string readme = "read me";
        std::string manifest = "<manifest>\n  <name>Demo</name>\n";
        if (layout.signer != Signer::kNone) {
            const std::string& pem =
                layout.signer == Signer::kSelf ? s_authority->selfSignedPEM : s_authority->signerPEM;
            manifest += "  <certificate>" + PEMBody(pem) + "</certificate>\n";
        }
        manifest += layout.endsAtEndTag ? "</manifest>" : "</manifest>\n";
        if (layout.signer != Signer::kNone && !layout.endsAtEndTag) {
            const std::string manifestHash = SHA1Hex(manifest);
            std::vector<std::string> signedPaths = {kLibrary};
            if (!layout.leavesReadmeUnsigned) signedPaths.push_back(kReadme);
            if (layout.listsMissingFile) signedPaths.push_back("Plugins/Demo/Contents/Linux/absent.so");
            std::string signedData = manifestHash + SHA1Hex(library);
            if (!layout.leavesReadmeUnsigned) signedData += SHA1Hex(readme);
            std::vector<unsigned char> signature = SignSHA1(s_authority->signerKey, signedData);
            uint8_t key[4];
            Format::MakeSignatureKey(ZlibCRC(ToBytes(manifestHash)), key);
            Format::Scramble(signature.data(), static_cast<uint32_t>(signature.size()), key, 0);
            Bytes blocks;
            PutU32(blocks, layout.zeroBlocks ? 0 : 1);
            if (layout.isBlockEmpty) {
                PutU32(blocks, Format::kSignatureBlockTypeFileList);
                PutU32(blocks, 0);
            } else if (!layout.zeroBlocks) {
                PutU32(blocks, layout.blockType);
                PutU32(blocks, static_cast<uint32_t>(signedPaths.size()));
                for (const std::string& path : signedPaths) PutU32(blocks, PathKey(path));
                // Plain form: the last block's signature runs to the end of the entry.
                blocks.insert(blocks.end(), signature.begin(), signature.end());
            }
            manifest += ToString(blocks);
        }
        std::vector<HandRecord> records = {
            RawRecord("Games/Demo.gam", [] {
                Bytes game;
                PutU32(game, 3);
                game.insert(game.end(), {'N', 'c', 'X', 20});
                PutU32(game, 0xBEEF);
                return game;
            }()),
            RawRecord(kManifest, ToBytes(manifest)),
            RawRecord(kLibrary, ToBytes(layout.tamperAfterSigning ? library + "!" : library)),
            RawRecord(kReadme, ToBytes(readme)),
            RawRecord(kWindows, ToBytes("MZ windows")),
            RawRecord(kArchive, ToBytes("!<arch>")),
            RawRecord(kNeighbour, ToBytes("neighbour")),
        };
        if (layout.hasEscapingEntry) records.push_back(RawRecord(kEscaping, ToBytes("escaped")));
        const std::string path = m_folder.Path("plugin.vxk");
        EXPECT_TRUE(WriteBytes(path, BuildHandPack(0x06, records)));
        return path;
    }

    // Opens the pack with a games folder and a plug-in folder; the pack stays for entry checks.
    std::string Open(const PluginLayout& layout) {
        const std::string path = BuildPack(layout);
        String gameName("Games/");
        String folder(m_pluginFolder.c_str());
        EXPECT_TRUE(m_pack.Open(String(path.c_str()), false, &gameName, String("gam"), 0, &folder, false));
        EXPECT_FALSE(m_pack.IsEnabled());
        return folder.GetBuffer();
    }

    bool Exists(const std::string& relative) const {
        struct stat info;
        return stat((m_pluginFolder + "beef/" + relative).c_str(), &info) == 0;
    }
    bool InPack(const char* path) const { return m_pack.GetEntry(PathKey(path)) != nullptr; }
    static bool Logged(const std::string& line) {
        return std::find(s_lines.begin(), s_lines.end(), line) != s_lines.end();
    }
    // Nothing of the plug-in was written and its entries are still in the pack.
    void ExpectRejected() {
        EXPECT_FALSE(Exists(kManifest));
        EXPECT_FALSE(Exists(kLibrary));
        EXPECT_TRUE(InPack(kManifest));
        EXPECT_TRUE(InPack(kLibrary));
    }

    static void Record(int, const char* text) { s_lines.push_back(text); }

    static PluginSigningAuthority* s_authority;
    static const char* s_rootText;
    static std::vector<std::string> s_lines;

    TempFolder m_folder;
    std::string m_pluginFolder;
    PakFile m_pack;
};

PluginSigningAuthority* PakFilePluginTest::s_authority = nullptr;
const char* PakFilePluginTest::s_rootText = nullptr;
std::vector<std::string> PakFilePluginTest::s_lines;

}  // namespace

// A plug-in signed under the trusted authority: this platform's files and the manifest are written below
// the game's identifier folder, the other platforms' files and archives are not, and every file of the
// plug-in leaves the pack; the folder beside it ("Plugins/DemoExtra/") is not taken.
TEST_F(PakFilePluginTest, SignedPluginIsExtracted) {
    const std::string folder = Open(PluginLayout());
    EXPECT_EQ(folder, m_pluginFolder + "beef/Plugins/");
    EXPECT_TRUE(Exists(kManifest));
    EXPECT_TRUE(Exists(kLibrary));
    EXPECT_TRUE(Exists(kReadme));
    EXPECT_FALSE(Exists(kWindows));
    EXPECT_FALSE(Exists(kArchive));
    EXPECT_FALSE(Exists(kNeighbour));
    for (const char* path : {kManifest, kLibrary, kReadme, kWindows, kArchive}) EXPECT_FALSE(InPack(path)) << path;
    EXPECT_TRUE(InPack(kNeighbour));
    EXPECT_TRUE(Logged("Extracted native plug-in file: " + m_pluginFolder + "beef/" + kLibrary));
}

// Strict checks (the default) refuse every plug-in that is not signed under a trusted authority over every
// file it would write; each refusal writes nothing and leaves the entries in the pack.
TEST_F(PakFilePluginTest, StrictChecksRefuseWhatIsNotFullySigned) {
    struct Case {
        const char* what;
        PluginLayout layout;
        const char* warning;
    };
    std::vector<Case> cases;
    const char* const noSignature = "Failed to open plugin : 'Plugins/Demo/Manifest.xml' carries no signature";
    PluginLayout layout;
    layout.signer = Signer::kNone;
    cases.push_back({"unsigned", layout, noSignature});
    layout = PluginLayout();
    layout.signer = Signer::kSelf;
    cases.push_back({"self-signed", layout, "Failed to open plugin : cannot validate certificate."});
    layout = PluginLayout();
    layout.zeroBlocks = true;
    cases.push_back({"no signature block", layout, noSignature});
    layout = PluginLayout();
    layout.isBlockEmpty = true;
    cases.push_back({"only a block without files", layout, noSignature});
    layout = PluginLayout();
    layout.blockType = 7;
    cases.push_back({"only a block of another type", layout, noSignature});
    layout = PluginLayout();
    layout.listsMissingFile = true;
    cases.push_back({"missing signed file", layout, "Failed to open plugin : a signed file is missing"});
    layout = PluginLayout();
    layout.tamperAfterSigning = true;
    cases.push_back({"tampered", layout, "Failed to open plugin : cannot validate signature."});
    layout = PluginLayout();
    layout.leavesReadmeUnsigned = true;
    cases.push_back({"partly signed", layout,
                     "Failed to open plugin : 'Plugins/Demo/Contents/Resources/readme.txt' is not covered by the signature"});
    layout = PluginLayout();
    layout.hasEscapingEntry = true;
    cases.push_back({"escaping entry", layout, "PakFile: native plug-in: refused the path 'Plugins/Demo/../../escaped.so' ('..' component)"});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        s_lines.clear();
        const std::string folder = Open(c.layout);
        EXPECT_EQ(folder, m_pluginFolder + "beef/Plugins/");
        ExpectRejected();
        EXPECT_FALSE(Exists(kReadme));
        struct stat info;
        EXPECT_NE(stat(m_folder.Path("escaped.so").c_str(), &info), 0);
        EXPECT_NE(stat((m_pluginFolder + "escaped.so").c_str(), &info), 0);
        if (c.warning != nullptr) {
            EXPECT_TRUE(Logged(c.warning)) << c.warning;
        }
        for (const std::string& line : s_lines) EXPECT_EQ(line.find("Extracted"), std::string::npos) << line;
    }
}

// Lenient checks, only when switched on: a self-signed or unsigned plug-in is extracted; an entry path that
// leaves the folder still writes nothing.
TEST_F(PakFilePluginTest, LenientChecksOnlyWhenSwitchedOn) {
    PakFile::SetLenientPluginChecks(true);
    PluginLayout layout;
    layout.signer = Signer::kSelf;
    Open(layout);
    EXPECT_TRUE(Exists(kLibrary));
    EXPECT_TRUE(Exists(kReadme));

    // Still refused: an entry path leaving the folder, and a manifest whose signed text would run past its
    // end.
    PluginLayout escaping;
    escaping.signer = Signer::kNone;
    escaping.hasEscapingEntry = true;
    PluginLayout truncated;
    truncated.endsAtEndTag = true;
    for (const PluginLayout& refused : {escaping, truncated}) {
        PakFile second;
        const std::string path = BuildPack(refused);
        String gameName("Games/");
        String folder((m_pluginFolder + "second/").c_str());
        s_lines.clear();
        ASSERT_TRUE(second.Open(String(path.c_str()), false, &gameName, String("gam"), 0, &folder, false));
        EXPECT_TRUE(second.GetEntry(PathKey(kLibrary)) != nullptr);
        struct stat info;
        EXPECT_NE(stat(m_folder.Path("escaped.so").c_str(), &info), 0);
        EXPECT_NE(stat((m_pluginFolder + "second/beef/" + kLibrary).c_str(), &info), 0);
    }
    EXPECT_TRUE(Logged("Native plug-in is invalid: cannot find manifest end marker"));
}

// With plug-ins beside the pack nothing is written: each file that would be is announced. A pack without
// manifests empties the folder.
TEST_F(PakFilePluginTest, ExternalPluginsAreOnlyExpected) {
    PakFile::SetExternalPlugins(true);
    const std::string folder = Open(PluginLayout());
    // No identifier folder when nothing is extracted.
    EXPECT_EQ(folder, m_pluginFolder + "Plugins/");
    EXPECT_TRUE(Logged("Expecting native plug-in file: " + m_pluginFolder + kLibrary));
    struct stat info;
    EXPECT_NE(stat(m_pluginFolder.c_str(), &info), 0);
    EXPECT_FALSE(InPack(kLibrary));

    PakFile plain;
    const std::string path = m_folder.Path("plain.vxk");
    ASSERT_TRUE(WriteBytes(path, BuildHandPack(0x06, {RawRecord("a.txt", ToBytes("a"))})));
    String empty("somewhere/");
    ASSERT_TRUE(plain.Open(String(path.c_str()), false, nullptr, String("gam"), 0, &empty, false));
    EXPECT_TRUE(empty.IsEmpty());
}

// Hostile plug-ins are refused with the same lines as before, without the work they were built to cause:
// a 400 KB certificate body packed into a few hundred bytes, and a signed list that names one 8 MiB entry
// 400 times (refused at the certificate, or with a trusted certificate for the list's length).
TEST_F(PakFilePluginTest, HostilePluginsAreRefusedBeforeCostlyWork) {
    const std::string big = "Plugins/Big/Contents/Linux/big.so";
    auto manifest = [&](const std::string& certificateBody, uint32_t listed) {
        std::string text = "<manifest>\n  <certificate>" + certificateBody + "</certificate>\n</manifest>\n";
        Bytes blocks;
        PutU32(blocks, 1);
        PutU32(blocks, Format::kSignatureBlockTypeFileList);
        PutU32(blocks, listed);
        for (uint32_t i = 0; i < listed; ++i) PutU32(blocks, PathKey(big));
        blocks.insert(blocks.end(), 128, 0x5A);
        return text + ToString(blocks);
    };
    struct Case {
        const char* what;
        std::string certificateBody;
        uint32_t listed;
        Bytes bigContent;
        size_t maxPackSize;
        const char* warning;
    };
    const Case cases[] = {
        {"400 KB certificate body", std::string(400000, 'A'), 1, ToBytes("elf"), 1024,
         "Failed to open plugin : cannot validate certificate."},
        {"one 8 MiB entry listed 400 times", "AAAA", 400, Bytes(8 << 20, 0), 9 * 1024,
         "Failed to open plugin : cannot validate certificate."},
        {"the same under a trusted certificate", PEMBody(s_authority->signerPEM), 400, Bytes(8 << 20, 0), 10 * 1024,
         "Failed to open plugin : the signed file list is longer than the pack"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Bytes pack = BuildHandPack(0x06, {ZlibRecord("Plugins/Big/Manifest.xml", ToBytes(manifest(c.certificateBody, c.listed))),
                                                ZlibRecord(big, c.bigContent)});
        EXPECT_LE(pack.size(), c.maxPackSize);
        const std::string path = m_folder.Path("hostile.vxk");
        ASSERT_TRUE(WriteBytes(path, pack));
        s_lines.clear();
        PakFile hostile;
        String folder(m_pluginFolder.c_str());
        ASSERT_TRUE(hostile.Open(String(path.c_str()), false, nullptr, String("gam"), 0, &folder, false));
        EXPECT_TRUE(Logged(c.warning));
        EXPECT_TRUE(hostile.GetEntry(PathKey(big)) != nullptr);
        struct stat info;
        EXPECT_NE(stat((m_pluginFolder + big).c_str(), &info), 0);
    }
}

}  // namespace PakFilePluginTestFile
