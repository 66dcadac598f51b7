#!/usr/bin/python3
"""Register-map generator.

Turns register-map description files (YAML, one map per file) into the C++
classes of the maps: one header with the map class, its register classes and
their inline accessors, and one source with the map's layout tables and its
construction. The behaviour lives in the engine (src/qtm3/engine/registerMap.h); a
map is nothing but its layout and the names its users call.

Every description is checked before anything is written, and a failed check
fails the build:
  - field ids: derived from the bit ranges by the one numbering rule (count
    up from bit 0; each defined range takes the next id, each run of
    undefined bits below or between ranges takes one reserved id, or several
    where the file states it in pieces, a run above the last range takes
    none) and compared with the ids the file states;
  - fields neither overlap nor exceed the register's width; pulse bits lie
    inside it;
  - offsets are aligned to the register's width and lie inside the block's
    window, outside the windows of embedded blocks (outside the registers of
    a block that overlays the window);
  - register ids run from 0 without gaps or repeats;
  - the counts the file states (registers, classes, arrays, field counts, the
    registers dirty after reset) equal what the description defines.

Usage: regmapgen.py --out DIR --prefix P [--search DIR]... [--catalog FILE
                    [--catalog-symbol NAME]] DESCRIPTION.yaml...
"""

import argparse
import ast
import os
import re
import sys

import yaml


class DescriptionError(Exception):
    pass


# ---------------------------------------------------------------------------
# Small expression language of the field entries: integers, one loop
# variable, + - * and parentheses.

def evaluate(text, variables, where):
    try:
        tree = ast.parse(text.strip(), mode="eval")
    except SyntaxError:
        raise DescriptionError("%s: cannot read expression %r" % (where, text))

    def walk(node):
        if isinstance(node, ast.Expression):
            return walk(node.body)
        if isinstance(node, ast.Constant) and isinstance(node.value, int):
            return node.value
        if isinstance(node, ast.Name) and node.id in variables:
            return variables[node.id]
        if isinstance(node, ast.UnaryOp) and isinstance(node.op, ast.USub):
            return -walk(node.operand)
        if isinstance(node, ast.BinOp) and isinstance(node.op, (ast.Add, ast.Sub, ast.Mult)):
            left, right = walk(node.left), walk(node.right)
            if isinstance(node.op, ast.Add):
                return left + right
            if isinstance(node.op, ast.Sub):
                return left - right
            return left * right
        raise DescriptionError("%s: expression %r may use only integers, %s, + - * and ()"
                               % (where, text, ", ".join(sorted(variables)) or "no variable"))

    return walk(tree)


def parse_int(value, where):
    if isinstance(value, bool):
        raise DescriptionError("%s: %r is not a number" % (where, value))
    if isinstance(value, int):
        return value
    if isinstance(value, str):
        try:
            return int(value.strip(), 0)
        except ValueError:
            pass
    raise DescriptionError("%s: %r is not a number" % (where, value))


def parse_id_list(text, where):
    """'2, 4, 7..9' -> [2, 4, 7, 8, 9]"""
    if isinstance(text, list):
        return [parse_int(v, where) for v in text]
    ids = []
    for part in str(text).split(","):
        part = part.strip()
        if not part:
            continue
        if ".." in part:
            lo, hi = part.split("..")
            ids.extend(range(parse_int(lo, where), parse_int(hi, where) + 1))
        else:
            ids.append(parse_int(part, where))
    return ids


LOOP = re.compile(r"^\s*([a-z])\s*=\s*([0-9]+)\s*\.\.\s*([0-9]+)\s*:(.*)$", re.S)
NAME = re.compile(r"^(.*?)\s*@([A-Za-z_][A-Za-z0-9_]*)\s*$", re.S)


def parse_bits(text, variables, where):
    if ".." in text:
        lo, hi = text.split("..", 1)
        return evaluate(lo, variables, where), evaluate(hi, variables, where)
    bit = evaluate(text, variables, where)
    return bit, bit


def parse_fields(text, where):
    """Returns (defined, reserved): defined {id: (lo, hi, name)},
    reserved {id: (lo, hi) or None}."""
    defined, reserved = {}, {}
    if text is None:
        return defined, reserved
    if isinstance(text, list):
        text = ";".join(str(s) for s in text)
    for entry in str(text).split(";"):
        if not entry.strip():
            continue
        loop = LOOP.match(entry)
        if loop:
            var, first, last, body = loop.group(1), int(loop.group(2)), int(loop.group(3)), loop.group(4)
            rounds = [{var: v} for v in range(first, last + 1)]
        else:
            body, rounds = entry, [{}]
        for variables in rounds:
            for item in body.split(","):
                if not item.strip():
                    continue
                if ":" not in item:
                    raise DescriptionError("%s: field entry %r has no 'id: bits'" % (where, item.strip()))
                id_text, bits_text = item.split(":", 1)
                field_id = evaluate(id_text, variables, where)
                name = None
                named = NAME.match(bits_text)
                if named:
                    bits_text, name = named.group(1), named.group(2)
                bits_text = bits_text.strip()
                if field_id in defined or field_id in reserved:
                    raise DescriptionError("%s: field %d stated twice" % (where, field_id))
                if field_id < 1 or field_id > 127:
                    raise DescriptionError("%s: field id %d outside 1..127" % (where, field_id))
                if bits_text.startswith("reserved"):
                    rest = bits_text[len("reserved"):].strip()
                    if rest:
                        if not (rest.startswith("(") and rest.endswith(")")):
                            raise DescriptionError("%s: cannot read %r" % (where, bits_text))
                        reserved[field_id] = parse_bits(rest[1:-1], variables, where)
                    else:
                        reserved[field_id] = None
                else:
                    lo, hi = parse_bits(bits_text, variables, where)
                    defined[field_id] = (lo, hi, name)
    return defined, reserved


