#!/usr/bin/env python3
"""Checks each line of a file of fmradio --json output against the schema.

    check_output.py SCHEMA LINES

Exit status 0 when every line is valid; otherwise each bad line and why on
standard error, and 1.
"""
import json
import sys

import jsonschema


def main():
    with open(sys.argv[1]) as f:
        schema = json.load(f)
    validator = jsonschema.Draft202012Validator(schema)
    bad = 0
    with open(sys.argv[2]) as f:
        for line in f:
            line = line.rstrip("\n")
            try:
                error = jsonschema.exceptions.best_match(validator.iter_errors(json.loads(line)))
                why = None if error is None else f"{error.json_path}: {error.message}"
            except json.JSONDecodeError as e:
                why = str(e)
            if why is not None:
                bad += 1
                print(f"{line}\n  {why}", file=sys.stderr)
    return 1 if bad else 0


if __name__ == "__main__":
    sys.exit(main())
