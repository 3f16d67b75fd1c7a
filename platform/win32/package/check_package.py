#!/usr/bin/env python3
"""Checks the zip handed to a booth:

    check_package.py exitwatch-<version>-win64.zip exitwatch.exe exitwatch.exe.debug

It must hold exactly exitwatch.exe, README.txt, site.ini and evader_list.sql (the repository's, for head
office's database), at its top. The zip's exitwatch.exe
is the build's without its debugging information: the same code and resources, no debug
sections, no symbol table, and a .gnu_debuglink naming exitwatch.exe.debug with that file's
CRC-32; exitwatch.exe.debug holds the debugging information. README.txt and site.ini are UTF-8
with a byte order mark and CRLF line ends (what Notepad shows right on every Windows). README.txt
names the version given in EXITWATCH_VERSION, tells in Chinese and in English where to unzip, and
gives the set-up at a new car park in four steps. The zip's exitwatch.exe imports neither
wininet.dll nor iphlpapi.dll (the program loads them from the system folder itself). site.ini is the template: section [site] and
every key the program reads, each empty, each explained in Chinese and in English.
"""

import os
import re
import struct
import sys
import zipfile
import zlib

SITE_KEYS = ("intranet_parking", "extranet_parking", "camera", "intranet_gate", "extranet_gate",
             "official_site", "probe_site", "probe_marker", "user", "password", "camera_user", "camera_password",
             "south_exit_name", "east_exit_name", "login_page_text", "welcome_text", "relogin",
             "car_park", "evader_list")


def pe_sections(image):
    """{name: (raw bytes, virtual address)} of a PE image, and whether it has COFF symbols. Long
    section names ("/4", such as .gnu_debuglink's) are looked up in the COFF string table, which a
    stripped image keeps for them."""
    pe = struct.unpack_from("<I", image, 0x3C)[0]
    if image[pe:pe + 4] != b"PE\0\0":
        raise ValueError("not a PE image")
    _, count, _, symbols, symbol_count, optional_size, _ = struct.unpack_from("<HHIIIHH", image, pe + 4)
    strings = symbols + symbol_count * 18
    sections = {}
    table = pe + 24 + optional_size
    for i in range(count):
        raw_name, _, address, size, offset = struct.unpack_from("<8sIIII", image, table + 40 * i)
        name = raw_name.rstrip(b"\0").decode("ascii")
        if name.startswith("/") and symbols:
            start = strings + int(name[1:])
            name = image[start:image.index(b"\0", start)].decode("ascii")
        sections[name] = (image[offset:offset + size], address)
    return sections, symbol_count != 0


# Libraries the program loads from the system folder itself; imported, they would be looked for
# in the program's own folder first.
RUNTIME_LOADED = ("wininet.dll", "iphlpapi.dll")


def imported_libraries(image):
    """The names (lower case) of the libraries a PE image imports, from its import directory."""
    pe = struct.unpack_from("<I", image, 0x3C)[0]
    count = struct.unpack_from("<H", image, pe + 6)[0]
    optional_size = struct.unpack_from("<H", image, pe + 20)[0]
    optional = pe + 24
    directories = optional + (112 if struct.unpack_from("<H", image, optional)[0] == 0x20B else 96)
    import_rva = struct.unpack_from("<I", image, directories + 8)[0]
    spans = []
    for i in range(count):
        virtual_size, address, raw_size, offset = struct.unpack_from("<IIII", image, optional + optional_size + 40 * i + 8)
        spans.append((address, max(virtual_size, raw_size), offset))

    def at(rva):
        for address, size, offset in spans:
            if address <= rva < address + size:
                return offset + rva - address
        raise ValueError("address 0x%x is in no section" % rva)

    names = []
    descriptor = at(import_rva) if import_rva else None
    while descriptor is not None:
        lookup, _, _, name_rva, thunks = struct.unpack_from("<IIIII", image, descriptor)
        if not (lookup or name_rva or thunks):
            break
        start = at(name_rva)
        names.append(image[start:image.index(b"\0", start)].decode("ascii").lower())
        descriptor += 20
    return names


def check_exe(packed, built, symbols):
    imported = imported_libraries(packed)
    if "kernel32.dll" not in imported:
        yield "the zip's exitwatch.exe imports no kernel32.dll: its import table was not read (%s)" % imported
    for name in RUNTIME_LOADED:
        if name in imported:
            yield "the zip's exitwatch.exe imports %s; it must load it from the system folder at run time" % name
    packed_sections, packed_symbols = pe_sections(packed)
    built_sections, _ = pe_sections(built)
    for name in (".text", ".rdata", ".data", ".rsrc"):
        if name not in packed_sections or packed_sections[name] != built_sections.get(name):
            yield "the zip's exitwatch.exe has not the build's %s section" % name
    debug = [name for name in packed_sections if name.startswith(".debug")]
    if debug:
        yield "the zip's exitwatch.exe still has debugging information: %s" % ", ".join(debug)
    if packed_symbols:
        yield "the zip's exitwatch.exe still has a symbol table"
    if not any(name.startswith(".debug_info") for name in built_sections):
        yield "the build's exitwatch.exe has no debugging information to keep"
    link = packed_sections.get(".gnu_debuglink", (b"", 0))[0]
    name_end = link.find(b"\0")
    if name_end < 0:
        yield "the zip's exitwatch.exe names no symbol file (.gnu_debuglink)"
        return
    if link[:name_end] != b"exitwatch.exe.debug":
        yield "the zip's exitwatch.exe names %r as its symbol file" % link[:name_end]
    crc_at = (name_end + 4) & ~3
    if struct.unpack_from("<I", link, crc_at)[0] != zlib.crc32(symbols):
        yield "exitwatch.exe.debug is not the symbol file the zip's exitwatch.exe names (CRC-32 differs)"
    symbol_sections, _ = pe_sections(symbols)
    if ".debug_info" not in symbol_sections:
        yield "exitwatch.exe.debug holds no debugging information"
    if len(packed) * 4 > len(built):
        yield "the zip's exitwatch.exe (%d bytes) is not much smaller than the build's (%d)" % (len(packed), len(built))


