#!/usr/bin/env python3
"""Checks what Ardour's controls showed in the sessions session.lua built and
reopened, from its output for each format (LV2.log and VST3.log in FOLDER):

- freshly inserted, every control reads the plug-in's default, and no internal
  parameter is offered;
- after the hall and the values were set, the two formats' controls agree
  (VST3 controls hold 0...1 values, read here against the LV2 ranges);
- the reopened session shows what was saved.

The count of controls that followed a hall chosen through the hall selector is
printed for each format.

usage: check_controls.py FOLDER
"""
import os
import re
import sys

CONTROL = re.compile(r"^CONTROL (\S+) (.+)=(\S+) (\S+) (\S+)$")


def read(folder, fmt):
    controls, checks = {}, []
    with open(os.path.join(folder, fmt + ".log")) as log:
        for line in log:
            line = line.rstrip("\n")
            if m := CONTROL.match(line):
                stage, label, value, low, high = m.groups()
                controls.setdefault(stage, {})[label] = (float(value), float(low), float(high))
            elif line.startswith("CHECK "):
                checks.append(line[6:])
    return controls, checks


def main():
    folder = sys.argv[1]
    failures = []
    lv2, lv2_checks = read(folder, "LV2")
    vst3, vst3_checks = read(folder, "VST3")

    for fmt, checks in (("LV2", lv2_checks), ("VST3", vst3_checks)):
        for check in checks:
            print(f"{fmt}: {check}")
        inserted = next((c for c in checks if c.startswith("inserted")), "")
        if inserted != "inserted controls=21 at-default=21 internal=0":
            failures.append(f"{fmt}: freshly inserted, expected 21 controls at their defaults and no internal one")

    for fmt, controls in (("LV2", lv2), ("VST3", vst3)):
        saved, reopened = controls.get("saved", {}), controls.get("reopened", {})
        differing = [label for label in saved if reopened.get(label, (None,))[0] != saved[label][0]]
        print(f"{fmt}: reopened session shows {len(saved) - len(differing)} of {len(saved)} saved values")
        if not saved or differing:
            failures.append(f"{fmt}: reopened session differs in {', '.join(differing) or 'everything'}")

    # The formats agree on every value (VST3's 0...1 read against the LV2 range).
    agree = 0
    for label, (value, low, high) in lv2.get("saved", {}).items():
        vst3_value = vst3.get("saved", {}).get(label, (None,))[0]
        plain = None if vst3_value is None else low + vst3_value * (high - low)
        if plain is not None and abs(plain - value) <= 1e-5 * (high - low):
            agree += 1
        else:
            failures.append(f"{label}: LV2 shows {value}, VST3 shows {plain}")
        print(f"  {label:16} LV2 {value:<12.6g} VST3 {plain if plain is None else f'{plain:.6g}'}")
    print(f"formats agree on {agree} of {len(lv2.get('saved', {}))} controls")

    for failure in failures:
        print("FAILED: " + failure)
    sys.exit(1 if failures else 0)


if __name__ == "__main__":
    main()
