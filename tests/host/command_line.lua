-- The host's command line against the standalone Lua interpreter: each command line runs in
-- both, in a fresh temporary folder, and standard output, standard error and the exit status
-- must agree once the program names are the same, and the version line of -v names VorBaseApi's
-- version before Lua's. Run by lua5.3:
--   lua5.3 command_line.lua <vorlua> <lua5.3> <VorBaseApi version>
local vorlua, lua = assert(arg[1], "the host"), assert(arg[2], "the interpreter")
local version = assert(arg[3], "the project's version")
local failures, cases = 0, 0

local function quote(text) return "'" .. text:gsub("'", "'\\''") .. "'" end

local function readAll(path)
  local file = assert(io.open(path, "rb"))
  local text = file:read("a")
  file:close()
  return text
end

local function writeFile(path, text)
  local file = assert(io.open(path, "wb"))
  file:write(text)
  file:close()
end

-- The files every command line may use, in its working folder.
local FILES = {
  ["script.lua"] = "print('script', ...)\nfor i = -3, #arg do io.write(tostring(arg[i]), ' ') end\nprint()\n",
  ["-"] = "print('the file named -', ...)\n",
  ["mod.lua"] = "return {value = 'from mod', args = select('#', ...)}\n",
  ["syntax.lua"] = "x = = 1\n",
  ["fails.lua"] = "local function inner() error('deep') end\ninner()\n",
  ["table_error.lua"] = "error({})\n",
  ["named_error.lua"] = "error(setmetatable({}, {__tostring = function() return 'my error' end}))\n",
  ["exits.lua"] = "io.write('before ') os.exit(3)\n",
  ["shebang.lua"] = "#!/usr/bin/env lua\nprint('after the first line')\n",
  ["returns.lua"] = "return 1, 2\n",
}

