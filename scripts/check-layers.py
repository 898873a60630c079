#!/usr/bin/env python3
"""Checks that no layer includes a higher one.

The folders are the layers, lowest first. A source file of a layer may include
headers of its own layer and of the layers below it, named with their folder
("core/commands.h"); tests, benchmarks, fuzzers and the simulator may include
any layer. Prints every offending include line and exits 1 if there is one.
"""
import os
import re
import sys

LAYERS = ["core", "wire", "sdr", "audio", "decode", "items", "display", "remote", "control", "app"]
INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"')


def main():
    root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    rank = {name: i for i, name in enumerate(LAYERS)}
    faults = []
    for layer in LAYERS:
        folder = os.path.join(root, layer)
        for name in sorted(os.listdir(folder)):
            if not name.endswith((".h", ".cpp")):
                continue
            path = os.path.join(folder, name)
            with open(path, encoding="utf-8") as source:
                for number, line in enumerate(source, 1):
                    match = INCLUDE.match(line)
                    if not match:
                        continue
                    target = match.group(1)
                    top = target.split("/", 1)[0] if "/" in target else None
                    if top is None:
                        faults.append(f"{layer}/{name}:{number}: include without its folder: {target}")
                    elif top in rank and rank[top] > rank[layer]:
                        faults.append(f"{layer}/{name}:{number}: {layer} includes the higher layer {top}: {target}")
    for fault in faults:
        print(fault)
    print(f"layers: {len(faults)} faults" if faults else "layers: every include points down")
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
