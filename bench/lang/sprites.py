class Sprite:
    def __init__(self, x, y, vx, vy):
        self.x = x
        self.y = y
        self.vx = vx
        self.vy = vy
def main(frames):
    count = 200
    sprites = [Sprite(i * 3 % 640, i * 7 % 480, i % 5 + 1, i % 3 + 1) for i in range(count)]
    hits = 0
    for f in range(frames):
        for i in range(count):
            s = sprites[i]
            s.x = s.x + s.vx
            s.y = s.y + s.vy
            if s.x < 0 or s.x > 640:
                s.vx = -s.vx
                hits += 1
            if s.y < 0 or s.y > 480:
                s.vy = -s.vy
                hits += 1
    return hits
assert main(10000) >= 1
