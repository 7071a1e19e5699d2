-- One case of the cloud cause scenario, in a process of its own (the settings are read when the
-- service is made, from this process's environment). arg[1]: "create" (the creation is to
-- fail), "scan" (a single scan is to fail) or "list" (a list scan of three files is to fail);
-- arg[2]: where to write the URL this process was given.
local check = require "check"
local files = require "cloudfiles"
local api = require "VorBaseApi"

local action, urlFile = arg[1], arg[2]
local out = assert(io.open(urlFile, "wb"))
out:write(os.getenv("VORCLOUD_URL") or "")
out:close()

local status, engine = api.RVK_CreateCloudEnginObj(0)
if action == "create" then
  check.eq(status, -1.0, "creation")
  check.done()
  return
end
check.eq(status, 0.0, "creation")
local bytes = {"cause file one\n", "cause file two\n", "cause file three\n"}
local paths = {}
for i, b in ipairs(bytes) do paths[i] = files.write("cause-" .. i .. ".txt", b) end
-- The service, where there is one that reads a verdict file, knows the files as clean.
if os.getenv("VORCLOUD_VERDICTS") then files.tell({{bytes[1], 1}, {bytes[2], 1}, {bytes[3], 1}}) end
if action == "scan" then
  check.eq(api.RVK_CloudScanFile(engine, paths[1]), -1.0, "single scan")
else
  check.eq(api.RVK_CloudScanFiles(engine, '["' .. table.concat(paths, '","') .. '"]'), -1.0, "list scan")
end
check.eq(api.RVK_ReleaseCloudEnginObj(engine), 0.0, "release")
files.cleanup()
check.done()
