-- The file enumerations against the double: the file list JSON, the arguments handed on, and
-- the per-entry script call with its answers.
local check = require "check"
local ctl = require "hvfakectl"
local api = require "VorBaseApi"

local DIR6 = "id.hv.directory.info.001#6"
local LOG = "id.hv.log.info.001#3 "

local function report(entries) ctl.set("report:" .. DIR6, table.concat(entries, "\n")) end
local function answers()
  local text = ctl.get("answers:" .. DIR6) or ""
  ctl.set("answers:" .. DIR6, "")
  return text
end

-- The file list: byte order of the paths, the first flag of a duplicate, escaping.
report({"0|C:\\b", "0|C:\\a", "1|C:\\B", "0|/same", "1|/same", "0|q\"t\tab", "1|\xC3\xA9\xFF"})
local status, json = api.RVK_EnumFiles("/folder", "*.txt", 3)
check.eq(status, 0.0, "status")
check.eq(json, table.concat({
  "[",
  "    {", '        "path": "/same",', '        "isfile": true', "    },",
  "    {", '        "path": "C:\\\\B",', '        "isfile": false', "    },",
  "    {", '        "path": "C:\\\\a",', '        "isfile": true', "    },",
  "    {", '        "path": "C:\\\\b",', '        "isfile": true', "    },",
  "    {", '        "path": "q\\"t\\tab",', '        "isfile": true', "    },",
  "    {", '        "path": "\xC3\xA9\xFF",', '        "isfile": false', "    }",
  "]"}, "\n"), "file list JSON")
check.eq(answers(), "1111111", "answers of the collecting callback")

report({})
check.list({api.RVK_EnumFiles("/empty", "")}, {0.0, "[]"}, "empty folder")

