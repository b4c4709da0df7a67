// Tests of users' environments and user files through the attached game's storage callbacks, as scripts
// reach them: .sts files against hand-written record sets, damaged and mutated files, the older folders, names
// that try to leave the saves folder, a write that fails, and the environment and data servers' requests.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <zlib.h>

#include <cstdlib>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "ClientCore/Engine/ClientEngine.h"
#include "ClientCore/Engine/ClientSession.h"
#include "ClientCore/Network/ClientServerList.h"
#include "ClientCore/Network/HTTP/HTTPConnectionManager.h"
#include "ClientCore/Network/NetworkDocuments.h"
#include "ClientCore/Network/NetworkManager.h"
#include "EngineCore/HighLevel/Game/GameTestSupport.h"
#include "EngineCore/HighLevel/XML/XMLObject.h"
#include "EngineCore/Kernel/Kernel.h"
#include "EngineCore/LowLevel/Core/Base/CRC32.h"
#include "EngineCore/LowLevel/Core/Base/Memory.h"
#include "Support/EventWait.h"
#include "Support/HTTPTestServer.h"

namespace {

using namespace GameTestSupport;
using Nalvora::ClientCore::ClientSession;
using Nalvora::ClientCore::HTTPConnectionManager;
using Nalvora::ClientCore::NetworkManager;
using Nalvora::ClientCore::ServerInfos;
using TestFixtures::FileBytes;

// Compresses at level 9 into a buffer of compressBound bytes, the largest size zlib may need.
// compress2 changes size from the room available to the bytes used, and the string is then cut to
// that.
std::string Pack(const std::string& raw) {
    uLongf size = compressBound(raw.size());
    std::string packed(size, '\0');
    compress2(reinterpret_cast<Bytef*>(&packed[0]), &size, reinterpret_cast<const Bytef*>(raw.data()), raw.size(), 9);
    packed.resize(size);
    return packed;
}

// A whole .sts file: version byte, the raw length, the packed bytes.
std::string StsFile(const std::string& raw, uint8_t version = 2, int64_t rawLength = -1) {
    // A negative rawLength stands for the real size. The tests of damaged files pass another
    // number to make the header disagree with the stream. The header takes 5 bytes: one for the
    // version and four for the length.
    return FileBytes().U8(version).U32(rawLength < 0 ? uint32_t(raw.size()) : uint32_t(rawLength)).Get() + Pack(raw);
}

// Reverses StsFile: reads the raw length behind the version byte and unpacks what follows the 5
// header bytes. The length is copied with memcpy because it sits at offset 1, which is not
// aligned. The file must hold at least the header, since the size minus 5 is unsigned. A stream
// that does not unpack into the stated length gives "<bad>", which matches no expected record set.
std::string Unpack(const std::string& file) {
    uint32_t raw;
    std::memcpy(&raw, file.data() + 1, 4);
    std::string out(raw, '\0');
    uLongf size = raw;
    if (uncompress(reinterpret_cast<Bytef*>(&out[0]), &size, reinterpret_cast<const Bytef*>(file.data() + 5),
                   file.size() - 5) != Z_OK) {
        return "<bad>";
    }
    out.resize(size);
    return out;
}

// One record of the set, written from the layout.
std::string Record(const std::string& name, uint8_t type, const std::string& value = std::string()) {
    // The stored name length counts the closing zero byte, so the name "b" is written as 2, 'b',
    // 0, followed by the type byte and the value. The tests use type 1 for numbers, 2 for strings,
    // 3 for booleans and 4 for tables.
    return FileBytes().U32(uint32_t(name.size() + 1)).Raw(name).U8(0).U8(type).Get() + value;
}
std::string StringValue(const std::string& text) {
    // Here too the size includes the closing zero: "hi" is stored as 3 and three bytes, and an
    // empty string as 1 and a single zero byte.
    return FileBytes().U32(uint32_t(text.size() + 1)).Raw(text).U8(0).Get();
}

std::string Text(const Buffer& buffer) {
    return std::string(reinterpret_cast<const char*>(buffer.GetData()), buffer.GetSize());
}

// Looks for a line whose whole text matches, in log category 102, where the storage messages
// tested here are logged. The level is 'M' for a message and 'W' for a warning.
bool HasLine(const LogRecorder& log, char level, const std::string& text) {
    for (const LogRecorder::Line& line : log.Get()) {
        if (line.level == level && line.category == 102 && line.text == text) return true;
    }
    return false;
}

// Gives the tests a running game with a session and a network manager attached. They act through
// the local player, as scripts do, so a call passes through the game's storage callbacks into the
// session and from there to a file or a server.
class Environment : public GameFixture {
protected:
    void SetUp() override {
        GameFixture::SetUp();
        network.reset(new NetworkManager());
        session.reset(new ClientSession());
        // The network manager and the session know each other: the manager gets the session here
        // and the session gets the manager on the next line. Both links are made before the game
        // is attached.
        ASSERT_TRUE(network->Initialize(kernel, session.get()));
        session->SetNetworkManager(network.get());
        game = NewGame("Demo");
        session->AttachGame(game, String("pack"));
        user = game->GetLocalPlayer();
        ASSERT_NE(user, nullptr);
        // Built after the game is attached, since the folder is named after the session's game ID.
        // The tests write their own files into this folder and expect the session to use the same
        // one.
        saves = std::string(".saves/") + session->GetGameIDText().GetBuffer() + "/";
        folder.MakeFolder(".saves");
        folder.MakeFolder(saves);
    }
    void TearDown() override {
        // The session goes first. It holds a pointer to the network manager and removes its
        // callbacks from the game when destroyed, so both must still exist at that point. A test
        // that has already reset the session is not disturbed by the second reset.
        session.reset();
        network.reset();
        GameFixture::TearDown();
    }