-- Runs program (a path) with the arguments and the standard input text in folder. It is
-- called by its name, found through PATH, so that its argv[0] is that name.
local function run(folder, program, args, input)
  local dir, name = program:match("^(.*)/([^/]+)$")
  local command = {"cd", quote(folder), "&&", "PATH=" .. quote(dir) .. ':"$PATH"', name}
  for _, a in ipairs(args) do command[#command + 1] = quote(a) end
  writeFile(folder .. "/stdin.txt", input or "")
  command[#command + 1] = "<stdin.txt >stdout.txt 2>stderr.txt"
  local _, how, status = os.execute(table.concat(command, " "))
  assert(how == "exit", program .. " did not exit: " .. tostring(how))
  return {out = readAll(folder .. "/stdout.txt"), err = readAll(folder .. "/stderr.txt"), status = status}
end

local function tempFolder()
  local name = os.tmpname()
  os.remove(name)
  assert(os.execute("mkdir " .. quote(name)))
  for file, text in pairs(FILES) do writeFile(name .. "/" .. file, text) end
  return name
end

local function firstLine(text) return text:match("^[^\n]*\n?") end

-- compare: "all" (the whole of both outputs) or "first line" (of standard error; the rest
-- names search paths or options that differ on purpose).
local CASES = {
  {"-e runs a text", {"-e", "print(1 + 1)"}},
  {"-e joined to its text", {"-eprint('joined')"}},
  {"several -e in order", {"-e", "x = 1", "-e", "x = x * 5", "-e", "print(x)"}},
  {"-v", {"-v"}},
  {"-v before the others", {"-e", "print('after')", "-v"}},
  {"-l sets the global", {"-l", "mod", "-e", "print(mod.value, mod.args)"}},
  {"-l joined", {"-lmod", "-e", "print(mod.value)"}},
  {"-l before a script", {"-l", "mod", "script.lua", "x"}},
  {"a script with arguments", {"script.lua", "a", "b c", ""}},
  {"options at negative indices", {"-e", "y = 1", "-v", "script.lua", "p"}},
  {"no script: the host at arg[0]", {"-e", "print(arg[0], #arg, arg[1], arg[2], arg[-1])"}},
  {"- reads standard input, with arguments", {"-", "one", "two"}, "print('stdin', ...) print(arg[0])"},
  {"-- ends the options", {"--", "script.lua", "-v", "-e"}},
  {"-- then -: a file named -", {"--", "-", "arg1"}},
  {"-- alone: standard input", {"--"}, "print('read after --', ...)"},
  {"nothing: standard input without arguments", {}, "print('plain stdin', select('#', ...))"},
  {"options may change arg before the script", {"-e", "arg[1] = 'changed'", "script.lua", "orig"}},
  {"no arg table for the script", {"-e", "arg = nil", "script.lua"}},
  {"a missing script: one line", {"missing.lua"}},
  {"a missing script after options", {"-e", "print('ran first')", "missing.lua", "a"}},
  {"a syntax error: one line", {"syntax.lua"}},
  {"a syntax error in -e", {"-e", "x = = 2"}},
  {"an error with its traceback", {"fails.lua"}},
  {"an error in -e with its traceback", {"-e", "error('boom')"}},
  {"an error stops the later options", {"-e", "error('first')", "-e", "print('never')"}},
  {"an error object that is no string", {"table_error.lua"}},
  {"an error object with __tostring", {"named_error.lua"}},
  {"os.exit gives its status", {"exits.lua"}},
  {"a first line with #! is skipped", {"shebang.lua"}},
  {"what the script returns is dropped", {"returns.lua"}},
  {"standard input with a syntax error", {"-"}, "print(("},
  {"--help", {"--help"}, nil, "first line"},
  {"an unknown option", {"-x"}, nil, "first line"},
  {"an unknown long option", {"--x"}, nil, "first line"},
  {"-v with more letters", {"-ve", "print(1)"}, nil, "first line"},
  {"-e without its text", {"-e"}, nil, "first line"},
  {"-l without its name", {"-l"}, nil, "first line"},
  {"-e followed by an option", {"-e", "-v"}, nil, "first line"},
  {"-l of a missing module", {"-l", "nosuch"}, nil, "first line"},
}

local function show(result)
  return string.format("status %s\n--- stdout\n%s--- stderr\n%s---", tostring(result.status), result.out, result.err)
end

for _, case in ipairs(CASES) do
  local what, args, input, compare = case[1], case[2], case[3], case[4] or "all"
  cases = cases + 1
  local folder = tempFolder()
  local ours = run(folder, vorlua, args, input)
  local theirs = run(folder, lua, args, input)
  -- The interpreter names itself by its argv[0]; the host always says vorlua.
  local name = lua:match("[^/]+$"):gsub("%p", "%%%0")
  theirs.err = theirs.err:gsub(name, "vorlua")
  theirs.out = theirs.out:gsub(name, "vorlua")
  -- Where the interpreter prints its release and copyright, the host prints both versions.
  theirs.out = theirs.out:gsub("(Lua 5%.%d+%.%d+)  Copyright[^\n]*", "VorBaseApi " .. version:gsub("%%", "%%%%") .. ", %1")
  local same = ours.status == theirs.status and ours.out == theirs.out
  if compare == "all" then
    same = same and ours.err == theirs.err
  else
    same = same and firstLine(ours.err) == firstLine(theirs.err)
  end
  if not same then
    failures = failures + 1
    io.stderr:write(string.format("FAILED %s (%s)\nvorlua %s\nlua5.3 %s\n", what, compare, show(ours), show(theirs)))
  end
  os.execute("rm -rf " .. quote(folder))
end

-- What only the host does: its own folder first on package.cpath, and a usage text that names
-- each option it takes.
local folder = tempFolder()
local hostFolder = vorlua:match("^(.*/)")
local cpath = run(folder, vorlua, {"-e", "io.write(package.cpath)"})
if cpath.out:sub(1, #hostFolder + 5) ~= hostFolder .. "?.so;" or cpath.status ~= 0 then
  failures = failures + 1
  io.stderr:write("FAILED the host folder first on package.cpath: " .. show(cpath) .. "\n")
end
local usage = run(folder, vorlua, {"--help"})
for _, option in ipairs({"-e stat", "-l name", "-v", "--", "-  "}) do
  if not usage.err:find("\n  " .. option, 1, true) then
    failures = failures + 1
    io.stderr:write("FAILED the usage names " .. option .. ": " .. show(usage) .. "\n")
  end
end
-- With nothing to run and a terminal as standard input (script(1) gives it one), the usage.
if os.execute("command -v script >/dev/null") then
  local out = os.tmpname()
  local _, _, status = os.execute("script -qec " .. quote(quote(vorlua)) .. " /dev/null </dev/null >" .. quote(out) .. " 2>&1")
  local text = readAll(out)
  os.remove(out)
  if status ~= 1 or not text:find("usage: vorlua", 1, true) then
    failures = failures + 1
    io.stderr:write("FAILED a terminal gets the usage: status " .. tostring(status) .. "\n" .. text .. "\n")
  end
else
  io.stderr:write("skipped: no script(1) here to give the host a terminal\n")
end
os.execute("rm -rf " .. quote(folder))

io.stderr:write(string.format("%d command lines compared, %d failed\n", cases, failures))
os.exit(failures == 0 and 0 or 1)