-- Many entries in no order, a third of them repeated: byte order, each path once with the flag
-- it was first reported with, however many runs of ascending paths the reports fall into.
local function bytesBefore(a, b)
  for i = 1, math.min(#a, #b) do
    if a:byte(i) ~= b:byte(i) then return a:byte(i) < b:byte(i) end
  end
  return #a < #b
end
for _, count in ipairs({2, 3, 7, 300}) do
  local reports, first, seed = {}, {}, count
  for i = 1, count do
    seed = (seed * 1103515245 + 12345) % 2147483648
    local path = "/p" .. (seed % (count * 2 // 3 + 1)) .. ((seed // 7) % 2 == 0 and "/x" or "")
    local flag = (seed // 3) % 2
    reports[#reports + 1] = flag .. "|" .. path
    if first[path] == nil then first[path] = flag end
  end
  local paths = {}
  for path in pairs(first) do paths[#paths + 1] = path end
  table.sort(paths, bytesBefore)
  local lines = {"["}
  for i, path in ipairs(paths) do
    lines[#lines + 1] = "    {"
    lines[#lines + 1] = '        "path": "' .. path .. '",'
    lines[#lines + 1] = '        "isfile": ' .. (first[path] == 1 and "false" or "true")
    lines[#lines + 1] = i < #paths and "    }," or "    }"
  end
  lines[#lines + 1] = "]"
  report(reports)
  local st, text = api.RVK_EnumFiles("/many", "")
  check.eq(st, 0.0, "status over " .. count .. " reports")
  check.eq(text, table.concat(lines, "\n"), "file list of " .. count .. " reports in no order")
  answers()
end

-- What reaches the directory object: folder, pattern and the count's low 32 bits.
for _, case in ipairs({{nil, "0"}, {2.5, "0"}, {"x", "0"}, {(1 << 32) + 1, "1"}, {-1, "4294967295"}, {"7", "7"}}) do
  ctl.reset()
  api.RVK_EnumFiles("/f", "p", case[1])
  check.list(check.filter(ctl.calls(), DIR6), {DIR6 .. " /f p " .. case[2]}, "count " .. tostring(case[1]))
end

-- A failed enumeration drops what was reported and still writes the exit text.
ctl.reset()
report({"0|/a"})
ctl.fail("op:" .. DIR6)
local results = table.pack(api.RVK_EnumFiles("/f", "p", 0))
check.eq(results.n, 2, "results of a failure")
check.eq(results[1], -1.0, "failed status")
check.eq(results[2], nil, "failed list")
check.list(check.filter(ctl.calls(), LOG), {
  LOG .. "2 VorBaseApi [RVK_EnumFiles]Enter RVK_EnumFiles ...",
  LOG .. "5 VorBaseApi [RVK_EnumFiles]EnumFiles failed.",
  LOG .. "2 VorBaseApi [RVK_EnumFiles]Leave RVK_EnumFiles ..."}, "failure records")
ctl.reset()

-- The per-entry call: file name, full path and the flag as a float; the answer from the result.
local seen = {}
function onEntry(name, path, flag)
  seen[#seen + 1] = {name, path, flag}
  return 1
end
report({"0|/dir/a.txt", "1|/dir/sub/", "0|bare"})
check.eq(api.RVK_EnumFilesEx("/dir", "", 0, "onEntry"), 0.0, "status")
check.eq(#seen, 3, "calls of the script function")
check.list({seen[1][1], seen[1][2]}, {"a.txt", "/dir/a.txt"}, "first entry")
check.eq(seen[1][3], 0.0, "flag false as a float")
check.list({seen[2][1], seen[2][2]}, {"", "/dir/sub/"}, "folder entry ending in a separator")
check.eq(seen[2][3], 1.0, "flag true as a float")
check.list({seen[3][1], seen[3][2]}, {"bare", "bare"}, "entry without separator")
check.eq(answers(), "111", "answers")

-- Results that let the enumeration go on (1) or turn the entry down (2).
local results = {
  {function() end, "2"}, {function() return nil end, "2"}, {function() return false end, "2"},
  {function() return true end, "2"}, {function() return "x" end, "2"}, {function() return 0 end, "2"},
  {function() return 0.9 end, "2"}, {function() return -0.9 end, "2"}, {function() return {} end, "2"},
  {function() return 1 end, "1"}, {function() return "1" end, "1"}, {function() return 2.5 end, "1"},
  {function() return -1 end, "1"}, {function() return 2^40 end, "1"}, {function() return 0/0 end, "1"},
  {function() error("refused") end, "2"},
}
report({"0|/one"})
for i, case in ipairs(results) do
  answerOf = case[1]
  check.eq(api.RVK_EnumFilesEx("/d", "", 0, "answerOf"), 0.0, "status with result " .. i)
  check.eq(answers(), case[2], "answer for result " .. i)
end

-- A name that holds no function: every entry is turned down, the script is never asked, and
-- many thousands of entries leave the Lua stack as it was.
local many = {}
for i = 1, 20000 do many[i] = "0|/e" .. i end
report(many)
for _, value in ipairs({"nil", 5, {}}) do
  notAFunction = value ~= "nil" and value or nil
  local mark = #ctl.calls()
  check.eq(api.RVK_EnumFilesEx("/d", "", 0, "notAFunction"), 0.0, "status over a non-function")
  check.eq(answers(), string.rep("2", 20000), "answers over a non-function")
  -- and no path is converted for an entry that no function is asked about
  local calls, converted = ctl.calls(), 0
  for i = mark + 1, #calls do
    if calls[i]:find("id.hv.string.convert.001#0", 1, true) == 1 then converted = converted + 1 end
  end
  check.eq(converted, 0, "paths converted over a non-function")
end

-- The global is looked up anew for every entry; the function may call the module itself.
report({"0|/a", "0|/b", "0|/c"})
local order = {}
function switching(name)
  order[#order + 1] = "first:" .. name
  switching = function(n)
    order[#order + 1] = "second:" .. n
    local st = api.RVK_PathIsDir("/x")
    return st == 0 and 1 or 2
  end
  return 1
end
api.RVK_EnumFilesEx("/d", "", 0, "switching")
check.list(order, {"first:a", "second:b", "second:c"}, "calls after the global changed")
check.eq(answers(), "111", "answers with a nested module call")

-- A failed enumeration: -1, the failure text, the exit text.
ctl.fail("op:" .. DIR6)
check.eq(api.RVK_EnumFilesEx("/d", "", 0, "onEntry"), -1.0, "failed status")
check.done()
