-- Plain access to real files for the scenarios over the real base library: a standard tool's
-- output and a file's bytes, read without the module.
local hostfiles = {}

-- The whole standard output of a shell command.
function hostfiles.run(command)
  local pipe = io.popen(command)
  local out = pipe:read("a")
  pipe:close()
  return out
end

-- The bytes of the file at path; nil when it cannot be opened.
function hostfiles.read(path)
  local f = io.open(path, "rb")
  if not f then return nil end
  local text = f:read("a")
  f:close()
  return text
end

-- Writes text as the whole content of the file at path, made when missing.
function hostfiles.write(path, text)
  local f = assert(io.open(path, "wb"))
  f:write(text)
  f:close()
end

return hostfiles
