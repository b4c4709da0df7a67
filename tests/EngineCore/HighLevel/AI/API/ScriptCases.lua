-- The runner of script case tables, shared by the in-process package tests and the script test pack.
--
-- A case is { sLabel, fCall, vExpected }: fCall runs with no arguments and its results are compared with
-- vExpected, either a text (the results through tostring, a handle written "handle", joined by ", ") or a table
-- of numbers { x, y, ..., tolerance = t } (each result within t, 1e-5 by default, of its number; "-0" asks for a
-- negative zero). Only the base library is needed.

function ScriptCasesText ( ... )
    local sText = ""
    for i = 1, select ( "#", ... ) do
        local v = select ( i, ... )
        if type ( v ) == "userdata" then v = "handle" else v = tostring ( v ) end
        if i > 1 then sText = sText .. ", " end
        sText = sText .. v
    end
    return sText
end

local function Pack ( ... )
    return { n = select ( "#", ... ), ... }
end

-- Whether the results match the numbers of the expected table.
local function MatchesNumbers ( tResults, tExpected )
    local nTolerance = tExpected.tolerance or 1e-5
    if tResults.n ~= #tExpected then return false end
    for i = 1, tResults.n do
        local nGot, vWant = tResults[ i ], tExpected[ i ]
        if type ( nGot ) ~= "number" then return false end
        if vWant == "-0" then
            if nGot ~= 0 or 1 / nGot > 0 then return false end
        elseif not ( nGot >= vWant - nTolerance and nGot <= vWant + nTolerance ) then
            return false
        end
    end
    return true
end

local function ExpectedText ( vExpected )
    if type ( vExpected ) ~= "table" then return tostring ( vExpected ) end
    local sText = ""
    for i = 1, #vExpected do
        if i > 1 then sText = sText .. ", " end
        sText = sText .. tostring ( vExpected[ i ] )
    end
    return sText
end

-- Runs the cases in order: the number passed, the number failed, and one line per failed case
-- ("label: got ..., expected ...") in an array.
function ScriptCasesRun ( tCases )
    local nPassed, nFailed, tLines = 0, 0, { }
    for i = 1, #tCases do
        local tCase = tCases[ i ]
        local tResults = Pack ( pcall ( tCase[ 2 ] ) )
        local bGood, sGot
        if not tResults[ 1 ] then
            bGood, sGot = false, "error: " .. tostring ( tResults[ 2 ] )
        else
            local tValues = { n = tResults.n - 1 }
            for k = 2, tResults.n do tValues[ k - 1 ] = tResults[ k ] end
            sGot = ScriptCasesText ( unpack ( tValues, 1, tValues.n ) )
            if type ( tCase[ 3 ] ) == "table" then
                bGood = MatchesNumbers ( tValues, tCase[ 3 ] )
            else
                bGood = sGot == tCase[ 3 ]
            end
        end
        if bGood then
            nPassed = nPassed + 1
        else
            nFailed = nFailed + 1
            tLines[ nFailed ] = tostring ( tCase[ 1 ] ) .. ": got " .. sGot .. ", expected " .. ExpectedText ( tCase[ 3 ] )
        end
    end
    return nPassed, nFailed, tLines
end
