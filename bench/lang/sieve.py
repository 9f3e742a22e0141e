def sieve(n):
    flags = [True] * (n + 1)
    count = 0
    for i in range(2, n + 1):
        if flags[i]:
            count += 1
            for j in range(i + i, n + 1, i):
                flags[j] = False
    return count
def main(rounds):
    c = 0
    for r in range(rounds):
        c = sieve(1000000)
    return c
assert main(6) == 78498
