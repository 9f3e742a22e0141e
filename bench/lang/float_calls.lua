local sqrt, sin = math.sqrt, math.sin
local function main(n)
    local s = 0.0
    local x = 0.5
    for i = 0, n - 1 do
        s = s + sqrt(x) * sin(x)
        x = x + 0.001
    end
    return s
end
assert(main(3000000) ~= 0.0)
