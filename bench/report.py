#!/usr/bin/env python3
"""The benchmark suite's report: tables and plots from the JSON files a run writes.

scripts/bench runs the suite and hyperfine and calls this program for everything it writes from
their JSON, so that a figure is computed in one place and a path is only ever an argument:

  report.py suite RUNTIME RESULTS_DIR       summary.md and gflops.png from bench.json and the
                                            two host peaks (host_fma_peak.json) in RESULTS_DIR
  report.py host-peaks BEFORE AFTER OUT     host_fma_peak.json from the host peak's two outputs
  report.py whole-run WORK_DIR RESULTS_DIR --runtimes=pocl,rusticl --rounds=R --runs=N
                                            whole_run.json and whole_run.md from hyperfine's
                                            files WORK_DIR/whole-RUNTIME-CACHE-ROUND.json
  report.py reference REFERENCE_DIR README  the reference tables written into README between
                                            its markers

Standard library only; the plot is drawn by gnuplot (Debian: gnuplot-nox), its data inline.
"""

import argparse
import datetime
import json
import math
import os
import pathlib
import re
import statistics
import subprocess
import sys

RUNTIME_TITLES = {"pocl": "PoCL", "rusticl": "Rusticl llvmpipe"}

# The throughput rows, in table order: the suite's family name, its title, and whose peak a row
# is a fraction of (the device's, or the host's for the rows that run on the host).
FAMILIES = [
    ("Kernel", "OpenCL/Kernel.cl", "device"),
    ("CLBlastSgemm", "CLBlast SGEMM", "device"),
    ("OpenBLASSgemm", "OpenBLAS SGEMM (host)", "host"),
    ("NaiveKernel", "naive kernel", "device"),
    ("HostSerial", "host serial", "host"),
]

TABLE_BEGIN = ("<!-- reference tables: written by scripts/bench --save-reference from "
               "bench/results; edits here are overwritten -->")
TABLE_END = "<!-- end of reference tables -->"


def usable_cores():
    """The cores this process may run on, as nproc counts them."""
    try:
        return len(os.sched_getaffinity(0))
    except AttributeError:
        return os.cpu_count() or 1


def fixed(value, places):
    """value rounded to places decimals, printed without trailing zeros (as 1.4, 3517, 1.018)."""
    text = f"{value:.{places}f}"
    if "." in text:
        text = text.rstrip("0").rstrip(".")
    return text


def read_json(path):
    with open(path, encoding="utf-8") as stream:
        return json.load(stream)


def write_text(path, text):
    with open(path, "w", encoding="utf-8") as stream:
        stream.write(text)


# --- the suite on one runtime ---------------------------------------------------------------


def medians(suite):
    """The suite's median aggregates, each a dict as Google Benchmark wrote it."""
    return [row for row in suite.get("benchmarks", []) if row.get("aggregate_name") == "median"]


def throughput(suite):
    """{(family, n): median GFLOP/s} for every throughput row (those named .../n:N/...)."""
    rows = {}
    for row in medians(suite):
        match = re.match(r"([^/]+)/n:(\d+)", row.get("run_name", ""))
        if match and row.get("GFLOPS") is not None:
            rows[(match.group(1), int(match.group(2)))] = row["GFLOPS"]
    return rows


def device_peak_row(suite):
    for row in medians(suite):
        if row.get("run_name", "").startswith("DevicePeak"):
            return row
    return None


def host_peak(peaks):
    """The higher of the host peaks measured around the suite, or None."""
    figures = [peaks[when]["median_gflops"] for when in ("before", "after")
               if peaks and peaks.get(when)]
    return max(figures) if figures else None


def repetitions(suite):
    """The repetitions behind each median, as the run recorded them."""
    counts = {row["repetitions"] for row in medians(suite) if "repetitions" in row}
    if len(counts) == 1:
        return str(counts.pop())
    return "/".join(str(count) for count in sorted(counts)) or "unknown"


def openblas_line(context):
    if context.get("openblas") != "found":
        return f"OpenBLAS: {context.get('openblas', 'not reported')}."
    core_type = context.get("OPENBLAS_CORETYPE", "unset")
    l2_size = context.get("OPENBLAS_L2_SIZE", "unset")
    if core_type == "unset":
        return (f"OpenBLAS core: {context.get('openblas_core')}, its own choice for this CPU "
                f"(OPENBLAS_CORETYPE unset, OPENBLAS_L2_SIZE {l2_size}).")
    return (f"OpenBLAS core: {context.get('openblas_core')}, **forced by the environment** "
            f"(OPENBLAS_CORETYPE={core_type}, OPENBLAS_L2_SIZE {l2_size}): not OpenBLAS's own "
            "choice, so its rows may fall short of its best on this CPU.")


