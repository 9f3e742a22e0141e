local function main(rounds)
    local count = 0
    for k = 0, rounds - 1 do
        local s = ""
        for i = 0, 999 do s = s .. i .. "," end
        if s > "0,1" then count = count + 1 end
    end
    return count
end
assert(main(2000) == 2000)
