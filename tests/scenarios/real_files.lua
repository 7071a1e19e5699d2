-- The file functions over the real base library, on a temporary folder of real files,
-- checked against the standard tools.
local check = require "check"
local api = require "VorBaseApi"

local hostfiles = require "hostfiles"
local run, read = hostfiles.run, hostfiles.read

local root = os.tmpname()
os.remove(root)
run("mkdir -p '" .. root .. "/tree/sub/deeper' '" .. root .. "/outside'")
local file = root .. "/a.txt"

-- Write, append, replace.
check.list({api.RVK_WriteFile(file, "first\n", 6, true)}, {0.0, 6.0}, "write")
check.list({api.RVK_WriteFile(file, "second\n", 7)}, {0.0, 7.0}, "append")
check.eq(read(file), "first\nsecond\n", "content after append")
check.list({api.RVK_GetFileSize(file)}, {0.0, 13.0}, "size")
check.list({api.RVK_PathIsFile(file)}, {0.0, true}, "is a file")
check.list({api.RVK_PathIsDir(file)}, {-1.0, false}, "is no folder")
check.list({api.RVK_IsFileExist(root .. "/missing")}, {-1.0, false}, "missing entry")

-- Hash against md5sum.
local _, md5 = api.RVK_GetFileHash(file)
check.eq(md5, run("md5sum '" .. file .. "'"):match("^(%x+)"), "MD5 against md5sum")

-- Copies with and without overwrite.
local copy = root .. "/copy.txt"
check.eq(api.RVK_CopyFile(file, copy), 0.0, "copy")
check.eq(read(copy), read(file), "copied content")
api.RVK_WriteFile(file, "changed", 7, true)
check.eq(api.RVK_CopyFile(file, copy, false), -1.0, "copy onto an existing file without overwrite")
check.eq(read(copy), "first\nsecond\n", "destination untouched")
check.eq(api.RVK_CopyFile(file, copy, true), 0.0, "copy with overwrite")
check.eq(read(copy), "changed", "destination replaced")

-- Access rights, set and read back, against stat.
check.eq(api.RVK_SetFileAuth(copy, "0640"), 0.0, "set rights")
check.list({api.RVK_GetFileAuth(copy)}, {0.0, "0640"}, "rights read back")
check.eq(run("stat -c %a '" .. copy .. "'"), "640\n", "rights seen by stat")
check.eq(api.RVK_SetFileAuth(copy, "rwx"), -1.0, "rights that are no octal digits")

-- Trees: copy, enumerate against find, remove without following a link out of the tree.
for _, name in ipairs({"/tree/one.txt", "/tree/sub/two.txt", "/tree/sub/deeper/three.log", "/outside/keep.txt"}) do
  api.RVK_WriteFile(root .. name, name, #name, true)
end
run("ln -s '" .. root .. "/outside' '" .. root .. "/tree/link'")
check.eq(api.RVK_CopyDir(root .. "/tree", root .. "/tree2"), 0.0, "copy a tree")
check.eq(read(root .. "/tree2/sub/deeper/three.log"), "/tree/sub/deeper/three.log", "file deep in the copy")
check.eq(run("readlink '" .. root .. "/tree2/link'"), root .. "/outside\n", "link copied as a link")

local status, json = api.RVK_EnumFiles(root .. "/tree", "", -1)
check.eq(status, 0.0, "enumeration status")
local listed = {}
for path in json:gmatch('"path": "([^"]*)"') do listed[#listed + 1] = path end
local found = {}
for path in run("find '" .. root .. "/tree' -mindepth 1 | LC_ALL=C sort"):gmatch("[^\n]+") do found[#found + 1] = path end
check.list(listed, found, "enumeration against find")
local _, txt = api.RVK_EnumFiles(root .. "/tree", "*.txt", -1)
local texts = {}
for path in txt:gmatch('"path": "([^"]*)"') do texts[#texts + 1] = path end
check.list(texts, {root .. "/tree/one.txt", root .. "/tree/sub/two.txt"}, "enumeration with a pattern")

check.eq(api.RVK_RemoveDirectory(root .. "/tree"), 0.0, "remove a tree")
check.eq(read(root .. "/outside/keep.txt"), "/outside/keep.txt", "file behind the link survives")
check.list({api.RVK_IsFileExist(root .. "/tree")}, {-1.0, false}, "tree gone")
check.eq(api.RVK_DeleteFile(file), 0.0, "delete a file")
check.eq(api.RVK_DeleteFile(file), -1.0, "delete it again")

run("rm -rf '" .. root .. "'")
check.done()
