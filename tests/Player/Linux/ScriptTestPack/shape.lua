-- The shape package's cases in the running player, on a mesh of two subsets: the meshes of the lit box (material
-- DemoChecker) and of the floor (DemoFloor) shown by two hidden runtime objects of one group, merged by the scene.
ScriptTestChunks = ScriptTestChunks or { }
ScriptTestChunks[ #ScriptTestChunks + 1 ] = { "shape", function ( )
    local hScene = application.getCurrentUserScene ( )
    local hChecker, hFloor
    for i = 0, scene.getObjectCount ( hScene ) - 1 do
        local h = scene.getObjectAt ( hScene, i )
        local sMaterial = shape.getMeshSubsetMaterialName ( h, 0 )
        if ( sMaterial == "DemoChecker" ) then hChecker = h end
        if ( sMaterial == "DemoFloor" ) then hFloor = h end
    end
    local hGroup = scene.createRuntimeObject ( hScene, "" )
    local tMade = { hGroup }
    for k, h in ipairs ( { hChecker, hFloor } ) do
        local hPart = scene.createRuntimeObject ( hScene, "" )
        tMade[ #tMade + 1 ] = hPart
        shape.setMesh ( hPart, shape.getMesh ( h ) )
        shape.setMeshMaterial ( hPart, shape.getMeshSubsetMaterialName ( h, 0 ) )
        object.setParent ( hPart, hGroup, false )
    end
    local hPair = scene.combineRuntimeObjectsGroup ( hScene, hGroup )
    local hOther = scene.createRuntimeObject ( hScene, "" )
    tMade[ #tMade + 1 ] = hPair
    tMade[ #tMade + 1 ] = hOther
    for k, h in ipairs ( tMade ) do object.setVisible ( h, false ) end
    return {
        { "two subsets", function ( ) return shape.getMeshSubsetCount ( hPair ), shape.getMeshSubsetMaterialName ( hPair, 0 ),
          shape.getMeshSubsetMaterialName ( hPair, 1 ) end, "2, DemoChecker, DemoFloor" },
        { "subset 5 refused", function ( ) shape.setMeshSubsetMaterial ( hPair, 5, "DemoChecker" )
          shape.overrideMeshSubsetMaterialOpacity ( hPair, -1, 0.5, 1 )
          return shape.getMeshSubsetMaterialName ( hPair, 5 ), shape.getMeshSubsetMaterialOpacityOverride ( hPair, 2 ) end,
          ", 1, 0" },
        { "compare", function ( ) return shape.compareMeshSubsetMaterial ( hPair, 0, "DemoChecker" ),
          shape.compareMeshSubsetMaterial ( hPair, 0, "demochecker" ), shape.compareMeshSubsetMaterial ( hPair, 1, "" ) end,
          "true, false, false" },
        { "material swap", function ( ) shape.setMeshSubsetMaterial ( hPair, 1, "DemoChecker" )
          local sSwapped = shape.getMeshSubsetMaterialName ( hPair, 1 )
          shape.setMeshSubsetMaterial ( hPair, 1, "DemoFloor" )
          return sSwapped, shape.getMeshSubsetMaterialName ( hPair, 1 ) end, "DemoChecker, DemoFloor" },
        { "opacity", function ( ) shape.setMeshOpacity ( hPair, 0.5 ) return shape.getMeshOpacity ( hPair ) end,
          { 0.498, tolerance = 1e-3 } },
        { "light mask bit 33", function ( ) shape.setMeshLightMaskBit ( hPair, 33, true )
          shape.setMeshLightMaskBit ( hPair, 20, true )
          return shape.getMeshLightMaskBit ( hPair, 1 ), shape.getMeshLightMaskBit ( hPair, 20 ) end, "true, false" },
        { "option 5", function ( ) shape.setMeshOption ( hPair, 5, true )
          return shape.getMeshOption ( hPair, shape.kMeshOptionStaticOccluder ), shape.getMeshOption ( hPair, 0 ) end,
          "true, false" },
        { "diffuse override", function ( ) shape.overrideMeshSubsetMaterialDiffuse ( hPair, 1, 1, 0.5, 0, 1 )
          return shape.getMeshSubsetMaterialDiffuseOverride ( hPair, 1 ) end, { 1, 0.498, 0, 1, tolerance = 1e-3 } },
        { "the material's map", function ( ) return shape.getMeshSubsetMaterialEffectMap0 ( hPair, 0 ) end,
          "DemoChecker, 1" },
        { "map override and clear", function ( )
          shape.overrideMeshSubsetMaterialEffectMap0 ( hPair, 0, "DemoFloor", shape.kMapTypeTexture )
          local sName, nKind = shape.getMeshSubsetMaterialEffectMap0Override ( hPair, 0 )
          shape.overrideMeshMaterialEffectMap0 ( hPair, "", shape.kMapTypeMovie )
          return sName, nKind, shape.getMeshSubsetMaterialEffectMap0Override ( hPair, 0 ) end, "DemoFloor, 1, , 0" },
        { "UV rotation", function ( ) shape.setMeshSubsetMaterialEffectMap0AdditionalUVRotation ( hPair, 1, 0.5, 0.5, 90 )
          return shape.getMeshSubsetMaterialEffectMap0AdditionalUVRotation ( hPair, 1 ) end,
          { 0.5, 0.5, 90, tolerance = 1e-3 } },
        { "no movie", function ( ) return shape.getMeshSubsetMaterialEffectMap0MoviePlaybackCursor ( hPair, 0 ) end, "-1" },
        { "run-time clone, old mesh kept by its handle", function ( ) local hOld = shape.getMesh ( hPair )
          shape.createRuntimeMesh ( hPair, true )
          local nCloned = shape.getMeshSubsetCount ( hPair )
          local bMoved = shape.setMesh ( hOther, hOld )
          return nCloned, shape.getMeshName ( hPair ) ~= shape.getMeshName ( hOther ), bMoved,
                 shape.getMeshSubsetCount ( hOther ) end, "2, true, true, 2" },
        { "clean-up", function ( ) for k, h in ipairs ( tMade ) do scene.destroyRuntimeObject ( hScene, h ) end return true end,
          "true" },
    }
end }
