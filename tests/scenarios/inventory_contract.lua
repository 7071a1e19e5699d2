-- Processes, connections, services, users and web services against the double: the rows and
-- JSON texts made of what the components report, their failure paths and their records.
local check = require "check"
local ctl = require "hvfakectl"
local api = require "VorBaseApi"

local function records(fn) return check.moduleRecords(ctl.calls(), fn) end
local function keys(row)
  local list = {}
  for k in pairs(row) do list[#list + 1] = k end
  table.sort(list)
  return table.concat(list, ",")
end

-- Processes ---------------------------------------------------------------------------------
local PROC = "id.hv.process.info.001#1"
ctl.fail("op:" .. PROC)
local r = table.pack(api.RVK_EnumProc())
check.eq(r.n, 2, "results of a failed enumeration")
check.eq(r[1], -1.0, "failed status")
check.eq(r[2], nil, "failed rows")
check.list(records("RVK_EnumProc"), {"2 Enter RVK_EnumProc ...", "5 EmumProcess failed."}, "failure records")
ctl.reset()

local status, rows = api.RVK_EnumProc(0)
check.eq(status, 0.0, "status without processes")
check.eq(next(rows), nil, "rows without processes")

local selfPid = tostring(ctl.pid())
local exe = ctl.hostfolder() .. "vorlua" .. check.exesuffix
ctl.set("report:" .. PROC, table.concat({
  "root 1 " .. selfPid .. " S 2026-12-27T10:00:00 1234 1 /usr/bin/prog --say \"hi\" 'x' $HOME;ls",
  "short 1",
  "short 1",
}, "\n"))
for _, flag in ipairs({0, false, 1.5, "x", 1 << 32}) do
  ctl.reset()
  ctl.set("report:" .. PROC, table.concat({
    "root 1 " .. selfPid .. " S 2026-12-27T10:00:00 1234 1 /usr/bin/prog --say \"hi\" 'x' $HOME;ls",
    "short 1", "short 1"}, "\n"))
  status, rows = api.RVK_EnumProc(flag)
  check.eq(status, 0.0, "status")
  check.eq(#rows, 3, "one row per line")
  check.eq(keys(rows[1]), "0,1,2,3,4,5,6,7", "keys of a row")
  local expected = {[0] = "/usr/bin/prog", "1", selfPid, "/usr/bin/prog --say \"hi\" 'x' $HOME;ls ", "root",
    "localhost", "/usr/bin/prog", exe}
  for j = 0, 7 do check.eq(rows[1][j], expected[j], "field " .. j .. " with flag " .. tostring(flag)) end
  local short = {[0] = "", "1", "", "", "short", "localhost", "", ""}
  for j = 0, 7 do
    check.eq(rows[2][j], short[j], "short line field " .. j)
    check.eq(rows[3][j], short[j], "repeated line field " .. j)
  end
  check.list(records("RVK_EnumProc"), {"2 Enter RVK_EnumProc ...", "2 Leave RVK_EnumProc ..."}, "records")
end
-- Asking for the host name: the same fully qualified name in every row.
for _, flag in ipairs({1, -1, (1 << 32) + 1, "2"}) do
  status, rows = api.RVK_EnumProc(flag)
  check.truthy(rows[1][5] ~= "" and rows[1][5] == rows[2][5] and rows[2][5] == rows[3][5], "host name in every row")
end
status, rows = api.RVK_EnumProc()
check.truthy(rows[1][5] ~= "", "host name without argument")

-- The path of a process is looked up without the context.
check.list({api.RVK_GetFullPathByPid(tonumber(selfPid))}, {0.0, exe}, "path of this process")
check.list({api.RVK_GetFullPathByPid(-5)}, {-1.0, ""}, "path of no process")
check.list({api.RVK_GetFullPathByPid()}, {-1.0, ""}, "path without argument")

-- Connections ---------------------------------------------------------------------------------
local NET = "id.hv.net.info.001#0"
ctl.set("report:" .. NET .. ":1", table.concat({
  "tcp 0 0 0.0.0.0:22 0.0.0.0:* LISTEN 1234/sshd",
  "tcp6 0 0 :::22 :::* LISTEN 1/systemd",
  "tcp 0 0 127.0.0.1:5000 127.0.0.1:6000 ESTABLISHED -",
  "tcp 0 0 a:b:c",
  "tcp6 0 0 ::ffff:127.0.0.1:41317 [::ffff:127.0.0.1]:8080 ESTABLISHED 5/web",
  "tcp6 0 0 2001:db8::5:443 [2001:db8::9]:* CLOSE_WAIT 6/tls",
}, "\n"))
ctl.set("report:" .. NET .. ":2", table.concat({
  "udp 0 0 127.0.0.1:53 0.0.0.0:* 99/dns",
  "udp 0 0 10.0.0.1:5000 10.0.0.2:6000 ESTABLISHED 77/app",
  "udp 0 0 10.0.0.1:5000 10.0.0.2:6000 x/y 78/other",
  "udp6 0 0 ::1:123 :::* -",
  "udp6 0 0 [::ffff:10.0.0.1]:5353 ::ffff:10.0.0.2:53 ESTABLISHED 8/mdns",
}, "\n"))
status, rows = api.RVK_GetTcpInfo("ignored")
check.eq(status, 0.0, "tcp status")
local tcp = {
  {"LISTEN", "0.0.0.0", "22", "0.0.0.0", "*", "1234", "sshd"},
  {"LISTEN", "::", "22", "::", "*", "1", "systemd"},
  {"ESTABLISHED", "127.0.0.1", "5000", "127.0.0.1", "6000", "-", ""},
  {"", "a:b", "c", "", "", "", ""},
  {"ESTABLISHED", "::ffff:127.0.0.1", "41317", "::ffff:127.0.0.1", "8080", "5", "web"},
  {"CLOSE_WAIT", "2001:db8::5", "443", "2001:db8::9", "*", "6", "tls"},
}
check.eq(#rows, #tcp, "tcp rows")
for i, want in ipairs(tcp) do
  check.eq(keys(rows[i]), "0,1,2,3,4,5,6", "tcp keys")
  for j = 0, 6 do check.eq(rows[i][j], want[j + 1], "tcp row " .. i .. " field " .. j) end
end
status, rows = api.RVK_GetUdpInfo()
local udp = {{"127.0.0.1", "53", "99", "dns"}, {"10.0.0.1", "5000", "77", "app"},
             {"10.0.0.1", "5000", "x", "y"}, {"::1", "123", "-", ""}, {"::ffff:10.0.0.1", "5353", "8", "mdns"}}
check.eq(#rows, #udp, "udp rows")
for i, want in ipairs(udp) do
  check.eq(keys(rows[i]), "0,1,2,3", "udp keys")
  for j = 0, 3 do check.eq(rows[i][j], want[j + 1], "udp row " .. i .. " field " .. j) end
end
check.list(check.filter(ctl.calls(), NET), {NET .. " 1", NET .. " 2"}, "kinds handed on")
ctl.fail("op:" .. NET)
check.list({api.RVK_GetTcpInfo()}, {-1.0}, "failed tcp")
check.list(records("RVK_GetTcpInfo"), {"2 Enter RVK_GetTcpInfo ...", "2 Leave RVK_GetTcpInfo ...",
  "2 Enter RVK_GetTcpInfo ...", "5 EnumNetLink failed."}, "tcp records")
ctl.reset()

-- Services and users ----------------------------------------------------------------------------
ctl.set("report:id.hv.service.info.001#4", table.concat({
  "ssh.service|/lib/systemd/system/ssh.service|1", "we\"ird\\|C:\\tab\tline\r|0", "(null)|(null)|7",
  "ssh.service|/lib/systemd/system/ssh.service|1"}, "\n"))
status, json = api.RVK_EnumService()
check.eq(status, 0.0, "service status")
check.eq(json, table.concat({
  "[",
  "    {", '        "name": "ssh.service",', '        "path": "/lib/systemd/system/ssh.service"', "    },",
  "    {", '        "name": "we\\"ird\\\\",', '        "path": "C:\\\\tab\\tline\\r"', "    },",
  "    {", '        "name": "",', '        "path": ""', "    },",
  "    {", '        "name": "ssh.service",', '        "path": "/lib/systemd/system/ssh.service"', "    }",
  "]"}, "\n"), "service list JSON")
ctl.set("report:id.hv.user.info.001#0", "root\n\xC3\xA9l\xC3\xA8ve\n(null)\nroot")
status, json = api.RVK_GetUserList(1, 2)
check.eq(json, '[\n    {\n        "name": "root"\n    },\n    {\n        "name": "\xC3\xA9l\xC3\xA8ve"\n    },\n' ..
  '    {\n        "name": ""\n    },\n    {\n        "name": "root"\n    }\n]', "user list JSON")
ctl.reset()
check.list({api.RVK_EnumService()}, {0.0, "[]"}, "no services")
check.list({api.RVK_GetUserList()}, {0.0, "[]"}, "no users")
ctl.reset()
ctl.fail("op:id.hv.service.info.001#4")
ctl.fail("op:id.hv.user.info.001#0")
ctl.fail("op:id.hv.web.service.info.001#0")
check.list({api.RVK_EnumService()}, {-1.0}, "failed services")
check.list({api.RVK_GetUserList()}, {-1.0}, "failed users")
check.list({api.RVK_EnumWebServices()}, {-1.0}, "failed web services")
check.eq(select("#", api.RVK_GetUserList()), 2, "results of a failure")
check.list(records("RVK_EnumService"), {"2 Enter RVK_EnumService ...", "5 EnumService failed.",
  "2 Leave RVK_EnumService ..."}, "service failure records")
check.list(records("RVK_EnumWebServices"), {"2 Enter RVK_EnumWebServices ...", "5 EnumWebServices failed."},
  "web failure records")
ctl.reset()

-- Web services ---------------------------------------------------------------------------------
local long = "/a/path/that/is/longer/than/fifteen"
ctl.set("report:id.hv.web.service.info.001#0", table.concat({
  "4294967295|nginx|0.0.0.0|http|12|" .. long .. "|/",
  "443|caddy|::|https|7|short\0cut|" .. long .. "\0tail",
  "0||||||"}, "\n"))
status, rows = api.RVK_EnumWebServices()
check.eq(status, 0.0, "web status")
check.eq(#rows, 3, "web rows")
check.eq(math.type(rows[1][1]), "integer", "value type")
check.eq(rows[1][1], 4294967295, "value with all bits set")
local web = {
  {"nginx", 4294967295, "0.0.0.0", "http", "12", long, "/"},
  {"caddy", 443, "::", "https", "7", "short", long},
  {"", 0, "", "", "", "", ""},
}
for i, want in ipairs(web) do
  check.eq(keys(rows[i]), "0,1,2,3,4,5,6", "web keys")
  for j = 0, 6 do check.eq(rows[i][j], want[j + 1], "web row " .. i .. " field " .. j) end
end
ctl.reset()
status, rows = api.RVK_EnumWebServices()
check.eq(next(rows), nil, "no web services")
check.done()
