local unpack = string.unpack
local function main(n)
    local parts = {}
    for i = 0, 1023 do parts[#parts + 1] = string.pack("<i4", i) end
    local b = table.concat(parts)
    local s = 0
    for i = 0, n - 1 do s = s + unpack("<i4", b, (i & 1023) * 4 + 1) - 511 end
    return s
end
assert(main(10000000) == 4877120)
