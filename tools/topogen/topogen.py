#!/usr/bin/python3
"""Routing-topography generator.

Turns the description of one routing topography (YAML, one topography per
file: its vertices, terminal sets, routes and per-routable component records)
into the two zlib streams the module carries, the graph and the components,
with their sizes and the component table. See README.md for the format of
the descriptions and of the two streams.

Every description is checked before anything is written; a failed check fails
the build with the file and what is wrong:
  - the topography is one of the twelve, with its vertex count, its tag table
    and its terminal-set name table;
  - every vertex name is unique, every terminal set is in the name table,
    every tag indexes the tag table;
  - the routable slices are the topography's, in order, first record and
    count as the routing device expects, without overlap or gap;
  - every handle is in its routable's register table (a writable register of
    the routable's block, a field the register has, a value the field holds)
    or among its route ids; every value is in the component table;
  - the component table has its expected length and begins 8, 0, 1, 2, 3, 4;
  - every route joins two vertices through a record of a routable that exists.

Usage: topogen.py --out DIR --maps DIR [--corpus DIR] DESCRIPTION.yaml...
       topogen.py --check --maps DIR DESCRIPTION.yaml...
"""

import argparse
import os
import re
import struct
import sys
import zlib

import yaml

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "regmapgen"))
import regmapgen  # noqa: E402  (the register maps' loader and expression language)

DescriptionError = regmapgen.DescriptionError

VERSION = 0x01004012
GRAPH_MAGIC = 0x47545156       # "VQTG", little-endian in the stream
COMPONENTS_MAGIC = 0x43545156  # "VQTC"
PAIR_BYTES = 8
NO_SET = 0xFF
PLACEHOLDER = "TOVThisIsNotATerminalSet"


def tag(text):
    return int.from_bytes(text.encode("ascii"), "big")


TAG_TABLES = {
    "usbNoTIBL": [0, "ukwn", "ukwn", 17, 1, 2, 7, 18, 19, 20, 3, 4, 5, 6, "trig", "pdsa", "pdsb", "trig", "tpxs",
                  "pdsc"],
    "pxie": [0, "ukwn", "ukwn", 17, "trig", "tpxi", "trig", "tpxs", "trig", "pdsa", "pdsb", "pdsc", 1, 2, 7, 18, 19,
             20, "tscd", 3, 4, 5, 6],
    "tibl": [0, "ukwn", "ukwn", 17, "trig", "zibl", 1, 2, 7, 18, 19, 20, 3, 4, 5, 6, "trig", "pdsa", "pdsb", "trig",
             "tpxs", "pdsc"],
    "eduLAB": [0, "ukwn", "ukwn", 1, 2, 3, 4, 5, 6, "trig", "pdsa", "pdsb", 17, "trig", "tpxs", "pdsc", 7, 18, 19, 20],
}

STAR = {25: "TOVDSTARTRIGC", 26: "TOVDSTARTRIGB", 27: "TOVDSTARTRIGA", 30: "TOVSTARTRIG"}


def name_table(names):
    table = [PLACEHOLDER] * 32
    for bit, text in enumerate(names):
        table[bit] = text
    for bit, text in STAR.items():
        table[bit] = text
    return table


NAME_TABLES = {
    "standard": name_table(["AI", "AO", "APFI0", "APFI1", "ATRIG", "CTR0", "CTR1", "CTR2", "CTR3", "DI", "DO", "IT0",
                            "IT1", "TRIGBUS"]),
    "beryl": name_table(["AI", "AO", "APFI0", "ATRIG", "CTR0", "CTR1", "CTR2", "CTR3", "DI", "DO", "IT0", "IT1",
                         "TRIGBUS"]),
    "eduLAB": name_table(["AI", "AO", "ATRIG", "CTR0", "CTR1", "CTR2", "CTR3", "triggers/DI", "triggers/DO",
                          "triggers/IT0", "triggers/IT1"]),
}

# What each routable takes: route ids (the input and output paths, the PLL)
# or (block map, register-table size) for the register-backed routables.
INPUT_ROUTES = list(range(13)) + [15]
KINDS = {
    "input": ("routes", INPUT_ROUTES),
    "output": ("routes", list(range(8))),
    "pll": ("routes", list(range(4))),
    "brdServices": ("map", ("tBrdServices", 48)),
    "counter": ("map", ("tCounter", 28)),
    "inTimer": ("map", ("tInTimer", 22)),
    "triggers": ("map", ("tTriggers", 101)),
    "none": ("none", None),
}