def orders_limit(text):
    """The order in the suite's "orders up to N", or None."""
    match = re.search(r"(\d+)$", text or "")
    return int(match.group(1)) if match else None


def summary(runtime, suite, peaks, cores, day):
    """summary.md: the run's conditions, the peaks, the table and what was left out."""
    context = suite.get("context", {})
    rows = throughput(suite)
    peak_row = device_peak_row(suite)
    peak_of = {"device": peak_row["GFLOPS"] if peak_row else None, "host": host_peak(peaks)}
    load = ", ".join(fixed(value, 1) for value in context.get("load_avg", []))
    lines = [
        f"{RUNTIME_TITLES[runtime]} ({context.get('device', 'device not reported')}): median of "
        f"{repetitions(suite)} repetitions, GFLOP/s (2n^3 / time); {cores} cores; load average "
        f"at the start {load}; {day}.",
        "",
    ]
    if peak_row is None:
        device = "Peak: the device, not run;"
    else:
        device = (f"Peak: the device, {fixed(peak_row['GFLOPS'], 1)} GFLOP/s (row DevicePeak: "
                  f"{peak_row.get('label', '')});")
    before, after = (peaks or {}).get("before"), (peaks or {}).get("after")
    if not before or not after:
        host = "not measured (clmb_host_fma_peak not built)"
    else:
        host = (f"{fixed(before['median_gflops'], 1)} GFLOP/s before the suite and "
                f"{fixed(after['median_gflops'], 1)} after (clmb_host_fma_peak: "
                f"{before['threads']} threads, {before['peak_floats']} floats per FMA)")
    lines += [
        f"{device} the host, {host}. Each \"% of peak\" is of the device's peak for the "
        "device's rows and of the host's (the higher figure) for the host's.",
        "",
        openblas_line(context),
        "",
    ]
    header, rule = "| n |", "|---:|"
    for _, title, _ in FAMILIES:
        header += f" {title} | % of peak |"
        rule += "---:|---:|"
    lines += [header, rule]
    orders = sorted({n for _, n in rows})
    for n in orders:
        line = f"| {n} |"
        for family, _, whose in FAMILIES:
            value = rows.get((family, n))
            if value is None:
                line += " not run | |"
                continue
            peak = peak_of[whose]
            share = f"{100 * value / peak:.1f} %" if peak else ""
            line += f" {value:.2f} | {share} |"
        lines.append(line)
    lines.append("")

    largest = orders[-1] if orders else 0
    left_out = []
    naive = orders_limit(context.get("naive_kernel"))
    if naive is not None and naive < largest:
        left_out.append(f"the naive kernel above n = {naive}")
    serial = orders_limit(context.get("host_serial"))
    if serial is not None and serial < largest:
        left_out.append(f"the host serial loop above n = {serial}")
    for anchor, name in (("clblast", "CLBlast"), ("openblas", "OpenBLAS")):
        if context.get(anchor) != "found":
            left_out.append(f"{name} ({context.get(anchor, 'not reported')})")
    if left_out:
        lines += ["Not run: " + ", ".join(left_out) + ".", ""]

    for row in medians(suite):
        if row.get("program_us") is not None and row.get("bare_us") is not None:
            # The quotient of the two medians printed beside it, so that a reader can check it.
            lines.append(
                f"Device step at n = 3, medians of the repetitions: program "
                f"{fixed(row['program_us'], 2)} us, bare OpenCL calls {fixed(row['bare_us'], 2)} "
                f"us, ratio of the medians program / bare "
                f"{row['program_us'] / row['bare_us']:.3f}")
    return "\n".join(lines) + "\n"


def gnuplot_string(text):
    """text as a gnuplot single-quoted string."""
    return "'" + text.replace("'", "''") + "'"


