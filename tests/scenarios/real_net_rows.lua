-- The connection rows over the real base library against ss, for the sockets of a helper
-- process on loopback: IPv4, IPv6 on ::1, a dual-stack "::" listener with an IPv4 client, UDP
-- on ::1. Each of the helper's sockets must carry the addresses and ports that ss shows.
local check = require "check"
local ctl = require "hvfakectl"
local api = require "VorBaseApi"

local peer = assert(io.popen("'" .. ctl.hostfolder() .. "netpeer'", "r"))
local ready = peer:read("l")
local pid, ipv6 = tostring(ready):match("^pid (%d+) ipv6 ([01])$")
check.truthy(pid, "the helper's ready line, got " .. tostring(ready))
if ipv6 == "0" then
  io.stderr:write("IPv6 is not available on loopback here: the IPv6 sockets are left out\n")
end

-- ss words a state its own way; the rows carry netstat's names.
local STATES = {ESTAB = "ESTABLISHED", ["SYN-SENT"] = "SYN_SENT", ["SYN-RECV"] = "SYN_RECV",
                ["FIN-WAIT-1"] = "FIN_WAIT1", ["FIN-WAIT-2"] = "FIN_WAIT2", ["TIME-WAIT"] = "TIME_WAIT",
                ["CLOSE-WAIT"] = "CLOSE_WAIT", ["LAST-ACK"] = "LAST_ACK", LISTEN = "LISTEN", CLOSING = "CLOSING"}

-- An end point as ss prints it: "[address]:port" for IPv6, "address:port" for IPv4. ss writes
-- "*" for the unspecified address of an IPv6 socket that takes IPv4 as well (the dual-stack
-- listener); the kernel's tables do not tell that apart, and the row carries its address "::".
local function ssEnd(text)
  local address, port = text:match("^(.*):([^:]*)$")
  check.truthy(address, "an ss end point: " .. text)
  address = address:match("^%[(.*)%]$") or address
  if address == "*" then address = "::" end
  return address, port
end

-- The helper's lines of `ss <flags>`, each as the row it should be (TCP: state first).
local function ssRows(flags, tcp)
  local pipe = assert(io.popen("ss " .. flags .. " 2>&1", "r"))
  local rows, text = {}, {}
  for line in pipe:lines() do
    text[#text + 1] = line
    if line:find("pid=" .. pid .. ",", 1, true) then
      local state, _, _, localEnd, peerEnd = line:match("^(%S+)%s+(%S+)%s+(%S+)%s+(%S+)%s+(%S+)")
      local localAddress, localPort = ssEnd(localEnd)
      local peerAddress, peerPort = ssEnd(peerEnd)
      local program = line:match('users:%(%("([^"]*)"')
      if tcp then
        rows[#rows + 1] = table.concat({STATES[state] or state, localAddress, localPort,
                                        peerAddress, peerPort, pid, program}, " | ")
      else
        rows[#rows + 1] = table.concat({localAddress, localPort, pid, program}, " | ")
      end
    end
  end
  check.truthy(pipe:close(), "ss " .. flags .. " ran:\n" .. table.concat(text, "\n"))
  table.sort(rows)
  return rows
end

-- The helper's rows of the module, in the same form.
local function ourRows(rows, fields, pidField)
  local out = {}
  for _, row in ipairs(rows) do
    if row[pidField] == pid then
      local values = {}
      for j = 0, fields - 1 do values[#values + 1] = row[j] end
      out[#out + 1] = table.concat(values, " | ")
    end
  end
  table.sort(out)
  return out
end

local function same(a, b) return table.concat(a, "\n") == table.concat(b, "\n") end

-- The kernel writes its socket tables piece by piece as they are read; while other tests make
-- and close connections by the thousand, a socket can be listed twice or passed over in one
-- reading. The helper's sockets never change, so a reading that differs from ss is taken again
-- (three times at most) before the lists are compared.
local ourTcp, ourUdp, ssTcp, ssUdp
for _ = 1, 3 do
  local tcpStatus, tcp = api.RVK_GetTcpInfo()
  check.eq(tcpStatus, 0.0, "tcp status")
  local udpStatus, udp = api.RVK_GetUdpInfo()
  check.eq(udpStatus, 0.0, "udp status")
  ourTcp, ourUdp = ourRows(tcp, 7, 5), ourRows(udp, 4, 2)
  ssTcp, ssUdp = ssRows("-tanp", true), ssRows("-uanp", false)
  if same(ourTcp, ssTcp) and same(ourUdp, ssUdp) then break end
end
check.list(ourTcp, ssTcp, "TCP rows of the helper, against ss")
check.list(ourUdp, ssUdp, "UDP rows of the helper, against ss")

-- ss itself must have shown what the helper holds, so that the comparison meant something.
local function has(rows, pattern, what)
  for _, row in ipairs(rows) do
    if row:find(pattern) then return end
  end
  error(what .. " is missing among\n  " .. table.concat(rows, "\n  "))
end
local n = "%d+"
has(ourTcp, "^LISTEN | 127%.0%.0%.1 | " .. n .. " | 0%.0%.0%.0 | %* | ", "the IPv4 listener")
has(ourTcp, "^ESTABLISHED | 127%.0%.0%.1 | " .. n .. " | 127%.0%.0%.1 | " .. n .. " | ", "an IPv4 connection")
has(ourUdp, "^127%.0%.0%.1 | " .. n .. " | " .. pid .. " | netpeer$", "the IPv4 UDP socket")
if ipv6 == "1" then
  check.eq(#ourTcp, 9, "TCP sockets of the helper")
  check.eq(#ourUdp, 3, "UDP sockets of the helper")
  has(ourTcp, "^LISTEN | ::1 | " .. n .. " | :: | %* | ", "the ::1 listener")
  has(ourTcp, "^ESTABLISHED | ::1 | " .. n .. " | ::1 | " .. n .. " | ", "a ::1 connection")
  has(ourTcp, "^LISTEN | :: | " .. n .. " | :: | %* | ", "the dual-stack listener")
  has(ourTcp, "^ESTABLISHED | ::ffff:127%.0%.0%.1 | " .. n .. " | ::ffff:127%.0%.0%.1 | " .. n .. " | ",
      "the dual-stack listener's IPv4 client")
  has(ourUdp, "^::1 | " .. n .. " | " .. pid .. " | netpeer$", "the UDP sockets on ::1")
else
  check.eq(#ourTcp, 3, "TCP sockets of the helper")
  check.eq(#ourUdp, 1, "UDP sockets of the helper")
end
peer:close()
check.done()
