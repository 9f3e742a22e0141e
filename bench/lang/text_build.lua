local function main(rounds)
    local same, greater = 0, 0
    for k = 0, rounds - 1 do
        local s, t = "", ""
        for i = 0, 499 do
            s = s .. "abc"
            t = t .. "ab" .. "c"
        end
        if s == t then same = same + 1 end
        if s .. "d" > t then greater = greater + 1 end
    end
    return same + greater
end
assert(main(2000) == 4000)
