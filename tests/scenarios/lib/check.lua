-- Assertions for scenario scripts. A scenario ends with check.done(), which writes the marker
-- that the runner requires, so that a script stopping early never passes.
local check = {}

-- The file-name suffix of a library on this platform (Lua's directory separator tells which).
check.suffix = package.config:sub(1, 1) == "\\" and ".dll" or ".so"
-- The file-name suffix of a program.
check.exesuffix = package.config:sub(1, 1) == "\\" and ".exe" or ""

local function show(v)
  if type(v) == "string" then return string.format("%q", v) end
  return tostring(v) .. " (" .. (math.type(v) or type(v)) .. ")"
end

function check.eq(actual, expected, what)
  if actual ~= expected or math.type(actual) ~= math.type(expected) then
    error(string.format("%s: expected %s, got %s", what or "value", show(expected), show(actual)), 2)
  end
end

function check.truthy(value, what)
  if not value then error((what or "condition") .. " does not hold", 2) end
end

-- Compares two arrays of strings element by element.
function check.list(actual, expected, what)
  what = what or "list"
  if type(actual) ~= "table" then error(what .. ": not a table but " .. tostring(actual), 2) end
  local n = math.max(#actual, #expected)
  for i = 1, n do
    if actual[i] ~= expected[i] then
      error(string.format("%s: entry %d expected %s, got %s\nwhole list:\n  %s", what, i,
        tostring(expected[i]), tostring(actual[i]), table.concat(actual, "\n  ")), 2)
    end
  end
end

-- The lines of the double's record file; an empty list when there is none.
function check.record(path)
  local lines = {}
  local f = io.open(path, "rb")
  if f then
    for line in f:lines() do lines[#lines + 1] = (line:gsub("\r$", "")) end
    f:close()
  end
  return lines
end

-- What an after-check reads: the lines of the record file at path from its last line equal to
-- marker on (that line first), without those that match one of the Lua patterns of drop. The
-- marker must be there (what says what it shows).
function check.recordFrom(path, marker, what, drop)
  local record = check.record(path)
  local from
  for i, line in ipairs(record) do
    if line == marker then from = i end
  end
  if not from then error(what .. " does not hold", 2) end
  local tail = {}
  for i = from, #record do
    local kept = true
    for _, pattern in ipairs(drop or {}) do kept = kept and not record[i]:find(pattern) end
    if kept then tail[#tail + 1] = record[i] end
  end
  return tail
end

-- The record lines that start with prefix.
function check.filter(lines, prefix)
  local out = {}
  for _, line in ipairs(lines or {}) do
    if line:sub(1, #prefix) == prefix then out[#out + 1] = line end
  end
  return out
end

-- What a recording double's log object was handed to write, among the lines of its record
-- (its "id.hv.log.info.001#3 " calls): the texts "<level> <module> [<place>]<text>", in order.
local LOG = "id.hv.log.info.001#3 "
function check.logTexts(lines)
  local out = {}
  for _, line in ipairs(check.filter(lines, LOG)) do out[#out + 1] = line:sub(#LOG + 1) end
  return out
end

-- The texts ("<level> <text>") of the module's log records for function fn among the lines a
-- recording double's log object was handed.
function check.moduleRecords(lines, fn)
  local out = {}
  for _, line in ipairs(check.filter(lines, LOG)) do
    local level, text = line:match("^%S+ (%d) VorBaseApi %[" .. fn .. "%](.*)$")
    if level then out[#out + 1] = level .. " " .. text end
  end
  return out
end

-- Whether a file or folder exists (renaming a path onto itself succeeds only when it exists).
function check.exists(path)
  return os.rename(path, path) == true
end

function check.done()
  io.stderr:write("SCENARIO OK\n")
end

return check
