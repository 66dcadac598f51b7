#!/usr/bin/python3
"""Firmware routing-map generator.

Turns the one description of the firmware routing maps (YAML) into a C++
header of lookup tables: per map, its rows {packed field handle, route id}
sorted by handle, and the map object the remote routables look handles up
in. The lookup itself is hand-written (src/drivers/remote/firmwareRoutingMap.h);
a map is nothing but its rows.

Every map is checked before anything is written, and a failed check fails
the build:
  - the rows counted equal the `rows` the description states;
  - the (register, field) pairs of the rows are exactly those of the map's
    `handles` summary, a second transcription of the same table, so a row
    dropped, doubled or given the wrong register is caught;
  - no register.field twice, no route id twice within a map;
  - registers fit the handle's 25 bits, fields are 1 to 127 (no map has a
    whole-register entry), route ids fit 32 bits;
  - map names are C++ identifiers and appear once.

Usage: routemapgen.py [--check] --out FILE DESCRIPTION.yaml
"""

import argparse
import os
import re
import sys

import yaml


class DescriptionError(Exception):
    pass


MAX_REGISTER = (1 << 25) - 1
MAX_FIELD = 127


def pack(register, field):
    """The packed field handle: register in bits 0..24, field bits 0..4 in
    bits 27..31, field bit 5 in bit 26, field bit 6 in bit 25."""
    return (register | ((field & 31) << 27) | (((field >> 5) & 1) << 26) | (((field >> 6) & 1) << 25))


def number(text, where, what):
    if not re.fullmatch(r"[0-9]+", text):
        raise DescriptionError("%s: %s %r is not a decimal number" % (where, what, text))
    return int(text)


def span(text, where, what):
    """'a' or 'a..b' -> range."""
    parts = text.strip().split("..")
    if len(parts) == 1:
        first = last = number(parts[0].strip(), where, what)
    elif len(parts) == 2:
        first = number(parts[0].strip(), where, what)
        last = number(parts[1].strip(), where, what)
    else:
        raise DescriptionError("%s: cannot read %s %r" % (where, what, text))
    if last < first:
        raise DescriptionError("%s: %s %r runs backwards" % (where, what, text))
    return range(first, last + 1)


def summary_pairs(text, where):
    """'1: 1..32; 2: 1..16; 0..23: 1' -> set of (register, field)."""
    pairs = set()
    for entry in text.split(";"):
        entry = entry.strip()
        if not entry:
            continue
        if ":" not in entry:
            raise DescriptionError("%s: handles entry %r has no 'registers: fields'" % (where, entry))
        registers, fields = entry.split(":", 1)
        for register in span(registers, where, "register"):
            for item in fields.split(","):
                for field in span(item, where, "field"):
                    if (register, field) in pairs:
                        raise DescriptionError("%s: handles name %d.%d twice" % (where, register, field))
                    pairs.add((register, field))
    return pairs


ROW = re.compile(r"([0-9]+)\.([0-9]+)\s+(0[xX][0-9A-Fa-f]+|[0-9]+)")


def route_rows(text, where):
    """Lines of 'register.field id' pairs ('#' starts a comment) -> list of
    (register, field, route id, line), in the description's order."""
    rows = []
    for number_, line in enumerate(text.splitlines(), 1):
        body = line.split("#", 1)[0]
        position = 0
        for match in ROW.finditer(body):
            if body[position:match.start()].strip():
                raise DescriptionError("%s, routes line %d: cannot read %r" %
                                       (where, number_, body[position:match.start()].strip()))
            position = match.end()
            register, field, route = int(match.group(1)), int(match.group(2)), int(match.group(3), 0)
            rows.append((register, field, route, number_))
        if body[position:].strip():
            raise DescriptionError("%s, routes line %d: cannot read %r" % (where, number_, body[position:].strip()))
    return rows


