def main(n, rounds):
    a = [0] * n
    for i in range(n):
        a[i] = i & 127
    s = 0
    for r in range(rounds):
        for i in range(n):
            s += a[i]
    return s
assert main(1000000, 32) == 2031934464
