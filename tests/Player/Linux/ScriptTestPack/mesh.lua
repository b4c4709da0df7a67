-- The mesh package's cases in the running player: a hidden runtime object of the scene gets a runtime mesh of one
-- triangle built vertex by vertex, its bounds follow once updated, and the shape package colours its corners
-- through a vertex colour buffer.
ScriptTestChunks = ScriptTestChunks or { }
ScriptTestChunks[ #ScriptTestChunks + 1 ] = { "mesh", function ( )
    local hScene = application.getCurrentUserScene ( )
    local hObject = scene.createRuntimeObject ( hScene, "" )
    object.setVisible ( hObject, false )
    local hMesh = shape.createRuntimeMesh ( hObject, false )
    local tCorners = { { 0, 0, 0 }, { 2, 0, 0 }, { 0, 3, 0 } }
    return {
        { "an empty runtime mesh", function ( ) return mesh.getSubsetCount ( hMesh ) end, "0" },
        { "one triangle", function ( ) mesh.addSubset ( hMesh )
          local bVertices = mesh.createSubsetVertexBuffer ( hMesh, 0, 3 )
          mesh.lockSubsetVertexBuffer ( hMesh, 0, mesh.kLockModeWrite )
          for i = 1, 3 do
              local t = tCorners[ i ]
              mesh.setSubsetVertexPosition ( hMesh, 0, i - 1, t[ 1 ], t[ 2 ], t[ 3 ] )
              mesh.setSubsetVertexNormal ( hMesh, 0, i - 1, 0, 0, 1 )
          end
          mesh.setSubsetVertexPosition ( hMesh, 0, 3, 9, 9, 9 )
          mesh.unlockSubsetVertexBuffer ( hMesh, 0 )
          local bIndices = mesh.createSubsetIndexBuffer ( hMesh, 0, 0, 3 )
          mesh.lockSubsetIndexBuffer ( hMesh, 0, 0, mesh.kLockModeWrite )
          for i = 0, 2 do mesh.setSubsetIndexValue ( hMesh, 0, 0, i, i ) end
          mesh.unlockSubsetIndexBuffer ( hMesh, 0, 0 )
          return bVertices, bIndices, mesh.getSubsetVertexCount ( hMesh, 0 ), mesh.getSubsetLODCount ( hMesh, 0 ),
                 shape.getMeshTriangleCount ( hObject ) end, "true, true, 3, 1, 1" },
        { "read back", function ( ) mesh.lockSubsetVertexBuffer ( hMesh, 0, mesh.kLockModeRead )
          local x, y, z = mesh.getSubsetVertexPosition ( hMesh, 0, 2 )
          local nPast = mesh.getSubsetVertexPosition ( hMesh, 0, 3 )
          mesh.unlockSubsetVertexBuffer ( hMesh, 0 )
          return x, y, z, nPast, mesh.getSubsetVertexPosition ( hMesh, 0, 2 ) end, "0, 3, 0, nil, nil, nil, nil" },
        { "bounds", function ( ) mesh.updateBoundingVolumes ( hMesh )
          return object.getBoundingBoxMax ( hObject ) end, { 2, 3, 0, tolerance = 1e-4 } },
        { "coloured corners", function ( )
          local bMade = shape.createMeshSubsetVertexColorBuffer ( hObject, 0 )
          shape.lockMeshSubsetVertexColorBuffer ( hObject, 0, shape.kLockModeWrite )
          shape.setMeshSubsetVertexColor ( hObject, 0, 0, 255, 0, 0, 255 )
          shape.setMeshSubsetVertexColor ( hObject, 0, 1, 0, 255, 0, 255 )
          shape.setMeshSubsetVertexColor ( hObject, 0, 2, 300, 0, 255, 255 )
          shape.unlockMeshSubsetVertexColorBuffer ( hObject, 0 )
          shape.lockMeshSubsetVertexColorBuffer ( hObject, 0, shape.kLockModeRead )
          local r, g, b, a = shape.getMeshSubsetVertexColor ( hObject, 0, 2 )
          local nPast = shape.getMeshSubsetVertexColor ( hObject, 0, 3 )
          shape.unlockMeshSubsetVertexColorBuffer ( hObject, 0 )
          return bMade, shape.getMeshSubsetVertexColorCount ( hObject, 0 ), r, g, b, a, nPast end,
          "true, 3, 44, 0, 255, 255, nil" },
        { "clean-up", function ( ) scene.destroyRuntimeObject ( hScene, hObject ) return true end, "true" },
    }
end }
