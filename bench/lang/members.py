class Counter:
    def __init__(self, start, step):
        self.value = start
        self.step = step
    def advance(self):
        self.value = self.value + self.step
    def get(self):
        return self.value
def main(rounds):
    total = 0
    for k in range(rounds):
        a = Counter(k, 1)
        b = Counter(0, 2)
        for i in range(1000):
            a.advance()
            b.advance()
        total = total + a.get() + b.get()
    return total
assert main(2000) == 7999000
