from math import sqrt, sin
def main(n):
    s = 0.0
    x = 0.5
    for i in range(n):
        s = s + sqrt(x) * sin(x)
        x = x + 0.001
    return s
assert main(3000000) != 0.0