    void SetNumber(const char* name, float value) {
        AIVariable variable;
        variable.SetNumberValue(value);
        user->SetEnvironmentVariable(String(name), variable);
    }
    void SetText(const char* name, const char* value) {
        AIVariable variable;
        variable.SetStringValue(String(value));
        user->SetEnvironmentVariable(String(name), variable);
    }
    void SetBoolean(const char* name, bool value) {
        AIVariable variable;
        variable.SetBooleanValue(value);
        user->SetEnvironmentVariable(String(name), variable);
    }
    AIVariable* Find(const char* name) { return user->FindEnvironmentVariable(String(name)); }
    // The name is set on the user first because SaveEnvironment takes none. It stays set
    // afterwards, so a later SaveEnvironmentVariable goes to the same environment.
    bool Save(const char* environment) {
        user->SetEnvironmentName(String(environment));
        return user->SaveEnvironment();
    }
    std::string SavesPath(const std::string& name) { return folder.Path(saves + name); }
    bool Exists(const std::string& path) {
        struct stat info;
        return stat(path.c_str(), &info) == 0;
    }
    // Names the environment server (and, with `data`, the data server) with an address on a loopback server
    // and a session.
    void UseServers(bool environment, bool data) {
        // Without this, writing to a connection that the other side has closed would end the whole
        // test process.
        signal(SIGPIPE, SIG_IGN);
        // One loopback server plays both parts and answers each request with the same small
        // document. The path, env.php or up.php, tells which server a request was meant for.
        if (!server) {
            server.reset(new HTTPTestSupport::HTTPTestServer(
                [](const std::string&) { return HTTPTestSupport::Reply::Ok("<R/>"); }));
        }
        const std::string root = "http://127.0.0.1:" + std::to_string(server->Port());
        Nalvora::ClientCore::ClientServerList& list = network->GetClientServerList();
        if (environment) {
            const std::string url = root + "/env.php";
            kernel->GetNetworkState()->environmentURL = url.c_str();
            // A server's ID is the CRC32 of its URL. The ID and the host must therefore come from
            // the same text, which includes the port picked at run time.
            list.SetEnvironmentServerID(CRC32::ComputeText(url.c_str()));
            list.GetCurrentServer()->host = url.c_str();
            // The two servers get different session cookies, so a request that carries the wrong
            // server's session is noticed.
            list.GetCurrentServer()->cookie = "sid=7";
        }
        if (data) {
            const std::string url = root + "/up.php";
            list.SetDataServerID(CRC32::ComputeText(url.c_str()));
            list.GetDataServer()->host = url.c_str();
            list.GetDataServer()->cookie = "sid=8";
        }
    }
    HTTPConnectionManager* HTTP() { return network->GetHTTPConnectionManager(); }
    // The requests the loopback server received, once there are `count` of them (frames run meanwhile).
    std::vector<std::string> Received(size_t count) {
        // The network manager moves its requests on in Update, so it has to be called while
        // waiting. The result holds the requests from the start of the test, not just the new
        // ones: after Received(2) the second request is at index 1. Callers check the count before
        // they index.
        TestFixtures::WaitUntil([&] { return server->RequestCount() >= count; }, [&] { network->Update(); });
        return server->Requests();
    }
    // Keeps the blank line that ends the headers. A search for a header between two line ends then
    // works for the last header as well.
    static std::string Head(const std::string& request) { return request.substr(0, request.find("\r\n\r\n") + 4); }
    static std::string Body(const std::string& request) { return request.substr(request.find("\r\n\r\n") + 4); }