# Routable slots: (name, kind, first record, count).
STANDARD_SLICES = [("ai", "input", 0, 16), ("ao", "output", 16, 8), ("brdServices", "brdServices", 24, 3),
                   ("ctr0", "counter", 27, 10), ("ctr1", "counter", 37, 10), ("ctr2", "counter", 47, 10),
                   ("ctr3", "counter", 57, 10), ("di", "input", 67, 10), ("do", "output", 77, 8),
                   ("inTimer", "inTimer", 85, 1), ("pll", "pll", 86, 2), ("triggers", "triggers", 88, 52)]
EDULAB_SLICES = [("ai", "input", 0, 15), ("ao", "output", 15, 8), ("brdServices", "brdServices", 23, 3),
                 ("ctr0", "counter", 26, 10), ("ctr1", "counter", 36, 10), ("none5", "none", 46, 10),
                 ("none6", "none", 56, 10), ("inTimer", "inTimer", 66, 1), ("pll", "pll", 67, 2),
                 ("triggers", "triggers", 69, 48)]

# The twelve: vertex count, tag table, name table, slices, component-table length.
TOPOGRAPHIES = {
    "nnotiblOnyx::tTopography": (255, "usbNoTIBL", "standard", STANDARD_SLICES, 843),
    "nPXIQuartz::tTopography": (236, "pxie", "standard", STANDARD_SLICES, 843),
    "nPXIOnyx::tTopography": (228, "pxie", "standard", STANDARD_SLICES, 843),
    "nPXIGarnetSinglePFIPort::tTopography": (292, "pxie", "standard", STANDARD_SLICES, 843),
    "nPXIGarnetTwoPFIPort::tTopography": (228, "pxie", "standard", STANDARD_SLICES, 843),
    "nPXIBeryl::tTopography": (260, "pxie", "beryl", STANDARD_SLICES, 841),
    "nTIBLQuartz::tTopography": (262, "tibl", "standard", STANDARD_SLICES, 843),
    "nTIBLOnyx::tTopography": (254, "tibl", "standard", STANDARD_SLICES, 843),
    "nTIBLGarnetSinglePFIPort::tTopography": (318, "tibl", "standard", STANDARD_SLICES, 843),
    "nEduLab::tTopography": (459, "eduLAB", "eduLAB", EDULAB_SLICES, 646),
    "nusbnoTIBLQuartz::tTopography": (264, "usbNoTIBL", "standard", STANDARD_SLICES, 843),
    "nusbTIBLQuartz::tTopography": (264, "tibl", "standard", STANDARD_SLICES, 843),
}

TOP_KEYS = {"topography", "tags", "names", "vertex_count", "vertices", "slices", "component_table", "routes",
            "comment"}
LOOP = re.compile(r"^\s*([a-z])\s*=\s*(.+?)\s*\.\.\s*(.+?)\s*$")
PLACE = re.compile(r"\{([^{}]+)\}")


def loop_values(entry, where):
    """The loop variable bindings of an entry: [{}] without 'for'."""
    text = entry.get("for")
    if text is None:
        return [{}]
    match = LOOP.match(str(text))
    if not match:
        raise DescriptionError("%s: 'for' must read 'k=FIRST..LAST', not %r" % (where, text))
    name, lo, hi = match.group(1), match.group(2), match.group(3)
    lo, hi = regmapgen.evaluate(lo, {}, where), regmapgen.evaluate(hi, {}, where)
    if hi < lo:
        raise DescriptionError("%s: empty range %r" % (where, text))
    return [{name: k} for k in range(lo, hi + 1)]


def expand(text, variables, where):
    return PLACE.sub(lambda m: str(regmapgen.evaluate(m.group(1), variables, where)), str(text))


def number(value, variables, where):
    if isinstance(value, bool):
        raise DescriptionError("%s: %r is not a number" % (where, value))
    if isinstance(value, int):
        return value
    return regmapgen.evaluate(str(value), variables, where)


