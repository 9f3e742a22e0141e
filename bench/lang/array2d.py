def main(n, rounds):
    m = [[0] * n for _ in range(n)]
    for i in range(n):
        for j in range(n):
            m[i][j] = (i + j) & 15
    s = 0
    for r in range(rounds):
        for i in range(n):
            row = m[i]
            for j in range(n):
                s += row[j]
    return s
assert main(1000, 36) == 269998848