    std::unique_ptr<HTTPTestSupport::HTTPTestServer> server;
    std::unique_ptr<NetworkManager> network;
    std::unique_ptr<ClientSession> session;
    // The game and the user are plain pointers into objects that this class does not own.
    Game* game = nullptr;
    GamePlayer* user = nullptr;
    std::string saves;
};

// Compares a saved file byte for byte with records built by hand, then loads it back. This fixes
// the file layout independently of the loading code, which could otherwise share a mistake with
// the saving code.
TEST_F(Environment, SavedVariablesAreOneZlibStreamOfTheRecordSetAndLoadBack) {
    SetNumber("n", 2.5f);
    SetText("s", "hi");
    SetText("e", "");
    SetBoolean("b", true);
    // A table is written as a name and a type with no value, so its contents do not survive. It
    // comes back as a nil variable, which is checked after the load.
    AIVariable table;
    table.SetType(kAIVariableTypeTable);
    user->SetEnvironmentVariable(String("t"), table);
    LogRecorder log;
    ASSERT_TRUE(Save("env"));

    // Table order: by length, then bytes.
    const std::string expected = FileBytes().U32(5).Get() + Record("b", 3, FileBytes().U8(1).Get()) +
                                 Record("e", 2, StringValue("")) + Record("n", 1, FileBytes().F32(2.5f).Get()) +
                                 Record("s", 2, StringValue("hi")) + Record("t", 4);
    const std::string file = folder.Read(saves + "env.sts");
    // Guards the read of the version byte and the call to Unpack, which both need the header to be
    // there.
    ASSERT_GT(file.size(), 5u);
    EXPECT_EQ(uint8_t(file[0]), 2);
    EXPECT_EQ(Unpack(file), expected);
    EXPECT_TRUE(HasLine(log, 'M', "Wrote local player environment " + SavesPath("env.sts") + "."));
    // Saved again over a file that its user made private, the file stays private.
    ASSERT_EQ(chmod(SavesPath("env.sts").c_str(), 0600), 0);
    ASSERT_TRUE(Save("env"));
    struct stat info;
    ASSERT_EQ(stat(SavesPath("env.sts").c_str(), &info), 0);
    // The mask drops the file type bits and leaves the permissions. Writing a new file with the
    // usual permissions in place of the old one would fail here.
    EXPECT_EQ(info.st_mode & 07777, 0600u);

    // The variables are cleared so that the values checked below must come from the file.
    user->ClearEnvironment();
    ASSERT_TRUE(user->LoadEnvironment(String("env")));
    EXPECT_TRUE(HasLine(log, 'M', "Loaded local player environment " + SavesPath("env.sts") + "."));
    EXPECT_EQ(user->GetEnvironmentVariableCount(), 5u);
    ASSERT_NE(Find("t"), nullptr);
    EXPECT_EQ(Find("t")->GetType(), kAIVariableTypeNil);
    ASSERT_NE(Find("e"), nullptr);
    EXPECT_EQ(Find("e")->GetType(), kAIVariableTypeString);
    EXPECT_STREQ(Find("e")->GetStringValue().GetBuffer(), "");
    EXPECT_EQ(Find("n")->GetNumberValue(), 2.5f);
    EXPECT_TRUE(Find("b")->GetBooleanValue());
    EXPECT_STREQ(Find("s")->GetStringValue().GetBuffer(), "hi");
    for (uint32_t i = 0; i < user->GetEnvironmentVariableCount(); ++i) {
        EXPECT_EQ(user->GetEnvironmentVariableAt(i).GetStatus(), kAIVariableStatusReady);
    }

    // A file written by hand from the layout loads the same way; a name met twice keeps its first value.
    const std::string hand = FileBytes().U32(3).Get() + Record("x", 1, FileBytes().F32(-4.0f).Get()) +
                             Record("x", 1, FileBytes().F32(9.0f).Get()) + Record("", 2, StringValue("anon"));
    ASSERT_TRUE(folder.Write(saves + "hand.sts", StsFile(hand)));
    ASSERT_TRUE(user->LoadEnvironment(String("hand")));
    // Three records give two variables because x occurs twice, and -4 stays because it came first.
    // The count also shows that loading replaces the five variables held before. An empty name is
    // valid and can be looked up.
    EXPECT_EQ(user->GetEnvironmentVariableCount(), 2u);
    EXPECT_EQ(Find("x")->GetNumberValue(), -4.0f);
    EXPECT_STREQ(Find("")->GetStringValue().GetBuffer(), "anon");
    EXPECT_STREQ(user->GetEnvironmentName().GetBuffer(), "hand");
}

TEST_F(Environment, EmptyEnvironmentsAndPatterns) {
    SetNumber("score", 1.0f);
    ASSERT_TRUE(Save("env"));
    ASSERT_TRUE(Exists(SavesPath("env.sts")));
    // No variables: the file goes.
    user->ClearEnvironment();
    // Saving with no variables removes the stored file instead of writing an empty one, and still
    // reports success.
    ASSERT_TRUE(Save("env"));
    EXPECT_FALSE(Exists(SavesPath("env.sts")));

    // Variables that match nothing, no stored file: a file of 0 records, which loads as "__Dummy__".
    SetNumber("score", 1.0f);
    // Unlike saving an empty environment, this creates a file, whose content is just the record
    // count 0. Loading that file yields one nil placeholder variable, hence the count of 1 below.
    ASSERT_TRUE(user->SaveEnvironmentVariable(String("nothing*")));
    EXPECT_EQ(Unpack(folder.Read(saves + "env.sts")), FileBytes().U32(0).Get());
    ASSERT_TRUE(user->LoadEnvironment(String("env")));
    EXPECT_EQ(user->GetEnvironmentVariableCount(), 1u);
    ASSERT_NE(Find("__Dummy__"), nullptr);
    EXPECT_EQ(Find("__Dummy__")->GetType(), kAIVariableTypeNil);

    // Saving variables merges the matching ones into what is stored.
    ASSERT_TRUE(folder.Write(saves + "env.sts", StsFile(FileBytes().U32(2).Get() +
                                                         Record("a1", 1, FileBytes().F32(1.0f).Get()) +
                                                         Record("keep", 2, StringValue("k")))));
    user->ClearEnvironment();
    SetNumber("a1", 5.0f);
    SetNumber("b1", 6.0f);
    // Of the user's variables only a1 matches, so its stored 1 becomes 5. The stored keep is
    // carried over although the user does not hold it, and b1 is not written because the pattern
    // leaves it out.
    ASSERT_TRUE(user->SaveEnvironmentVariable(String("a*")));
    EXPECT_EQ(Find("a1")->GetStatus(), kAIVariableStatusReady);
    EXPECT_EQ(Unpack(folder.Read(saves + "env.sts")),
              FileBytes().U32(2).Get() + Record("a1", 1, FileBytes().F32(5.0f).Get()) +
                  Record("keep", 2, StringValue("k")));

    // A pattern that matches no stored variable: the user's matching ones are not found, values unchanged.
    SetNumber("b2", 7.0f);
    // The stored file holds a1 and keep, so nothing matches b*. The call still succeeds. The
    // outcome shows in the status of b1 and b2, while their values and the status of a1 are left
    // alone.
    ASSERT_TRUE(user->LoadEnvironmentVariable(String("b*")));
    EXPECT_EQ(Find("b1")->GetStatus(), kAIVariableStatusNone);
    EXPECT_EQ(Find("b2")->GetStatus(), kAIVariableStatusNone);
    EXPECT_EQ(Find("b1")->GetNumberValue(), 6.0f);
    EXPECT_EQ(Find("a1")->GetStatus(), kAIVariableStatusReady);
    // An exact name loads just that variable.
    SetNumber("keep", 0.0f);
    ASSERT_TRUE(user->LoadEnvironmentVariable(String("keep")));
    EXPECT_STREQ(Find("keep")->GetStringValue().GetBuffer(), "k");
    EXPECT_EQ(Find("a1")->GetNumberValue(), 5.0f);
}

TEST_F(Environment, DamagedFilesAreCorruptedAndLoadNothing) {
    const std::string records = FileBytes().U32(2).Get() + Record("a", 1, FileBytes().F32(1.0f).Get()) +
                                Record("name", 2, StringValue("value"));
    struct Case {
        const char* what;
        std::string bytes;
    };
    // The cases fail at different stages: a header with no stream, a raw length that does not fit
    // the stream, a stream that ends early, records that run past their data, and broken XML. In
    // the count case, substr(4) drops the real count of 2 so that a 3 can stand before two
    // records. In the string case, a size of 99 is followed by no bytes at all.
    const std::vector<Case> cases = {
        {"five bytes", StsFile(records).substr(0, 5)},
        {"raw length below the unpacked size", StsFile(records, 2, int64_t(records.size()) - 1)},
        {"six bytes claiming 0xFFFFFFFF", FileBytes().U8(2).U32(0xFFFFFFFFu).U8(0x78).Get()},
        {"claiming 0xFFFFFFFF over a real stream", StsFile(records, 2, 0xFFFFFFFFu).substr(0, 12)},
        {"cut inside a record", StsFile(records.substr(0, records.size() - 3))},
        {"count beyond the records", StsFile(FileBytes().U32(3).Get() + records.substr(4))},
        {"string size past the end", StsFile(FileBytes().U32(1).Get() + Record("s", 2, FileBytes().U32(99).Get()))},
        {"version 1 text that does not parse", StsFile("<VE><V t=\"1\" n=\"a\">1</V", 1)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(folder.Write(saves + "bad.sts", c.bytes));
        // Gives the user a variable before the load. The count of 0 checked below shows that a
        // failed load also drops what was there.
        SetNumber("left", 1.0f);
        LogRecorder log;
        // The peak is reset and the current amount noted right before the load. The difference is
        // then what the load itself took at its highest point, and it must stay below 1 MB even
        // when the header claims 0xFFFFFFFF bytes.
        Memory::ResetPeakAllocatedBytes();
        const uint32_t before = Memory::GetAllocatedBytes();
        EXPECT_FALSE(user->LoadEnvironment(String("bad")));
        EXPECT_LT(Memory::GetPeakAllocatedBytes() - before, 1u << 20);
        EXPECT_TRUE(HasLine(log, 'W', "Corrupted local player environment " + SavesPath("bad.sts") + "."));
        EXPECT_EQ(user->GetEnvironmentVariableCount(), 0u);
        EXPECT_EQ(session->GetEnvironmentVariables().GetCount(), 0u);
    }
    // A missing file fails with the last path searched.
    LogRecorder log;
    EXPECT_FALSE(user->LoadEnvironment(String("missing")));
    ASSERT_FALSE(log.Warnings().empty());
    // Just the start of the warning is compared, because the path after it depends on the last
    // folder searched.
    EXPECT_EQ(log.Warnings().back().rfind("Failed to load local player environment ", 0), 0u);
}

TEST_F(Environment, MutatedFilesRunClean) {
    SetNumber("n", 3.0f);
    SetText("s", "some text to mutate");
    SetBoolean("b", false);
    SetText("longer name", "x");
    ASSERT_TRUE(Save("env"));
    const std::string original = folder.Read(saves + "env.sts");
    const std::string raw = Unpack(original);
    // The fixed seed makes the same 1000 files on each run, so a failure can be repeated.
    std::mt19937 random(42);
    for (int i = 0; i < 1000; ++i) {
        // Half mutate the packed file, half the records under a valid stream.
        std::string bytes = i % 2 == 0 ? original : raw;
        const int edits = 1 + int(random() % 4);
        // An edit can cut the text down to nothing. The loop then stops, as the remainder by a
        // size of 0 is undefined.
        for (int e = 0; e < edits && !bytes.empty(); ++e) {
            const size_t at = random() % bytes.size();
            // An edit overwrites one byte, cuts the text at a random place, or inserts 1 to 8
            // copies of one byte.
            switch (random() % 3) {
                case 0: bytes[at] = char(random()); break;
                case 1: bytes.resize(at); break;
                default: bytes.insert(at, 1 + random() % 8, char(random())); break;
            }
        }
        // Repacking gives the edited records a correct header and stream, so they get past
        // unpacking and reach the record reader. About one in four is marked version 1 and goes to
        // the XML reader instead.
        if (i % 2 == 1) bytes = StsFile(bytes, uint8_t(random() % 4 == 0 ? 1 : 2));
        ASSERT_TRUE(folder.Write(saves + "env.sts", bytes));
        // The result is ignored, since an edited file may still be valid. The test is that the
        // load returns at all.
        user->LoadEnvironment(String("env"));
    }
}

TEST_F(Environment, VersionOneXMLFilesLoad) {
    // The type may be given as a number or as a word such as STRING, escaped text is decoded, and
    // the unknown element Other is skipped without failing the load.
    const std::string xml = "<Environnement i=\"1\" n=\"old\"><V t=\"1\" n=\"a\">3</V><V t=\"STRING\" n=\"s\">x &amp; y"
                            "</V><V t=\"4\" n=\"t\"><V t=\"1\">1</V></V><Other/></Environnement>";
    ASSERT_TRUE(folder.Write(saves + "old.sts", StsFile(xml, 1)));
    ASSERT_TRUE(user->LoadEnvironment(String("old")));
    EXPECT_EQ(Find("a")->GetNumberValue(), 3.0f);
    EXPECT_STREQ(Find("s")->GetStringValue().GetBuffer(), "x & y");
    // A table element gives a nil variable, which the user does not keep apart from the name.
    ASSERT_NE(Find("t"), nullptr);
    EXPECT_EQ(Find("t")->GetType(), kAIVariableTypeNil);
}

TEST_F(Environment, OlderFoldersAreFoundUnderHome) {
    const char* previous = std::getenv("HOME");
    const std::string savedHome = previous != nullptr ? previous : "";
    TestFixtures::TempFolder home;
    ASSERT_TRUE(home.MakeFolder(".Quelbrook"));
    ASSERT_TRUE(home.MakeFolder(".Quelbrook/.save"));
    // An older folder is named after the session's pack key followed by 0. The folder other0 made
    // below has a valid file too, so it is left out because of its name and not its content.
    const std::string old = std::string(".Quelbrook/.save/") + session->GetPackKey().GetBuffer() + "0";
    ASSERT_TRUE(home.MakeFolder(old));
    ASSERT_TRUE(home.Write(old + "/found.sts", StsFile(FileBytes().U32(1).Get() + Record("v", 3, FileBytes().U8(1).Get()))));
    // Another application's old folder is not searched.
    ASSERT_TRUE(home.MakeFolder(".Quelbrook/.save/other0"));
    ASSERT_TRUE(home.Write(".Quelbrook/.save/other0/foreign.sts",
                           StsFile(FileBytes().U32(1).Get() + Record("v", 3, FileBytes().U8(1).Get()))));
    // HOME is changed after the last ASSERT, because a failed one returns at once and would leave
    // it changed. The two results are kept in variables so that HOME is back before they are
    // checked.
    setenv("HOME", home.Root().c_str(), 1);
    LogRecorder log;
    const bool found = user->LoadEnvironment(String("found"));
    const bool foreign = user->LoadEnvironment(String("foreign"));
    if (previous != nullptr) {
        setenv("HOME", savedHome.c_str(), 1);
    } else {
        unsetenv("HOME");
    }
    EXPECT_TRUE(found);
    EXPECT_TRUE(HasLine(log, 'M', "Loaded local player environment " + home.Path(old + "/found.sts") + "."));
    EXPECT_FALSE(foreign);
}

// Tries names with a parent folder, a leading slash and a backslash on saving, loading, deleting
// and user files. The saves folder is one level below .saves, so "../victim" would reach the
// victim.sts written here, and "../x" would create a new file beside it.
TEST_F(Environment, UnsafeNamesTouchNothingOutsideTheSavesFolder) {
    ASSERT_TRUE(folder.Write(".saves/victim.sts", "keep"));
    ASSERT_TRUE(folder.Write("x.sts", "keep"));
    SetNumber("n", 1.0f);
    Buffer data;
    data.AddData(4, "data");
    for (const char* name : {"../x", "/x", "a\\b", "../victim"}) {
        SCOPED_TRACE(name);
        LogRecorder log;
        EXPECT_FALSE(Save(name));
        EXPECT_FALSE(user->LoadEnvironment(String(name)));
        EXPECT_FALSE(user->DeleteEnvironment(String(name)));
        // The user still carries the name given to Save above, so saving a single variable has to
        // be refused as well.
        EXPECT_FALSE(user->SaveEnvironmentVariable(String("n")));
        EXPECT_FALSE(session->WriteUserFile(String(name), data));
        EXPECT_FALSE(log.Warnings().empty());
    }
    // Comparing the content detects both an overwritten and a deleted file.
    EXPECT_EQ(folder.Read(".saves/victim.sts"), "keep");
    EXPECT_EQ(folder.Read("x.sts"), "keep");
    EXPECT_FALSE(Exists(folder.Path(".saves/x.sts")));
    // User files are stored under the name as given, without .sts, so the path without the ending
    // is checked too.
    EXPECT_FALSE(Exists(folder.Path(".saves/x")));
    EXPECT_FALSE(Exists("/x.sts"));
}

TEST_F(Environment, AFailedWriteKeepsTheOldFile) {
    SetText("s", "old");
    ASSERT_TRUE(Save("env"));
    const std::string before = folder.Read(saves + "env.sts");
    // Incompressible content larger than the file-size limit.
    std::mt19937 random(7);
    // Random letters out of 26 carry about 4.7 bits each, so 64 KB of them cannot shrink much
    // below 38 KB. That is well over the 16 KB limit set below, which means the packed file cannot
    // be written in full.
    std::string big(64 * 1024, '\0');
    for (char& c : big) c = char('a' + random() % 26);
    SetText("s", big.c_str());
    LogRecorder log;
    struct rlimit saved;
    getrlimit(RLIMIT_FSIZE, &saved);
    // Passing the file size limit raises SIGXFSZ, which ends the process by default. With the
    // signal ignored, the write fails with an error that the session can report.
    void (*previous)(int) = signal(SIGXFSZ, SIG_IGN);
    struct rlimit limit = saved;
    // Just the soft limit is lowered. The hard limit stays, so the process may raise the soft one
    // again afterwards.
    limit.rlim_cur = 16 * 1024;
    setrlimit(RLIMIT_FSIZE, &limit);
    const bool saved64 = Save("env");
    // The limit and the signal handling are restored before the checks, which may themselves write
    // output.
    setrlimit(RLIMIT_FSIZE, &saved);
    signal(SIGXFSZ, previous);
    EXPECT_FALSE(saved64);
    EXPECT_TRUE(HasLine(log, 'W', "Failed to write local player environment " + SavesPath("env.sts") + "."));
    EXPECT_EQ(folder.Read(saves + "env.sts"), before);
    // The old file must be the sole entry, so the failed write may not leave a partial or
    // temporary file behind.
    EXPECT_EQ(folder.List(saves), std::vector<std::string>{"env.sts"});
}

TEST_F(Environment, DeletingAndUserFiles) {
    SetNumber("n", 1.0f);
    ASSERT_TRUE(Save("env"));
    LogRecorder log;
    EXPECT_TRUE(user->DeleteEnvironment(String("env")));
    EXPECT_FALSE(Exists(SavesPath("env.sts")));
    EXPECT_TRUE(HasLine(log, 'M', "Deleted local player environment " + SavesPath("env.sts") + "."));
    // A missing file counts as deleted; one that stays does not.
    EXPECT_TRUE(user->DeleteEnvironment(String("env")));
    // A folder that is not empty cannot be removed like a file, so it serves as something the
    // deletion cannot get rid of.
    ASSERT_TRUE(folder.MakeFolder(saves + "stays.sts"));
    ASSERT_TRUE(folder.Write(saves + "stays.sts/inside", "x"));
    EXPECT_FALSE(user->DeleteEnvironment(String("stays")));
    EXPECT_TRUE(HasLine(log, 'W', "Failed to delete local player environment " + SavesPath("stays.sts") + "."));

    Buffer shot;
    shot.AddData(3, "BMP");
    EXPECT_TRUE(session->WriteUserFile(String("shot.bmp"), shot));
    EXPECT_EQ(folder.Read(saves + "shot.bmp"), "BMP");
    EXPECT_TRUE(HasLine(log, 'M', "Write local GamePlayerFile " + SavesPath("shot.bmp") + "."));

    // Destroying the session removes the storage callbacks from the game.
    session.reset();
    EXPECT_EQ(game->GetSaveEnvironmentCallback(), nullptr);
    EXPECT_EQ(game->GetLoadEnvironmentVariableCallback(), nullptr);
    EXPECT_FALSE(user->SaveEnvironment());
}

// Follows an environment to a server in both send methods and checks the exact request bodies.
// Option value 1 sends form fields and 0 sends an XML document.
TEST_F(Environment, TheEnvironmentServerReceivesFormPosts) {
    UseServers(true, false);
    SetNumber("a", 1.5f);
    SetBoolean("b", true);
    // The value looks like a closing tag. The form body carries it unchanged, while the XML
    // document must escape it so that it does not end the element early.
    SetText("s", "v</V>");
    SetNumber("tiny", 0.000123456f);
    // POST method.
    game->SetOption(kOptionDistantEnvironmentSendMethod, 1, false);
    ASSERT_TRUE(Save("env"));
    const std::string id = std::to_string(user->GetUserID());
    std::vector<std::string> requests = Received(1);
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].substr(0, requests[0].find('\r')), "POST /env.php HTTP/1.0");
    EXPECT_NE(Head(requests[0]).find("\r\nCookie: sid=7\r\n"), std::string::npos);
    EXPECT_EQ(Body(requests[0]),
              "SAVE_ENVNAME=env&SAVE_PLAYER=" + id + "&a=1.500000&b=true&s=v</V>&tiny=0.000123456");
    // With a server in use, the save goes there and no local file is written.
    EXPECT_FALSE(Exists(SavesPath("env.sts")));