def notepad_text(name, data):
    """The text of a file for Notepad, or a problem: UTF-8 with BOM and CRLF line ends."""
    if not data.startswith(b"\xef\xbb\xbf"):
        return None, "%s has no UTF-8 byte order mark" % name
    if data.count(b"\n") != data.count(b"\r\n") or b"\r\r" in data:
        return None, "%s has line ends other than CRLF" % name
    try:
        return data.decode("utf-8-sig"), None
    except UnicodeDecodeError as error:
        return None, "%s is not UTF-8: %s" % (name, error)


def check_readme(text, version):
    if "@" in text:
        yield "README.txt has a placeholder left: %s" % text[text.index("@"):][:30]
    for needed in ("exitwatch %s" % version, "rez.ini", "Program Files", "不要放在", "管理员", "administrator",
                   "四步", "four steps", "site.ini", "--take-login-pictures", "pictures", "--self-check",
                   "self_check.txt", "PASS", "开机启动停车管理系统",
                   # the evader list's section: the server, the booth, the backfill, the notice
                   "evader_list.sql", "exitwatch_booth", "psqlODBC", "car_park", "evader_list",
                   "--upload-records", "此车曾在", "发现曾欠费车辆"):
        if needed not in text:
            yield "README.txt does not say %r" % needed
    # The four steps in their order, in both languages.
    for heading, steps in (("【在新的停车场安装：四步】", ("site.ini", "--take-login-pictures", "--self-check", "开机启动")),
                           ("four steps", ("site.ini", "--take-login-pictures", "--self-check", "start"))):
        section = text[text.find(heading):]
        places = []
        for number, word in enumerate(steps, 1):
            match = re.search(r"^%d\. .*" % number, section, re.M)
            places.append(match.start() if match and word in section[match.start():match.start() + 400] else -1)
        if -1 in places or places != sorted(places):
            yield "README.txt does not give the four set-up steps in order under %r" % heading


def check_site_template(text):
    lines = [line.strip() for line in text.split("\r\n")]
    if "[site]" not in lines:
        yield "site.ini has no [site] section"
    keys = [line.split("=", 1) for line in lines if line and not line.startswith(";") and "=" in line]
    if sorted(key for key, _ in keys) != sorted(SITE_KEYS):
        yield "site.ini has the keys %s, wanted %s" % (sorted(k for k, _ in keys), sorted(SITE_KEYS))
    for key, value in keys:
        if value:
            yield "site.ini's template fills in %s" % key
    # Each key has its explanation just above it: a Chinese line and an English one.
    for index, line in enumerate(lines):
        if "=" not in line or line.startswith(";"):
            continue
        above = []
        earlier = index - 1
        while earlier >= 0 and "=" in lines[earlier] and not lines[earlier].startswith(";"):
            earlier -= 1  # keys given together (user, password) share one explanation
        while earlier >= 0 and lines[earlier].startswith(";"):
            above.append(lines[earlier])
            earlier -= 1
        explanation = " ".join(above)
        if not re.search(r"[\u4e00-\u9fff]", explanation) or not re.search(r"[A-Za-z]{4}", explanation):
            yield "site.ini does not explain %s in Chinese and English" % line


def problems(zip_path, exe_path, symbols_path, version):
    if os.path.basename(zip_path) != "exitwatch-%s-win64.zip" % version:
        yield "the zip is not named for version %s" % version
    with zipfile.ZipFile(zip_path) as z:
        names = sorted(z.namelist())
        if names != ["README.txt", "evader_list.sql", "exitwatch.exe", "site.ini"]:
            yield "the zip holds %s, wanted README.txt, evader_list.sql, exitwatch.exe and site.ini" % names
            return
        if z.testzip() is not None:
            yield "the zip is damaged"
        packed, readme, site = z.read("exitwatch.exe"), z.read("README.txt"), z.read("site.ini")
        with open(os.path.join(os.path.dirname(__file__), "..", "..", "..", "evaders", "evader_list.sql"), "rb") as f:
            if z.read("evader_list.sql") != f.read():
                yield "the zip's evader_list.sql is not the repository's"
    with open(exe_path, "rb") as f:
        built = f.read()
    with open(symbols_path, "rb") as f:
        symbols = f.read()
    yield from check_exe(packed, built, symbols)
    for name, data, check in (("README.txt", readme, lambda text: check_readme(text, version)),
                              ("site.ini", site, check_site_template)):
        text, problem = notepad_text(name, data)
        if problem:
            yield problem
        else:
            yield from check(text)


def main(argv):
    version = os.environ.get("EXITWATCH_VERSION", "")
    if len(argv) != 4 or not version:
        print(__doc__, file=sys.stderr)
        return 2
    found = list(problems(argv[1], argv[2], argv[3], version))
    for problem in found:
        print("%s: %s" % (argv[1], problem), file=sys.stderr)
    if not found:
        print("%s: exitwatch.exe stripped (symbols in exitwatch.exe.debug), README.txt and site.ini "
              "(UTF-8 with BOM, CRLF)" % argv[1])
    return 1 if found else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
