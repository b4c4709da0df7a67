-- The events, AI models and variables of the object, scene and user packages, and the scene's users, tags and
-- runtime objects, in the running player: the user runs ScriptTest, the object tagged "Hero" gets the box's model
-- DemoSpin for a while, whose onEnterFrame, run at once, says hello to the user (DemoLog logs it).
ScriptTestChunks = ScriptTestChunks or { }
ScriptTestChunks[ #ScriptTestChunks + 1 ] = { "events", function ( )
    local hUser = application.getCurrentUser ( )
    local hScene = application.getCurrentUserScene ( )
    local hHero = application.getCurrentUserSceneTaggedObject ( "Hero" )
    local hCamera = application.getCurrentUserActiveCamera ( )
    return {
        { "the user's model", function ( ) return user.isLocal ( hUser ), user.hasAIModel ( hUser, "ScriptTest" ),
            user.hasAIEventHandler ( hUser, "ScriptTest", "onEnterFrame" ), user.getAIModelNameAt ( hUser, -1 ),
            user.getAIState ( hUser, "ScriptTest" ) end, "true, true, true, , " },
        { "the user is present", function ( ) return scene.getUserCount ( hScene ),
            user.getID ( scene.getUserAt ( hScene, 0 ) ) == user.getID ( hUser ), scene.getUserAt ( hScene, 1 ) end,
            "1, true, nil" },
        { "nested and answered", function ( )
            local bAdded = object.addAIModel ( hHero, "DemoSpin" )
            DemoSpinSaidHello = nil
            object.sendEventImmediate ( hHero, "Folder/DemoSpin", "onEnterFrame", { } )
            local bSaid = DemoSpinSaidHello
            user.sendEventImmediate ( hUser, "ScriptTest", "onEnterFrame", { } )
            object.removeAIModel ( hHero, "DemoSpin" )
            return bAdded, bSaid, object.getAIModelCount ( hHero ), object.hasController ( hHero, object.kControllerTypeAI ) end,
            "true, true, 0, false" },
        { "queued events", function ( ) user.sendEvent ( hUser, "ScriptTest", "onNothing", 1, nil, hHero )
            object.postEvent ( hHero, 1, "Nobody", "onNothing" )
            scene.sendEventToAllUsers ( hScene, "ScriptTest", "onNothing" )
            return scene.sendEventToAllObjects ( hScene, "*", "onNothing" ) end, "" },
        { "tags", function ( ) return object.isEqualTo ( scene.getTaggedObject ( hScene, "Hero" ), hHero ),
            scene.getObjectTag ( hScene, hHero ), scene.setObjectTag ( hScene, hCamera, "Hero" ),
            scene.getTaggedObjectTagAt ( hScene, -1 ) end, "true, Hero, false, " },
        { "a runtime object", function ( )
            local hMade = scene.createRuntimeObject ( hScene, "" )
            local nCount = scene.getObjectCount ( hScene )
            local bLast = object.isEqualTo ( scene.getObjectAt ( hScene, nCount - 1 ), hMade )
            local bVisible = object.isVisible ( hMade )
            scene.destroyRuntimeObject ( hScene, hMade )
            scene.destroyRuntimeObject ( hScene, hHero )
            return bLast, bVisible, object.getScene ( hHero ) ~= nil end, "true, true, true" },
    }
end }
