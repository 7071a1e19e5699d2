-- Exhausted memory at every allocation point of one call of each of the module's functions,
-- over the doubles of the three libraries (lib/faultrun.lua tells how).
local check = require "check"
local ctl = require "hvfakectl"
local api = require "VorBaseApi"
local faultrun = require "faultrun"

check.truthy(fault.module("VorBaseApi"), "the module is among the loaded objects")

-- The log texts ("<level> <text>") that fn wrote since the record was reset.
local function logOf(fn) return check.moduleRecords(ctl.calls(), fn) end

-- What every run starts from: the double's settings for all the calls below.
local selfPid = ctl.pid()
local function common()
  ctl.reset()
  ctl.set("fill:id.hv.file.info.001#8", "owner=root;mode=0644 and a text longer than sixteen bytes")
  ctl.set("size:/w/a.txt", "123456")
  local entries = {}
  for i = 1, 40 do
    -- two runs of ascending paths and a repeat, so that the list is put in order
    entries[#entries + 1] = (i % 3 == 0 and "1|" or "0|") .. string.format("/w/%s/entry-%02d.txt", i % 2 == 0 and "b" or "a", i)
  end
  entries[#entries + 1] = "0|/w/a/entry-01.txt"
  ctl.set("report:id.hv.directory.info.001#6", table.concat(entries, "\n"))
  ctl.set("report:id.hv.net.info.001#0:1", table.concat({
    "tcp 0 0 0.0.0.0:22 0.0.0.0:* LISTEN 1234/sshd",
    "tcp6 0 0 ::ffff:127.0.0.1:41317 [::ffff:127.0.0.1]:8080 ESTABLISHED 5/web-server-with-a-long-name"}, "\n"))
  ctl.set("report:id.hv.net.info.001#0:2", table.concat({
    "udp 0 0 127.0.0.1:53 0.0.0.0:* 99/dns",
    "udp6 0 0 [::ffff:10.0.0.1]:5353 ::ffff:10.0.0.2:53 ESTABLISHED 8/mdns"}, "\n"))
  ctl.set("report:id.hv.process.info.001#1", table.concat({
    "root 1 " .. selfPid .. " S 2026-12-27T10:00:00 1234 1 /usr/bin/prog --say \"hi\" 'x' $HOME;ls",
    "daemon 2 1 S 2026-12-27T10:00:01 99 2 /usr/sbin/a-daemon-with-a-long-command-line --option"}, "\n"))
  ctl.set("report:id.hv.service.info.001#4", table.concat({
    "ssh.service|/lib/systemd/system/ssh.service|1", "we\"ird\\|C:\\tab\tline\r|0"}, "\n"))
  ctl.set("report:id.hv.user.info.001#0", "root\n\xC3\xA9l\xC3\xA8ve\nsomeone-with-a-long-name")
  ctl.set("report:id.hv.web.service.info.001#0", table.concat({
    "443|caddy|::|https|7|/a/path/that/is/longer/than/fifteen|/srv/www/site"}, "\n"))
  ctl.set("expand:/t/*", "/t/a\n/t/b")
  ctl.set("expand:/t", "/t")
  ctl.set("size:/t", "12")
  ctl.set("cloud:verdict", "result.cloud.file_level=3\nresult.cloud.sub_level=2\nresult.virus_name=Eicar\n" ..
    "result.virus_class=virus\nfile.path=/t")
end

ctl.engine_set("find:/t/a", "Vir.One\t7\nVir.Two\t8")
ctl.engine_set("find:/t/b", "Vir.Three\t9")
check.truthy(ctl.setenv("VORSCAN_THREADS", "2"), "two scan workers")

-- The engines the scans and settings use, made once and without faults.
common()
local _, pyr = api.RVK_PYRCreateEnginObj(0)
local _, cloud = api.RVK_CreateCloudEnginObj(0)
check.truthy(math.type(pyr) == "integer" and math.type(cloud) == "integer", "engines for the scans")

function onEntry(name, path, flag) return #name > 0 and 1 or 0 end

-- A handle made by a call is compared as its kind; the engine is given back afterwards.
local function handleAnswer(r)
  local copy = table.move(r, 1, r.n, 1, {n = r.n})
  if copy[3] == 0.0 and math.type(copy[4]) == "integer" and copy[4] ~= 0 then copy[4] = "handle" end
  return copy
end

local F = table.pack

-- Each call with its failure values and failure text (nil: it has none; logs false: it logs
-- nothing at all).
local cases = {
  {fn = "RVK_WriteFile", args = {"/w/a.txt", "hello, file", 5, false}, fail = F(-1.0, 0.0), text = "WriteFile failed."},
  {fn = "RVK_DeleteFile", args = {"/w/a.txt"}, fail = F(-1.0), text = "DeleteFile failed."},
  {fn = "RVK_SetFileAuth", args = {"/w/a.txt", "owner=root;mode=0600"}, fail = F(-1.0), text = "SetFileInfo failed."},
  {fn = "RVK_GetFileAuth", args = {"/w/a.txt"}, fail = F(-1.0, ""), text = "GetFileInfo failed."},
  {fn = "RVK_GetFileSize", args = {"/w/a.txt", 7}, fail = F(-1.0, 7.0)},
  {fn = "RVK_PathIsDir", args = {"/w/a/folder-with-a-long-name"}, fail = F(-1.0, false)},
  {fn = "RVK_PathIsFile", args = {"/w/a.txt"}, fail = F(-1.0, false)},
  -- a number for a text: Lua makes its text in place, which takes memory
  {fn = "RVK_PathIsFile", args = {1234567}, fail = F(-1.0, false)},
  {fn = "RVK_CopyFile", args = {"/w/a.txt", "/w/copy-of-a.txt", true}, fail = F(-1.0), text = "CopyFile failed."},
  {fn = "RVK_RemoveDirectory", args = {"/w/old-folder"}, fail = F(-1.0), text = "RemoveDirectory failed."},
  {fn = "RVK_CopyDir", args = {"/w/a", "/w/copy-of-a", false}, fail = F(-1.0), text = "CopyDirectory failed."},
  {fn = "RVK_EnumFiles", args = {"/w", "*.txt", 0}, fail = F(-1.0, nil), text = "EnumFiles failed."},
  {fn = "RVK_EnumFilesEx", args = {"/w", "*.txt", 0, "onEntry"}, fail = F(-1.0), text = "EnumFilesEx failed."},
  {fn = "RVK_GetTcpInfo", args = {}, fail = F(-1.0, nil), text = "EnumNetLink failed."},
  {fn = "RVK_GetUdpInfo", args = {}, fail = F(-1.0, nil), text = "EnumNetLink failed."},
  {fn = "RVK_GetFileHash", args = {"/w/a.txt"}, fail = F(-1.0, ""), text = "GetFileInfo failed."},
  {fn = "RVK_IsFileExist", args = {"/w/a.txt"}, fail = F(-1.0, false)},
  {fn = "RVK_EnumProc", args = {0}, fail = F(-1.0, nil), text = "EmumProcess failed."},
  {fn = "RVK_GetFullPathByPid", args = {selfPid}, fail = F(-1.0, "")},
  {fn = "RVK_EnumService", args = {}, fail = F(-1.0, nil), text = "EnumService failed."},
  {fn = "RVK_GetUserList", args = {}, fail = F(-1.0, nil), text = "EnumUsers failed."},
  {fn = "RVK_SaveResult", args = {"a result line of the script"}, fail = F(-1.0), logs = false},
  {fn = "RVK_Save_log", args = {"a log line of the script"}, fail = F(-1.0), logs = false},
  {fn = "RVK_EnumWebServices", args = {}, fail = F(-1.0, nil), text = "EnumWebServices failed."},
  {fn = "RVK_PYRScanFile", args = {pyr, "/t/*"}, fail = F(-1.0, nil), text = "Scan file failed."},
  {fn = "RVK_PYRSetConfig", args = {pyr, 2, 1}, fail = F(-1.0)},
  {fn = "RVK_PYRCreateEnginObj", args = {0}, fail = F(-1.0, nil), answer = handleAnswer,
   after = function(r) if r[3] == 0.0 then api.RVK_PYRReleaseEnginObj(r[4]) end end},
  {fn = "RVK_PYRReleaseEnginObj", fail = F(-1.0),
   args = function() local _, h = api.RVK_PYRCreateEnginObj(0); return {h} end,
   after = function(r, args) if r[3] ~= 0.0 then api.RVK_PYRReleaseEnginObj(args[1]) end end},
  {fn = "RVK_CloudScanFile", args = {cloud, "/t", 7}, fail = F(-1.0, nil)},
  {fn = "RVK_CloudScanFiles", args = {cloud, '["/t", "/t"]'}, fail = F(-1.0, nil)},
  {fn = "RVK_CreateCloudEnginObj", args = {0}, fail = F(-1.0, nil), answer = handleAnswer,
   after = function(r) if r[3] == 0.0 then api.RVK_ReleaseCloudEnginObj(r[4]) end end},
  {fn = "RVK_ReleaseCloudEnginObj", fail = F(-1.0),
   args = function() local _, h = api.RVK_CreateCloudEnginObj(0); return {h} end,
   after = function(r, args) if r[3] ~= 0.0 then api.RVK_ReleaseCloudEnginObj(args[1]) end end},
}

local rows, problems = faultrun.run(api, cases, common, logOf)
local covered = {}
for _, case in ipairs(cases) do covered[case.fn] = true end
local functions = 0
for name in pairs(api) do
  if name:match("^RVK_") then
    functions = functions + 1
    check.truthy(covered[name], name .. " has a call in the fault runs")
  end
end
check.eq(functions, 31, "functions of the module")
check.eq(#rows, #cases, "cases run")
check.eq(#problems, 0, "calls that answered otherwise")

api.RVK_PYRReleaseEnginObj(pyr)
api.RVK_ReleaseCloudEnginObj(cloud)
check.done()
