-- The hud package's texts, edits, sliders and lists in the running player, on components of the user's HUD made
-- for the cases and destroyed by the last one; texts are laid out in the demo's dynamic font DemoFont.
ScriptTestChunks = ScriptTestChunks or { }
ScriptTestChunks[ #ScriptTestChunks + 1 ] = { "hud", function ( )
    local hUser = application.getCurrentUser ( )
    local hLabel = hud.newComponent ( hUser, hud.kComponentTypeLabel )
    local hEdit = hud.newComponent ( hUser, hud.kComponentTypeEdit )
    local hSlider = hud.newComponent ( hUser, hud.kComponentTypeSlider )
    local hList = hud.newComponent ( hUser, hud.kComponentTypeList )
    hud.setComponentSize ( hLabel, 80, 10 )
    return {
        { "a label in DemoFont", function ( ) local bFont = hud.setLabelFont ( hLabel, "DemoFont" )
            hud.setLabelText ( hLabel, "Hello" )
            return bFont, hud.getLabelFontName ( hLabel ), hud.getLabelText ( hLabel ),
                hud.getLabelTextTotalLineCount ( hLabel ) end, "true, DemoFont, Hello, 1" },
        { "an unknown font keeps DemoFont", function ( ) return hud.setLabelFont ( hLabel, "NoSuchFont" ),
            hud.getLabelFontName ( hLabel ) end, "false, DemoFont" },
        { "layout in percent and bytes", function ( ) hud.setLabelTextHeight ( hLabel, 50 )
            hud.setButtonTextCase ( hLabel, 257 ) hud.setLabelTextDisplayRange ( hLabel, -1, 70000 )
            local nMin, nMax = hud.getLabelTextDisplayRange ( hLabel )
            return hud.getLabelTextHeight ( hLabel ), hud.getLabelTextCase ( hLabel ), nMin, nMax end,
            "50, 1, 65535, 4464" },
        { "a UTF-8 edit cursor", function ( ) hud.setEditTextEncoding ( hEdit, hud.kEncodingUTF8 )
            hud.setEditText ( hEdit, "\195\169a" ) hud.setEditCursorPosition ( hEdit, 1 )
            return hud.getEditCursorPosition ( hEdit ), hud.getEditTextAfterCursor ( hEdit ),
                hud.getEditTextBeforeCursor ( hEdit ) == "\195\169" end, "1, a, true" },
        { "slider values in range", function ( ) hud.setSliderValue ( hSlider, 300 )
            local nHigh = hud.getSliderValue ( hSlider )
            hud.setSliderValue ( hSlider, 65537 )
            return nHigh, hud.getSliderValue ( hSlider ) end, "255, 1" },
        { "list items and selection", function ( ) hud.setListTextFont ( hList, "DemoFont" )
            for i = 1, 16 do hud.addListItem ( hList, "Item " .. i ) end
            hud.setListItemTextAt ( hList, 0, 2, "third" )
            hud.enableListSingleSelection ( hList, true )
            hud.selectListItemAt ( hList, 0, true ) hud.selectListItemAt ( hList, 2, true )
            return hud.getListItemCount ( hList ), hud.getListItemTextAt ( hList, 0, 1 ),
                hud.getListSelectedItemCount ( hList ), hud.getListSelectedItemAt ( hList, 0 ),
                hud.getUnderCursorListItem ( hUser ) end, "16, , 1, 2, nil" },
        { "scrolling in percent", function ( ) hud.setListVerticalScrollPos ( hList, 150 )
            return hud.getListVerticalScrollPos ( hList ), hud.addListColumn ( hList ),
                hud.getListColumnWidthAt ( hList, 5 ) end, "100, 1, 0" },
        { "destroyed", function ( ) hud.destroyComponent ( hLabel ) hud.destroyComponent ( hEdit )
            hud.destroyComponent ( hSlider ) hud.destroyComponent ( hList )
            return hud.getComponentType ( hList ) end, "nil" },
    }
end }