class Checker:
    def __init__(self, maps_dir):
        self.maps_dir = maps_dir
        self.cache = {}

    def register_table(self, map_name):
        path = os.path.join(self.maps_dir, map_name + ".yaml")
        return regmapgen.load_map(path, [self.maps_dir], self.cache)

    def handle(self, kind, raw, variables, where):
        """The packed handle of one pair's handle entry, checked; the field
        mask (shifted down) that its value must fit, or None."""
        family, what = KINDS[kind]
        if family == "routes":
            route = number(raw, variables, where)
            if route not in what:
                raise DescriptionError("%s: route id %d is not one the %s routable takes" % (where, route, kind))
            return route, None
        if family == "none":
            raise DescriptionError("%s: a place without a routable takes no settings" % where)
        map_name, table_size = what
        text = str(raw)
        if ":" not in text:
            raise DescriptionError("%s: a %s handle reads 'REGISTER:FIELD', not %r" % (where, kind, raw))
        reg_text, field_text = text.split(":", 1)
        register = regmapgen.evaluate(reg_text, variables, where)
        field = regmapgen.evaluate(field_text, variables, where)
        block = self.register_table(map_name)
        if not 0 <= register < table_size or register >= len(block.registers):
            raise DescriptionError("%s: register %d is outside the %s routable's register table (%d of %s)"
                                   % (where, register, kind, table_size, map_name))
        entry = block.registers[register]
        if "w" not in entry.kind:
            raise DescriptionError("%s: register %d of %s is not writable" % (where, register, map_name))
        if not 0 <= field < len(entry.fields) or entry.fields[field][0] == 0:
            raise DescriptionError("%s: register %d of %s has no field %d" % (where, register, map_name, field))
        mask, shift = entry.fields[field][0], entry.fields[field][1]
        return regmapgen.make_handle(register, field), mask >> shift


class Topography:
    pass


