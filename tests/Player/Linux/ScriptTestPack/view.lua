-- The user package's view, scene and environment and the scene package's rays in the running player: the user
-- goes to the pack's second scene "View/Second" (a copy of "Main") and back, saves an environment into its saves
-- folder and deletes it, and casts rays at the scene's floor box (a collider 1.6 x 0.1 x 1.2 whose top lies
-- 3.4 below the eye, at x 3.16 and z -10).
ScriptTestChunks = ScriptTestChunks or { }
ScriptTestChunks[ #ScriptTestChunks + 1 ] = { "view", function ( )
    local hUser = application.getCurrentUser ( )
    local hScene = application.getCurrentUserScene ( )
    local tViewport = { user.getViewport ( hUser ) }
    return {
        { "viewport", function ( ) local bZero = user.setViewport ( hUser, 0, 0, 0, 0 )
            local bNegative = user.setViewport ( hUser, 0, 0, -0.1, 1 )
            local sKept = ScriptCasesText ( user.getViewport ( hUser ) )
            user.setViewport ( hUser, unpack ( tViewport ) )
            return bZero, bNegative, sKept end, "true, false, 0, 0, 0, 0" },
        { "render priority", function ( ) local nNew = user.getRenderPriority ( hUser )
            user.setRenderPriority ( hUser, 300 )
            local nStored = user.getRenderPriority ( hUser )
            user.setRenderPriority ( hUser, nNew )
            return nNew, nStored end, "127, 44" },
        { "the scene camera", function ( ) return user.getActiveCamera ( hUser ) ~= nil,
            user.setActiveCamera ( hUser, application.getCurrentUserSceneTaggedObject ( "Hero" ) ) end, "true, false" },
        { "rolloff", function ( ) user.setLocalSoundSourceRolloffFactor ( hUser, -2 )
            local n = user.getLocalSoundSourceRolloffFactor ( hUser )
            user.setLocalSoundSourceRolloffFactor ( hUser, 1 )
            return n end, "0" },
        { "the current scene", function ( ) return scene.getName ( user.setScene ( hUser, "Main" ) ) end, "Main" },
        { "a second scene and back", function ( )
            local sThere = scene.getName ( user.setScene ( hUser, "View/Second" ) )
            local sName = user.getSceneName ( hUser )
            local sBack = scene.getName ( user.setScene ( hUser, "Main" ) )
            return sThere, sName, sBack, user.getScenePreloadingStatus ( hUser ) end,
            "View/Second, View/Second, Main, -1" },
        { "preloading the current scene", function ( ) return user.startScenePreloading ( hUser, "Main" ),
            user.getScenePreloadingStatus ( hUser ) end, "true, -1" },
        { "an environment saved", function ( ) user.setEnvironmentName ( hUser, "ScriptTestView" )
            user.setEnvironmentVariable ( hUser, "level1", 3 )
            return user.saveEnvironment ( hUser ), user.getEnvironmentStatus ( hUser ),
                user.getEnvironmentSaveResult ( hUser ) end, "true, 0, 1" },
        { "and loaded", function ( ) user.clearEnvironment ( hUser )
            return user.loadEnvironment ( hUser, "ScriptTestView" ), user.getEnvironmentVariable ( hUser, "level1" ) end,
            "true, 3" },
        { "and deleted", function ( ) return user.deleteEnvironment ( hUser, "ScriptTestView" ),
            user.loadEnvironment ( hUser, "ScriptTestView" ), user.getEnvironmentName ( hUser ) end,
            "true, false, ScriptTestView" },
        { "a name leaving the folder", function ( ) return user.loadEnvironment ( hUser, "../x" ),
            user.deleteEnvironment ( hUser, "../x" ) end, "false, false" },
        { "the floor", function ( ) local h, d, s = scene.getFirstHitCollider ( hScene, 3.16, 0, -10, 0, -10, 0, 10 )
            return h ~= nil and 1 or 0, d, s end, { 1, 3.4, 0, tolerance = 1e-3 } },
        { "launchRay", function ( ) return select ( 2, scene.launchRay ( hScene, 3.16, 0, -10, 0, -1, 0, 10 ) ) end,
            { 3.16, -3.4, -10, 0, 1, 0, 3.4, tolerance = 1e-3 } },
        { "short of the floor", function ( ) return scene.getFirstHitCollider ( hScene, 3.16, 0, -10, 0, -1, 0, 3 ) end,
            "nil, 0, 0" },
        { "a miss", function ( ) return scene.launchRay ( hScene, 3.16, 0, -10, 0, 1, 0, 10 ) end,
            "false, 0, 0, 0, 0, 0, 0, 0" },
    }
end }