def derive_fields(defined, reserved, width, where):
    """Checks the stated ids against the numbering rule; returns the field
    table [(mask, shift, name)] for ids 1 .. count - 1."""
    ranges = sorted(((lo, hi, fid, name) for fid, (lo, hi, name) in defined.items()), key=lambda r: r[0])
    for lo, hi, fid, _ in ranges:
        if lo < 0 or hi < lo:
            raise DescriptionError("%s: field %d has bits %d..%d" % (where, fid, lo, hi))
        if hi >= width:
            raise DescriptionError("%s: field %d (bits %d..%d) exceeds the register's %d bits"
                                   % (where, fid, lo, hi, width))
    for (lo_a, hi_a, id_a, _), (lo_b, hi_b, id_b, _) in zip(ranges, ranges[1:]):
        if lo_b <= hi_a:
            raise DescriptionError("%s: fields %d (bits %d..%d) and %d (bits %d..%d) overlap"
                                   % (where, id_a, lo_a, hi_a, id_b, lo_b, hi_b))
    table = {}
    next_id, position = 1, 0
    for lo, hi, fid, name in ranges:
        if lo > position:
            # A run may be split into several reserved ids, each stated with
            # the piece it covers, the pieces in id order from the run's
            # first bit; the last piece ends where the run does. A piece
            # that ends early is a split only when the next id is stated
            # reserved too; otherwise it is a reserved id over the wrong bits.
            start = position
            piece = reserved.get(next_id)
            while piece is not None and piece[0] == start and piece[1] < lo - 1 and next_id + 1 in reserved:
                table[next_id] = ("reserved", start, piece[1])
                start = piece[1] + 1
                next_id += 1
                piece = reserved.get(next_id)
            table[next_id] = ("reserved", start, lo - 1)
            next_id += 1
        table[next_id] = ("field", lo, hi, fid, name)
        next_id += 1
        position = hi + 1
    for derived_id, entry in table.items():
        if entry[0] == "field":
            _, lo, hi, stated, _ = entry
            if stated != derived_id:
                raise DescriptionError("%s: bits %d..%d are field %d by the numbering rule, stated as field %d"
                                       % (where, lo, hi, derived_id, stated))
        else:
            _, lo, hi = entry
            if derived_id not in reserved:
                raise DescriptionError("%s: bits %d..%d take reserved id %d by the numbering rule, not stated"
                                       % (where, lo, hi, derived_id))
            stated = reserved[derived_id]
            if stated is not None and stated != (lo, hi):
                raise DescriptionError("%s: reserved id %d covers bits %d..%d, stated as %d..%d"
                                       % (where, derived_id, lo, hi, stated[0], stated[1]))
    for fid in reserved:
        if fid not in table or table[fid][0] != "reserved":
            raise DescriptionError("%s: id %d is stated reserved, but no run of undefined bits takes it"
                                   % (where, fid))
    fields = []
    for fid in range(1, next_id):
        entry = table[fid]
        if entry[0] == "reserved":
            fields.append((0, 0, None))
        else:
            _, lo, hi, _, name = entry
            fields.append((((1 << (hi - lo + 1)) - 1) << lo, lo, name))
    return fields


# ---------------------------------------------------------------------------
# Descriptions

KINDS = {
    "rw": "readWrite",
    "w": "writeOnly",
    "r": "readOnly",
    "strobe": "strobe",
    "direct_rw": "directReadWrite",
    "direct_r": "directRead",
}
SOFT = {"rw", "w", "r"}
WRITABLE_SOFT = {"rw", "w"}
WRITES = {"rw", "w", "strobe", "direct_rw"}
READS = {"rw", "r", "direct_rw", "direct_r"}
CTYPE = {8: "uint8_t", 16: "uint16_t", 32: "uint32_t", 64: "uint64_t"}
VTYPE = {8: "uint32_t", 16: "uint32_t", 32: "uint32_t", 64: "uint64_t"}

MAP_KEYS = {"map", "source", "header", "attachment", "window", "failed_getter", "bits_style", "reset_default",
            "register_base", "init", "catalog", "expect", "embeds", "registers", "accessors", "lookups",
            "members", "includes", "comment", "tables_only"}
ACCESSOR_KEYS = {"name", "call", "checked"}
REGISTER_KEYS = {"id", "class", "offset", "width", "kind", "fields", "field_count", "field0", "reset", "pulse",
                 "aliases", "in_table", "comment", "array", "first_id", "count", "stride", "member", "readers"}


class Register:
    pass


class MapDescription:
    pass


def member_name(class_name):
    base = class_name[1:] if class_name.startswith("t") else class_name
    return base[0].lower() + base[1:]


def load_map(path, search, cache, stack=()):
    name = os.path.splitext(os.path.basename(path))[0]
    if name in cache:
        return cache[name]
    if name in stack:
        raise DescriptionError("%s: embeds itself" % path)
    with open(path) as handle:
        data = yaml.safe_load(handle)
    if not isinstance(data, dict):
        raise DescriptionError("%s: not a map description" % path)
    desc = build_map(path, data, search, cache, stack + (name,))
    cache[name] = desc
    return desc


def find_description(name, search, where):
    for directory in search:
        candidate = os.path.join(directory, name + ".yaml")
        if os.path.exists(candidate):
            return candidate
    raise DescriptionError("%s: no description of %s in %s" % (where, name, ", ".join(search)))


