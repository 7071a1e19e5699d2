-- A script that only asks for a process path never builds the context: nothing is printed, no
-- component object is made and no folder is asked for.
local check = require "check"
local ctl = require "hvfakectl"
local api = require "VorBaseApi"
api.RVK_GetFullPathByPid(1)
api.RVK_GetFullPathByPid()
local made = check.filter(ctl.calls(), "CreateObject")
check.list(made, {"CreateObject id.hv.log.info.001 null"}, "objects made")
check.list(check.filter(ctl.calls(), "id.hv.directory"), {}, "folder requests")
check.done()
