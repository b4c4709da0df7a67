-- The scene package's looks, ocean, post-processing, world settings and zones in the running player, on the
-- user's scene. Its last case paints the background red; once every chunk has run, its last step takes the sky
-- box faces and the demo's HUD panel away and lifts the camera far above everything, so that the window's centre
-- shows the background until the pack quits.
ScriptTestChunks = ScriptTestChunks or { }
ScriptTestChunks[ #ScriptTestChunks + 1 ] = { "scene", function ( )
    local hUser = application.getCurrentUser ( )
    local hScene = application.getCurrentUserScene ( )
    local hCamera = application.getCurrentUserActiveCamera ( )
    local function Samples ( n ) scene.setAmbientOcclusionSampleCount ( hScene, n )
        return scene.getAmbientOcclusionSampleCount ( hScene ) end
    return {
        { "bad handles", function ( ) local r, g, b = scene.getFogColor ( nil )
            return scene.getBackgroundOpacity ( hUser ), r, g, b,
            scene.getOceanReflectedObjectsMaxSurfaceDistance ( hCamera ), scene.getTerrainStatus ( 5 ),
            scene.getActivationZoneNameAt ( hUser, 0 ) end, "1, 0, 0, 0, 9999, -1, nil" },
        { "opacity kept by the colour", function ( ) scene.setBackgroundOpacity ( hScene, 0.5 )
            scene.setBackgroundColor ( hScene, 2, -1, 0.5 )
            return scene.getBackgroundOpacity ( hScene ), scene.getBackgroundColor ( hScene ) end,
            { 127 / 255, 1, 0, 127 / 255 } },
        { "fog as given", function ( ) local n = scene.getFogDensity ( hScene ) scene.setFogDensity ( hScene, -2 )
            local m = scene.getFogDensity ( hScene ) scene.setFogDensity ( hScene, n ) return m end, "-2" },
        { "post-processing ranges", function ( ) scene.setColorLevels ( hScene, 3, -1, 1, 2 )
            local r, g, b, f = scene.getColorLevels ( hScene )
            scene.setColorLevels ( hScene, 1, 1, 1, 0 ) scene.setColorContrast ( hScene, -5 )
            local c = scene.getColorContrast ( hScene ) scene.setColorContrast ( hScene, 0 )
            local n8, n28, nNegative = Samples ( 11.9 ), Samples ( 28 ), Samples ( -1 ) Samples ( 16 )
            return r, g, b, f, c, n8, n28, nNegative end, "2, 0, 1, 1, -1, 8, 32, 32" },
        { "physics", function ( ) local x, y, z = scene.getDynamicsGravity ( hScene )
            scene.setDynamicsIterationsPerStep ( hScene, 250 ) local n = scene.getDynamicsIterationsPerStep ( hScene )
            scene.setDynamicsIterationsPerStep ( hScene, 10 ) scene.setDynamicsGravity ( hScene, 0, -1, 0 )
            local _, g = scene.getDynamicsGravity ( hScene ) scene.setDynamicsGravity ( hScene, x, y, z )
            return n, g end, "100, -1" },
        { "pause and resume", function ( ) scene.setPaused ( hScene, true ) scene.setPaused ( hScene, true )
            local b = scene.isPaused ( hScene ) scene.setPaused ( hScene, false )
            return b, scene.isPaused ( hScene ) end, "true, false" },
        { "terrain edges", function ( ) return scene.getTerrainHeight ( hScene, 1e9, 0 ),
            scene.getTerrainNormal ( hScene, 1e9, 0 ) end, "nil, 0, 1, 0" },
        { "reverb", function ( ) return scene.setSoundReverbPreset ( hScene, 0 ) end, "true" },
        { "an ocean", function ( ) local b = scene.createOcean ( hScene, 16, 1, 4 )
            local c = scene.createOcean ( hScene, 48, 1, 4 )
            scene.destroyOcean ( hScene ) return b, c, scene.getOceanHeight ( hScene, 0, 0 ) end, "true, false, 0" },
        { "zones", function ( ) local a = scene.createActivationZone ( hScene, "yard", 0, 0, 0, 1, 1, 1 )
            local b = scene.createActivationZone ( hScene, "yard", 0, 0, 0, 2, 2, 2 )
            scene.createActivationZone ( hScene, "ab", 0, 0, 0, 1, 1, 1 )
            local s = scene.getActivationZoneNameAt ( hScene, 0 ) .. scene.getActivationZoneNameAt ( hScene, 1 )
            scene.destroyActivationZone ( hScene, "yard" ) scene.destroyActivationZone ( hScene, "ab" )
            return a, b, s, scene.getActivationZoneCount ( hScene ) end, "true, false, abyard, 0" },
        { "a red background", function ( )
            scene.setBackgroundOpacity ( hScene, 1 ) scene.setBackgroundColor ( hScene, 1, 0, 0 )
            ScriptTestFinally = ScriptTestFinally or { }
            ScriptTestFinally[ #ScriptTestFinally + 1 ] = function ( )
                for nFace = scene.kSkyBoxFaceFront, scene.kSkyBoxFaceBottom do
                    scene.setSkyBoxFaceMap ( hScene, nFace, "" )
                end
                hud.destroyComponent ( hud.getComponent ( hUser, "DemoPanel" ) )
                object.setTranslation ( hCamera, 0, 100000, 0, object.kGlobalSpace )
            end
            return scene.getBackgroundColor ( hScene ) end, "1, 0, 0" },
    }
end }
