local function main(n)
    local x, y = 0.0, 1.0
    for i = 0, n - 1 do
        x = x * 0.999 + y * 0.5
        y = y * 0.9999 + 0.001
    end
    return x
end
local r = main(36000000)
assert(r > 4999.0 and r < 5001.0)
