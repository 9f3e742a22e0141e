local sqrt = math.sqrt
local function main(n)
    local s = 0.0
    for i = 0, n - 1 do s = s + sqrt(i & 1023) end
    return s
end
assert(main(25000000) >= 1.0)
