-- Files for the cloud scenarios over the real libraries, and what the verdict service is told
-- about them (VORCLOUD_VERDICTS names its verdict file; it reads it again when it changes).
local sha1 = require "sha1"
local cloudfiles = {made = {}}

function cloudfiles.write(path, bytes)
  local f = assert(io.open(path, "wb"))
  f:write(bytes)
  f:close()
  cloudfiles.made[#cloudfiles.made + 1] = path
  return path
end

-- The EICAR test file's 68 bytes, put together here so that no file of the repository holds them.
function cloudfiles.eicar()
  return table.concat({"X5O!P%@AP[4\\PZX54(P^)7CC)7}$", "EICAR-", "STANDARD-", "ANTIVIRUS-", "TEST-", "FILE!", "$H+H*"})
end

-- verdicts: a list of {bytes, level, name, class}.
function cloudfiles.tell(verdicts)
  local lines = {}
  for _, v in ipairs(verdicts) do
    lines[#lines + 1] = table.concat({sha1.hex(v[1]), v[2], v[3] or "", v[4] or ""}, ",")
  end
  local f = assert(io.open(assert(os.getenv("VORCLOUD_VERDICTS"), "no verdict file"), "wb"))
  f:write(table.concat(lines, "\n"), "\n")
  f:close()
end

-- The service's request log: one {sha1, status, inflight, key, port} a request; the distinct
-- ports are the connections.
function cloudfiles.requests()
  local out = {}
  local f = io.open(assert(os.getenv("VORCLOUD_REQUEST_LOG"), "no request log"), "rb")
  if not f then return out end
  for line in f:lines() do
    local hash, status, inflight, key, port = line:match("^(%x+) (%d+) in%-flight (%d+) key (%a+) port (%d+)$")
    if hash then
      out[#out + 1] = {sha1 = hash, status = tonumber(status), inflight = tonumber(inflight), key = key, port = tonumber(port)}
    end
  end
  f:close()
  return out
end

function cloudfiles.count(text, pattern)
  local n = 0
  for _ in text:gmatch(pattern) do n = n + 1 end
  return n
end

function cloudfiles.cleanup()
  for _, path in ipairs(cloudfiles.made) do os.remove(path) end
  cloudfiles.made = {}
end

return cloudfiles
