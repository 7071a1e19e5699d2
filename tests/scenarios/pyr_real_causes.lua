-- Every failure of the local engine library leaves one cause record at level 5 under the tag
-- "libpyrcore" in the log the base library writes: what was being done, to which signature
-- folder (and which setting chose it), database or file, and why, in libclamav's own words
-- where the cause is libclamav's. The module's printed lines stay as they are.
local check = require "check"
local ctl = require "hvfakectl"
local hostfiles = require "hostfiles"
local eicar = require "eicar"
local api = require "VorBaseApi"

local host = os.getenv("VOR_SCENARIO_FOLDER") .. "/"
local logfile = os.getenv("HVBASE_LOG_FILE") or (host .. "local_log/hvbase.log")
local dll = host .. "dll"
local conf = dll .. "/libpyrcore.conf"
local dir = assert(ctl.tempdir(), "temporary folder")

local write = hostfiles.write
-- A file not made (yet) reads as empty.
local function read(path) return hostfiles.read(path) or "" end

-- A zip archive of one stored member, for an archive deeper than a recursion limit.
local function crc32(data)
  local crc = 0xFFFFFFFF
  for i = 1, #data do
    crc = crc ~ data:byte(i)
    for _ = 1, 8 do crc = (crc >> 1) ~ (0xEDB88320 & -(crc & 1)) end
  end
  return ~crc & 0xFFFFFFFF
end
local function storedZip(name, data)
  local crc, size = crc32(data), #data
  local head = string.pack("<I4I2I2I2I2I2I4I4I4I2I2", 0x04034b50, 10, 0, 0, 0, 0, crc, size, size, #name, 0)
  local central = string.pack("<I4I2I2I2I2I2I2I4I4I4I2I2I2I2I2I4I4", 0x02014b50, 20, 10, 0, 0, 0, 0, crc, size,
                              size, #name, 0, 0, 0, 0, 0, 0)
  local body = head .. name .. data
  local directory = central .. name
  return body .. directory .. string.pack("<I4I2I2I2I2I4I4I2", 0x06054b50, 0, 0, 1, 1, #directory, #body, 0)
end

os.execute("mkdir -p '" .. dir .. "/broken' '" .. dir .. "/empty' '" .. dir .. "/good'")
write(dir .. "/broken/bad.ndb", "this is not a signature line\n")
write(dir .. "/empty/readme.txt", "no database here\n")
write(dir .. "/good/a.hdb", "44d88612fea8a8f36de82e1278abb02f:68:Vor.Test.Good\n")
write(dir .. "/big.bin", string.rep("\0", 2 * 1024 * 1024))
local nested = dir .. "/nested.zip"
write(nested, storedZip("inner.zip", storedZip("inner.com", eicar.text)))

local function create()
  local status, engine = api.RVK_PYRCreateEnginObj(0)
  return status, engine
end
-- A scan by an engine made with the shipped signatures, with one option set first.
local function scanWith(id, value, path)
  return function()
    local status, engine = create()
    check.eq(status, 0.0, "engine for the scan of " .. path)
    check.eq(api.RVK_PYRSetConfig(engine, id, value), 0.0, "option " .. id)
    local scanned = api.RVK_PYRScanFile(engine, path)
    api.RVK_PYRReleaseEnginObj(engine)
    return scanned
  end
end
local function setting(value)
  return function() ctl.setenv("VORSCAN_SIGNATURES", value) end
end

local cases = {
  {"a missing folder set by the variable", setting(dir .. "/missing-env"), create,
   "open signatures (from VORSCAN_SIGNATURES) '" .. dir .. "/missing-env': No such file or directory"},
  {"a missing folder set by the file", function() write(conf, "signatures = " .. dir .. "/missing-conf\n") end, create,
   "open signatures (from signatures in " .. conf .. ") '" .. dir .. "/missing-conf': No such file or directory"},
  {"a missing default folder", function() assert(os.rename(dll .. "/signatures", dll .. "/signatures.away")) end, create,
   "open signatures (from the default, signatures/ in the engine folder) '" .. dll .. "/signatures': No such file or directory",
   function() assert(os.rename(dll .. "/signatures.away", dll .. "/signatures")) end},
  {"a broken database", setting(dir .. "/broken"), create,
   "load database '" .. dir .. "/broken/bad.ndb': Malformed database"},
  {"a folder without a database", setting(dir .. "/empty"), create,
   "load signatures (from VORSCAN_SIGNATURES) '" .. dir .. "/empty': no database file in it"},
  {"a settings file that is a folder", function() os.execute("mkdir '" .. conf .. "'") end, create,
   "read settings '" .. conf .. "': not a regular file (a folder)", function() os.remove(conf) end},
  {"a file over the size limit", function() end, scanWith(4, 1024 * 1024, dir .. "/big.bin"),
   "scan '" .. dir .. "/big.bin': limit: file size 1 MiB (option id 4)"},
  {"an archive over the recursion limit", function() end, scanWith(2, 1, nested),
   "scan '" .. nested .. "': limit: recursion 1 (option id 2)"},
}
for _, case in ipairs(cases) do
  local name, prepare, act, expected, undo = case[1], case[2], case[3], case[4], case[5]
  os.remove(conf)
  ctl.setenv("VORSCAN_SIGNATURES", "")
  prepare()
  local before = #read(logfile)
  check.eq(act(), -1.0, "status: " .. name)
  if undo then undo() end
  local added = read(logfile):sub(before + 1)
  local records = {}
  for line in added:gmatch("[^\n]+") do
    local text = line:match("%[5%] libpyrcore: (.*)$")
    if text then records[#records + 1] = text end
  end
  check.list(records, {expected}, "cause records of " .. name .. " in:\n" .. added)
end
os.remove(conf)
ctl.setenv("VORSCAN_SIGNATURES", "")

-- The cloud library's settings file is read the same way: a FIFO there makes no engine, at once,
-- and says why under the cloud library's tag.
local cloudConf = host .. "VorCloudScan.conf"
check.eq(os.execute("mkfifo '" .. cloudConf .. "'"), true, "a FIFO for the cloud settings")
local before = #read(logfile)
check.eq(api.RVK_CreateCloudEnginObj(0), -1.0, "a cloud engine with a FIFO for its settings")
os.remove(cloudConf)
local cloudRecords = {}
for line in read(logfile):sub(before + 1):gmatch("[^\n]+") do
  if line:find("[5] VorCloudScan: ", 1, true) then cloudRecords[#cloudRecords + 1] = line:match("%[5%] VorCloudScan: (.*)$") end
end
check.list(cloudRecords, {"Read the cloud settings file '" .. cloudConf .. "': not a regular file (a FIFO)"}, "cloud settings cause")

-- A success leaves no cause record.
before = #read(logfile)
local status, engine = create()
check.eq(status, 0.0, "an engine from the shipped signatures")
check.eq(api.RVK_PYRScanFile(engine, nested), 0.0, "a scan within the limits")
check.eq(read(logfile):sub(before + 1):find("libpyrcore", 1, true), nil, "no record for a success")
api.RVK_PYRReleaseEnginObj(engine)
ctl.removetree(dir)
check.done()
