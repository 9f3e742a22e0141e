local function main(frames)
    local count = 200
    local sprites = {}
    for i = 0, count - 1 do
        sprites[i] = {x = i * 3 % 640, y = i * 7 % 480, vx = i % 5 + 1, vy = i % 3 + 1}
    end
    local hits = 0
    for f = 0, frames - 1 do
        for i = 0, count - 1 do
            local s = sprites[i]
            s.x = s.x + s.vx
            s.y = s.y + s.vy
            if s.x < 0 or s.x > 640 then s.vx = -s.vx; hits = hits + 1 end
            if s.y < 0 or s.y > 480 then s.vy = -s.vy; hits = hits + 1 end
        end
    end
    return hits
end
assert(main(10000) >= 1)
