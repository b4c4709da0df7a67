-- The script test pack's user AI model: a second into the game, once DemoLog has put the user in the scene "Main",
-- it runs the case chunk of every package (ScriptTestChunks, filled by the chunks joined before this one), logs
-- "ScriptTest <chunk>: N passed, M failed" and a line per failed case, runs the last steps the chunks left in
-- ScriptTestFinally (after every chunk, so that they disturb none), and quits two seconds later, so that the frames
-- between show what the chunks left in the scene. A chunk that spreads its work over frames carries a step as its
-- third item: called every frame from then on, its cases run once it answers true (or fails, or 30 s into the game).
function ScriptTest.onEnterFrame ( )

    if ( ScriptTestDone ) then
        if ( application.getTotalFrameTime ( ) >= ScriptTestDone + 2 ) then application.quit ( ) end
        return
    end
    if ( application.getTotalFrameTime ( ) < 1 ) then return end
    local bAllRun = true
    for i = 1, #ScriptTestChunks do
        local tChunk = ScriptTestChunks[ i ]
        local bReady = not tChunk.bRun
        if ( bReady and tChunk[ 3 ] ) then
            local bStepped, vDone = pcall ( tChunk[ 3 ] )
            if ( not bStepped ) then
                local sError = tostring ( vDone )
                tChunk[ 2 ] = function ( ) return { { "step", function ( ) return sError end, "" } } end
            end
            bReady = not bStepped or vDone or application.getTotalFrameTime ( ) > 30
            bAllRun = bAllRun and bReady
        end
        if ( bReady ) then
            tChunk.bRun = true
            local sName, fCases = tChunk[ 1 ], tChunk[ 2 ]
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
    end
    if ( bAllRun ) then
        ScriptTestDone = application.getTotalFrameTime ( )
        for i = 1, #( ScriptTestFinally or { } ) do
            local bDone, sError = pcall ( ScriptTestFinally[ i ] )
            if ( not bDone ) then log.message ( "ScriptTest finally failed: ", tostring ( sError ) ) end
        end
    end

end