def build_map(path, data, search, cache, stack):
    where = os.path.basename(path)
    unknown = set(data) - MAP_KEYS
    if unknown:
        raise DescriptionError("%s: unknown keys %s" % (where, ", ".join(sorted(unknown))))
    m = MapDescription()
    m.path = path
    m.name = data.get("map")
    if m.name != os.path.splitext(os.path.basename(path))[0]:
        raise DescriptionError("%s: the file must be named after its map (%s)" % (where, m.name))
    m.source = data.get("source", m.name.lower())
    m.header = data.get("header", m.name)
    # Field tables only: the lookups of a block's registers, without a map
    # object, register objects or offsets.
    m.tables_only = data.get("tables_only", False)
    if m.tables_only is not True and m.tables_only is not False:
        raise DescriptionError("%s: tables_only must be true or false" % where)
    if m.tables_only:
        present = sorted(set(data) & {"attachment", "window", "embeds", "accessors", "lookups", "members", "catalog",
                                      "init", "register_base", "failed_getter", "reset_default"})
        if present:
            raise DescriptionError("%s: a field-tables-only description has no %s" % (where, ", ".join(present)))
    m.attachment = data.get("attachment", "windowed")
    if m.attachment not in ("windowed", "absolute", "holder"):
        raise DescriptionError("%s: attachment must be windowed, absolute or holder" % where)
    m.window = 0 if m.tables_only else parse_int(data.get("window"), where + " window")
    m.failed_getter = data.get("failed_getter", "width")
    if m.failed_getter not in ("width", "word", "field"):
        raise DescriptionError("%s: failed_getter must be width, word or field" % where)
    m.bits_style = data.get("bits_style", "to")
    if m.bits_style not in ("to", "To"):
        raise DescriptionError("%s: bits_style must be to or To" % where)
    m.reset_default = data.get("reset_default", "set")
    if m.reset_default not in ("set", "keep"):
        raise DescriptionError("%s: reset_default must be set or keep" % where)
    bases = data.get("register_base", ["tRegister"])
    m.register_bases = [bases] if isinstance(bases, str) else list(bases)
    m.init = data.get("init", "init")
    if m.init not in ("init", "initialize"):
        raise DescriptionError("%s: init must be init or initialize" % where)
    m.catalog = data.get("catalog")
    m.members = list(data.get("members", []))
    m.includes = list(data.get("includes", []))

    m.embeds = []
    m.overlays = set()
    for embed in data.get("embeds", []) or []:
        child_path = find_description(embed["map"], search, where)
        child = load_map(child_path, search, cache, stack)
        base = parse_int(embed["base"], where + " embed base")
        if child.attachment != "windowed":
            raise DescriptionError("%s: embedded %s must be a windowed map" % (where, child.name))
        if base + child.window > m.window:
            raise DescriptionError("%s: %s at 0x%X (0x%X bytes) runs past the window of 0x%X bytes"
                                   % (where, child.name, base, child.window, m.window))
        m.embeds.append((child, embed.get("member", member_name(child.name)), base))
        # A block whose window overlays its host's (a lone register far into
        # a window that the host's own registers share) keeps only the bytes
        # of its registers apart from the others.
        overlay = embed.get("overlay", False)
        if overlay is not True and overlay is not False:
            raise DescriptionError("%s: overlay of embedded %s must be true or false" % (where, child.name))
        if overlay:
            m.overlays.add(len(m.embeds) - 1)
        unknown = set(embed) - {"map", "member", "base", "overlay"}
        if unknown:
            raise DescriptionError("%s: embedded %s: unknown keys %s" % (where, child.name, ", ".join(sorted(unknown))))

    m.registers = []
    m.arrays = []
    classes = {}
    for index, raw in enumerate(data.get("registers", []) or []):
        build_register_entry(m, raw, index, classes, where)
    m.registers.sort(key=lambda r: r.id)
    ids = [r.id for r in m.registers]
    if ids != list(range(len(ids))):
        missing = sorted(set(range(max(ids) + 1 if ids else 0)) - set(ids))
        seen, repeated = set(), set()
        for i in ids:
            (repeated if i in seen else seen).add(i)
        raise DescriptionError("%s: register ids must run 0..%d without gaps or repeats (missing %s, repeated %s)"
                               % (where, len(ids) - 1, missing or "none", sorted(repeated) or "none"))
    m.classes = classes
    if m.tables_only:
        if m.arrays:
            raise DescriptionError("%s: a field-tables-only description has no arrays" % where)
    else:
        check_layout(m, where)
    m.groups = build_groups(m, where)
    m.accessors = build_accessors(m, data.get("accessors", []) or [], where)
    m.lookups = build_lookups(m, data.get("lookups", []) or [], where)
    check_expectations(m, data.get("expect", {}) or {}, where)
    return m


