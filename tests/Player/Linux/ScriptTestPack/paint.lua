-- The pixelmap, microphone and video packages in the running player. The pack's pixel map PaintCanvas becomes the
-- scene's background over a white background colour that the map's quad modulates, painted blue with a red
-- rectangle at the middle of its right edge, where the window shows the background beside the demo's objects.
-- A brush is cut and the picture saved to the cache; the microphone's spectrum width and the local user's diffusion
-- list, and the video capture as this player has it: no camera, no capture.
ScriptTestChunks = ScriptTestChunks or { }
ScriptTestChunks[ #ScriptTestChunks + 1 ] = { "paint", function ( )
    local hScene = application.getCurrentUserScene ( )
    scene.setBackgroundColor ( hScene, 1, 1, 1 )
    scene.setBackgroundPixelMap ( hScene, "PaintCanvas" )
    local hMap = pixelmap.getResourceHandle ( "PaintCanvas" )
    return {
        { "the canvas", function ( ) return pixelmap.getWidth ( hMap ), pixelmap.getHeight ( hMap ), pixelmap.lock ( hMap ),
            pixelmap.getResourceHandle ( "NoSuchMap" ) end, "256, 256, true, nil" },
        { "blue with red at the right", function ( )
            pixelmap.setBlendMode ( hMap, pixelmap.kBlendModeReplace ) pixelmap.setPenMode ( hMap, pixelmap.kPenModeNone )
            pixelmap.setFillMode ( hMap, pixelmap.kFillModeSolid )
            pixelmap.setFillColor ( hMap, 0, 0, 255, 255 ) pixelmap.drawRectangle ( hMap, 0, 0, 255, 255 )
            pixelmap.setFillColor ( hMap, 255, 0, 0, 255 ) pixelmap.drawRectangle ( hMap, 255, 159, 224, 96 )
            local r, g, b, a = pixelmap.getPixel ( hMap, 240, 128 )
            local _, _, nBlue = pixelmap.getPixel ( hMap, 223, 128 )
            pixelmap.unlock ( hMap ) return r, g, b, a, nBlue end, "255, 0, 0, 255, 255" },
        { "an outline", function ( ) pixelmap.lock ( hMap ) pixelmap.setFillMode ( hMap, pixelmap.kFillModeNone )
            pixelmap.setPenMode ( hMap, pixelmap.kPenModeSolid ) pixelmap.setPenColor ( hMap, 0, 255, 0, 255 )
            pixelmap.drawRectangle ( hMap, 4, 4, 8, 8 ) local _, g = pixelmap.getPixel ( hMap, 4, 6 )
            local _, h = pixelmap.getPixel ( hMap, 6, 6 ) pixelmap.unlock ( hMap ) return g, h end, "255, 0" },
        { "outside the map", function ( ) pixelmap.lock ( hMap ) pixelmap.setPixel ( hMap, 1000, 1000, 1, 1, 1, 1 )
            pixelmap.unlock ( hMap ) return pixelmap.getPixel ( hMap, 1000, 1000 ) end, "nil, nil, nil, nil" },
        { "a brush", function ( ) local b = pixelmap.createBrushFromRectangle ( hMap, "Corner", 7, 7, 0, 0 )
            local n = pixelmap.getBrushCount ( hMap ) pixelmap.destroyBrush ( hMap, "Corner" )
            return b, n, pixelmap.getBrushCount ( hMap ) end, "true, 1, 0" },
        { "saved", function ( ) return pixelmap.saveToTexture ( hMap, "PaintShot" ), pixelmap.saveToTexture ( hMap, "shot.png" ),
            pixelmap.saveToTexture ( hMap, "../shot" ) end, "true, false, false" },
        { "spectrum widths", function ( ) microphone.setSpectrumWidth ( 12 ) local n = microphone.getSpectrumWidth ( )
            microphone.setSpectrumWidth ( -1 ) return n, microphone.getSpectrumWidth ( ) end, "8, 256" },
        { "diffusion list", function ( ) local a, b = microphone.addUserToDiffusionList ( 42 ), microphone.addUserToDiffusionList ( 42 )
            local n = microphone.getDiffusionListUserCount ( ) microphone.emptyDiffusionList ( )
            return a, b, n, microphone.getDiffusionListUserIDAt ( -1 ) end, "true, true, 1, nil" },
        { "no camera", function ( ) return video.getCaptureDeviceCount ( ), video.getCaptureWidth ( ),
            video.getCaptureDeviceNameAt ( 256 ), video.startCaptureToPixelMap ( "PaintCanvas" ) end, "0, 0, , false" },
    }
end }
