def add(a, b):
    return a + b
def main(n):
    s = 0
    for i in range(n):
        s = add(s, i & 3)
    return s
assert main(22500000) == 33750000
