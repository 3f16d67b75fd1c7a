#!/usr/bin/env python3
"""Checks the resources a Windows program of the build carries, by reading its PE resource
directory (no Wine, no Windows tool needed):

    check_resources.py PROGRAM.exe [PROGRAM.exe ...]

Each program must hold icon group 1 with the 16, 32 and 48 pixel 32-bit images of exitwatch.ico
(the one beside this script);
a manifest (RT_MANIFEST 1) that asks for asInvoker, DPI awareness, Common Controls 6 and names the
supported Windows versions; and version information whose numbers and texts are those of the
project version given in EXITWATCH_VERSION (for example "1.0"), in Chinese and in English; and
the self-check's page (RT_HTML "SELFCHECK.HTML"), the bytes of self_check.html beside this script.
Prints what it found and exits 1 on the first program that lacks something.
"""

import os
import struct
import sys
import xml.etree.ElementTree as ElementTree

RT_ICON, RT_GROUP_ICON, RT_VERSION, RT_HTML, RT_MANIFEST = 3, 14, 16, 23, 24
HERE = os.path.dirname(os.path.abspath(__file__))


class Problem(Exception):
    pass


def read_resources(data):
    """{type id: {name id or name: bytes of the first language}} of a PE image."""
    if data[:2] != b"MZ":
        raise Problem("not a PE file")
    pe = struct.unpack_from("<I", data, 0x3C)[0]
    if data[pe:pe + 4] != b"PE\0\0":
        raise Problem("no PE signature")
    sections, optional_size = struct.unpack_from("<H12xH", data, pe + 6)
    optional = pe + 24
    magic = struct.unpack_from("<H", data, optional)[0]
    directories = optional + (112 if magic == 0x20B else 96)
    resource_rva, resource_size = struct.unpack_from("<II", data, directories + 2 * 8)
    if resource_rva == 0:
        raise Problem("no resource directory")
    table = optional + optional_size

    def file_offset(rva):
        for i in range(sections):
            virtual_size, virtual_address, raw_size, raw_offset = struct.unpack_from("<IIII", data, table + 40 * i + 8)
            if virtual_address <= rva < virtual_address + max(virtual_size, raw_size):
                return rva - virtual_address + raw_offset
        raise Problem("address 0x%x is in no section" % rva)

    base = file_offset(resource_rva)

    def entries(offset):
        named, numbered = struct.unpack_from("<HH", data, base + offset + 12)
        for i in range(named + numbered):
            name, target = struct.unpack_from("<II", data, base + offset + 16 + 8 * i)
            if name & 0x80000000:  # a named entry: a counted UTF-16 string
                at = base + (name & 0x7FFFFFFF)
                length = struct.unpack_from("<H", data, at)[0]
                name = data[at + 2:at + 2 + 2 * length].decode("utf-16-le")
            yield name, target

    resources = {}
    for type_id, names in entries(0):
        for name_id, languages in entries(names & 0x7FFFFFFF):
            for _, leaf in entries(languages & 0x7FFFFFFF):
                rva, size = struct.unpack_from("<II", data, base + leaf)
                start = file_offset(rva)
                resources.setdefault(type_id, {}).setdefault(name_id, data[start:start + size])
    return resources


def icon_file_images(path):
    """The set of images an .ico file holds."""
    with open(path, "rb") as f:
        data = f.read()
    count = struct.unpack_from("<H", data, 4)[0]
    images = set()
    for i in range(count):
        size, offset = struct.unpack_from("<II", data, 6 + 16 * i + 8)
        images.add(data[offset:offset + size])
    return images


def check_icons(resources):
    group = resources.get(RT_GROUP_ICON, {}).get(1)
    if group is None:
        raise Problem("no icon group 1")
    reserved, kind, count = struct.unpack_from("<HHH", group, 0)
    if (reserved, kind) != (0, 1):
        raise Problem("icon group 1 is not an icon group")
    found, images = [], set()
    for i in range(count):
        width, height, _, _, _, bits, size, icon_id = struct.unpack_from("<BBBBHHIH", group, 6 + 14 * i)
        image = resources.get(RT_ICON, {}).get(icon_id)
        if image is None or len(image) != size:
            raise Problem("icon %d of the group is missing" % icon_id)
        found.append((width or 256, height or 256, bits))
        images.add(image)
    wanted = [(16, 16, 32), (32, 32, 32), (48, 48, 32)]
    if sorted(found) != wanted:
        raise Problem("icon images %s, wanted %s" % (sorted(found), wanted))
    if images != icon_file_images(os.path.join(HERE, "exitwatch.ico")):
        raise Problem("the icon images differ from exitwatch.ico")
    return "icon group 1: %s" % ", ".join("%dx%d %d-bit" % image for image in found)