    // XML method: the document is exact and the value stays a value.
    game->SetOption(kOptionDistantEnvironmentSendMethod, 0, false);
    ASSERT_TRUE(user->SaveEnvironmentVariable(String("s")));
    requests = Received(2);
    ASSERT_EQ(requests.size(), 2u);
    const std::string document = "<VE i=\"" + id + "\" n=\"env\"><V t=\"2\" n=\"s\" >v&lt;/V&gt;</V></VE>";
    EXPECT_EQ(Body(requests[1]), "stm=" + document);
    EXPECT_EQ(Find("s")->GetStatus(), kAIVariableStatusReady);
    // Parses the document that was sent and reads it into a cleared user, which shows that the
    // escaped text turns back into the original value.
    XMLObject parsed;
    ASSERT_TRUE(parsed.CreateFromString(document.c_str()));
    user->ClearEnvironment();
    ASSERT_TRUE(Nalvora::ClientCore::ReadUserEnvironmentXML(parsed.GetRootElement(), game));
    EXPECT_EQ(user->GetEnvironmentVariableCount(), 1u);
    EXPECT_STREQ(Find("s")->GetStringValue().GetBuffer(), "v</V>");

    // Loads post the names.
    ASSERT_TRUE(user->LoadEnvironment(String("env")));
    ASSERT_TRUE(user->LoadEnvironmentVariable(String("a*")));
    requests = Received(4);
    ASSERT_EQ(requests.size(), 4u);
    // Loading a whole environment posts its name and the user's ID. Loading variables adds VAR
    // with the pattern as it was given.
    EXPECT_EQ(Body(requests[2]), "ENVNAME=env&PLAYER=" + id);
    EXPECT_EQ(Body(requests[3]), "ENVNAME=env&PLAYER=" + id + "&VAR=a*");
}

