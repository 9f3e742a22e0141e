local function main(n, rounds)
    local m = {}
    for i = 0, n - 1 do
        local row = {}
        m[i] = row
        for j = 0, n - 1 do row[j] = (i + j) & 15 end
    end
    local s = 0
    for r = 0, rounds - 1 do
        for i = 0, n - 1 do
            local row = m[i]
            for j = 0, n - 1 do s = s + row[j] end
        end
    end
    return s
end
assert(main(1000, 36) == 269998848)
