local function add(a, b) return a + b end
local function main(n)
    local s = 0
    for i = 0, n - 1 do s = add(s, i & 3) end
    return s
end
assert(main(22500000) == 33750000)
