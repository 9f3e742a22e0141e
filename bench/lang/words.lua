local function main(rounds)
    local parts = {}
    for i = 0, 299 do parts[#parts + 1] = "word" .. (i % 17) .. " " end
    local line = table.concat(parts)
    local total = 0
    for k = 0, rounds - 1 do
        local start = 1
        local p = string.find(line, " ", start, true)
        while p do
            local w = string.sub(line, start, p - 1)
            if w == "word3" then total = total + 1 end
            if string.byte(w, #w) == 55 then total = total + 2 end
            start = p + 1
            p = string.find(line, " ", start, true)
        end
    end
    return total
end
assert(main(2000) == 2000 * 54)
