#!/usr/bin/env python3
"""Picks the few fuzzed inputs that add most to a target's corpus.

libFuzzer's merge records the features each input reaches; from that, this
keeps corpus/<target>/ as it is and copies in, one at a time, the input that
adds the most features not reached yet, until COUNT are added or none adds
anything. Inputs keep libFuzzer's names (their SHA-1).
Usage: python3 fuzz/pick_inputs.py FUZZER_BINARY TARGET FUZZED_CORPUS [COUNT]
"""
import os
import shutil
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))


def features_by_file(fuzzer, folders):
    with tempfile.TemporaryDirectory() as work:
        control = os.path.join(work, 'control')
        out = os.path.join(work, 'out')
        os.mkdir(out)
        env = dict(os.environ, ANDROID_LOG_MIN='F')
        subprocess.run([fuzzer, '-merge=1', '-merge_control_file=' + control, out] + folders,
                       env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, check=True)
        with open(control) as f:
            lines = f.read().splitlines()
    count = int(lines[0])
    names = lines[2:2 + count]
    features = {}
    for line in lines[2 + count:]:
        parts = line.split()
        if parts and parts[0] == 'FT':
            features[names[int(parts[1])]] = set(parts[2:])
    return features


def main():
    fuzzer, target, fuzzed = sys.argv[1], sys.argv[2], sys.argv[3]
    limit = int(sys.argv[4]) if len(sys.argv) > 4 else 20
    corpus = os.path.join(HERE, 'corpus', target)
    features = features_by_file(fuzzer, [corpus, fuzzed])
    kept = {name for name in features if os.path.dirname(name) == corpus}
    reached = set().union(*(features[name] for name in kept)) if kept else set()
    candidates = {name: f for name, f in features.items() if name not in kept}
    for _ in range(limit):
        best = max(candidates, key=lambda name: len(candidates[name] - reached), default=None)
        if best is None or not candidates[best] - reached:
            break
        gain = len(candidates[best] - reached)
        reached |= candidates.pop(best)
        shutil.copy(best, os.path.join(corpus, os.path.basename(best)))
        print(f'{os.path.basename(best)}: {gain} new features')


if __name__ == '__main__':
    main()