def plot_script(runtime, suite, peaks, cores, output):
    """The gnuplot script of gflops.png, its data inline, or None without throughput rows."""
    rows = throughput(suite)
    orders = sorted({n for _, n in rows})
    if not orders:
        return None
    blocks, plots = [], []
    for index, (family, title, _) in enumerate(FAMILIES):
        points = sorted((n, value) for (name, n), value in rows.items() if name == family)
        if not points:
            continue
        block = f"$family{index}"
        blocks.append(f"{block} << EOD\n" + "".join(f"{n} {value}\n" for n, value in points)
                      + "EOD")
        plots.append(f"{block} with linespoints lw 2 pt 7 lc {index + 1} "
                     f"title {gnuplot_string(title)}")
    peak_row = device_peak_row(suite)
    if peak_row is not None:
        plots.append(f"{peak_row['GFLOPS']} with lines dt 2 lw 2 lc rgb 'gray40' "
                     "title 'device peak'")
    peak = host_peak(peaks)
    if peak is not None:
        plots.append(f"{peak} with lines dt 3 lw 2 lc rgb 'gray60' title 'host FMA peak'")
    title = (f"{RUNTIME_TITLES[runtime]}, {cores} cores: GFLOP/s against n "
             f"(median of {repetitions(suite)})")
    return "\n".join(blocks + [
        'set terminal pngcairo size 900,560 font ",11"',
        f"set output {gnuplot_string(str(output))}",
        f"set title {gnuplot_string(title)}",
        'set xlabel "n"',
        'set ylabel "GFLOP/s"',
        "set logscale xy 2",
        # Half an octave of margin either side: one order alone still has an x range.
        f"set xrange [{orders[0]} / sqrt(2) : {orders[-1]} * sqrt(2)]",
        "set xtics (" + ", ".join(str(n) for n in orders) + ")",
        "set grid",
        "set key below",
        # Room above the peak line for it to read as a line, not the frame.
        "set offsets 0, 0, graph 0.08, graph 0.04",
        "plot " + ", ".join(plots),
        "",
    ])


def command_suite(arguments):
    folder = pathlib.Path(arguments.results)
    suite = read_json(folder / "bench.json")
    peaks = read_json(folder / "host_fma_peak.json")
    cores = usable_cores()
    # The day the suite ran, as Google Benchmark recorded it.
    day = suite.get("context", {}).get("date", "")[:10] or datetime.date.today().isoformat()
    text = summary(arguments.runtime, suite, peaks, cores, day)
    write_text(folder / "summary.md", text)
    sys.stdout.write(text)
    if suite.get("context", {}).get("library_build_type") == "debug":
        print("Note: Google Benchmark's \"Library was built as DEBUG\" above is about the library "
              "alone: Debian builds it optimised (-O2) but without NDEBUG. The rows' own code is "
              "built Release; see bench/README.md.")
    script = plot_script(arguments.runtime, suite, peaks, cores, folder / "gflops.png")
    if script is None:
        print(f"No throughput rows in {folder / 'bench.json'}: no plot written")
        return 0
    subprocess.run(["gnuplot"], input=script, text=True, check=True)
    return 0


def command_host_peaks(arguments):
    """Each output is the host peak's JSON, or empty where the program was not built."""
    def peak(path):
        text = pathlib.Path(path).read_text(encoding="utf-8").strip()
        return json.loads(text) if text else None
    write_text(arguments.out, json.dumps({"before": peak(arguments.before),
                                          "after": peak(arguments.after)}, indent=2) + "\n")
    return 0


# --- the whole program at n = 3 -------------------------------------------------------------


def whole_run(work, runtimes, rounds, runs):
    """whole_run.json's record from hyperfine's files, every run's time pooled per command."""
    measurements = []
    for runtime in runtimes:
        for cache in ("warm", "off"):
            times = {}
            for round_number in range(1, rounds + 1):
                path = pathlib.Path(work) / f"whole-{runtime}-{cache}-{round_number}.json"
                for result in read_json(path)["results"]:
                    times.setdefault(result["command"], []).extend(result["times"])
            results = [{"command": command, "runs": len(values),
                        "median_ms": statistics.median(values) * 1000,
                        "mean_ms": statistics.fmean(values) * 1000,
                        "min_ms": min(values) * 1000}
                       for command, values in sorted(times.items())]
            measurements.append({"runtime": RUNTIME_TITLES[runtime], "cache": cache,
                                 "results": results})
    return {"rounds": rounds, "runs_per_round": runs, "measurements": measurements}


