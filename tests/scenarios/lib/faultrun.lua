-- The fault runs of the fault-injection scenarios (run by vorfault): every allocation point of
-- one call of each case, in the manner of SQLite's fault tests. vorfault refuses the k-th
-- allocation of the Lua state (and every one after it), the k-th C++ allocation of the module
-- (once), or every C++ allocation of the module from the k-th on, for k = 1, 2, ... until a
-- call asks for fewer allocations than k and so completes. Each call must then either answer
-- exactly what it answers without the fault, or answer its failure values with its failure text
-- and its exit text logged (when every later allocation fails too, the records that could not
-- be made are missing), or raise Lua's memory error; anything else, a crash or a leak (the
-- sanitizer build's exit check) fails the scenario.
--
-- A case: fn (the function's name), args (a list, or a function making one before each run),
-- fail (its failure values, from table.pack), text (its failure text; nil when it has none),
-- logs (false for a function that logs nothing), answer (maps the packed results, ok and count
-- first, to what is compared: for handles made anew by every call), after (called with the
-- packed results and the arguments after each run).
--
-- VOR_FAULT_POINTS bounds the allocation points tried per case and kind (the stride grows for
-- a call that makes more).
local check = require "check"

local faultrun = {}

local POINTS = tonumber(os.getenv("VOR_FAULT_POINTS") or "") or 400
local MEMORY_ERROR = "not enough memory"

-- A value as text, tables with their keys in order, so that two answers compare as texts.
local function show(v)
  if type(v) == "string" then return string.format("%q", v) end
  if type(v) ~= "table" then return tostring(v) .. ":" .. (math.type(v) or type(v)) end
  local keys = {}
  for k in pairs(v) do keys[#keys + 1] = k end
  table.sort(keys, function(a, b) return show(a) < show(b) end)
  local parts = {}
  for _, k in ipairs(keys) do parts[#parts + 1] = "[" .. show(k) .. "]=" .. show(v[k]) end
  return "{" .. table.concat(parts, ",") .. "}"
end

local function answerOf(r, first)
  local parts = {}
  for i = first, r.n do parts[#parts + 1] = show(r[i]) end
  return table.concat(parts, " ")
end

-- Whether the log of a failed call holds the failure text, then the exit text as its last.
-- With every later allocation refused too, a record may be missing; none may be another's.
local function loggedFailure(case, log, kind)
  if kind == "new-all" then
    for _, line in ipairs(log) do
      if line ~= "2 Enter " .. case.fn .. " ..." and line ~= "2 Leave " .. case.fn .. " ..." and
         line ~= "5 " .. tostring(case.text) then
        return false
      end
    end
    return true
  end
  if case.logs == false then return #log == 0 end
  if log[#log] ~= "2 Leave " .. case.fn .. " ..." then return false end
  if case.text == nil then return true end
  for i = 1, #log - 1 do
    if log[i] == "5 " .. case.text then return true end
  end
  return false
end

-- Runs every case of cases against api. setup() runs before every run; logOf(fn) answers the
-- log texts ("<level> <text>") that fn wrote since then. Answers the rows of the table and the
-- problems found, and writes both to standard error.
function faultrun.run(api, cases, setup, logOf)
  -- One run of a case with the k-th allocation of kind refused.
  local function once(case, kind, k)
    setup()
    local args = type(case.args) == "function" and case.args() or case.args
    -- Strings left from the run before are collected, so that every run asks for the same.
    collectgarbage("collect")
    local r = table.pack(fault.run(kind, k, api[case.fn], table.unpack(args, 1, 8)))
    if case.after then case.after(r, args) end
    local ok, counted = r[1], r[2]
    local shown = ok and answerOf(case.answer and case.answer(r) or r, 3) or nil
    return {ok = ok, counted = counted, answer = shown, err = not ok and r[3] or nil, log = logOf(case.fn)}
  end

  local problems, rows = {}, {}
  for _, case in ipairs(cases) do
    local failValues = answerOf(case.fail, 1)
    local row = {fn = case.fn}
    for _, kind in ipairs({"lua", "new", "new-all"}) do
      local base = once(case, kind, 0)
      check.truthy(base.ok, case.fn .. " without faults: " .. tostring(base.err))
      local stride = math.max(1, base.counted // POINTS)
      local tried, same, failed, raised = 0, 0, 0, 0
      local k = 1
      while true do
        local got = once(case, kind, k)
        if got.counted < k then
          -- fewer allocations than k: the call completed, and answers as without faults
          if got.answer ~= base.answer then
            problems[#problems + 1] = string.format("%s %s k=%d (no fault reached): %s, not %s", case.fn, kind, k,
              tostring(got.answer), base.answer)
          end
          break
        end
        tried = tried + 1
        if got.ok and got.answer == base.answer then
          same = same + 1
        elseif got.ok and got.answer == failValues and loggedFailure(case, got.log, kind) then
          failed = failed + 1
        elseif not got.ok and got.err == MEMORY_ERROR then
          raised = raised + 1
        else
          problems[#problems + 1] = string.format("%s %s k=%d: %s; log: %s", case.fn, kind, k,
            got.ok and ("answered " .. got.answer) or ("raised " .. tostring(got.err)), table.concat(got.log, " | "))
        end
        k = k + stride
      end
      row[kind] = string.format("%4d of %4d: %4d same, %4d failed, %4d raised", tried, base.counted, same, failed, raised)
    end
    rows[#rows + 1] = row
  end

  io.stderr:write("allocation points tried (of those the call asks for) and what the calls did:\n")
  io.stderr:write(string.format("%-26s %-48s %-48s %s\n", "function", "Lua state, from the k-th on",
    "C++ new in the module, the k-th", "C++ new in the module, from the k-th on"))
  for _, row in ipairs(rows) do
    io.stderr:write(string.format("%-26s %-48s %-48s %s\n", row.fn, row.lua, row.new, row["new-all"]))
  end
  for _, problem in ipairs(problems) do io.stderr:write("PROBLEM " .. problem .. "\n") end
  return rows, problems
end

return faultrun
