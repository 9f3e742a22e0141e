local function advance(self) self.value = self.value + self.step end
local function value(self) return self.value end
local function counter(start, step)
    return {value = start, step = step, advance = advance, get = value}
end
local function main(rounds)
    local total = 0
    for k = 0, rounds - 1 do
        local a = counter(k, 1)
        local b = counter(0, 2)
        for i = 0, 999 do
            a:advance()
            b:advance()
        end
        total = total + a:get() + b:get()
    end
    return total
end
assert(main(2000) == 7999000)
