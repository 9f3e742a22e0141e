local function sieve(n)
    local flags = {}
    for i = 0, n do flags[i] = true end
    local count = 0
    for i = 2, n do
        if flags[i] then
            count = count + 1
            for j = i + i, n, i do flags[j] = false end
        end
    end
    return count
end
local function main(rounds)
    local c = 0
    for r = 0, rounds - 1 do c = sieve(1000000) end
    return c
end
assert(main(6) == 78498)
