-- Without a base library every file function answers its failure values; the size query
-- answers the caller's default.
local check = require "check"
local api = require "VorBaseApi"

local function same(what, got, expected)
  check.eq(got.n, #expected, what .. ": number of results")
  for i, v in ipairs(expected) do check.eq(got[i], v, what .. ": result " .. i) end
end

same("size", table.pack(api.RVK_GetFileSize("/p", 5)), {0.0, 5.0})
same("auth", table.pack(api.RVK_GetFileAuth("/p")), {-1.0, ""})
same("hash", table.pack(api.RVK_GetFileHash("/p")), {-1.0, ""})
same("dir", table.pack(api.RVK_PathIsDir("/p")), {-1.0, false})
same("file", table.pack(api.RVK_PathIsFile("/p")), {-1.0, false})
same("exists", table.pack(api.RVK_IsFileExist("/p")), {-1.0, false})
same("write", table.pack(api.RVK_WriteFile("/p", "abc", 3)), {-1.0, 0.0})
same("delete", table.pack(api.RVK_DeleteFile("/p")), {-1.0})
same("auth set", table.pack(api.RVK_SetFileAuth("/p", "0600")), {-1.0})
same("copy", table.pack(api.RVK_CopyFile("/a", "/b")), {-1.0})
same("remove", table.pack(api.RVK_RemoveDirectory("/d")), {-1.0})
same("copy dir", table.pack(api.RVK_CopyDir("/d", "/e")), {-1.0})
same("save", table.pack(api.RVK_SaveResult("x")), {-1.0})
same("save log", table.pack(api.RVK_Save_log("x")), {-1.0})
check.done()
