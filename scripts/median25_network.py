#!/usr/bin/env python3
"""Prints the body of median_of_25 in src/pixels/class_rows.cpp: a network of minima and maxima
that gives the 13th smallest of 25 values w0..w24.

It is Batcher's odd-even merge sort of 32 values: the 25, three below any value and four above
any (so that the 16th of the 32 is the 13th of the 25). Steps that only touch the fixed values are
left out (or become a swap of names), and so is every step whose result does not lead to the 16th.
The network is checked against sorting on random values before it is printed.
"""
import random
import sys


def odd_even_merge(lo, hi, r):
    step = r * 2
    if step < hi - lo:
        yield from odd_even_merge(lo, hi, step)
        yield from odd_even_merge(lo + r, hi, step)
        yield from ((i, i + r) for i in range(lo + r, hi - r, step))
    else:
        yield (lo, lo + r)


def odd_even_merge_sort(lo, hi):
    if hi - lo >= 1:
        mid = lo + (hi - lo) // 2
        yield from odd_even_merge_sort(lo, mid)
        yield from odd_even_merge_sort(mid + 1, hi)
        yield from odd_even_merge(lo, hi, 1)


VALUES, BELOW, WIRES, OUTPUT = 25, 3, 32, 15


def network():
    wires = [("v", k) for k in range(VALUES)] + ["low"] * BELOW + ["high"] * (WIRES - VALUES - BELOW)
    steps, names = [], VALUES
    for i, j in odd_even_merge_sort(0, WIRES - 1):
        a, b = wires[i], wires[j]
        if a == "low" or b == "high":
            continue
        if a == "high" or b == "low":
            wires[i], wires[j] = b, a
            continue
        steps.append(("min", a[1], b[1], names))
        steps.append(("max", a[1], b[1], names + 1))
        wires[i], wires[j] = ("v", names), ("v", names + 1)
        names += 2
    result = wires[OUTPUT][1]
    needed, kept = {result}, []
    for step in reversed(steps):
        if step[3] in needed:
            kept.append(step)
            needed.update(step[1:3])
    kept.reverse()
    return kept, result


def run(steps, result, values):
    w = dict(enumerate(values))
    for kind, a, b, to in steps:
        w[to] = min(w[a], w[b]) if kind == "min" else max(w[a], w[b])
    return w[result]


def main():
    steps, result = network()
    rng = random.Random(1)
    for _ in range(20000):
        values = [rng.randrange(256) if rng.random() < 0.5 else rng.randrange(3) for _ in range(VALUES)]
        if run(steps, result, values) != sorted(values)[VALUES // 2]:
            sys.exit("the network does not give the median")
    for kind, a, b, to in steps:
        print(f"        const std::uint8_t w{to} = std::{kind}(w{a}, w{b});")
    print(f"        out[i] = w{result};")


if __name__ == "__main__":
    main()
