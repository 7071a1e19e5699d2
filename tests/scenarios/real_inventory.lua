-- The inventory over the real base library: this very process, its own sockets and the
-- current user show up with their real values.
local check = require "check"
local ctl = require "hvfakectl"
local api = require "VorBaseApi"
local pid = tostring(ctl.pid())
local exe = ctl.hostfolder() .. "vorlua"

-- Processes: this one, with its parent, its command line and its executable.
local status, rows = api.RVK_EnumProc(0)
check.eq(status, 0.0, "process status")
local mine
for _, row in ipairs(rows) do
  if row[2] == pid then mine = row end
end
check.truthy(mine, "this process among " .. #rows .. " rows")
check.eq(mine[7], exe, "executable path")
check.eq(mine[6], mine[0], "program in fields 0 and 6")
check.truthy(mine[3]:find(arg[0], 1, true), "command line holds the script: " .. mine[3])
check.eq(mine[5], "localhost", "host name without the flag")
check.truthy(tonumber(mine[1]) and tonumber(mine[1]) > 0, "parent pid " .. mine[1])
check.list({api.RVK_GetFullPathByPid(ctl.pid())}, {0.0, exe}, "path by pid")

-- Connections: a listener and a UDP socket of this process.
local function find(rows, portField, port)
  for _, row in ipairs(rows) do
    if row[portField] == tostring(port) and row[portField - 1] == "127.0.0.1" then return row end
  end
end
local tcpPort, udpPort = ctl.tcp_listen(), ctl.udp_bind()
check.truthy(tcpPort > 0 and udpPort > 0, "sockets opened")
local tcpStatus, tcp = api.RVK_GetTcpInfo()
check.eq(tcpStatus, 0.0, "tcp status")
local listener = find(tcp, 2, tcpPort)
check.truthy(listener, "listener on port " .. tcpPort)
check.eq(listener[0], "LISTEN", "listener state")
check.eq(listener[5], pid, "listener pid")
check.eq(listener[6], "vorlua", "listener program")
local udpStatus, udp = api.RVK_GetUdpInfo()
check.eq(udpStatus, 0.0, "udp status")
local endpoint = find(udp, 1, udpPort)
check.truthy(endpoint, "UDP socket on port " .. udpPort)
check.eq(endpoint[2], pid, "UDP pid")
check.eq(endpoint[3], "vorlua", "UDP program")

-- Users: the account running this test.
local whoami = io.popen("id -un"):read("l")
local userStatus, users = api.RVK_GetUserList()
check.eq(userStatus, 0.0, "user status")
check.truthy(users:find('"name": "' .. whoami .. '"', 1, true), "current user " .. whoami .. " listed")
check.done()