def build_register_entry(m, raw, index, classes, where):
    if not isinstance(raw, dict):
        raise DescriptionError("%s: register entry %d is not a mapping" % (where, index))
    unknown = set(raw) - REGISTER_KEYS
    if unknown:
        raise DescriptionError("%s: register entry %d: unknown keys %s" % (where, index, ", ".join(sorted(unknown))))
    is_array = "array" in raw
    rwhere = "%s register %s" % (where, raw.get("class", raw.get("id", raw.get("first_id", index))))
    width = parse_int(raw.get("width"), rwhere + " width")
    if width not in CTYPE:
        raise DescriptionError("%s: width %d is not 8, 16, 32 or 64" % (rwhere, width))
    kind = raw.get("kind", "r" if m.tables_only else None)
    if m.tables_only and ("offset" in raw or "kind" in raw or "class" not in raw):
        raise DescriptionError("%s: a field table has a class name, no offset and no kind" % rwhere)
    if kind not in KINDS:
        raise DescriptionError("%s: kind must be one of %s" % (rwhere, ", ".join(KINDS)))
    offset = 0 if m.tables_only else parse_int(raw.get("offset"), rwhere + " offset")
    suffix = ""
    class_name = raw.get("class") or ("tReg%02X" % offset)
    if class_name in classes:
        raise DescriptionError("%s: class %s used twice" % (rwhere, class_name))
    classes[class_name] = is_array
    field0 = raw.get("field0", width != 64)
    if width == 64 and field0:
        raise DescriptionError("%s: a 64-bit register's field operations take 32-bit values; it has no field 0"
                               % rwhere)
    defined, reserved = parse_fields(raw.get("fields"), rwhere)
    fields = derive_fields(defined, reserved, width, rwhere)
    field_table = [((1 << width) - 1 if field0 else 0, 0, None)] + fields
    if "field_count" in raw and parse_int(raw["field_count"], rwhere) != len(field_table):
        raise DescriptionError("%s: the fields give %d field ids, stated %d"
                               % (rwhere, len(field_table), parse_int(raw["field_count"], rwhere)))
    pulse = 0
    for bit in raw.get("pulse", []) or []:
        bit = parse_int(bit, rwhere + " pulse")
        if bit < 0 or bit >= width:
            raise DescriptionError("%s: pulse bit %d outside the register" % (rwhere, bit))
        pulse |= 1 << bit
    if pulse and kind not in WRITABLE_SOFT:
        raise DescriptionError("%s: only a writable soft-copied register has pulse bits" % rwhere)
    reset_text = raw.get("reset")
    if kind in SOFT:
        if reset_text is None:
            reset_text = m.reset_default if kind in WRITABLE_SOFT else 0
        if reset_text == "keep":
            if kind not in WRITABLE_SOFT:
                raise DescriptionError("%s: a read view's soft copy is always set by reset" % rwhere)
            reset, reset_value = "keepDirty", 0
        elif reset_text == "read":
            if kind != "rw":
                raise DescriptionError("%s: only a read/write register takes its reset from the hardware" % rwhere)
            reset, reset_value = "refreshDirty", 0
        elif reset_text == "set":
            reset, reset_value = ("setDirty" if kind in WRITABLE_SOFT else "readView"), 0
        else:
            reset_value = parse_int(reset_text, rwhere + " reset")
            if reset_value >> width:
                raise DescriptionError("%s: reset value 0x%X does not fit %d bits" % (rwhere, reset_value, width))
            reset = "setDirty" if kind in WRITABLE_SOFT else "readView"
    else:
        if reset_text is not None:
            raise DescriptionError("%s: a register without soft copy has no reset" % rwhere)
        reset, reset_value = "none", 0
    aliases = raw.get("aliases", {}) or {}
    readers = raw.get("readers", "refresh")
    if readers not in ("refresh", "temporary"):
        raise DescriptionError("%s: readers must be refresh or temporary" % rwhere)
    if readers == "temporary" and kind != "rw":
        raise DescriptionError("%s: only a read/write register's readers can read into a temporary" % rwhere)
    common = dict(class_name=class_name, width=width, kind=kind, fields=field_table, pulse=pulse, reset=reset,
                  reset_value=reset_value, aliases=aliases, readers=readers, in_table=raw.get("in_table", True),
                  member=raw.get("member", member_name(class_name)), comment=raw.get("comment"))
    if is_array:
        group = parse_int(raw["array"], rwhere + " array")
        count = parse_int(raw.get("count"), rwhere + " count")
        stride = parse_int(raw.get("stride"), rwhere + " stride")
        first_id = parse_int(raw.get("first_id"), rwhere + " first_id")
        if count < 1:
            raise DescriptionError("%s: an array needs at least one element" % rwhere)
        array = dict(common, group=group, count=count, stride=stride, first_id=first_id, offset=offset,
                     order=len(m.arrays))
        m.arrays.append(array)
        for k in range(count):
            r = Register()
            r.__dict__.update(common)
            r.id = first_id + k
            r.offset = offset + k * stride
            r.array = array
            r.element = k
            r.group = group
            m.registers.append(r)
    else:
        r = Register()
        r.__dict__.update(common)
        r.id = parse_int(raw.get("id"), rwhere + " id")
        r.offset = offset
        r.array = None
        r.element = 0
        r.group = 0
        m.registers.append(r)