def check_map(entry, index):
    where = "map %d" % (index + 1)
    if not isinstance(entry, dict):
        raise DescriptionError("%s: not a mapping" % where)
    unknown = set(entry) - {"name", "rows", "handles", "routes"}
    if unknown:
        raise DescriptionError("%s: unknown keys %s" % (where, ", ".join(sorted(unknown))))
    for key in ("name", "rows", "handles", "routes"):
        if key not in entry:
            raise DescriptionError("%s: no %r" % (where, key))
    name = entry["name"]
    if not isinstance(name, str) or not re.fullmatch(r"[A-Za-z_][A-Za-z0-9_]*", name):
        raise DescriptionError("%s: name %r is no C++ identifier" % (where, name))
    where = name
    stated = entry["rows"]
    if not isinstance(stated, int) or isinstance(stated, bool) or stated <= 0:
        raise DescriptionError("%s: rows %r is not a positive count" % (where, stated))
    if not isinstance(entry["handles"], str) or not isinstance(entry["routes"], str):
        raise DescriptionError("%s: handles and routes are text" % where)

    rows = route_rows(entry["routes"], where)
    seen = {}
    ids = {}
    for register, field, route, line in rows:
        at = "%s, routes line %d, %d.%d" % (where, line, register, field)
        if register > MAX_REGISTER:
            raise DescriptionError("%s: register beyond the handle's 25 bits" % at)
        if field == 0:
            raise DescriptionError("%s: field 0 is the whole register, which no map routes" % at)
        if field > MAX_FIELD:
            raise DescriptionError("%s: field beyond 127" % at)
        if route > 0xFFFFFFFF:
            raise DescriptionError("%s: route id 0x%X does not fit 32 bits" % (at, route))
        if (register, field) in seen:
            raise DescriptionError("%s: stated twice (first on routes line %d)" % (at, seen[(register, field)]))
        seen[(register, field)] = line
        if route in ids:
            raise DescriptionError("%s: route id 0x%08X is %d.%d's too" % (at, route, ids[route][0], ids[route][1]))
        ids[route] = (register, field)

    if len(rows) != stated:
        raise DescriptionError("%s: %d rows, the description states %d" % (where, len(rows), stated))
    expected = summary_pairs(entry["handles"], where)
    missing = sorted(expected - set(seen))
    extra = sorted(set(seen) - expected)
    if missing or extra:
        text = []
        if missing:
            text.append("no row for %s" % ", ".join("%d.%d" % p for p in missing))
        if extra:
            text.append("rows outside the handles: %s" % ", ".join("%d.%d" % p for p in extra))
        raise DescriptionError("%s: %s" % (where, "; ".join(text)))
    return name, sorted((pack(r, f), route, r, f) for r, f, route, _ in rows)


def load(path):
    with open(path) as f:
        try:
            document = yaml.safe_load(f)
        except yaml.YAMLError as e:
            raise DescriptionError("not YAML: %s" % e)
    if not isinstance(document, dict) or set(document) != {"maps"} or not isinstance(document["maps"], list):
        raise DescriptionError("the description is one key, 'maps', holding a list")
    maps = []
    names = set()
    for index, entry in enumerate(document["maps"]):
        name, rows = check_map(entry, index)
        if name in names:
            raise DescriptionError("%s: described twice" % name)
        names.add(name)
        maps.append((name, rows))
    if not maps:
        raise DescriptionError("no maps")
    return maps


def render(maps, description):
    out = []
    out.append("// Generated by tools/routemapgen from %s. Do not edit: change the" % description)
    out.append("// description and build.")
    out.append("#pragma once")
    out.append("")
    out.append("#include <cstdint>")
    out.append("")
    out.append('#include "drivers/remote/firmwareRoutingMap.h"')
    out.append("")
    out.append("namespace nVQTESSL100 {")
    out.append("")
    out.append("namespace nFirmwareRouteRows {")
    for name, rows in maps:
        out.append("// register.field -> route id, by handle.")
        out.append("inline constexpr tFirmwareRoute %s[%d] = {" % (name, len(rows)))
        for handle, route, register, field in rows:
            out.append("    {0x%08Xu, 0x%08Xu},  // %d.%d" % (handle, route, register, field))
        out.append("};")
    out.append("}  // namespace nFirmwareRouteRows")
    out.append("")
    for name, rows in maps:
        out.append('inline constexpr tFirmwareRoutingMap %s{"%s", nFirmwareRouteRows::%s, %d};' %
                   (name, name, name, len(rows)))
    out.append("")
    out.append("// Every map, in the description's order.")
    out.append("inline constexpr const tFirmwareRoutingMap* kFirmwareRoutingMaps[%d] = {" % len(maps))
    for name, _ in maps:
        out.append("    &%s," % name)
    out.append("};")
    out.append("")
    out.append("}  // namespace nVQTESSL100")
    out.append("")
    return "\n".join(out)


def main():
    parser = argparse.ArgumentParser(description="firmware routing maps from their description")
    parser.add_argument("--out", required=True, help="the header to write")
    parser.add_argument("--check", action="store_true", help="check only, write nothing")
    parser.add_argument("description")
    args = parser.parse_args()
    try:
        maps = load(args.description)
    except (DescriptionError, OSError) as e:
        sys.stderr.write("%s: %s\n" % (args.description, e))
        return 1
    if args.check:
        return 0
    text = render(maps, os.path.basename(args.description))
    os.makedirs(os.path.dirname(os.path.abspath(args.out)), exist_ok=True)
    with open(args.out, "w") as f:
        f.write(text)
    return 0


if __name__ == "__main__":
    sys.exit(main())
