def main(rounds):
    count = 0
    for k in range(rounds):
        s = ""
        for i in range(1000):
            s += str(i) + ","
        if s > "0,1":
            count += 1
    return count
assert main(2000) == 2000
