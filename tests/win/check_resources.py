#!/usr/bin/python3
"""Checks the Windows resources of the built client, field by field, against its sources.

    check_resources.py virel.exe app/icons/icon.ico app/windows/virel.manifest

The icon group 32512 and its images must equal the .ico's directory and images, the version block
must be exactly the one below, the manifest the file's text, all under U.S. English, and nothing else.
Exits non-zero with one line per difference.
"""
import struct
import sys

import pefile

RT_ICON, RT_GROUP_ICON, RT_VERSION, RT_MANIFEST = 3, 14, 16, 24
EN_US = 0x0409
EXPECTED_STRINGS = {
    "CompanyName": "tarvelin",
    "FileDescription": "Virel",
    "FileVersion": "1.0.0",
    "ProductName": "Virel",
    "ProductVersion": "1.0.0",
}

failures = []


def check(condition, message):
    if not condition:
        failures.append(message)


def resources(pe):
    """{(type, id): [(language, bytes)]} of every resource."""
    found = {}
    for type_entry in pe.DIRECTORY_ENTRY_RESOURCE.entries:
        for id_entry in type_entry.directory.entries:
            for lang_entry in id_entry.directory.entries:
                data = lang_entry.data.struct
                found.setdefault((type_entry.id, id_entry.id), []).append(
                    (lang_entry.id, pe.get_data(data.OffsetToData, data.Size)))
    return found


def only(found, key):
    entries = found.get(key, [])
    check(len(entries) == 1, f"resource {key}: {len(entries)} languages, expected one")
    if not entries:
        return b""
    check(entries[0][0] == EN_US, f"resource {key}: language {entries[0][0]:#06x}, expected U.S. English")
    return entries[0][1]


def check_icons(found, ico):
    _, kind, count = struct.unpack_from("<HHH", ico, 0)
    check(kind == 1 and count == 7, f"the .ico has {count} images of type {kind}")
    group = only(found, (RT_GROUP_ICON, 32512))
    if len(group) < 6:
        failures.append("icon group 32512 is missing")
        return
    _, group_kind, group_count = struct.unpack_from("<HHH", group, 0)
    check(group_kind == 1 and group_count == count, f"icon group: type {group_kind}, {group_count} entries")
    check(len(group) == 6 + 14 * group_count, f"icon group: {len(group)} bytes")
    icon_ids = set()
    for i in range(min(count, group_count)):
        width, height, colours, reserved, planes, bits, size, offset = struct.unpack_from("<BBBBHHII", ico, 6 + 16 * i)
        g = struct.unpack_from("<BBBBHHIH", group, 6 + 14 * i)
        check(g[:7] == (width, height, colours, reserved, planes, bits, size),
              f"icon group entry {i}: {g[:7]}, the .ico says {(width, height, colours, reserved, planes, bits, size)}")
        check(planes == 1 and bits == 32, f"image {i}: {planes} planes, {bits} bits")
        image = only(found, (RT_ICON, g[7]))
        check(image == ico[offset:offset + size], f"icon image {g[7]} differs from the .ico's image {i}")
        check(image[:8] == b"\x89PNG\r\n\x1a\n", f"icon image {g[7]} is not a PNG")
        icon_ids.add(g[7])
    check(icon_ids == set(range(1, 8)), f"icon images are resources {sorted(icon_ids)}, expected 1 to 7")
    sizes = [struct.unpack_from("<B", ico, 6 + 16 * i)[0] for i in range(count)]
    check(sizes == [16, 24, 32, 48, 64, 128, 0], f"icon sizes {sizes}")


def check_version(pe, found):
    only(found, (RT_VERSION, 1))
    fixed = pe.VS_FIXEDFILEINFO[0]
    expected = {
        "FileVersionMS": 0x00010000, "FileVersionLS": 0, "ProductVersionMS": 0x00010000, "ProductVersionLS": 0,
        "FileFlagsMask": 0x3F, "FileFlags": 0, "FileOS": 0x40004, "FileType": 1, "FileSubtype": 0,
        "FileDateMS": 0, "FileDateLS": 0,
    }
    for field, value in expected.items():
        check(getattr(fixed, field) == value, f"version fixed part: {field} = {getattr(fixed, field):#x}, expected {value:#x}")
    tables, translations = [], []
    for info in pe.FileInfo[0]:
        if info.Key == b"StringFileInfo":
            tables = info.StringTable
        elif info.Key == b"VarFileInfo":
            translations = [var.entry for var in info.Var]
    check(len(tables) == 1, f"{len(tables)} string tables, expected one")
    if tables:
        check(tables[0].LangID == b"000004b0", f"string table {tables[0].LangID}, expected 000004b0")
        strings = {k.decode(): v.decode() for k, v in tables[0].entries.items()}
        check(strings == EXPECTED_STRINGS, f"version strings {strings}")
    check(translations == [{b"Translation": "0x0000 0x04b0"}], f"translation {translations}")


def main():
    executable, ico_path, manifest_path = sys.argv[1:4]
    pe = pefile.PE(executable)
    found = resources(pe)
    with open(ico_path, "rb") as f:
        ico = f.read()
    with open(manifest_path, "rb") as f:
        manifest = f.read()
    check_icons(found, ico)
    check_version(pe, found)
    check(only(found, (RT_MANIFEST, 1)) == manifest, "the manifest differs from app/windows/virel.manifest")
    expected_keys = {(RT_GROUP_ICON, 32512), (RT_VERSION, 1), (RT_MANIFEST, 1)} | {(RT_ICON, i) for i in range(1, 8)}
    check(set(found) == expected_keys, f"other resources: {sorted(set(found) - expected_keys)}")
    for failure in failures:
        print(failure)
    print(f"{'resources match' if not failures else f'{len(failures)} differences'}")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
