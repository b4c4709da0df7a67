-- The system package in the running player: the machine it answers about, the client's options and functions,
-- the clock, and folder listings that stay inside the per-user folder (HOME is the test's own folder).
ScriptTestChunks = ScriptTestChunks or { }
ScriptTestChunks[ #ScriptTestChunks + 1 ] = { "host", function ( )
    local sUser = system.getHomeDirectory ( ) .. "/.Quelbrook"
    local hList = table.newInstance ( )
    return {
        { "platform", function ( ) return system.getOSType ( ), system.getOSVersionString ( ), system.getClientType ( ) end,
          "4, Linux, 0" },
        { "identifier", function ( ) local s = system.getDeviceUniqueIdentifier ( )
            return #s, s == system.getDeviceUniqueIdentifier ( ) end, "32, true" },
        { "options", function ( ) return system.getClientConfigString ( "DeviceIdentifierSalt" ),
            system.getClientConfigString ( "NoSuchOption" ) end, "nil, nil" },
        { "no host function", function ( ) return select ( "#", system.callClientFunction ( "NoSuchFunction", 1 ) ) end, "0" },
        { "storage", function ( ) return system.openPersistentStorageManager ( ), system.getDirectoryFreeSpace ( sUser ) end,
          "false, nil" },
        { "clock", function ( ) local n = system.getTimeOfDay ( )
            return n >= 0 and n < 86400, system.getYear ( ) >= 2024, system.getMonth ( ) < 12 end, "true, true, true" },
        { "heading off", function ( ) return system.getLastKnownHeading ( ), system.areLocationUpdatesEnabled ( ) end,
          "-1, false" },
        { "user folder", function ( ) local b = system.findDirectories ( hList, sUser )
            local bPlayer = false
            for i = 0, table.getSize ( hList ) - 1 do bPlayer = bPlayer or table.getAt ( hList, i ) == "Player" end
            return b, bPlayer end, "true, true" },
        { "outside folders", function ( ) table.empty ( hList )
            return system.findFiles ( hList, "/etc", "*" ), system.findDirectories ( hList, "../.." ),
                table.getSize ( hList ) end, "false, false, 0" },
        { "no script URLs", function ( ) system.openURL ( "javascript:alert(1)", "" ) system.openURL ( "file:///etc/passwd", "" )
            return true end, "true" },
    }
end }
