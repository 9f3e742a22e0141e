local function main(n, rounds)
    local a = {}
    for i = 0, n - 1 do a[i] = i & 127 end
    local s = 0
    for r = 0, rounds - 1 do
        for i = 0, n - 1 do s = s + a[i] end
    end
    return s
end
assert(main(1000000, 32) == 2031934464)
