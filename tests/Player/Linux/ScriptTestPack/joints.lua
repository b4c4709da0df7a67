-- The shape package's curves and the skeleton and projector entries in the running player, on a hidden runtime
-- object that addCurve makes a shape: the demo pack has no skinned mesh and no projector, so the joint and projector
-- entries give their defaults there.
ScriptTestChunks = ScriptTestChunks or { }
ScriptTestChunks[ #ScriptTestChunks + 1 ] = { "joints", function ( )
    local hScene = application.getCurrentUserScene ( )
    local hPath = scene.createRuntimeObject ( hScene, "" )
    object.setVisible ( hPath, false )
    return {
        { "addCurve makes a shape", function ( ) return shape.addCurve ( hPath, shape.kCurveTypePolyLine ),
          shape.getCurveCount ( hPath ) end, "true, 1" },
        { "opaque white", function ( ) return shape.evaluateCurve ( hPath, 0, 0.5 ) end, "0, 0, 0, 1, 1, 1, 1" },
        { "points and length", function ( ) shape.addCurvePoint ( hPath, 0, 0, 0, 0 ) shape.addCurvePoint ( hPath, 0, 4, 0, 0 )
          local x, y, z = shape.evaluateCurve ( hPath, 0, 0.25 )
          return x, y, z, shape.getCurveLength ( hPath, 0 ) end, "1, 0, 0, 4" },
        { "points outside", function ( ) shape.setCurvePoint ( hPath, 0, -1, 9, 9, 9 ) shape.setCurvePoint ( hPath, 0, 2 ^ 31, 9, 9, 9 )
          return shape.getCurvePoint ( hPath, 0, 5 ) end, "0, 0, 0" },
        { "colours between the ends", function ( ) shape.setCurveStartColor ( hPath, 0, 1, 0, 0 )
          shape.setCurveEndColor ( hPath, 0, 0, 0, 1 ) shape.setCurveEndOpacity ( hPath, 0, 0 )
          local x, y, z, r, g, b, a = shape.evaluateCurve ( hPath, 0, 0.25 )
          return r, g, b, a end, { 0.75, 0, 0.25, 0.75 } },
        { "removed", function ( ) shape.addCurve ( hPath, 258 ) shape.removeCurve ( hPath, 0 )
          return shape.getCurveCount ( hPath ), shape.getCurvePointCount ( hPath, 0 ) end, "1, 0" },
        { "no skeleton", function ( ) return shape.getSkeletonName ( hPath ), shape.getSkeletonJointCount ( hPath ),
          shape.getSkeletonJointNameAt ( hPath, 256 ), shape.getSkeletonJointTranslation ( hPath, "Hand", object.kGlobalSpace ) end,
          ", 0, , nil, nil, nil" },
        { "no projector", function ( ) projector.setOpacity ( hPath, 0.5 ) projector.setMap ( hPath, "", projector.kMapTypeMovie )
          return projector.getOpacity ( hPath ), projector.getClipMaskBit ( hPath, 0 ), projector.getFieldOfView ( hPath ) end,
          "0, false, 0" },
        { "clean-up", function ( ) scene.destroyRuntimeObject ( hScene, hPath ) return true end, "true" },
    }
end }
