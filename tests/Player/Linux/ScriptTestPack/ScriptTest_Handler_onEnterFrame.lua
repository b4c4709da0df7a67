-- The script test pack's user AI model: a second into the game, once DemoLog has put the user in the scene "Main",
-- it runs the case chunk of every package (ScriptTestChunks, filled by the chunks joined before this one), logs
-- "ScriptTest <chunk>: N passed, M failed" and a line per failed case, runs the last steps the chunks left in
-- ScriptTestFinally (after every chunk, so that they disturb none), and quits two seconds later, so that the frames
-- between show what the chunks left in the scene.
function ScriptTest.onEnterFrame ( )

    if ( ScriptTestDone ) then
        if ( application.getTotalFrameTime ( ) >= ScriptTestDone + 2 ) then application.quit ( ) end
        return
    end
    if ( application.getTotalFrameTime ( ) < 1 ) then return end
    ScriptTestDone = application.getTotalFrameTime ( )
    for i = 1, #ScriptTestChunks do
        local sName, fCases = ScriptTestChunks[ i ][ 1 ], ScriptTestChunks[ i ][ 2 ]
        local bMade, tCases = pcall ( fCases )
        if ( not bMade ) then
            local sError = tostring ( tCases )
            tCases = { { "set-up", function ( ) return sError end, "" } }
        end
        local nPassed, nFailed, tLines = ScriptCasesRun ( tCases )
        log.message ( "ScriptTest ", sName, ": ", nPassed, " passed, ", nFailed, " failed" )
        for k = 1, #tLines do
            log.message ( "ScriptTest ", sName, " failed: ", tLines[ k ] )
        end
    end
    for i = 1, #( ScriptTestFinally or { } ) do
        local bDone, sError = pcall ( ScriptTestFinally[ i ] )
        if ( not bDone ) then log.message ( "ScriptTest finally failed: ", tostring ( sError ) ) end
    end

end