def load(path, checker):
    where = os.path.basename(path)
    with open(path) as handle:
        data = yaml.safe_load(handle)
    if not isinstance(data, dict):
        raise DescriptionError("%s: not a topography description" % where)
    unknown = set(data) - TOP_KEYS
    if unknown:
        raise DescriptionError("%s: unknown keys %s" % (where, ", ".join(sorted(unknown))))
    t = Topography()
    t.path = path
    t.name = data.get("topography")
    if t.name not in TOPOGRAPHIES:
        raise DescriptionError("%s: %r is not one of the twelve topographies" % (where, t.name))
    vertex_count, tags, names, slices, table_length = TOPOGRAPHIES[t.name]
    if data.get("tags") != tags:
        raise DescriptionError("%s: %s uses tag table %s, not %r" % (where, t.name, tags, data.get("tags")))
    if data.get("names") != names:
        raise DescriptionError("%s: %s uses name table %s, not %r" % (where, t.name, names, data.get("names")))
    t.tags = [tag(v) if isinstance(v, str) else v for v in TAG_TABLES[tags]]
    t.names = NAME_TABLES[names]
    t.slices = slices

    # Vertices.
    t.vertices = []
    index_of = {}
    for n, entry in enumerate(data.get("vertices") or []):
        ewhere = "%s vertex entry %d" % (where, n)
        if not isinstance(entry, dict) or set(entry) - {"for", "name", "set", "tag"}:
            raise DescriptionError("%s: a vertex entry has for, name, set and tag" % ewhere)
        for variables in loop_values(entry, ewhere):
            name = expand(entry.get("name", ""), variables, ewhere)
            if not 0 < len(name.encode()) < 64:
                raise DescriptionError("%s: vertex name %r must have 1 to 63 bytes" % (ewhere, name))
            if name in index_of:
                raise DescriptionError("%s: vertex %r twice" % (ewhere, name))
            terminal_set = NO_SET
            if entry.get("set") is not None:
                set_name = expand(entry["set"], variables, ewhere)
                if set_name == PLACEHOLDER or set_name not in t.names:
                    raise DescriptionError("%s: %r is not a terminal set of the %s name table"
                                           % (ewhere, set_name, names))
                terminal_set = t.names.index(set_name)
            vertex_tag = number(entry.get("tag", 0), variables, ewhere)
            if not 0 <= vertex_tag < len(t.tags):
                raise DescriptionError("%s: tag %d is outside the %s tag table (%d entries)"
                                       % (ewhere, vertex_tag, tags, len(t.tags)))
            index_of[name] = len(t.vertices)
            t.vertices.append((name, terminal_set, vertex_tag))
    if len(t.vertices) != vertex_count:
        raise DescriptionError("%s: %s has %d vertices, the description gives %d"
                               % (where, t.name, vertex_count, len(t.vertices)))

    # Component table.
    table = data.get("component_table") or {}
    if not isinstance(table, dict) or set(table) - {"pair_bytes", "values"}:
        raise DescriptionError("%s: component_table has pair_bytes and values" % where)
    t.table = [regmapgen.parse_int(table.get("pair_bytes"), where + " pair_bytes")] + \
        regmapgen.parse_id_list(table.get("values", ""), where + " component_table")
    if len(t.table) != table_length:
        raise DescriptionError("%s: the component table of %s has %d entries, the description gives %d"
                               % (where, t.name, table_length, len(t.table)))
    if t.table[:6] != [PAIR_BYTES, 0, 1, 2, 3, 4]:
        raise DescriptionError("%s: the component table must begin 8, 0, 1, 2, 3, 4" % where)
    value_index = {}
    for k, value in enumerate(t.table[1:]):
        value_index.setdefault(value, k)

    # Slices and their records.
    given = data.get("slices") or {}
    if not isinstance(given, dict) or list(given) != [s[0] for s in slices]:
        raise DescriptionError("%s: slices must name %s in that order" % (where, ", ".join(s[0] for s in slices)))
    t.records = []
    t.slice_of = {}
    expected_first = 0
    for place, (slot, kind, first, count) in enumerate(slices):
        entry = given[slot] or {}
        swhere = "%s slice %s" % (where, slot)
        if set(entry) - {"first", "count", "each", "records"}:
            raise DescriptionError("%s: a slice has first, count and each or records" % swhere)
        stated_first = regmapgen.parse_int(entry.get("first"), swhere + " first")
        stated_count = regmapgen.parse_int(entry.get("count"), swhere + " count")
        if stated_first != expected_first:
            raise DescriptionError("%s: first record %d overlaps or leaves a gap after the slice before (%d)"
                                   % (swhere, stated_first, expected_first))
        if (stated_first, stated_count) != (first, count):
            raise DescriptionError("%s: the routing device takes records %d..%d, the description gives %d..%d"
                                   % (swhere, first, first + count - 1, stated_first,
                                      stated_first + stated_count - 1))
        expected_first = first + count
        if "each" in entry and "records" in entry:
            raise DescriptionError("%s: each or records, not both" % swhere)
        if "records" in entry:
            raw_records = entry["records"] or []
            if len(raw_records) != count:
                raise DescriptionError("%s: %d records, the slice has %d" % (swhere, len(raw_records), count))
            templates = [(r, {"k": k}) for k, r in enumerate(raw_records)]
        else:
            templates = [(entry.get("each") or [], {"k": k}) for k in range(count)]
        for k, (pairs, variables) in enumerate(templates):
            rwhere = "%s record %d" % (swhere, k)
            record = []
            for pair in pairs:
                if not isinstance(pair, list) or len(pair) != 2:
                    raise DescriptionError("%s: a setting is [handle, value]" % rwhere)
                handle, limit = checker.handle(kind, pair[0], variables, rwhere)
                value = number(pair[1], variables, rwhere)
                if limit is not None and not 0 <= value <= limit:
                    raise DescriptionError("%s: value %d does not fit the field (at most %d)" % (rwhere, value, limit))
                if value not in value_index:
                    raise DescriptionError("%s: value %d is not in the component table" % (rwhere, value))
                record.append((handle, value_index[value]))
            t.records.append(record)
        t.slice_of[slot] = (place, kind, count)

    # Routes.
    t.edges = []
    for n, entry in enumerate(data.get("routes") or []):
        ewhere = "%s route entry %d" % (where, n)
        if not isinstance(entry, dict) or set(entry) - {"for", "from", "to", "via", "record"}:
            raise DescriptionError("%s: a route has for, from, to, via and record" % ewhere)
        for variables in loop_values(entry, ewhere):
            ends = []
            for key in ("from", "to"):
                name = expand(entry.get(key, ""), variables, ewhere)
                if name not in index_of:
                    raise DescriptionError("%s: no vertex %r" % (ewhere, name))
                ends.append(index_of[name])
            via = entry.get("via")
            if via not in t.slice_of:
                raise DescriptionError("%s: no routable %r" % (ewhere, via))
            place, kind, count = t.slice_of[via]
            if kind == "none":
                raise DescriptionError("%s: the place %s has no routable" % (ewhere, via))
            record = number(entry.get("record", 0), variables, ewhere)
            if not 0 <= record < count:
                raise DescriptionError("%s: record %d is outside the %s slice (%d records)"
                                       % (ewhere, record, via, count))
            t.edges.append((ends[0], ends[1], place, record))
    return t


