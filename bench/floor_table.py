#!/usr/bin/env python3
"""Prints the hot paths' figures beside their floors, from one run of each benchmark binary.

Every ratio comes from the run itself: the benchmarks time each path in alternation with its
floor (counters x_floor, x_p50, x_p90), or, for the ticks, time the tick's parts (page_ms,
record_ms, notice_ms, rest_ms).

Usage: floor_table.py SIM_JSON LINUX_JSON
  (each written by --benchmark_out=FILE --benchmark_out_format=json)
"""
import json
import sys


def load(path):
    with open(path, encoding="utf-8") as f:
        return {b["name"].split("/")[0]: b for b in json.load(f)["benchmarks"]}


def ms(value):
    return f"{value:.3f} ms" if value < 1 else f"{value:.2f} ms"


def main(sim_path, linux_path):
    sim, linux = load(sim_path), load(linux_path)
    rows = []

    def sim_row(path, name, floor, goal):
        b = sim.get(name)
        if b is None or "x_floor" not in b:
            rows.append((path, "missing", floor, "", goal))
            return
        rows.append((path, ms(b["cpu_ms"]), f"{floor}: {ms(b['floor_ms'])}", f"{b['x_floor']:.2f}x", goal))

    def linux_row(path, name, floor, goal):
        b = linux.get(name)
        if b is None or "x_p50" not in b:
            rows.append((path, (b or {}).get("error_message", "missing"), floor, "", goal))
            return
        rows.append((path, f"{ms(b['p50_ms'])} (p90 {ms(b['p90_ms'])})",
                     f"{floor}: {ms(b['floor_p50_ms'])} (p90 {ms(b['floor_p90_ms'])})",
                     f"{b['x_p50']:.2f}x (p90 {b['x_p90']:.2f}x)", goal))

    def tick_row(path, name):
        b = linux.get(name)
        if b is None or "page_ms" not in b:
            rows.append((path, (b or {}).get("error_message", "missing"), "", "", ""))
            return
        parts = [f"page reads {ms(b['page_ms'])}"]
        for key, label in (("record_ms", "record write"), ("notice_ms", "notice")):
            if key in b:
                parts.append(f"{label} {ms(b[key])}")
        parts.append(f"rest {ms(b['rest_ms'])}")
        rows.append((path, f"{ms(b['p50_ms'])} (p90 {ms(b['p90_ms'])})", ", ".join(parts), "",
                     "no part but those three above 1 ms"))

    sim_row("`RecordSighting`, ten-year file, repeat", "BM_RecordSighting_TenYears", "read + memchr", "1.5x")
    sim_row("picture search, worst case", "BM_FindPicture_AbsentCommonColours", "memchr 2 MB", "3x")
    sim_row("picture search, absent", "BM_FindPicture_Absent", "memchr 2 MB", "2x")
    sim_row("picture search, present", "BM_FindPicture_PresentTop", "memchr 2 MB", "2x")
    linux_row("capture + reduction + search, full HD", "BM_CaptureReduceSearch_FullHD", "capture + memchr",
              "1.5x")
    linux_row("page read through WebKit", "BM_ReadDivText_WebKit", "one round trip", "1.5x, p90 2x")
    linux_row("page read after a change", "BM_ReadDivText_WebKit_AfterChange", "one round trip", "2x, p90 3x")
    tick_row("monitor tick, no case", "BM_MonitorTick_WebKit_NoCase")
    tick_row("monitor tick, fee-due to its notice", "BM_MonitorTick_WebKit_FeeDue")

    print("| path | time (sim: CPU, mean; Linux: real, median) | floor, same run | ratio | goal |")
    print("|---|---|---|---|---|")
    for row in rows:
        print("| " + " | ".join(row) + " |")


if __name__ == "__main__":
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    main(sys.argv[1], sys.argv[2])
