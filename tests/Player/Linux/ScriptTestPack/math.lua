-- The math package in the running player (the engine's own, where the interpreter's is not opened): angles in
-- degrees, rounding, the shared random generator, curves, vectors and segment tests; and the log's switch, turned
-- off and straight back on.
ScriptTestChunks = ScriptTestChunks or { }
ScriptTestChunks[ #ScriptTestChunks + 1 ] = { "math", function ( )
    return {
        { "clamp", function ( ) return math.clamp ( 5, 10, 0 ) end, { 0 } },
        { "degrees", function ( ) return math.sin ( 90 ), math.atan2 ( 1, 0 ), math.acos ( -1 ) end,
            { 1, 90, 180, tolerance = 1e-4 } },
        { "rounding", function ( ) return math.roundToNearestInteger ( 2.5 ), math.roundToNearestInteger ( -2.5 ),
            math.roundToNearestInteger ( 0.51 ) end, "2, -3, 1" },
        { "powers of two", function ( ) local f = math.roundToNearestPowerOfTwo
            return f ( 0 ), f ( 1 ), f ( 2.9 ), f ( 6 ), f ( 1000 ), f ( 2 ^ 31 + 5 ), f ( -1 ) end,
            "2, 1, 2, 4, 1024, 2147483648, 2" },
        { "trunc", function ( ) return math.trunc ( -1.2345, 2 ), math.trunc ( -3.99, 0 ) end,
            { -1.23, -3, tolerance = 1e-6 } },
        { "random", function ( ) math.resetRandomSeed ( 11 ) local a = math.random ( 4, 4 )
            local b = math.random ( 0, 1 ) math.resetRandomSeed ( 11 )
            return a, b == math.random ( 0, 1 ), b > 0 and b <= 1 end, "4, true, true" },
        { "curves", function ( ) return math.evaluateCatmullRom ( 0, 1, 2, 3, 0.5 ), math.evaluateBezier ( 0, 1, 1, 0, 0.5 ),
            math.evaluateBSpline ( 0, 0, 6, 0, 0.5 ) end, { 1.5, 0.75, 2.875 } },
        { "vectors", function ( ) local x, y, z = math.vectorNormalize ( 3, 0, 4 )
            return x, y, z, math.vectorDotProduct ( 1, 2, 3, 4, 5, 6 ), math.vectorCrossProduct ( 1, 0, 0, 0, 1, 0 ) end,
            { 0.6, 0, 0.8, 32, 0, 0, 1 } },
        { "plane", function ( ) return math.computeRayPlaneIntersection ( 0, 0, 0, 0, 1, 0, 5, 0, 2, 0, -2 ) end,
            { 0, 1, 0 } },
        { "plane out of reach", function ( )
            return math.computeRayPlaneIntersection ( 0, 0, 0, 0, 1, 0, 0.5, 0, 2, 0, -2 ) end, "nil, nil, nil" },
        { "sphere", function ( ) return math.computeRaySphereIntersection ( 0, 0, -10, 0, 0, 1, 20, 0, 0, 0, 2 ) end,
            { 0, 0, -2 } },
        { "box either way round", function ( )
            local x, y, z = math.computeRayAABoxIntersection ( -5, 0.5, 0.5, 1, 0, 0, 10, 0, 0, 0, 1, 1, 1 )
            return x, y, z, math.computeRayAABoxIntersection ( -5, 0.5, 0.5, 1, 0, 0, 10, 1, 1, 1, 0, 0, 0 ) end,
            { 0, 0.5, 0.5, 0, 0.5, 0.5 } },
        { "constants", function ( ) return math.kPi, math.kInfinity < 1 / 0 end, "3.1415927410126, true" },
        { "log switch", function ( ) log.enable ( false ) local bOff = log.isEnabled ( ) log.enable ( true )
            return bOff, log.isEnabled ( ) end, "false, true" },
    }
end }
