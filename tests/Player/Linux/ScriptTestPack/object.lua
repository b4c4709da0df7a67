-- The object package's cases in the running player, on the scene's camera and the object tagged "Hero".
ScriptTestChunks = ScriptTestChunks or { }
ScriptTestChunks[ #ScriptTestChunks + 1 ] = { "object", function ( )
    local hHero = application.getCurrentUserSceneTaggedObject ( "Hero" )
    local hCamera = application.getCurrentUserActiveCamera ( )
    local x, y, z = object.getTranslation ( hCamera, object.kParentSpace )
    return {
        { "a number as handle", function ( ) return object.getRotationQuaternion ( 5, 1 ) end, "0, 0, 0, 1" },
        { "a table as handle", function ( ) return object.getRotationQuaternion ( { }, 1 ) end, "0, 0, 0, 1" },
        { "bad hash", function ( ) return object.getHashCode ( nil ) end, "00000000" },
        { "the camera's kind", function ( ) return object.isKindOf ( hCamera, object.kTypeCamera ) end, "true" },
        { "no controller type 6", function ( ) return object.hasController ( hHero, 6 ) end, "false" },
        { "local direction", function ( ) return object.getDirection ( hCamera, object.kLocalSpace ) end, "-0, -0, -1" },
        { "identity in local space", function ( ) return object.getRotationQuaternion ( hCamera, 2 ) end, "0, 0, 0, -1" },
        { "translation round trip", function ( ) object.setTranslation ( hCamera, 1, 2, 3, object.kParentSpace )
            local a, b, c = object.getTranslation ( hCamera, object.kParentSpace )
            object.setTranslation ( hCamera, x, y, z, object.kParentSpace )
            return a, b, c end, "1, 2, 3" },
        { "parent and back", function ( ) object.setParent ( hCamera, hHero, true )
            local bUnder = object.isEqualTo ( object.getParent ( hCamera ), hHero )
            local nChildren = object.getChildCount ( hHero )
            object.setParent ( hHero, hCamera, true )
            local bLoopRefused = object.getParent ( hHero ) == nil
            object.setParent ( hCamera, nil, true )
            return bUnder, nChildren, bLoopRefused, object.getParent ( hCamera ), object.getChildCount ( hHero ) end,
            "true, 1, true, nil, 0" },
        { "bad bounds", function ( ) return object.getBoundingSphereRadius ( nil ) end, "0" },
        { "no anim bank", function ( ) return object.setAnimBank ( hHero, "" ) end, "true" },
    }
end }
