import struct
def main(n):
    b = b"".join(struct.pack("<i", i) for i in range(1024))
    unpack_from = struct.unpack_from
    s = 0
    for i in range(n):
        s = s + unpack_from("<i", b, (i & 1023) * 4)[0] - 511
    return s
assert main(10000000) == 4877120
