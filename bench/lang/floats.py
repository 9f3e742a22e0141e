def main(n):
    x, y = 0.0, 1.0
    for i in range(n):
        x = x * 0.999 + y * 0.5
        y = y * 0.9999 + 0.001
    return x
r = main(36000000)
assert 4999.0 < r < 5001.0
