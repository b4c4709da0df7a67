// Tests of the network package's server list and current server, called from Lua: what the scripts read
// and what they ask of the client's network manager through the Kernel's network state.
#include <gtest/gtest.h>

#include "EngineCore/HighLevel/AI/API/AIScriptAPI_Network.h"
#include "EngineCore/HighLevel/AI/API/ObjectPackageFixture.h"
#include "EngineCore/LowLevel/Core/Base/CRC32.h"

namespace {

using namespace AIModelTestSupport;

class NetworkPackage : public ObjectPackageFixture {
protected:
    void SetUp() override { SetUpPackage(AIScriptAPI_Network::GetInstance()); }
    Kernel::NetworkState& State() { return *Kernel::GetInstance()->GetNetworkState(); }
};

TEST_F(NetworkPackage, ServersAreListedAndTheCurrentOneRequested) {
    uint32_t at;
    ASSERT_TRUE(State().servers.InsertEmpty(CRC32::ComputeText("Known", 0), at));
    State().servers.GetValueAt(at).name = "Known";
    RunCases(R"(
        return {
            { "the known server", function ( ) return network.getServerCount ( ), network.getServerNameAt ( 0 ),
                network.getServerNameAt ( -1 ), network.getServerNameAt ( 1 ) end, "1, Known, , " },
            { "a new name joins the list", function ( ) network.setCurrentServer ( "DemoPeer" )
                return network.getServerCount ( ) end, "2" },
        }
    )");
    EXPECT_EQ(State().serverId, CRC32::ComputeText("DemoPeer", 0));
    EXPECT_EQ(State().serverStatus, 1u);

    // Leaving: no current server, still a request.
    State().serverStatus = 2;
    RunCases(R"( return { { "leave", function ( ) network.setCurrentServer ( "" ) network.setCurrentServer ( ) return network.getServerCount ( ) end, "2" } } )");
    EXPECT_EQ(State().serverId, 0u);
    EXPECT_EQ(State().serverStatus, 1u);
}

}  // namespace