TEST_F(Environment, ServersWithoutAnAddressAndTheDataServer) {
    // An environment server id without an address: the local file is written and read.
    const char* url = "http://env.example/none";
    kernel->GetNetworkState()->environmentURL = url;
    // The ID is known but no host is set for it, so saving and loading fall back to the local
    // file, and no request is queued.
    network->GetClientServerList().SetEnvironmentServerID(CRC32::ComputeText(url));
    SetNumber("n", 4.0f);
    ASSERT_TRUE(Save("env"));
    user->ClearEnvironment();
    ASSERT_TRUE(user->LoadEnvironment(String("env")));
    EXPECT_EQ(Find("n")->GetNumberValue(), 4.0f);
    EXPECT_EQ(HTTP()->GetQueuedRequestCount(), 0u);

    // With a data server, nothing is deleted and user files are uploaded.
    UseServers(false, true);
    // Once a data server is set, deleting is refused and the local file stays.
    EXPECT_FALSE(user->DeleteEnvironment(String("env")));
    EXPECT_TRUE(Exists(SavesPath("env.sts")));
    Buffer shot;
    shot.AddData(3, "JPG");
    EXPECT_TRUE(session->WriteUserFile(String("shot.jpg"), shot));
    EXPECT_FALSE(Exists(SavesPath("shot.jpg")));
    const std::vector<std::string> requests = Received(1);
    ASSERT_EQ(requests.size(), 1u);
    // The body is written out in full so that the expected Content-Length can be taken from it.
    // Two dashes come before the boundary where a part begins, and two more follow it at the end.
    const std::string body =
        "--QuelFile\r\nContent-Disposition: form-data; name=\"KXFile\"; filename=\"shot.jpg\"\r\n"
        "Content-Type: application/octet-stream\r\nContent-Transfer-Encoding: binary\r\n\r\nJPG\r\n--QuelFile--\r\n";
    EXPECT_EQ(requests[0].substr(0, requests[0].find('\r')), "POST /up.php HTTP/1.0");
    EXPECT_NE(Head(requests[0]).find("\r\nContent-Type: multipart/form-data; boundary=QuelFile\r\nConnection: close\r\n"
                                     "Content-Length: " + std::to_string(body.size()) + "\r\nCookie: sid=8\r\n"),
              std::string::npos);
    EXPECT_EQ(Body(requests[0]), body);
}

