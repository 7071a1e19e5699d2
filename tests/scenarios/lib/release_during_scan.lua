-- Two Lua states on threads of their own: the first scans target with the engine of handle,
-- the second waits until that scan has reached the engine double and then releases the
-- engine. Answers the scan's "status|json" and the release's status, both as strings.
return function(handle, target)
  local ctl = require "hvfakectl"
  local results = ctl.parallel(string.format([[
    local ctl = require "hvfakectl"
    local api = require "VorBaseApi"
    if worker == 1 then
      local s, json = api.RVK_PYRScanFile(%d, %q)
      return tostring(s) .. "|" .. tostring(json)
    end
    local started = false
    while not started do
      for _, line in ipairs(ctl.engine_calls()) do started = started or line:find("#5 ScanFile ", 1, true) ~= nil end
    end
    return tostring(api.RVK_PYRReleaseEnginObj(%d))]], handle, target, handle), 2)
  assert(results[1][2] == nil and results[2][2] == nil, tostring(results[1][2]) .. " " .. tostring(results[2][2]))
  return results[1][1], results[2][1]
end
