-- The navigation, sensor, sound and music packages in the running player, on objects made at run time in the
-- user's scene: a speaker given the bank DemoSounds plays its chime an octave up (pitch 2, so that the mix tells
-- it from the HUD's greeting), sensors on a runtime object, node queries on the scene's mesh with numbers outside
-- any mesh, and the scene's music switched to names that do and do not exist.
ScriptTestChunks = ScriptTestChunks or { }
ScriptTestChunks[ #ScriptTestChunks + 1 ] = { "walkers", function ( )
    local hScene = application.getCurrentUserScene ( )
    local hSpeaker = scene.createRuntimeObject ( hScene, "" )
    local hProbe = scene.createRuntimeObject ( hScene, "" )
    return {
        { "a speaker with the demo's sounds", function ( ) return object.setSoundBank ( hSpeaker, "DemoSounds" ),
            sound.getName ( hSpeaker, 0 ), sound.getName ( hSpeaker, 1 ), sound.getName ( hSpeaker, -1 ) end,
            "true, DemoChime, , " },
        { "the chime an octave up", function ( ) sound.play ( hSpeaker, 0, 1, false, 1 ) sound.setPitch ( hSpeaker, 0, 2 )
            return sound.isPlaying ( hSpeaker, 0 ), sound.isPaused ( hSpeaker, 0 ), sound.isPlaying ( hSpeaker, -1 ) end,
            "true, false, false" },
        { "distance settings", function ( ) return sound.getSpatializationRolloffFactor ( hSpeaker ),
            sound.getSpatializationReferenceDistance ( hSpeaker ), sound.getSpatializationGain ( hSpeaker ),
            sound.getSpatializationRolloffFactor ( hProbe ) end, "1, 1, 1, 0" },
        { "a box sensor", function ( ) return sensor.add ( hProbe, sensor.kShapeTypeBox ), sensor.getCount ( hProbe ),
            sensor.getShapeTypeAt ( hProbe, 0 ), sensor.getIDAt ( hProbe, 0 ) end, "true, 1, 2, 0" },
        { "sensor box size", function ( ) sensor.setBoxCenterAt ( hProbe, 0, 1, 1, 1, 2 ) sensor.setBoxSizeAt ( hProbe, 0, 2, 4, 6 )
            return sensor.getBoxSizeAt ( hProbe, 0 ) end, "2, 4, 6" },
        { "sensor ID and bits", function ( ) sensor.setIDAt ( hProbe, 0, 300 ) sensor.setCategoryBitAt ( hProbe, 0, 33, true )
            sensor.setCategoryBitAt ( hProbe, 0, 20, true )
            return sensor.getIDAt ( hProbe, 0 ), sensor.getCategoryBitAt ( hProbe, 0, 1 ), sensor.getCategoryBitAt ( hProbe, 0, 20 ) end,
            "44, true, false" },
        { "the last sensor goes", function ( ) sensor.removeAt ( hProbe, 0 ) return sensor.getCount ( hProbe ),
            sensor.getIDAt ( hProbe, 0 ) end, "0, nil" },
        { "no navigation controller", function ( ) return navigation.getNode ( hProbe ), navigation.getSpeedLimit ( hProbe ),
            navigation.getPathMaxLength ( hProbe ) > 3.4e38 end, "nil, 0, true" },
        { "nodes outside the mesh", function ( ) return navigation.isNodeInUse ( hScene, -1 ),
            navigation.isNodeEnabled ( hScene, 2 ^ 31 ), navigation.getNodeTranslation ( hScene, -1 ) end,
            "false, false, nil, nil, nil" },
        { "a missing music", function ( ) return music.playAdditional ( hScene, "NoSuchMusic", 0 ) end, "false" },
        { "no music name fades out", function ( ) return music.playAdditional ( hScene, "", 0.5 ) end, "true" },
        { "no spectrum", function ( ) music.enableSpectrumAnalyzer ( hScene, true ) return music.getSpectrumLevel ( hScene, 440 ) end,
            "0" },
    }
end }