def whole_run_table(record, cores):
    lines = [
        f"Whole program at n = 3, OpenCL/Kernel.cl against the naive kernel: {record['rounds']} "
        f"interleaved rounds of {record['runs_per_round']} runs each (hyperfine), {cores} cores. "
        "Cache off: POCL_KERNEL_CACHE=0, MESA_SHADER_CACHE_DISABLE=true. A ratio above 1 is the "
        "time the kernel's size costs a run of the program, which multiplies 3 x 3 matrices: "
        "mostly the runtime's compiling of it, paid in full with the cache off.",
        "",
        "| runtime | cache | runs | kernel mean ms | naive mean ms | ratio of means "
        "| kernel median ms | naive median ms | ratio of medians |",
        "|---|---|---:|---:|---:|---:|---:|---:|---:|",
    ]
    for measurement in record["measurements"]:
        by_command = {result["command"]: result for result in measurement["results"]}
        kernel, naive = by_command["kernel"], by_command["naive"]
        lines.append(
            f"| {measurement['runtime']} | {measurement['cache']} | {kernel['runs']} "
            f"| {kernel['mean_ms']:.2f} | {naive['mean_ms']:.2f} "
            f"| {kernel['mean_ms'] / naive['mean_ms']:.3f} "
            f"| {kernel['median_ms']:.2f} | {naive['median_ms']:.2f} "
            f"| {kernel['median_ms'] / naive['median_ms']:.3f} |")
    return "\n".join(lines) + "\n"


def command_whole_run(arguments):
    runtimes = arguments.runtimes.split(",")
    record = whole_run(arguments.work, runtimes, arguments.rounds, arguments.runs)
    folder = pathlib.Path(arguments.results)
    write_text(folder / "whole_run.json", json.dumps(record, indent=2) + "\n")
    text = whole_run_table(record, usable_cores())
    write_text(folder / "whole_run.md", text)
    sys.stdout.write(text)
    return 0


# --- the reference run in bench/README.md ---------------------------------------------------


def reference_tables(reference):
    folder = pathlib.Path(reference)
    lines = [TABLE_BEGIN]
    for runtime, title in RUNTIME_TITLES.items():
        table = folder / runtime / "summary.md"
        if not table.is_file():
            continue
        lines += ["", f"#### {title} ([results/{runtime}/summary.md](results/{runtime}/summary.md))",
                  "", table.read_text(encoding="utf-8").rstrip("\n"), "",
                  f"![{title}: GFLOP/s against n](results/{runtime}/gflops.png)"]
    whole = folder / "whole_run.md"
    if whole.is_file():
        lines += ["", "#### The whole program ([results/whole_run.md](results/whole_run.md))", "",
                  whole.read_text(encoding="utf-8").rstrip("\n")]
    lines += ["", TABLE_END]
    return lines


def command_reference(arguments):
    readme = pathlib.Path(arguments.readme)
    lines = readme.read_text(encoding="utf-8").split("\n")
    if TABLE_BEGIN not in lines or TABLE_END not in lines:
        print(f"report.py: {readme} lacks the reference table markers", file=sys.stderr)
        return 1
    begin, end = lines.index(TABLE_BEGIN), lines.index(TABLE_END)
    if end < begin:
        print(f"report.py: {readme} has its reference table markers out of order", file=sys.stderr)
        return 1
    lines[begin:end + 1] = reference_tables(arguments.reference)
    write_text(readme, "\n".join(lines))
    return 0


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    commands = parser.add_subparsers(dest="command", required=True)
    suite = commands.add_parser("suite", help="summary.md and gflops.png of one runtime's run")
    suite.add_argument("runtime", choices=sorted(RUNTIME_TITLES))
    suite.add_argument("results", help="the folder holding bench.json and host_fma_peak.json")
    suite.set_defaults(run=command_suite)
    peaks = commands.add_parser("host-peaks", help="host_fma_peak.json from the two measures")
    peaks.add_argument("before")
    peaks.add_argument("after")
    peaks.add_argument("out")
    peaks.set_defaults(run=command_host_peaks)
    whole = commands.add_parser("whole-run", help="whole_run.json and whole_run.md")
    whole.add_argument("work", help="the folder of hyperfine's whole-RUNTIME-CACHE-ROUND.json")
    whole.add_argument("results")
    whole.add_argument("--runtimes", required=True)
    whole.add_argument("--rounds", type=int, required=True)
    whole.add_argument("--runs", type=int, required=True)
    whole.set_defaults(run=command_whole_run)
    reference = commands.add_parser("reference", help="the reference tables into a README")
    reference.add_argument("reference")
    reference.add_argument("readme")
    reference.set_defaults(run=command_reference)
    arguments = parser.parse_args()
    return arguments.run(arguments)


if __name__ == "__main__":
    sys.exit(main())
