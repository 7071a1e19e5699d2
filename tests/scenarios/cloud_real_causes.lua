-- The cloud library's failures as a user meets them, each in a process of its own, and the cause
-- record each leaves in the log, exactly: the setting and where it came from, the address asked
-- (host and port), and the cause in words. No record holds an API key.
local check = require "check"
local ctl = require "hvfakectl"
local hostfiles = require "hostfiles"
local sha1 = require "sha1"

local host = ctl.hostfolder()
local conf = host .. "VorCloudScan.conf"
local child = assert(package.searchpath("cloud_cause_case", package.path))

local function q(text) return "'" .. text:gsub("'", "'\\''") .. "'" end

local write = hostfiles.write
-- A file not made (yet) reads as empty.
local function read(path) return hostfiles.read(path) or "" end

-- Two certificates of their own for 127.0.0.1: the service's, and another CA's that the client
-- is given instead.
for _, name in ipairs({"service", "other"}) do
  check.eq(os.execute("openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj /CN=127.0.0.1 " ..
    "-addext subjectAltName=IP:127.0.0.1 -keyout " .. q(host .. name .. "-key.pem") ..
    " -out " .. q(host .. name .. "-cert.pem") .. " 2>/dev/null"), true, "certificate " .. name)
end

local file1 = sha1.hex("cause file one\n")
local first = file1
for _, b in ipairs({"cause file two\n", "cause file three\n"}) do
  if sha1.hex(b) < first then first = sha1.hex(b) end
end
local asked = "'{url}/api/v3/files/" .. file1 .. "'"
local keys = {"the-right-key-5", "a-wrong-key-77"}

-- env: variables for the case; service: the arguments of with-verdict-service (none: no
-- service); https: the client asks over TLS; records: the cause records expected, in order.
local cases = {
  {name = "no url", action = "create",
   records = {"Create the cloud service 'url': not set: VORCLOUD_URL is unset or empty and " .. conf .. " has no url"}},
  {name = "bad url", action = "create", env = {VORCLOUD_URL = "ftp://user:secret@127.0.0.1/"},
   records = {"Create the cloud service 'url from VORCLOUD_URL': not an http or https URL of a host, an optional port " ..
              "and path, without user, query or fragment"}},
  {name = "bad rate", action = "create", env = {VORCLOUD_URL = "http://127.0.0.1:9", VORCLOUD_RATE = "fast"},
   records = {"Create the cloud service 'rate from VORCLOUD_RATE': 'fast' is not a positive decimal number of look-ups a minute"}},
  {name = "bad rate in the file", action = "create", conf = "url = http://127.0.0.1:9\nrate = 0\n",
   records = {"Create the cloud service 'rate in " .. conf .. "': '0' is not a positive decimal number of look-ups a minute"}},
  {name = "bad threads", action = "create", env = {VORCLOUD_URL = "http://127.0.0.1:9", VORCLOUD_THREADS = "65"},
   records = {"Create the cloud service 'threads from VORCLOUD_THREADS': '65' is not a whole number from 1 to 64"}},
  {name = "no key", action = "scan", service = {"--apikey", keys[1]},
   records = {"Look up " .. asked .. ": HTTP 401 WrongCredentialsError: Wrong API key; no API key is set " ..
              "(VORCLOUD_APIKEY, or apikey in VorCloudScan.conf)"}},
  {name = "wrong key", action = "scan", service = {"--apikey", keys[1], "--client-key", keys[2]},
   records = {"Look up " .. asked .. ": HTTP 401 WrongCredentialsError: Wrong API key"}},
  {name = "refused", action = "scan", service = {"--stopped"},
   records = {"Look up " .. asked .. ": cannot connect: Connection refused"}},
  {name = "refused list", action = "list", service = {"--stopped"}, env = {VORCLOUD_THREADS = "1"},
   records = {"Look up '{url}/api/v3/files/" .. first .. "': cannot connect: Connection refused",
              "Look up the list '3 files': 3 look-ups failed, the first as recorded before"}},
  {name = "quota", action = "scan", service = {"--busy", "99", "--busy-status", "429", "--retry-after", "0"},
   records = {"Look up " .. asked .. ": HTTP 429 QuotaExceededError: Quota exceeded, after 4 requests"}},
  {name = "untrusted certificate", action = "scan", https = true,
   service = {"--cert", host .. "service-cert.pem", "--key", host .. "service-key.pem"},
   env = {VORCLOUD_CAFILE = host .. "other-cert.pem"},
   records = {"Look up " .. asked .. ": TLS: certificate verify failed: self-signed certificate"}},
  {name = "malformed report", action = "scan", service = {"--counts", "missing"},
   records = {"Look up " .. asked .. ": report lacks last_analysis_stats.harmless"}},
  {name = "deadline", action = "scan", service = {"--trickle-ms", "500"},
   records = {"Look up " .. asked .. ": deadline of 30 s passed"}},
}

for _, c in ipairs(cases) do
  local log, urlFile = host .. "cause.log", host .. "cause.url"
  os.remove(log)
  os.remove(urlFile)
  if c.conf then write(conf, c.conf) end
  local env = {"env -u VORCLOUD_URL -u VORCLOUD_APIKEY -u VORCLOUD_CAFILE -u VORCLOUD_RATE -u VORCLOUD_THREADS",
               "HVBASE_LOG_FILE=" .. q(log)}
  for k, v in pairs(c.env or {}) do env[#env + 1] = k .. "=" .. q(v) end
  local run = "./vorlua " .. q(child) .. " " .. c.action .. " " .. q(urlFile)
  if c.https then run = 'VORCLOUD_URL="https://${VORCLOUD_URL#http://}" ' .. run end
  local command = table.concat(env, " ")
  if c.service then
    local args = {}
    for i, a in ipairs(c.service) do args[i] = q(a) end
    command = command .. " ./with-verdict-service " .. table.concat(args, " ") .. " -- sh -c " .. q(run)
  else
    command = command .. " sh -c " .. q(run)
  end
  local ok = os.execute(command .. " 2>" .. q(host .. "cause.err"))
  if c.conf then os.remove(conf) end
  check.truthy(ok, c.name .. ": the case's process failed: " .. read(host .. "cause.err"))
  local url = read(urlFile)
  local text = read(log)
  local found = {}
  for record in text:gmatch("%[5%] VorCloudScan: ([^\n]*)") do found[#found + 1] = record end
  local expected = {}
  for i, r in ipairs(c.records) do expected[i] = r:gsub("{url}", function() return url end) end
  check.list(found, expected, c.name)
  for _, key in ipairs(keys) do check.truthy(not text:find(key, 1, true), c.name .. ": the API key in the log") end
  check.truthy(not text:find("secret", 1, true), c.name .. ": the URL's password in the log")
end
check.done()