def occupied(child, base):
    """The byte ranges [lo, hi) of an overlaying block: its registers' and
    those of the blocks it embeds."""
    ranges = [(base + r.offset, base + r.offset + r.width // 8) for r in child.registers]
    for index, (grandchild, _, offset) in enumerate(child.embeds):
        if index in child.overlays:
            ranges += occupied(grandchild, base + offset)
        else:
            ranges.append((base + offset, base + offset + grandchild.window))
    return ranges


def check_layout(m, where):
    embedded = []
    for index, (child, _, base) in enumerate(m.embeds):
        if index in m.overlays:
            embedded += [(lo, hi, child.name, index) for lo, hi in occupied(child, base)]
        else:
            embedded.append((base, base + child.window, child.name, index))
    for r in m.registers:
        size = r.width // 8
        rwhere = "%s register %d (%s)" % (where, r.id, r.class_name)
        if r.offset % size:
            raise DescriptionError("%s: offset 0x%X is not aligned to its %d bits" % (rwhere, r.offset, r.width))
        if r.offset + size > m.window:
            raise DescriptionError("%s: offset 0x%X (%d bits) lies outside the window of 0x%X bytes"
                                   % (rwhere, r.offset, r.width, m.window))
        for lo, hi, name, _ in embedded:
            if r.offset < hi and lo < r.offset + size:
                raise DescriptionError("%s: offset 0x%X lies inside embedded %s (0x%X..0x%X)"
                                       % (rwhere, r.offset, name, lo, hi - 1))
    for i, (lo_a, hi_a, a, index_a) in enumerate(embedded):
        for lo_b, hi_b, b, index_b in embedded[i + 1:]:
            if index_a != index_b and lo_a < hi_b and lo_b < hi_a:
                raise DescriptionError("%s: embedded %s and %s overlap" % (where, a, b))


def build_groups(m, where):
    numbers = sorted({a["group"] for a in m.arrays})
    if numbers != list(range(1, len(numbers) + 1)):
        raise DescriptionError("%s: array numbers must run 1..%d" % (where, len(numbers)))
    groups = []
    for number in numbers:
        arrays = [a for a in m.arrays if a["group"] == number]
        if len(arrays) > 2:
            raise DescriptionError("%s: array %d holds more than two arrays" % (where, number))
        if len(arrays) == 2 and arrays[0]["count"] != arrays[1]["count"]:
            raise DescriptionError("%s: the two views of array %d differ in length" % (where, number))
        groups.append((number, [a["first_id"] for a in arrays]))
    return groups


# ---------------------------------------------------------------------------
# Accessor names

def bits_suffix(m, mask, shift):
    hi = mask.bit_length() - 1
    if hi == shift:
        return "Bit%d" % shift
    return "Bits%d%s%d" % (shift, m.bits_style, hi)


def register_accessors(m, r):
    """{name: (return type, parameters, body)} of a register class."""
    t = VTYPE[r.width]
    ones = (1 << r.width) - 1
    out = {}
    fields = [(mask, shift) for mask, shift, _ in r.fields[1:] if mask]
    if r.kind in WRITABLE_SOFT:
        out["set"] = ("void", "%s value, tStatus2* status" % t,
                      "setBitsOf(0x%Xull, 0, value, status);" % ones)
        out["write"] = ("void", "%s value, tStatus2* status, bool force = false" % t,
                        "writeBitsOf(0x%Xull, 0, value, %d, 0x%Xull, status, force);" % (ones, r.width, r.pulse))
        for mask, shift in fields:
            s = bits_suffix(m, mask, shift)
            out["set" + s] = ("void", "%s value, tStatus2* status" % t,
                              "setBitsOf(0x%Xull, %d, value, status);" % (mask, shift))
            out["write" + s] = ("void", "%s value, tStatus2* status, bool force = false" % t,
                                "writeBitsOf(0x%Xull, %d, value, %d, 0x%Xull, status, force);"
                                % (mask, shift, r.width, r.pulse))
    if r.kind in ("strobe", "direct_rw"):
        out["write"] = ("void", "%s value, tStatus2* status" % t,
                        "strobeBits(0x%Xull, 0, value, %d, status);" % (ones, r.width))
        for mask, shift in fields:
            out["write" + bits_suffix(m, mask, shift)] = (
                "void", "%s value, tStatus2* status" % t,
                "strobeBits(0x%Xull, %d, value, %d, status);" % (mask, shift, r.width))
    if r.kind in READS:
        # A register that several users edit may read into a temporary, so
        # that a reader never throws away another user's pending edit.
        reader = "readSoftBits" if r.kind in SOFT and r.readers == "refresh" else "readDirectBits"
        out["read"] = (CTYPE[r.width], "tStatus2* status",
                       "return static_cast<%s>(%s(0x%Xull, 0, %d, status));" % (CTYPE[r.width], reader, ones, r.width))
        for mask, shift in fields:
            out["read" + bits_suffix(m, mask, shift)] = (
                t, "tStatus2* status", "return static_cast<%s>(%s(0x%Xull, %d, %d, status));"
                % (t, reader, mask, shift, r.width))
    for alias, target in r.aliases.items():
        if target not in out:
            raise DescriptionError("%s register %s: alias %s names no accessor %s"
                                   % (os.path.basename(m.path), r.class_name, alias, target))
        ret, params, _ = out[target]
        call_args = ", ".join(p.split("=")[0].split()[-1] for p in params.split(","))
        out[alias] = (ret, params, "%s%s(%s);" % ("return " if ret != "void" else "", target, call_args))
    return out


def checked_fields(m, r):
    """{accessor name: field id} of the setters and writers of a writable
    soft-copied register, for accessors that go through the checked field
    operations."""
    out = {}
    if r.kind not in WRITABLE_SOFT:
        return out
    if r.fields[0][0]:
        out["set"] = out["write"] = 0
    for fid, (mask, shift, _) in enumerate(r.fields[1:], 1):
        if mask:
            s = bits_suffix(m, mask, shift)
            out["set" + s] = out["write" + s] = fid
    return out


def class_representative(m):
    """One register per class (the first element of an array)."""
    seen, reps = set(), []
    for r in m.registers:
        if r.class_name in seen:
            continue
        seen.add(r.class_name)
        reps.append(r)
    return reps


def build_accessors(m, raw, where):
    by_member = {}
    for r in class_representative(m):
        by_member[r.member] = (r, register_accessors(m, r))
    result = []
    for entry in raw:
        unknown = set(entry) - ACCESSOR_KEYS
        if unknown:
            raise DescriptionError("%s: accessor %s: unknown keys %s" % (where, entry.get("name"), ", ".join(sorted(unknown))))
        name, call = entry.get("name"), entry.get("call", "")
        if "." not in call:
            raise DescriptionError("%s: accessor %s: call must be member.accessor" % (where, name))
        member, accessor = call.split(".", 1)
        index = None
        bracket = re.match(r"^(\w+)\[(\d+)\]$", member)
        if bracket:
            member, index = bracket.group(1), int(bracket.group(2))
        if member not in by_member:
            raise DescriptionError("%s: accessor %s calls unknown register %s" % (where, name, member))
        r, accessors = by_member[member]
        if accessor not in accessors:
            raise DescriptionError("%s: accessor %s: %s has no accessor %s" % (where, name, r.class_name, accessor))
        if (index is not None) != (r.array is not None):
            raise DescriptionError("%s: accessor %s: index an array element, and only that" % (where, name))
        if index is not None and index >= r.array["count"]:
            raise DescriptionError("%s: accessor %s: element %d beyond the array" % (where, name, index))
        ret, params, _ = accessors[accessor]
        target = member if index is None else "%s[%d]" % (member, index)
        if entry.get("checked", False):
            # The engine's field operations: a value wider than the field is
            # refused with -50005 instead of losing its upper bits.
            fields = checked_fields(m, r)
            if accessor not in fields:
                raise DescriptionError("%s: accessor %s: only a setter or writer of a writable register can be checked"
                                       % (where, name))
            fid = fields[accessor]
            if r.width > 32:
                raise DescriptionError("%s: accessor %s: the field operations of %s take 32-bit values"
                                       % (where, name, r.class_name))
            if accessor.startswith("set"):
                params = "uint32_t value, tStatus2* status"
                body = "%s.setField(%d, value, status);" % (target, fid)
            else:
                params = "uint32_t value, tStatus2* status, bool force = false"
                body = "%s.writeField(%d, value, status, force);" % (target, fid)
            result.append((name, "void", params, body))
            continue
        call_args = ", ".join(p.split("=")[0].split()[-1] for p in params.split(","))
        body = "%s%s.%s(%s);" % ("return " if ret != "void" else "", target, accessor, call_args)
        result.append((name, ret, params, body))
    return result


def build_lookups(m, raw, where):
    by_class = {}
    for r in m.registers:
        by_class.setdefault(r.class_name, []).append(r)
    lookups = []
    for entry in raw:
        name = entry.get("name")
        values = []
        if "handles" in entry:
            for part in str(entry["handles"]).split(";"):
                if not part.strip():
                    continue
                cls, ids = part.split(":", 1)
                cls = cls.strip()
                if cls not in by_class or by_class[cls][0].array is not None:
                    raise DescriptionError("%s: lookup %s names no single register %s" % (where, name, cls))
                r = by_class[cls][0]
                for fid in parse_id_list(ids, where):
                    if fid >= len(r.fields) or r.fields[fid][0] == 0:
                        raise DescriptionError("%s: lookup %s: %s has no field %d" % (where, name, cls, fid))
                    values.append(make_handle(r.id, fid))
        elif "registers" in entry:
            what = entry.get("value", "id")
            for cls in str(entry["registers"]).split(","):
                cls = cls.strip()
                if cls not in by_class:
                    raise DescriptionError("%s: lookup %s names no register %s" % (where, name, cls))
                for r in by_class[cls]:
                    values.append(r.id if what == "id" else r.offset)
        else:
            raise DescriptionError("%s: lookup %s needs handles or registers" % (where, name))
        if "count" in entry and parse_int(entry["count"], where) != len(values):
            raise DescriptionError("%s: lookup %s has %d entries, stated %s"
                                   % (where, name, len(values), entry["count"]))
        lookups.append((name, values))
    return lookups


def make_handle(register_id, field):
    return (register_id & 0x1FFFFFF) | ((field & 31) << 27) | (((field >> 5) & 1) << 26) | (((field >> 6) & 1) << 25)


def check_expectations(m, expect, where):
    def check(label, stated, actual):
        if stated != actual:
            raise DescriptionError("%s: %s: the description defines %s, stated %s" % (where, label, actual, stated))

    if "registers" in expect:
        check("register count", parse_int(expect["registers"], where), len(m.registers))
    if "classes" in expect:
        check("register classes", parse_int(expect["classes"], where), len(m.classes))
    if "arrays" in expect:
        check("arrays", parse_int(expect["arrays"], where), len(m.arrays))
    if "dirty_after_reset" in expect:
        stated = sorted(parse_id_list(expect["dirty_after_reset"], where))
        actual = [r.id for r in m.registers if r.reset in ("keepDirty", "setDirty", "refreshDirty")]
        check("registers dirty after reset", stated, actual)
    if "strobes" in expect:
        stated = sorted(parse_id_list(expect["strobes"], where))
        check("registers without soft copy", stated, [r.id for r in m.registers if r.kind not in SOFT])
    unknown = set(expect) - {"registers", "classes", "arrays", "dirty_after_reset", "strobes"}
    if unknown:
        raise DescriptionError("%s: unknown expectations %s" % (where, ", ".join(sorted(unknown))))


# ---------------------------------------------------------------------------
# Emission

def hexa(value):
    return "0x%02X" % value


def emit_tables_header(m):
    lines = []
    add = lines.append
    add("// Generated by tools/regmapgen from %s; edit the description, not this file." % os.path.basename(m.path))
    add("#pragma once")
    add("")
    add("#include <cstdint>")
    add("")
    add('#include "qtm3/engine/registerMap.h"')
    add("")
    add("// Field tables only: no map object, no register objects.")
    add("class %s {" % m.name)
    add(" public:")
    add("  static constexpr uint32_t kRegisterCount = %d;" % len(m.registers))
    add("  static const tRegisterLayout kRegisters[kRegisterCount];")
    for r in m.registers:
        add("")
        add("  class %s {" % r.class_name)
        add("   public:")
        add("    static constexpr uint32_t kId = %d;" % r.id)
        mask_type = "uint64_t" if r.width == 64 else "uint32_t"
        add("    static %s fieldMask(uint32_t field, tStatus2* status) {" % mask_type)
        add('      return static_cast<%s>(nRegisterModel::lookupFieldMask(kRegisters[%d], field, status, "%s"));'
            % (mask_type, r.id, m.header))
        add("    }")
        add("    static uint32_t fieldShift(uint32_t field, tStatus2* status) {")
        add('      return nRegisterModel::lookupFieldShift(kRegisters[%d], field, status, "%s");' % (r.id, m.header))
        add("    }")
        add("  };")
    add("")
    add("  %s() = delete;" % m.name)
    add("};")
    add("")
    return "\n".join(lines)


def emit_header(m, prefix):
    if m.tables_only:
        return emit_tables_header(m)
    lines = []
    add = lines.append
    add("// Generated by tools/regmapgen from %s; edit the description, not this file." % os.path.basename(m.path))
    add("#pragma once")
    add("")
    add("#include <cstdint>")
    add("")
    add('#include "qtm3/engine/registerMap.h"')
    for child, _, _ in m.embeds:
        add('#include "%s/%s.h"' % (prefix, child.name))
    for include in m.includes:
        add('#include "%s"' % include)
    add("")
    add("class %s : public tRegisterMap {" % m.name)
    add(" public:")
    for alias in m.register_bases:
        add("  using %s = tMapRegister;" % alias)
    add("  static constexpr uint32_t kRegisterCount = %d;" % len(m.registers))
    add("  static constexpr uint32_t kWindowSize = %s;" % hexa(m.window))
    if m.registers:
        add("  static const tRegisterLayout kRegisters[kRegisterCount];")
    else:
        # A composite of embedded blocks has no registers of its own.
        add("  static constexpr const tRegisterLayout* kRegisters = nullptr;")
    add("  static const tMapLayout kLayout;")
    for r in class_representative(m):
        add("")
        emit_register_class(m, r, add)
    add("")
    for child, member, base in m.embeds:
        add("  %s %s;  // at 0x%X" % (child.name, member, base))
    for r in class_representative(m):
        if r.array:
            a = r.array
            inits = ", ".join("{kRegisters[%d]}" % (a["first_id"] + k) for k in range(a["count"]))
            add("  %s %s[%d] = {%s};" % (r.class_name, r.member, a["count"], inits))
        else:
            add("  %s %s;" % (r.class_name, r.member))
    add("")
    add("  %s();" % m.name)
    if m.attachment == "holder":
        add("  %s(iRegisterBusHolder* holder, tStatus2* status);" % m.name)
    else:
        add("  %s(iRegisterBus* bus, tStatus2* status, uint32_t base = 0);" % m.name)
    add("  void init(tStatus2* status);")
    add("  void initialize(tStatus2* status) { init(status); }")
    for name, ret, params, body in m.accessors:
        add("  %s %s(%s) { %s }" % (ret, name, params, body))
    for name, values in m.lookups:
        table = ", ".join(hexa(v) + "u" for v in values)
        add("  static uint32_t %s(uint32_t index, tStatus2* status) {" % name)
        add("    static constexpr uint32_t kTable[%d] = {%s};" % (len(values), table))
        add('    return nRegisterModel::lookupIndex(kTable, %d, index, status, "%s");' % (len(values), m.header))
        add("  }")
    for member in m.members:
        add("  %s" % member)
    add("")
    add(" private:")
    add("  tMapRegister* _objectTable[%d];" % max(1, len(m.registers)))
    add("  uint8_t _dirtyBytes[%d] = {};" % max(1, len(m.registers)))
    add("  tRegisterGroup _groupTable[%d];" % max(1, len(m.groups)))
    add("  tRegisterMap* _embeddedTable[%d] = {};" % max(1, len(m.embeds)))
    add("};")
    add("")
    return "\n".join(lines)


# The virtual operations of tMapRegister, by name.
ENGINE_REGISTER_OPERATIONS = {"flush", "refresh", "setField", "writeField", "getField", "readField"}


def emit_register_class(m, r, add):
    add("  class %s : public tMapRegister {" % r.class_name)
    add("   public:")
    if r.array:
        add("    %s(const tRegisterLayout& layout) : tMapRegister(layout) {}" % r.class_name)
    else:
        add("    static constexpr uint32_t kId = %d;" % r.id)
        add("    static constexpr uint32_t kOffset = %s;" % hexa(r.offset))
        add("    %s() : tMapRegister(kRegisters[%d]) {}" % (r.class_name, r.id))
    if r.kind in SOFT:
        add("    %s softCopy() const { return static_cast<%s>(softValue()); }" % (CTYPE[r.width], CTYPE[r.width]))
    accessors = register_accessors(m, r)
    # An accessor named after one of the engine's register operations (an
    # alias such as readField) would hide the engine's: both stay callable.
    for name in sorted(set(accessors) & ENGINE_REGISTER_OPERATIONS):
        add("    using tMapRegister::%s;" % name)
    for name, (ret, params, body) in accessors.items():
        add("    %s %s(%s) { %s }" % (ret, name, params, body))
    if r.width == 64:
        # The masks of a 64-bit register's upper fields do not fit 32 bits.
        add("    static uint64_t fieldMask(uint32_t field, tStatus2* status) {")
        add('      return nRegisterModel::lookupFieldMask(kRegisters[%d], field, status, "%s");' % (r.id, m.header))
    else:
        add("    static uint32_t fieldMask(uint32_t field, tStatus2* status) {")
        add('      return static_cast<uint32_t>(nRegisterModel::lookupFieldMask(kRegisters[%d], field, status, "%s"));'
            % (r.id, m.header))
    add("    }")
    add("    static uint32_t fieldShift(uint32_t field, tStatus2* status) {")
    add('      return nRegisterModel::lookupFieldShift(kRegisters[%d], field, status, "%s");' % (r.id, m.header))
    add("    }")
    add("  };")


def emit_field_tables(m, add):
    tables = {}
    for r in m.registers:
        key = tuple(r.fields)
        if key not in tables:
            tables[key] = "kFields%d" % len(tables)
            entries = ", ".join("{%sull, %d, %s}" % (hexa(mask), shift, '"%s"' % name if name else "nullptr")
                                for mask, shift, name in r.fields)
            add("constexpr tFieldLayout %s[] = {%s};" % (tables[key], entries))
    return tables


def open_source(m, prefix, add):
    """The head every generated source starts with, up to and with the field
    tables, in a namespace of the map's own so that generated sources can
    share a translation unit; returns that namespace and the tables."""
    add("// Generated by tools/regmapgen from %s; edit the description, not this file." % os.path.basename(m.path))
    add('#include "%s/%s.h"' % (prefix, m.name))
    add("")
    space = "n%sLayout" % m.name
    add("namespace %s {" % space)
    add("")
    return space, emit_field_tables(m, add)


def emit_tables_source(m, prefix):
    lines = []
    add = lines.append
    space, tables = open_source(m, prefix, add)
    add("")
    add("}  // namespace %s" % space)
    add("")
    add("const tRegisterLayout %s::kRegisters[kRegisterCount] = {" % m.name)
    for r in m.registers:
        add('    {"%s", 0, 0, 0, %d, tRegisterKind::readOnly, tRegisterReset::none, false, %d, %s, 0, 0},'
            % (r.class_name, r.width, len(r.fields), space + "::" + tables[tuple(r.fields)]))
    add("};")
    add("")
    return "\n".join(lines)


def emit_source(m, prefix):
    if m.tables_only:
        return emit_tables_source(m, prefix)
    lines = []
    add = lines.append
    space, tables = open_source(m, prefix, add)
    if m.groups:
        entries = ", ".join("{%d, %d, {%s}}" % (number, len(first), ", ".join(str(i) for i in (first + [0])[:2]))
                            for number, first in m.groups)
        add("constexpr tGroupLayout kGroups[] = {%s};" % entries)
    if m.embeds:
        entries = ", ".join('{"%s", %s}' % (member, hexa(base)) for _, member, base in m.embeds)
        add("constexpr tEmbeddedLayout kEmbedded[] = {%s};" % entries)
    writable = [r.id for r in m.registers if r.kind in WRITABLE_SOFT and r.in_table]
    if writable:
        add("constexpr uint16_t kWritable[] = {%s};" % ", ".join(str(i) for i in writable))
    add("")
    add("}  // namespace %s" % space)
    add("")
    if m.registers:
        add("const tRegisterLayout %s::kRegisters[kRegisterCount] = {" % m.name)
        for r in m.registers:
            add('    {"%s", %s, %d, %d, %d, tRegisterKind::%s, tRegisterReset::%s, %s, %d, %s, %sull, %sull},'
                % (r.class_name, hexa(r.offset), r.group, r.element, r.width, KINDS[r.kind], r.reset,
                   "true" if r.in_table else "false", len(r.fields), space + "::" + tables[tuple(r.fields)],
                   hexa(r.reset_value),
                   hexa(r.pulse)))
        add("};")
        add("")
    add('const tMapLayout %s::kLayout = {"%s", "%s", "%s", tBusAttachment::%s, tFailedGetter::%s, %s,'
        % (m.name, m.name, m.source, m.header, m.attachment, m.failed_getter, hexa(m.window)))
    add("                                kRegisterCount, kRegisters, %d, %s, %d, %s, %d, %s};"
        % (len(m.groups), space + "::kGroups" if m.groups else "nullptr", len(m.embeds),
           space + "::kEmbedded" if m.embeds else "nullptr", len(writable),
           space + "::kWritable" if writable else "nullptr"))
    add("")
    add("%s::%s() : tRegisterMap(kLayout, _objectTable, _dirtyBytes, _groupTable, _embeddedTable) {" % (m.name, m.name))
    for index, (_, member, _) in enumerate(m.embeds):
        add("  _embeddedTable[%d] = &%s;" % (index, member))
    for r in class_representative(m):
        if r.array:
            add("  for (uint32_t k = 0; k < %d; ++k) _objectTable[%d + k] = &%s[k];"
                % (r.array["count"], r.array["first_id"], r.member))
        else:
            add("  _objectTable[%d] = &%s;" % (r.id, r.member))
    if m.groups:
        add("  openGroups();")
    add("}")
    add("")
    if m.attachment == "holder":
        add("%s::%s(iRegisterBusHolder* holder, tStatus2* status) : %s() {" % (m.name, m.name, m.name))
        add("  if (holder != nullptr) attach(*holder, 0, status);")
    else:
        add("%s::%s(iRegisterBus* bus, tStatus2* status, uint32_t base) : %s() {" % (m.name, m.name, m.name))
        add("  if (bus != nullptr) attach(*bus, base, status);")
    add("  init(status);")
    add("}")
    add("")
    add("void %s::init(tStatus2* status) {" % m.name)
    add("  if (failed(status)) return;")
    for child, member, base in m.embeds:
        add("  attachEmbedded(%s, %s, status);" % (member, hexa(base)))
        add("  %s.%s(status);" % (member, child.init))
    add("  initRegisters(status);")
    add("}")
    add("")
    return "\n".join(lines)


def emit_catalog(maps, prefix, symbol="kCatalog"):
    lines = ["// Generated by tools/regmapgen: the maps a register printer can build by block name.",
             '#include "regmapCatalog.h"', ""]
    for m in maps:
        lines.append('#include "%s/%s.h"' % (prefix, m.name))
    lines.append("")
    lines.append("namespace nRegDump {")
    lines.append("")
    lines.append("const tCatalogEntry %s[] = {" % symbol)
    for m in maps:
        if m.attachment == "holder":
            make = "new %s(holder, status)" % m.name
        else:
            make = "new %s(bus, status)" % m.name
        lines.append('    {"%s", "%s", %s, [](iRegisterBus* bus, iRegisterBusHolder* holder, tStatus2* status) '
                     '-> tRegisterMap* { (void)bus; (void)holder; return %s; }},' % (m.catalog, m.name, hexa(m.window),
                                                                                  make))
    lines.append("};")
    lines.append("const size_t %sSize = sizeof %s / sizeof %s[0];" % (symbol, symbol, symbol))
    lines.append("")
    lines.append("}  // namespace nRegDump")
    lines.append("")
    return "\n".join(lines)


def write_if_changed(path, text):
    if os.path.exists(path):
        with open(path) as handle:
            if handle.read() == text:
                return
    with open(path + ".tmp", "w") as handle:
        handle.write(text)
    os.replace(path + ".tmp", path)


def main(argv):
    parser = argparse.ArgumentParser(description="Generate register maps from their descriptions.")
    parser.add_argument("--out", required=True, help="directory for the generated sources")
    parser.add_argument("--prefix", required=True, help="include prefix of the generated headers")
    parser.add_argument("--search", action="append", default=[], help="where embedded maps are described")
    parser.add_argument("--catalog", help="also write the catalogue of printable maps here")
    parser.add_argument("--catalog-symbol", default="kCatalog",
                        help="name of the catalogue's table (its size is NAMESize), one per generated folder")
    parser.add_argument("--check", action="store_true", help="check the descriptions, write nothing")
    parser.add_argument("descriptions", nargs="+")
    args = parser.parse_args(argv)

    search = args.search + sorted({os.path.dirname(os.path.abspath(p)) for p in args.descriptions})
    cache = {}
    maps = []
    try:
        for path in args.descriptions:
            maps.append(load_map(path, search, cache))
        outputs = [(os.path.join(args.out, m.name + ".h"), emit_header(m, args.prefix)) for m in maps]
        outputs += [(os.path.join(args.out, m.name + ".cpp"), emit_source(m, args.prefix)) for m in maps]
        if args.catalog:
            printable = [m for m in maps if m.catalog]
            outputs.append((args.catalog, emit_catalog(printable, args.prefix, args.catalog_symbol)))
    except DescriptionError as error:
        sys.stderr.write("regmapgen: %s\n" % error)
        return 1
    if args.check:
        return 0
    os.makedirs(args.out, exist_ok=True)
    for path, text in outputs:
        write_if_changed(path, text)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
