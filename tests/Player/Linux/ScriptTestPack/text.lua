-- The string package in the running player: byte measures, searches, format with its warnings, numbers, sub-strings,
-- splitting into a table, digests and base64, and the interpreter's own functions under the same table (whatever
-- this model's dependency tables list, the package is there whole).
ScriptTestChunks = ScriptTestChunks or { }
ScriptTestChunks[ #ScriptTestChunks + 1 ] = { "text", function ( )
    local function Range ( t ) return table.getRangeAt ( t, 0, table.getSize ( t ) ) end
    return {
        { "bytes", function ( ) return string.getLength ( "h\195\169llo" ), string.getByte ( "\233", 0 ), string.getByte ( "A", 1 ) end,
          "6, -23, -1" },
        { "findFirst", function ( ) return string.findFirst ( "abcabc", "c", 3 ), string.findFirst ( "abc", "", 0 ) end, "5, -1" },
        { "format", function ( ) return string.format ( "%5.1f|%d|%s", 3.14159, 42.9, "x" ), string.format ( "100%%" ) end,
          "  3.1|42|x, 100%" },
        { "format warns and goes on", function ( ) return string.format ( "%y%d", 1, 2 ), string.format ( "%.3s", "abcdef" ) end,
          "2, abc" },
        { "toNumber", function ( ) return string.toNumber ( "0x1F" ), string.toNumber ( "1e3" ), string.toNumber ( "12abc" ),
                                           string.toNumber ( " 12" ) end, "31, 1000, nil, nil" },
        { "getSubString", function ( ) return string.getSubString ( "abcdef", 2, 3 ), string.getSubString ( "abcdef", -2, 5 ),
                                               string.getSubString ( "abcdef", -10, 2 ) end, "cde, ef, ab" },
        { "explode", function ( ) local t = table.newInstance ( ) table.add ( t, "z" )
                                  return string.explode ( "a,b,,c", t, "," ), Range ( t ) end, "true, z, a, b, , c" },
        { "crc32", function ( ) return string.crc32 ( "abc" ), string.crc32 ( "" ) end, "352441c2, 00000000" },
        { "base64", function ( ) return string.encodeBase64 ( "abc" ), string.encodeBase64 ( "616263", true ),
                                         string.encodeBase64 ( "616", true ) end, "YWJj, YWJj, " },
        { "interpreter's own", function ( ) return string.len ( "abc" ), string.sub ( "abcdef", 2, 3 ), string.gsub ( "aa", "a", "b" ) end,
          "3, bc, bb, 2" },
        { "no string metatable", function ( ) return getmetatable ( "" ) end, "nil" },
        { "long reverse", function ( ) local s = string.rep ( "ab", 1500 ) .. "c"
                                       return string.getLength ( string.reverse ( s ) ), string.getSubString ( string.reverse ( s ), 0, 2 ) end,
          "3001, cb" },
    }
end }
