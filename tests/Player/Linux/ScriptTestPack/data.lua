-- The table and xml packages in the running player: arrays of values with nested tables, documents parsed,
-- edited, printed and stored in tables, and handles on what an edit freed (no transfer).
ScriptTestChunks = ScriptTestChunks or { }
ScriptTestChunks[ #ScriptTestChunks + 1 ] = { "data", function ( )
    local function T ( ... )
        local t = table.newInstance ( )
        for i = 1, select ( "#", ... ) do table.add ( t, ( select ( i, ... ) ) ) end
        return t
    end
    local function D ( sText )
        local d = xml.newInstance ( )
        if sText then xml.createFromString ( d, sText ) end
        return d
    end
    local hUser = application.getCurrentUser ( )
    return {
        { "table basics", function ( ) local t = T ( 1, "two", true ) table.insertAt ( t, 1, 1.5 ) table.removeLast ( t )
            return table.getSize ( t ), table.getRangeAt ( t, 0, 10 ) end, "3, 1, 1.5, two" },
        { "table indexes", function ( ) local t = T ( "a", "b" ) return table.getAt ( t, -1 ), table.getAt ( t, 1.9 ),
            table.getRangeAt ( t, 0, 0 ) end, "nil, b" },
        { "table order", function ( ) local t = T ( 1, 2, 3 ) table.reverse ( t ) table.swap ( t, 0, 1 ) table.copy ( t, t )
            return table.getRangeAt ( t, 0, 3 ) end, "2, 3, 1" },
        { "table contains", function ( ) local t = T ( hUser, 0.5 ) table.add ( t, nil )
            return table.contains ( t, nil ), table.contains ( t, 0.5 ), table.contains ( t, "0.5" ) end, "true, true, false" },
        { "nested copies", function ( ) local inner = T ( 1 ) local t = T ( inner ) table.add ( inner, 2 )
            local c = T ( ) table.copy ( c, t ) table.add ( table.getAt ( c, 0 ), 3 )
            return table.getSize ( table.getAt ( t, 0 ) ), table.getSize ( table.getAt ( c, 0 ) ) end, "1, 2" },
        { "stale nested table", function ( ) local t = T ( T ( 1, 2 ) ) local n = table.getAt ( t, 0 ) table.removeAt ( t, 0 )
            return table.getSize ( n ), table.isEmpty ( n ) end, "0, true" },
        { "new document", function ( ) local r = xml.getRootElement ( D ( ) )
            return xml.getElementName ( r ), xml.getElementChildCount ( r ) end, "xml, 0" },
        { "parse and walk", function ( ) local d = D ( '<?xml version="1.0"?><a k="1"><b/><c>v</c></a>' )
            local r = xml.getRootElement ( d )
            return xml.getElementName ( r ), xml.getElementParent ( r ),
                xml.getElementValue ( xml.getElementFirstChildWithName ( r, "c" ) ),
                xml.getAttributeValue ( xml.getElementAttributeWithName ( r, "k" ) ) end, "a, nil, v, 1" },
        { "bad text", function ( ) local d = D ( "<a/>" ) local bEmpty = xml.createFromString ( d, "" )
            local bName = xml.getElementName ( xml.getRootElement ( d ) )
            return bEmpty, bName, xml.createFromString ( d, "<a>" ), xml.getElementName ( xml.getRootElement ( d ) ) end,
            "false, a, false, xml" },
        { "insertion", function ( ) local r = xml.getRootElement ( D ( "<r><a/><b/></r>" ) )
            xml.insertElementChildAt ( r, 1, "n" )
            return xml.getElementName ( xml.getElementChildAt ( r, 1 ) ), xml.getElementChildCount ( r ) end, "n, 3" },
        { "text", function ( ) return xml.toString ( xml.getRootElement ( D ( "<a><b>x</b></a>" ) ) ) end,
            "<a>\r\n\t<b>x</b>\r\n</a>" },
        { "stale node", function ( ) local r = xml.getRootElement ( D ( "<r><a k='1'/></r>" ) ) local a = xml.getElementFirstChild ( r )
            local k = xml.getElementAttributeAt ( a, 0 ) xml.removeElementChildAt ( r, 0 )
            return xml.getElementName ( a ), xml.getAttributeName ( k ), xml.appendElementChild ( a, "x" ) end, ", , nil" },
        { "document in a table", function ( ) local d = D ( "<a/>" ) local t = T ( d ) xml.createFromString ( d, "<b/>" )
            local e = xml.getRootElement ( table.getAt ( t, 0 ) ) local sName = xml.getElementName ( e ) table.empty ( t )
            return sName, xml.getElementName ( e ) end, "a, " },
    }
end }