TEST(EnvironmentXML, NumbersAndElements) {
    struct NumberCase {
        float value;
        const char* text;
    };
    // The expected texts show two forms. Zero and values from 0.001 upwards in size have six
    // decimals. Smaller ones get more digits, as six decimals would cut 0.000123456 to 0.000123.
    for (const NumberCase& c : std::vector<NumberCase>{{2.5f, "2.500000"},
                                                      {0.0f, "0.000000"},
                                                      {-1234.5f, "-1234.500000"},
                                                      {0.001f, "0.001000"},
                                                      {0.000123456f, "0.000123456"},
                                                      {-0.0005f, "-0.000500000"}}) {
        char text[Nalvora::ClientCore::kEnvironmentNumberTextSize];
        Nalvora::ClientCore::FormatEnvironmentNumber(c.value, text);
        EXPECT_STREQ(text, c.text);
    }
    char tiny[Nalvora::ClientCore::kEnvironmentNumberTextSize];
    Nalvora::ClientCore::FormatEnvironmentNumber(1e-30f, tiny);
    // With a fixed number of decimals 1e-30 would be written as zero, so the text must read back
    // as something other than 0.
    EXPECT_NE(std::strtod(tiny, nullptr), 0.0);
    char huge[Nalvora::ClientCore::kEnvironmentNumberTextSize];
    // A value near the top of the float range has 39 digits before the decimal point. The buffer
    // size must allow for that, and the text must read back as exactly the same value.
    Nalvora::ClientCore::FormatEnvironmentNumber(3.0e38f, huge);
    EXPECT_EQ(std::strtod(huge, nullptr), double(3.0e38f));

    // A table holds unnamed items; a boolean false, a name needing escapes.
    AIVariable table;
    table.SetType(kAIVariableTypeTable);
    AIVariable item;
    item.SetNumberValue(1.0f);
    table.GetTableValue()->Add(item);
    // The same variable is reused for the second item. The expected text still shows 1.000000
    // first, so the table has to keep its own copy of what was added.
    item.SetBooleanValue(false);
    table.GetTableValue()->Add(item);
    Buffer out;
    Nalvora::ClientCore::AppendVariableXML(table, String("a\"b"), out);
    EXPECT_EQ(Text(out), "<V t=\"4\" n=\"a&quot;b\" ><V t=\"1\" >1.000000</V><V t=\"3\" >false</V></V>");
    // Without a user there is nothing to write, and the call reports failure.
    EXPECT_FALSE(Nalvora::ClientCore::AppendEnvironmentXML(nullptr, String("e"), &out));
}

}  // namespace
