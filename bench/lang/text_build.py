def main(rounds):
    same = 0
    greater = 0
    for k in range(rounds):
        s = ""
        t = ""
        for i in range(500):
            s = s + "abc"
            t = t + "ab" + "c"
        if s == t:
            same += 1
        if s + "d" > t:
            greater += 1
    return same + greater
assert main(2000) == 4000
