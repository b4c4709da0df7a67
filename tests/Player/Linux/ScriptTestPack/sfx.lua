-- The sfx package in the running player, on the demo's sparks (the scene object with an emitter), over several
-- frames: its step restarts the emitter, reads every alive particle each frame for a second, stops the emitter
-- and looks again half a second later; the cases then check what the step saw and the package's rules on the
-- live object. Handles last one AI call, so each frame finds the sparks again.
ScriptTestChunks = ScriptTestChunks or { }
ScriptTestSfx = { nStage = 0, nReadFrames = 0, nBadReads = 0, nAliveAfterStart = -1, nAliveAfterStop = -1 }

local function FindSparks ( )
    local hScene = application.getCurrentUserScene ( )
    for i = 0, scene.getObjectCount ( hScene ) - 1 do
        local hObject = scene.getObjectAt ( hScene, i )
        if ( sfx.getParticleEmitterCount ( hObject ) > 0 ) then return hObject end
    end
    return nil
end

-- Every alive particle has a position and a size; the index at the alive count has neither.
local function ReadParticles ( hObject )
    local nCount = sfx.getParticleEmitterAliveParticleCountAt ( hObject, 0 )
    for p = 0, nCount - 1 do
        local x, y, z = sfx.getParticleEmitterAliveParticlePositionAt ( hObject, 0, p )
        local nSize = sfx.getParticleEmitterAliveParticleSizeAt ( hObject, 0, p )
        if ( type ( x ) ~= "number" or type ( z ) ~= "number" or type ( nSize ) ~= "number" ) then
            ScriptTestSfx.nBadReads = ScriptTestSfx.nBadReads + 1
        end
    end
    if ( sfx.getParticleEmitterAliveParticlePositionAt ( hObject, 0, nCount ) ~= nil or
         sfx.getParticleEmitterAliveParticleSizeAt ( hObject, 0, nCount ) ~= nil ) then
        ScriptTestSfx.nBadReads = ScriptTestSfx.nBadReads + 1
    end
    ScriptTestSfx.nReadFrames = ScriptTestSfx.nReadFrames + 1
    return nCount
end

-- Called every frame until it answers true.
local function Step ( )
    local t = ScriptTestSfx
    local nNow = application.getTotalFrameTime ( )
    local hSparks = FindSparks ( )
    if ( hSparks == nil ) then return true end
    if ( t.nStage == 0 ) then
        sfx.stopParticleEmitterAt ( hSparks, 0 )
        sfx.startParticleEmitterAt ( hSparks, 0 )
        t.nStage, t.nStart = 1, nNow
    elseif ( t.nStage == 1 ) then
        local nCount = ReadParticles ( hSparks )
        if ( nNow >= t.nStart + 1 ) then
            t.nAliveAfterStart = nCount
            sfx.stopParticleEmitterAt ( hSparks, 0 )
            t.nStage, t.nStop = 2, nNow
        end
    elseif ( nNow >= t.nStop + 0.5 ) then
        t.nAliveAfterStop = sfx.getParticleEmitterAliveParticleCountAt ( hSparks, 0 )
        sfx.playParticleEmitterAt ( hSparks, 0 )
        return true
    end
    return false
end

ScriptTestChunks[ #ScriptTestChunks + 1 ] = { "sfx", function ( )
    local t = ScriptTestSfx
    local hSparks = FindSparks ( )
    return {
        { "the sparks", function ( ) return hSparks ~= nil, sfx.getParticleEmitterCount ( hSparks ),
            sfx.getParticleEmitterNameAt ( hSparks, 0 ), sfx.getTrailCount ( hSparks ) end, "true, 1, DemoSparks, 0" },
        { "alive a second after the start", function ( ) return t.nAliveAfterStart > 0 end, "true" },
        { "read over the frames", function ( ) return t.nReadFrames > 5, t.nBadReads end, "true, 0" },
        { "none after the stop", function ( ) return t.nAliveAfterStop end, "0" },
        { "an index past the list", function ( ) return sfx.getParticleEmitterAliveParticleCountAt ( hSparks, 1 ),
            sfx.getParticleEmitterAliveParticleSizeAt ( hSparks, -1, 0 ),
            sfx.getParticleEmitterMaxCountLimitAt ( hSparks, 2 ^ 31 ) end, "0, nil, 1" },
        { "clamped factors", function ( ) sfx.setParticleEmitterGenerationRateAt ( hSparks, -0.5, 2.5 )
            sfx.setParticleEmitterMaxCountLimitAt ( hSparks, 0, 70000 )
            local nRate, nLimit = sfx.getParticleEmitterGenerationRateAt ( hSparks, 0 ), sfx.getParticleEmitterMaxCountLimitAt ( hSparks, 0 )
            sfx.setParticleEmitterGenerationRateAt ( hSparks, 0, 1 )
            sfx.setParticleEmitterMaxCountLimitAt ( hSparks, 0, 8192 )
            return nRate, nLimit end, "1, 4464" },
        { "the kill box", function ( ) return sfx.getParticleEmitterKillBoxAt ( hSparks, 0 ) end,
            "-9999, -9999, -9999, 9999, 9999, 9999" },
        { "a vortex joins and leaves", function ( ) local bAdded = sfx.addParticleVortexField ( hSparks )
            sfx.setParticleVortexFieldRadialPullDamping ( hSparks, 0, 1.5 )
            local nDamping = sfx.getParticleVortexFieldRadialPullDamping ( hSparks, 0 )
            sfx.removeAllParticleVortexFields ( hSparks )
            return bAdded, nDamping, sfx.getParticleVortexFieldStrength ( hSparks, 0 ) end, "true, 1, nil" },
        { "an attractor of shape 300", function ( ) sfx.addParticleAttractorField ( hSparks, 300 )
            local nShape = sfx.getParticleAttractorFieldShapeType ( hSparks, 0 )
            sfx.removeParticleAttractorField ( hSparks, 0 )
            return nShape, sfx.getParticleAttractorFieldCount ( hSparks ), sfx.kShapeTypePoint end, "44, 0, 0" },
        { "no trails to start", function ( ) sfx.startAllTrails ( hSparks )
            return sfx.getTrailOpacityAt ( hSparks, 0 ) end, "1" },
    }
end, Step }
