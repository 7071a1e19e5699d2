-- The file queries, changes and saves against the double: what each hands the file and
-- directory objects, what it answers, its log records and its lock mode.
local check = require "check"
local ctl = require "hvfakectl"
local api = require "VorBaseApi"

local FILE, DIR, LOCK, LOG = "id.hv.file.info.001#", "id.hv.directory.info.001#", "id.rw.lock.0001#",
  "id.hv.log.info.001#3 "
api.RVK_IsFileExist("/warm-up")  -- builds the context

-- Runs f, answering its results (as a list) and the calls it made, without the conversions
-- and the level tests of the log.
local function run(f, ...)
  local before = #ctl.calls()
  local results = table.pack(f(...))
  local calls = {}
  local all = ctl.calls()
  for i = before + 1, #all do
    local line = all[i]
    if not line:find("^id%.hv%.string") and not line:find("^id%.hv%.log%.info%.001#0") then
      calls[#calls + 1] = line
    end
  end
  return results, calls
end

local function eqResults(results, expected, what)
  check.eq(results.n, #expected, what .. ": number of results")
  for i, v in ipairs(expected) do check.eq(results[i], v, what .. ": result " .. i) end
end

local function logLine(fn, text) return LOG .. "2 VorBaseApi [" .. fn .. "]" .. text end
local function errLine(fn, text) return LOG .. "5 VorBaseApi [" .. fn .. "]" .. text end

-- Queries: shared lock around the call; sizes and statuses are floats.
do
  local r, calls = run(api.RVK_GetFileSize, "/p")
  eqResults(r, {0.0, 0.0}, "size without default")
  check.list(calls, {logLine("RVK_GetFileSize", "Enter RVK_GetFileSize ..."), LOCK .. "1 VorBaseLock",
    FILE .. "6 /p 0", LOCK .. "3 VorBaseLock", logLine("RVK_GetFileSize", "Leave RVK_GetFileSize ...")},
    "size calls")
  local defaults = {{2.5, "0"}, {"7", "7"}, {"x", "0"}, {-3, "-3"}, {math.maxinteger, tostring(math.maxinteger)}}
  for _, case in ipairs(defaults) do
    local _, c = run(api.RVK_GetFileSize, "/p", case[1])
    check.eq(check.filter(c, FILE .. "6")[1], FILE .. "6 /p " .. case[2], "default " .. tostring(case[1]))
  end
  ctl.set("size:" .. FILE .. "6", "1234")
  r = table.pack(api.RVK_GetFileSize("/p", 5))
  eqResults(r, {0.0, 1234.0}, "size of a file")
  ctl.reset()
end

do
  ctl.set("fill:" .. FILE .. "8", "07\0055")
  eqResults(table.pack(api.RVK_GetFileAuth("/p")), {0.0, "07\0055"}, "auth with a zero byte inside")
  ctl.set("fill:" .. FILE .. "8", "")
  eqResults(table.pack(api.RVK_GetFileHash("/p")), {0.0, ""}, "hash never filled")
  ctl.reset()
  ctl.fail("op:" .. FILE .. "8")
  local r, calls = run(api.RVK_GetFileHash, "/p")
  ctl.reset()
  eqResults(r, {-1.0, ""}, "hash failing")
  check.list(calls, {logLine("RVK_GetFileHash", "Enter RVK_GetFileHash ..."), LOCK .. "1 VorBaseLock",
    FILE .. "8 /p MD5", errLine("RVK_GetFileHash", "GetFileInfo failed."), LOCK .. "3 VorBaseLock",
    logLine("RVK_GetFileHash", "Leave RVK_GetFileHash ...")}, "hash failing calls")
  local _, auth = run(api.RVK_GetFileAuth, "/p")
  check.list(check.filter(auth, FILE), {FILE .. "8 /p auth"}, "auth key")
end

for _, case in ipairs({{api.RVK_PathIsDir, DIR .. "0"}, {api.RVK_PathIsFile, FILE .. "0"},
                       {api.RVK_IsFileExist, FILE .. "1"}}) do
  local f, op = case[1], case[2]
  eqResults(table.pack(f("/p")), {0.0, true}, op .. " true")
  ctl.fail("op:" .. op)
  local r, calls = run(f, "/p")
  ctl.reset()
  eqResults(r, {-1.0, false}, op .. " false")
  check.eq(#check.filter(calls, LOG .. "5"), 0, op .. ": failure logged")
  check.list(check.filter(calls, op), {op .. " /p"}, op .. " call")
end

-- Changes: exclusive lock; the failure text is written while it is held.
do
  local writes = {
    -- arguments, what the file object gets, results
    {{"/p", "abc", 3, true}, "/p [abc] 3 true", {0.0, 3.0}},
    {{"/p", "abc"}, "/p [] 0 false", {0.0, 0.0}},
    {{"/p", "abcdefgh", "7"}, "/p [abcdefg] 7 false", {0.0, 7.0}},
    {{"/p", "abc", 2.5, 0}, "/p [] 0 true", {0.0, 0.0}},
    {{"/p", "abc", (1 << 32) + 2, ""}, "/p [ab] 2 true", {0.0, 2.0}},
    {{"/p", "ab\0cd", 2}, "/p [ab] 2 false", {0.0, 2.0}},
    {{"/p\0ignored", "x", 1}, "/p [x] 1 false", {0.0, 1.0}},
  }
  for i, case in ipairs(writes) do
    local r, calls = run(api.RVK_WriteFile, table.unpack(case[1], 1, 4))
    eqResults(r, case[3], "write " .. i)
    check.list(check.filter(calls, FILE), {FILE .. "2 " .. case[2]}, "write " .. i .. " call")
  end
  -- Refused: a size outside the script's bytes, or a missing text; nothing reaches the object.
  for i, args in ipairs({{"/p", "abc", -1}, {"/p", "abc", 4}, {"/p", "abc", (1 << 32) - 1}, {"/p"}, {nil, "abc", 1}}) do
    local r, calls = run(api.RVK_WriteFile, table.unpack(args, 1, 3))
    eqResults(r, {-1.0, 0.0}, "refused write " .. i)
    check.list(check.filter(calls, FILE), {}, "refused write " .. i .. " call")
    check.list(check.filter(calls, LOG .. "5"), {errLine("RVK_WriteFile", "WriteFile failed.")}, "refused write " .. i .. " log")
  end
  ctl.fail("op:" .. FILE .. "2")
  local r, calls = run(api.RVK_WriteFile, "/p", "abc", 3)
  ctl.reset()
  eqResults(r, {-1.0, 0.0}, "failed write")
  check.list(calls, {logLine("RVK_WriteFile", "Enter RVK_WriteFile ..."), LOCK .. "2 VorBaseLock",
    FILE .. "2 /p [abc] 3 false", errLine("RVK_WriteFile", "WriteFile failed."), LOCK .. "4 VorBaseLock",
    logLine("RVK_WriteFile", "Leave RVK_WriteFile ...")}, "failed write calls")
end

do
  local changes = {
    {api.RVK_DeleteFile, {"/p"}, FILE .. "5 /p", "DeleteFile failed."},
    {api.RVK_SetFileAuth, {"/p", "0640"}, FILE .. "9 /p auth 0640 4", "SetFileInfo failed."},
    {api.RVK_SetFileAuth, {"/p", ""}, FILE .. "9 /p auth \"\" 0", "SetFileInfo failed."},
    {api.RVK_CopyFile, {"/a", "/b"}, FILE .. "7 /a /b false", "CopyFile failed."},
    {api.RVK_CopyFile, {"/a", "/b", 0}, FILE .. "7 /a /b true", "CopyFile failed."},
    {api.RVK_RemoveDirectory, {"/d", false}, DIR .. "5 /d true", "RemoveDirectory failed."},
    {api.RVK_CopyDir, {"/d", "/e", "yes"}, DIR .. "4 /d /e true", "CopyDirectory failed."},
  }
  for i, case in ipairs(changes) do
    local f, args, call, failure = table.unpack(case)
    local r, calls = run(f, table.unpack(args, 1, 3))
    eqResults(r, {0.0}, "change " .. i)
    check.list(check.filter(calls, LOCK), {LOCK .. "2 VorBaseLock", LOCK .. "4 VorBaseLock"}, "change " .. i .. " lock")
    check.list(check.filter(calls, call:sub(1, #FILE)), {call}, "change " .. i .. " call")
    local op = call:match("^(%S+)")
    ctl.fail("op:" .. op)
    r, calls = run(f, table.unpack(args, 1, 3))
    ctl.reset()
    eqResults(r, {-1.0}, "failed change " .. i)
    check.list(check.filter(calls, LOG .. "5"), {errLine(check.filter(calls, LOG)[1]:match("%[(.-)%]"), failure)},
      "failed change " .. i .. " log")
  end
end

-- Saves: one line per call, the script's bytes and a line feed, no log record at all.
do
  local host = ctl.hostfolder()
  local saves = {
    {api.RVK_SaveResult, "abc", host .. "log/results.txt [abc\n] 4 false"},
    {api.RVK_SaveResult, "", host .. "log/results.txt [\n] 1 false"},
    {api.RVK_SaveResult, "ends\n", host .. "log/results.txt [ends\n\n] 6 false"},
    {api.RVK_SaveResult, "cut\0here", host .. "log/results.txt [cut\n] 4 false"},
    {api.RVK_SaveResult, 12, host .. "log/results.txt [12\n] 3 false"},
    {api.RVK_Save_log, 1.5, host .. "local_log/log.dat [1.5\n] 4 false"},
  }
  for i, case in ipairs(saves) do
    local r, calls = run(case[1], case[2])
    eqResults(r, {0.0}, "save " .. i)
    check.list(calls, {LOCK .. "2 VorBaseLock", FILE .. "2 " .. case[3], LOCK .. "4 VorBaseLock"}, "save " .. i .. " calls")
  end
  ctl.fail("op:" .. FILE .. "2")
  local r, calls = run(api.RVK_Save_log, "x")
  eqResults(r, {-1.0}, "failed save")
  check.eq(#check.filter(calls, LOG), 0, "log records of a failed save")
end
check.done()
