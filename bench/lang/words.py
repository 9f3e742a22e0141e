def main(rounds):
    line = "".join("word" + str(i % 17) + " " for i in range(300))
    total = 0
    for k in range(rounds):
        start = 0
        p = line.find(" ", start)
        while p >= 0:
            w = line[start:p]
            if w == "word3":
                total += 1
            if ord(w[len(w) - 1]) == 55:
                total += 2
            start = p + 1
            p = line.find(" ", start)
    return total
assert main(2000) == 2000 * 54
