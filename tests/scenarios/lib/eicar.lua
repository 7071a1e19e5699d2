-- The standard anti-virus test file, put together at run time so that no file of the repository
-- is one itself, and small helpers for the folders the real-engine scenarios scan.
local eicar = {}

local parts = {"X5O!P%@AP[4\\PZX54(P^)7CC)7}$", "EICAR-STANDARD-ANTIVIRUS", "-TEST-FILE!$H+H*"}
eicar.text = table.concat(parts)

-- Writes text as the whole content of the file at path.
eicar.write = require("hostfiles").write

-- A temporary folder (hvfakectl's) holding the test file as sample.com and a clean file as
-- clean.txt: answers the folder and the two paths.
function eicar.folder()
  local dir = assert(require("hvfakectl").tempdir(), "temporary folder")
  local sample, clean = dir .. "/sample.com", dir .. "/clean.txt"
  eicar.write(sample, eicar.text)
  eicar.write(clean, "nothing to see here\n")
  return dir, sample, clean
end

-- The "nsname" values of a findings JSON, in order.
function eicar.names(json)
  local names = {}
  for name in json:gmatch('"nsname": "([^"]*)"') do names[#names + 1] = name end
  return names
end

-- The "identifier" values of a findings JSON, in order.
function eicar.identifiers(json)
  local ids = {}
  for id in json:gmatch('"identifier": (%d+)') do ids[#ids + 1] = math.tointeger(tonumber(id)) end
  return ids
end

return eicar