def check_manifest(resources):
    text = resources.get(RT_MANIFEST, {}).get(1)
    if text is None:
        raise Problem("no manifest (RT_MANIFEST 1)")
    root = ElementTree.fromstring(text)
    ns = {"v1": "urn:schemas-microsoft-com:asm.v1", "v3": "urn:schemas-microsoft-com:asm.v3",
          "c": "urn:schemas-microsoft-com:compatibility.v1",
          "ws05": "http://schemas.microsoft.com/SMI/2005/WindowsSettings",
          "ws16": "http://schemas.microsoft.com/SMI/2016/WindowsSettings"}
    level = root.find("v3:trustInfo/v3:security/v3:requestedPrivileges/v3:requestedExecutionLevel", ns)
    if level is None or level.get("level") != "asInvoker" or level.get("uiAccess") != "false":
        raise Problem("the manifest does not ask for asInvoker without uiAccess")
    settings = root.find("v3:application/v3:windowsSettings", ns)
    aware = settings.find("ws05:dpiAware", ns) if settings is not None else None
    awareness = settings.find("ws16:dpiAwareness", ns) if settings is not None else None
    if aware is None or aware.text.strip() != "true":
        raise Problem("the manifest does not declare dpiAware true")
    if awareness is None or awareness.text.split(",")[0].strip() != "PerMonitorV2":
        raise Problem("the manifest does not ask for per-monitor (v2) DPI awareness first")
    controls = [identity for identity in root.findall("v1:dependency/v1:dependentAssembly/v1:assemblyIdentity", ns)
                if identity.get("name") == "Microsoft.Windows.Common-Controls"]
    if not controls or controls[0].get("version") != "6.0.0.0":
        raise Problem("the manifest does not depend on Common Controls 6")
    systems = {os_.get("Id").lower() for os_ in root.findall("c:compatibility/c:application/c:supportedOS", ns)}
    wanted = {"{35138b9a-5d96-4fbd-8e2d-a2440225f93a}": "7", "{4a2f28e3-53b9-4441-ba9c-d69d4a4a6e38}": "8",
              "{1f676c76-80e1-4239-95bb-83d0f6d0da78}": "8.1", "{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}": "10/11"}
    missing = [name for guid, name in wanted.items() if guid not in systems]
    if missing:
        raise Problem("the manifest does not name Windows %s as supported" % ", ".join(missing))
    return "manifest: asInvoker, dpiAware true, %s, Common Controls 6, Windows 7 to 11" % awareness.text.strip()


def version_strings(data):
    """(fixed file version, product version, {block: {name: value}}) of a VS_VERSIONINFO."""
    def node(offset):
        length, value_length, kind = struct.unpack_from("<HHH", data, offset)
        end = data.index(b"\0\0", offset + 6)
        while (end - offset - 6) % 2:
            end = data.index(b"\0\0", end + 1)
        key = data[offset + 6:end].decode("utf-16-le")
        value_at = (end + 2 + 3) & ~3
        children_at = value_at + (value_length * 2 if kind == 1 else value_length)
        return key, length, value_at, value_length, kind, (children_at + 3) & ~3

    def children(offset, length, first):
        at = first
        while at < offset + length:
            child = node(at)
            yield at, child
            at = (at + child[1] + 3) & ~3

    key, length, value_at, value_length, _, first = node(0)
    if key != "VS_VERSION_INFO" or value_length < 52:
        raise Problem("no fixed version information")
    signature, _, fms, fls, pms, pls = struct.unpack_from("<IIIIII", data, value_at)
    if signature != 0xFEEF04BD:
        raise Problem("bad fixed version information")
    fixed = lambda ms, ls: (ms >> 16, ms & 0xFFFF, ls >> 16, ls & 0xFFFF)
    blocks = {}
    for at, (name, size, _, _, _, table_first) in children(0, length, first):
        if name != "StringFileInfo":
            continue
        for table_at, (block, table_size, _, _, _, strings_first) in children(at, size, table_first):
            values = blocks.setdefault(block, {})
            for _, (string_name, _, string_at, string_length, _, _) in children(table_at, table_size, strings_first):
                values[string_name] = data[string_at:string_at + 2 * string_length].decode("utf-16-le").rstrip("\0")
    return fixed(fms, fls), fixed(pms, pls), blocks


def check_version(resources, version):
    data = resources.get(RT_VERSION, {}).get(1)
    if data is None:
        raise Problem("no version information (RT_VERSION 1)")
    file_version, product_version, blocks = version_strings(data)
    parts = tuple(int(p) for p in version.split("."))
    numbers = parts + (0,) * (4 - len(parts))
    if file_version != numbers or product_version != numbers:
        raise Problem("version numbers %s and %s, wanted %s" % (file_version, product_version, numbers))
    for block in ("080404b0", "040904b0"):
        values = blocks.get(block)
        if values is None:
            raise Problem("no version texts in block %s" % block)
        expected = {"FileVersion": ".".join(map(str, numbers)), "ProductVersion": version,
                    "OriginalFilename": "exitwatch.exe", "InternalName": "exitwatch"}
        for name, value in expected.items():
            if values.get(name) != value:
                raise Problem("%s %s is %r, wanted %r" % (block, name, values.get(name), value))
        for name in ("CompanyName", "FileDescription", "ProductName", "LegalCopyright"):
            if not values.get(name):
                raise Problem("%s has no %s" % (block, name))
    if not any("\u4e00" <= c <= "\u9fff" for c in blocks["080404b0"]["ProductName"]):
        raise Problem("the Chinese product name is not Chinese: %r" % blocks["080404b0"]["ProductName"])
    return "version %s: %s / %s" % (version, blocks["080404b0"]["ProductName"], blocks["040904b0"]["ProductName"])


def check_self_check_page(resources):
    page = resources.get(RT_HTML, {}).get("SELFCHECK.HTML")
    if page is None:
        raise Problem("no self-check page (RT_HTML SELFCHECK.HTML)")
    with open(os.path.join(HERE, "self_check.html"), "rb") as f:
        if page != f.read():
            raise Problem("the self-check page differs from self_check.html")
    return "self-check page: %d bytes" % len(page)


def main(argv):
    version = os.environ.get("EXITWATCH_VERSION", "")
    if len(argv) < 2 or not version:
        print(__doc__, file=sys.stderr)
        return 2
    for path in argv[1:]:
        try:
            with open(path, "rb") as f:
                resources = read_resources(f.read())
            found = [check_icons(resources), check_manifest(resources), check_version(resources, version),
                     check_self_check_page(resources)]
        except (Problem, OSError, struct.error, ValueError, ElementTree.ParseError) as error:
            print("%s: %s" % (path, error), file=sys.stderr)
            return 1
        print("%s:\n  %s" % (path, "\n  ".join(found)))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
