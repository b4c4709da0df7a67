-- The server and session packages in the running player, which was given no network configuration: nothing is
-- current, a chosen server reads back until the network manager's next frame, and a session is read only with a
-- server.
ScriptTestChunks = ScriptTestChunks or { }
ScriptTestChunks[ #ScriptTestChunks + 1 ] = { "session", function ( )
    return {
        { "the status constants", function ( ) return network.kStatusNone, network.kDefaultServerPort,
            server.kStatusConnected, server.kStatusPending, session.kStatusConnected, session.kStatusNone end,
            "0, 5354, 2, 1, 2, 0" },
        { "nothing current", function ( ) return network.getCurrentServer ( ), server.getName ( nil ),
            server.getSessionCount ( nil ), server.getCurrentSession ( nil ), session.getStatus ( nil ),
            session.getName ( nil ) end, "nil, , 0, nil, 0, " },
        { "no server: a bad handle names the current key 0", function ( ) server.setCurrentSession ( nil, "Lobby" )
            local s = server.getCurrentSession ( nil ) server.setCurrentSession ( nil, "" )
            return s ~= nil, session.getStatus ( s ), server.getCurrentSession ( nil ) end, "true, 0, nil" },
        { "a chosen server reads back", function ( ) network.setCurrentServer ( "Nowhere" )
            local h = network.getCurrentServer ( ) server.setCurrentSession ( h, "Lobby" )
            local s = server.getCurrentSession ( h )
            return server.getName ( h ), server.getStatus ( h ), server.getSessionCount ( h ),
                server.getSessionNameAt ( h, 0 ), server.getSessionNameAt ( h, -1 ), session.getName ( s ),
                session.getStatus ( s ) end, "Nowhere, 1, 1, Lobby, , Lobby, 1" },
        { "events to a server go nowhere", function ( ) local h = network.getCurrentServer ( )
            server.sendEvent ( h, "ScriptTest", "onNothing", 1, "two" ) return server.getName ( h ) end, "Nowhere" },
        { "leaving", function ( ) local h = network.getCurrentServer ( ) network.setCurrentServer ( "" )
            return network.getCurrentServer ( ), server.getName ( h ), server.getStatus ( h ) end, "nil, , 0" },
    }
end }
