-- The network package's server list in the running player, which was given no network configuration: no server
-- is known, and leaving the current server asks nothing of any machine.
ScriptTestChunks = ScriptTestChunks or { }
ScriptTestChunks[ #ScriptTestChunks + 1 ] = { "network", function ( )
    return {
        { "no servers", function ( ) return network.getServerCount ( ), network.getServerNameAt ( 0 ),
            network.getServerNameAt ( -1 ) end, "0, , " },
        { "leaving without a server", function ( ) network.setCurrentServer ( "" ) return network.getServerCount ( ) end, "0" },
    }
end }
