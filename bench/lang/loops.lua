local function main(n)
    local s = 0
    for i = 0, n - 1 do
        for j = 0, n - 1 do
            s = s + ((i ~ j) & 7)
        end
    end
    return s
end
assert(main(7800) == 212940000)
