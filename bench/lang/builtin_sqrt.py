from math import sqrt
def main(n):
    s = 0.0
    for i in range(n):
        s = s + sqrt(i & 1023)
    return s
assert main(25000000) >= 1.0
