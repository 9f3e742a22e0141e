def main(n):
    s = 0
    for i in range(n):
        for j in range(n):
            s += (i ^ j) & 7
    return s
assert main(7800) == 212940000
