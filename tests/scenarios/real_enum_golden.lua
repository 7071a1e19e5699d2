-- The file list JSON and the order of the per-entry calls over the real base library, on a tree
-- of awkward names, compared byte for byte with the texts recorded in expected/: what the
-- enumeration hands a script must not change when its insides do.
local check = require "check"
local hostfiles = require "hostfiles"
local api = require "VorBaseApi"

local function sh(text) return "'" .. text:gsub("'", "'\\''") .. "'" end

-- Folders end in '/', links are "name -> target", the rest are empty files. Names whose order
-- as names differs from their order as whole paths ("a" and "a.txt", "a-b", "a b"), control
-- bytes, quotes, backslashes, bytes that are no UTF-8, and a name of 255 bytes.
local tree = {
  "a/", "a/b.txt", "a/c/", "a/c/d", "a.txt", "a-b/", "a-b/x", "a b", "a\tb", "a\nb", "a!",
  "quote\"d", "back\\slash", "it's", "ctl\1\31", "del\127", "\255.bin", "\195\169t\195\169/",
  "\195\169t\195\169/in", "smile\240\159\152\128", "cut\226\130", "surrogate\237\160\128",
  "B", "b", "[x]", "*star", "?q", "-dash", "deep/", "deep/1/", "deep/1/2/", "deep/1/2/3/",
  "deep/1/2/3/f.txt", "empty/", "x./", "x./y", "x/", "x/y", "x/!", string.rep("L", 255),
  "link -> a", "dangling -> nowhere",
}
local root = os.tmpname()
os.remove(root)
local script = {"mkdir " .. sh(root) .. " && cd " .. sh(root)}
for _, entry in ipairs(tree) do
  local name, target = entry:match("^(.-) %-> (.*)$")
  if name then
    script[#script + 1] = "ln -s " .. sh(target) .. " " .. sh(name)
  elseif entry:sub(-1) == "/" then
    script[#script + 1] = "mkdir " .. sh(entry)
  else
    script[#script + 1] = ": > " .. sh(entry)
  end
end
check.truthy(os.execute(table.concat(script, " && ")), "fixture made")

-- The folder's own text starts every path; it is replaced by ROOT so that the texts compare.
local function relative(text)
  local out, start = {}, 1
  while true do
    local i, j = text:find(root, start, true)
    if not i then break end
    out[#out + 1] = text:sub(start, i - 1) .. "ROOT"
    start = j + 1
  end
  out[#out + 1] = text:sub(start)
  return table.concat(out)
end

local texts = {}
for _, case in ipairs({{"", -1}, {"", 0}, {"", 1}, {"*.txt", -1}, {"[a-c]*", 2}}) do
  local status, json = api.RVK_EnumFiles(root, case[1], case[2])
  check.eq(status, 0.0, "status of the list with pattern " .. case[1])
  texts[#texts + 1] = "== EnumFiles '" .. case[1] .. "' " .. case[2] .. "\n" .. relative(json) .. "\n"
end

-- The calls as they come, with a folder turned down so that what lies below it is left out.
local calls = {}
function onEntry(name, path, flag)
  calls[#calls + 1] = string.format("%q %q %s", name, relative(path), tostring(flag))
  return name == "deep" and 0 or 1
end
check.eq(api.RVK_EnumFilesEx(root .. "/", "", -1, "onEntry"), 0.0, "status of the calls")
texts[#texts + 1] = "== EnumFilesEx\n" .. table.concat(calls, "\n") .. "\n"

local got = table.concat(texts)
local expected = assert(hostfiles.read(arg[0]:match("^(.*)[/\\]") .. "/expected/enum_golden.txt"), "expected texts")
os.execute("rm -rf " .. sh(root))
check.eq(got, expected, "listing texts against the recorded ones")
check.done()