def graph_bytes(t):
    out = bytearray(struct.pack("<IIII", GRAPH_MAGIC, VERSION, len(t.vertices), len(t.edges)))
    for name, terminal_set, vertex_tag in t.vertices:
        encoded = name.encode()
        out += struct.pack("<BBB", terminal_set, vertex_tag, len(encoded)) + encoded
    for source, target, place, record in t.edges:
        out += struct.pack("<HHBB", source, target, place, record)
    return bytes(out)


def component_bytes(t):
    out = bytearray(struct.pack("<III", COMPONENTS_MAGIC, VERSION, len(t.records)))
    for record in t.records:
        out += struct.pack("<I", len(record))
        for handle, value in record:
            out += struct.pack("<II", handle, value)
    return bytes(out)


def compress(data):
    stream = zlib.compress(data, 9)
    assert stream[:2] == b"\x78\xda"
    return stream


def symbol(t):
    return t.name.split("::")[0]


def c_bytes(data):
    lines = []
    for at in range(0, len(data), 20):
        lines.append("    " + ", ".join("0x%02X" % b for b in data[at:at + 20]) + ",")
    return "\n".join(lines)


def c_words(words):
    lines = []
    for at in range(0, len(words), 12):
        lines.append("    " + ", ".join("%du" % w for w in words[at:at + 12]) + ",")
    return "\n".join(lines)


def emit(t, graph, components):
    name = symbol(t)
    return """// Generated by tools/topogen from %s; do not edit.
#pragma once

#include <cstdint>

namespace nTopographyData::%s {

inline constexpr uint32_t kVertexCount = %du;
inline constexpr uint32_t kRecordCount = %du;
inline constexpr uint32_t kRouteCount = %du;
inline constexpr uint32_t kGraphInflatedSize = %du;
inline constexpr uint32_t kComponentsInflatedSize = %du;

inline constexpr unsigned char kGraph[] = {
%s
};
inline constexpr unsigned char kComponents[] = {
%s
};
inline constexpr uint32_t kComponentTable[] = {
%s
};

}  // namespace nTopographyData::%s
""" % (os.path.basename(t.path), name, len(t.vertices), len(t.records), len(t.edges), len(graph_bytes(t)),
       len(component_bytes(t)), c_bytes(graph), c_bytes(components), c_words(t.table), name)


def write_if_changed(path, data, binary=False):
    mode = "rb" if binary else "r"
    if os.path.exists(path):
        with open(path, mode) as handle:
            if handle.read() == data:
                return
    with open(path, "wb" if binary else "w") as handle:
        handle.write(data)


def main(argv):
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--out")
    parser.add_argument("--maps", required=True, help="folder of the register-map descriptions")
    parser.add_argument("--corpus", help="folder to write the streams to as seeds of the topography fuzz target")
    parser.add_argument("--check", action="store_true", help="check only, write nothing")
    parser.add_argument("descriptions", nargs="+")
    args = parser.parse_args(argv)
    checker = Checker(args.maps)
    try:
        topographies = [load(path, checker) for path in args.descriptions]
    except DescriptionError as error:
        print("topogen: %s" % error, file=sys.stderr)
        return 1
    seen = set()
    for t in topographies:
        if t.name in seen:
            print("topogen: %s is described twice" % t.name, file=sys.stderr)
            return 1
        seen.add(t.name)
    if args.check:
        return 0
    for t in topographies:
        graph, components = compress(graph_bytes(t)), compress(component_bytes(t))
        if args.out:
            os.makedirs(args.out, exist_ok=True)
            write_if_changed(os.path.join(args.out, symbol(t) + ".h"), emit(t, graph, components))
        if args.corpus:
            # The topography fuzz target's form: a mode byte (bit 0
            # components, bit 1 content to compress, bit 2 the student
            # device's tables), the declared size, the payload.
            os.makedirs(args.corpus, exist_ok=True)
            student = 4 if t.names == NAME_TABLES["eduLAB"] else 0
            raw_graph, raw_components = graph_bytes(t), component_bytes(t)
            seeds = {"graph": (0, len(raw_graph), graph), "components": (1, len(raw_components), components),
                     "graph-content": (2, 0, raw_graph), "components-content": (3, 0, raw_components)}
            for suffix, (mode, size, payload) in seeds.items():
                seed = struct.pack("<BI", mode | student, size) + payload
                write_if_changed(os.path.join(args.corpus, "%s-%s" % (symbol(t), suffix)), seed, binary=True)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
