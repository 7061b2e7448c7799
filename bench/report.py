#!/usr/bin/env python3
"""Turns the bench driver's JSON into a table of medians and ratios.

    report.py RESULTS.json MACHINE.json                    prints the summary
    report.py RESULTS.json MACHINE.json --markdown FILE --plot FILE.png --command "..."
        also writes the results section of FILE (between the markers, or a new file) and the plot
"""
import argparse
import json
import statistics
import sys

BEGIN = "<!-- results: written by scripts/bench, do not edit by hand -->"
END = "<!-- end of results -->"
OURS, CHROMIUM, BARE = "quillory", "chromium", "bare"


def median(values):
    values = [v for v in values if v is not None]
    return statistics.median(values) if values else None


def spread(values):
    values = [v for v in values if v is not None]
    return (min(values), max(values)) if values else (None, None)


class Results:
    def __init__(self, data):
        self.data = data
        self.programs = {p["key"]: p for p in data["programs"]}
        self.runs = [r for r in data["runs"] if "error" not in r]
        self.errors = [r for r in data["runs"] if "error" in r]

    def delay(self, program):
        return self.programs[program].get("designedDelayMs", 0)

    def open_runs(self, program, clients=None):
        return [r for r in self.runs if r["program"] == program and r["scenario"] == "open"
                and (clients is None or r["clients"] == clients)]

    def cycle_run(self, program):
        runs = [r for r in self.runs if r["program"] == program and r["scenario"] == "cycles"]
        return runs[0] if runs else None

    def values(self, program, key, clients=None):
        return [r.get(key) for r in self.open_runs(program, clients) if r.get(key) is not None]

    def memory_runs(self, program, clients):
        """Runs with a memory sample; those taken while other programs' engine processes ran
        are left out when there are others."""
        runs = [r for r in self.open_runs(program, clients) if "memory" in r]
        clean = [r for r in runs if not r["memory"].get("foreignEngineProcesses")]
        return clean or runs

    def pss(self, program, clients):
        return [r["memory"]["pssKb"] / 1024 for r in self.memory_runs(program, clients)]

    def private_pss(self, program, clients):
        """Anonymous and shared-memory PSS: what other programs' use of the same libraries
        does not change."""
        out = []
        for r in self.memory_runs(program, clients):
            kinds = r["memory"]["byKind"].values()
            out.append(sum(k["anonKb"] + k["shmemKb"] for k in kinds) / 1024)
        return out

    def checkpoint(self, program, cycles):
        run = self.cycle_run(program)
        if not run:
            return None
        for c in run.get("checkpoints", []):
            if c["cycles"] == cycles:
                return c["pssKb"] / 1024
        return None


def fmt(value, unit="", digits=0):
    if value is None:
        return "n/a"
    return f"{value:,.{digits}f}{unit}"


def ratio(a, b):
    if a is None or b is None or b == 0:
        return "n/a"
    return f"{a / b:.2f}"


def build_rows(res):
    """Rows of (figure, ours, chromium, bare, ours/chromium, ours/bare)."""
    rows = []
    counts = res.data["counts"]
    d = res.delay(OURS)

    def n_of(program, key, clients=None):
        return len(res.values(program, key, clients))

    def timed(label, key, clients=None, less_delay=False):
        ours = median(res.values(OURS, key, clients))
        if ours is not None and less_delay:
            ours -= d
        chromium = median(res.values(CHROMIUM, key, clients))
        bare = median(res.values(BARE, key, clients))
        rows.append((label, fmt(ours, " ms"), fmt(chromium, " ms"), fmt(bare, " ms"),
                     ratio(ours, chromium), ratio(ours, bare)))
        return ours, chromium, bare

    runs = n_of(OURS, "staffLoadMs")
    timed(f"Launch to staff page request ({runs} runs each)", "staffRequestMs")
    timed("Launch to staff page loaded", "staffLoadMs")
    timed(f"Launch to staff page request, less our {d} ms delay", "staffRequestMs",
          less_delay=True)
    launch = timed(f"**Launch to staff page loaded, less our {d} ms delay**", "staffLoadMs",
                   less_delay=True)
    for n in counts:
        timed(f"Launch to {n} client pages loaded, less our delay ({n_of(OURS, 'clientsLoadedMs', n)} runs)",
              "clientsLoadedMs", n, less_delay=True)

    memory = {}
    for n in [0] + counts:
        values = [median(res.pss(p, n)) for p in (OURS, CHROMIUM, BARE)]
        memory[n] = values
        samples = [len(res.pss(p, n)) for p in (OURS, CHROMIUM, BARE)]
        lo, hi = min(samples), max(samples)
        label = "PSS, staff page only" if n == 0 else f"PSS, staff page and {n} client tabs"
        label += f" ({lo} runs)" if lo == hi else f" ({lo}-{hi} runs)"
        if n == res.data.get("idleCount"):
            label = f"**{label}**"
        rows.append((label, *(fmt(v, " MiB") for v in values),
                     ratio(values[0], values[1]), ratio(values[0], values[2])))
        private = [median(res.private_pss(p, n)) for p in (OURS, CHROMIUM, BARE)]
        rows.append((f"&nbsp;&nbsp;of which anonymous + shmem", *(fmt(v, " MiB") for v in private),
                     ratio(private[0], private[1]), ratio(private[0], private[2])))

    # What one more client tab costs, between neighbouring rows and over the whole range.
    steps = list(zip([0] + counts, counts))
    if len(counts) > 1:
        steps.append((0, counts[-1]))
    for low, high in steps:
        per_tab = [None if memory[high][i] is None or memory[low][i] is None
                   else (memory[high][i] - memory[low][i]) / (high - low) for i in range(3)]
        rows.append((f"PSS per additional client tab, {low} to {high} tabs",
                     *(fmt(v, " MiB", 2) for v in per_tab),
                     ratio(per_tab[0], per_tab[1]), ratio(per_tab[0], per_tab[2])))

    idle = [median(res.values(p, "idleCpuPercent")) for p in (OURS, CHROMIUM, BARE)]
    idle_runs = len(res.values(OURS, "idleCpuPercent"))
    rows.append((f"**Idle CPU, staff page and {res.data['idleCount']} client tabs, "
                 f"{res.data['idleSeconds']} s** ({idle_runs} runs), % of one core",
                 *(fmt(v, " %", 2) for v in idle), ratio(idle[0], idle[1]), ratio(idle[0], idle[2])))

    cycles = res.data["cycles"]
    leak = {}
    for p in (OURS, CHROMIUM, BARE):
        run = res.cycle_run(p)
        leak[p] = {
            "fresh": res.checkpoint(p, 0),
            "one_open": run["oneClientOpenPssKb"] / 1024 if run and "oneClientOpenPssKb" in run else None,
            "one": res.checkpoint(p, 1),
            "end": res.checkpoint(p, cycles),
        }
    def leak_row(label, key):
        v = [leak[p][key] for p in (OURS, CHROMIUM, BARE)]
        rows.append((label, *(fmt(x, " MiB") for x in v), ratio(v[0], v[1]), ratio(v[0], v[2])))
    if cycles:
        leak_row("PSS, staff page only, before any client tab (1 run)", "fresh")
        leak_row("PSS, staff page and 1 client tab open", "one_open")
        leak_row("PSS, staff page only, after 1 client tab opened and closed", "one")
        leak_row(f"PSS, staff page only, after {cycles} client tabs opened and closed", "end")
        growth = []
        for p in (OURS, CHROMIUM, BARE):
            one, end = leak[p]["one"], leak[p]["end"]
            growth.append(None if one is None or end is None else 100 * (end - one) / one)
        rows.append((f"**Growth over {cycles - 1} more open/close cycles**",
                     *(fmt(g, " %", 1) if g is not None else "n/a" for g in growth), "", ""))
        growth_open = []
        for p in (OURS, CHROMIUM, BARE):
            one, end = leak[p]["one_open"], leak[p]["end"]
            growth_open.append(None if one is None or end is None else 100 * (end - one) / one)
        rows.append((f"After {cycles} cycles against 1 client tab open",
                     *(fmt(g, " %", 1) if g is not None else "n/a" for g in growth_open), "", ""))
        middle = sorted(c for c in res.data["checkpoints"] if 1 < c < cycles)
        if middle:
            m = middle[0]
            late = []
            for p in (OURS, CHROMIUM, BARE):
                a, b = res.checkpoint(p, m), leak[p]["end"]
                late.append(None if a is None or b is None else 100 * (b - a) / a)
            rows.append((f"Growth from {m} to {cycles} cycles",
                         *(fmt(g, " %", 1) if g is not None else "n/a" for g in late), "", ""))
    else:
        growth = [None, None, None]
        growth_open = [None, None, None]

    targets = []
    idle_n = res.data.get("idleCount")
    mem = memory.get(idle_n, [None, None, None])

    def target(text, value, limit, shown):
        if value is None:
            targets.append((text, "n/a", "not measured"))
        else:
            targets.append((text, shown, "met" if value <= limit else "**missed**"))

    if mem[0] is not None and mem[1]:
        target(f"PSS with {idle_n} client tabs at most 0.8 x chromium --app", mem[0] / mem[1], 0.8,
               f"{mem[0] / mem[1]:.2f} x")
    most = max(counts) if counts else None
    if most is not None and most != idle_n:
        big = memory[most]
        if big[0] is not None and big[1]:
            target(f"PSS with {most} client tabs at most 0.8 x chromium --app", big[0] / big[1],
                   0.8, f"{big[0] / big[1]:.2f} x")
    if launch[0] is not None and launch[2]:
        target("Launch to staff page loaded (less the delay) at most 1.1 x the bare engine",
               launch[0] / launch[2], 1.1, f"{launch[0] / launch[2]:.2f} x")
    if growth[0] is not None:
        target(f"PSS after {cycles} open/close cycles within 10 % of the one-tab figure "
               "(after the first cycle)", abs(growth[0]), 10, f"{growth[0]:+.1f} %")
    if growth_open[0] is not None:
        target(f"... and of the figure with 1 client tab open", abs(growth_open[0]), 10,
               f"{growth_open[0]:+.1f} %")
    if idle[0] is not None:
        target("Idle CPU below 0.5 % of a core", idle[0], 0.5 - 1e-9, f"{idle[0]:.2f} %")
    return rows, targets


def table(rows):
    head = ("Figure (median)", "Quillory Desktop", "chromium --app", "bare Qt WebEngine",
            "Quillory ÷ chromium", "Quillory ÷ bare")
    lines = ["| " + " | ".join(head) + " |", "|" + "---|" * len(head)]
    lines += ["| " + " | ".join(row) + " |" for row in rows]
    return "\n".join(lines)


def breakdown(res, clients):
    """Where the memory is, by process kind (the median run of each program)."""
    lines = ["| Program | Process kind (count) and PSS |", "|---|---|"]
    for p in (OURS, CHROMIUM, BARE):
        runs = list(res.memory_runs(p, clients))
        if not runs:
            continue
        runs.sort(key=lambda r: r["memory"]["pssKb"])
        m = runs[len(runs) // 2]["memory"]
        parts = [f"{kind} ({v['count']}): {v['pssKb'] / 1024:.0f} MiB"
                 for kind, v in sorted(m["byKind"].items(), key=lambda kv: -kv[1]["pssKb"])]
        lines.append(f"| {res.programs[p]['label']} | " + ", ".join(parts) + " |")
    lines += ["", "Idle CPU by process kind, % of one core (the median run):", "",
              "| Program | Process kind and CPU |", "|---|---|"]
    for p in (OURS, CHROMIUM, BARE):
        runs = [r for r in res.open_runs(p, clients) if "idleCpuPercentByKind" in r]
        if not runs:
            continue
        runs.sort(key=lambda r: r["idleCpuPercent"])
        byKind = runs[len(runs) // 2]["idleCpuPercentByKind"]
        parts = [f"{kind}: {v:.2f} %" for kind, v in sorted(byKind.items(), key=lambda kv: -kv[1])
                 if v > 0]
        lines.append(f"| {res.programs[p]['label']} | " + (", ".join(parts) or "none") + " |")
    return "\n".join(lines)


def notes(res):
    out = []
    foreign = [r for r in res.runs if r.get("memory", {}).get("foreignEngineProcesses")]
    foreign += [r for r in res.runs for c in r.get("checkpoints", [])
                if c["memory"].get("foreignEngineProcesses")]
    if foreign:
        out.append(f"- {len(foreign)} memory samples were taken while other programs' engine "
                   "processes ran on the machine; they share the engine's libraries and lower "
                   "the PSS of whatever runs beside them. The medians above leave those samples "
                   "out wherever clean ones exist.")
    for r in res.errors:
        out.append(f"- A run of {res.programs[r['program']]['label']} ({r['scenario']}) did not "
                   f"complete: {r['error']}")
    for r in res.runs:
        if r["scenario"] == "cycles":
            out.append(f"- {res.programs[r['program']]['label']}: client tabs closed with "
                       f"{r.get('closedWith', '?')}.")
    return "\n".join(out)


def plot(res, path):
    import matplotlib
    matplotlib.use("Agg")
    import matplotlib.pyplot as plt

    colours = {OURS: "#1f5fa8", CHROMIUM: "#d9822b", BARE: "#4c9a2a"}
    fig, (left, right) = plt.subplots(1, 2, figsize=(11, 4.5))
    counts = [0] + res.data["counts"]
    for p in (OURS, CHROMIUM, BARE):
        xs, ys, lo, hi = [], [], [], []
        for n in counts:
            values = res.pss(p, n)
            if not values:
                continue
            m = median(values)
            a, b = spread(values)
            xs.append(n), ys.append(m), lo.append(m - a), hi.append(b - m)
        left.errorbar(xs, ys, yerr=[lo, hi], marker="o", capsize=3, color=colours[p],
                      label=res.programs[p]["label"])
        run = res.cycle_run(p)
        if run and run.get("checkpoints"):
            right.plot([c["cycles"] for c in run["checkpoints"]],
                       [c["pssKb"] / 1024 for c in run["checkpoints"]], marker="o",
                       color=colours[p], label=res.programs[p]["label"])
    left.set_title("Memory against open client tabs\n(median, bars: min to max)")
    left.set_xlabel("client tabs opened by the staff page")
    left.set_ylabel("PSS of the process tree (MiB)")
    left.set_ylim(bottom=0)
    left.set_xticks(counts)
    left.grid(alpha=0.3)
    left.legend()
    right.set_title("Memory with the staff page only,\nafter client tabs opened and closed")
    right.set_xlabel("client tabs opened and closed one after another")
    right.set_ylabel("PSS of the process tree (MiB)")
    right.set_ylim(bottom=0)
    right.grid(alpha=0.3)
    right.legend()
    fig.tight_layout()
    fig.savefig(path, dpi=100)


def section(res, machine, command, plot_name):
    rows, targets = build_rows(res)
    d = res.data
    parts = [
        f"Measured {d['startedAt'][:10]} with `{command}` "
        f"({d['durationSeconds'] / 60:.0f} minutes).",
        "",
        f"- Machine: {machine.get('cpu', '?')}, {machine.get('nproc', '?')} cores "
        f"(`nproc`), {machine.get('memory', '?')} memory (`free -h`), "
        f"{machine.get('os', '?')}, kernel {machine.get('kernel', '?')}, Xvfb without GPU.",
        f"- Qt WebEngine {machine.get('qtwebengine', '?')}; {machine.get('chromium', '?')}.",
        "",
        "```",
        "$ nproc",
        str(machine.get("nproc", "?")),
        "$ free -h",
        machine.get("free", "?"),
        "```",
        "",
        f"- {d['rounds']} round{'s' if d['rounds'] != 1 else ''} of launch runs (staff page only, then "
        + ", ".join(f"{n}" for n in d["counts"])
        + " client pages), each program in turn; idle CPU in the first "
        f"{min(d['idleRounds'], d['rounds'])} round(s); one open/close run of {d['cycles']} cycles "
        "per program. "
        f"Memory is read {d['settleMs'] / 1000:g} s after the last load (with client tabs open, "
        f"once they have been out of sight {max(d['settleMs'], d.get('hiddenMs', 0)) / 1000:g} s), "
        "as the median of three samples 0.5 s apart.",
        "",
        table(rows),
        "",
        "Targets:",
        "",
        "| Target | Measured | |",
        "|---|---|---|",
    ]
    parts += [f"| {t} | {v} | {s} |" for t, v, s in targets]
    idle_n = d.get("idleCount")
    parts += ["", f"Where the memory is with the staff page and {idle_n} client tabs "
              "(the median run):", "", breakdown(res, idle_n)]
    n = notes(res)
    if n:
        parts += ["", n]
    if plot_name:
        parts += ["", f"![Memory against client tabs]({plot_name})"]
    return "\n".join(parts)


TEMPLATE = """# Benchmarks

How the program compares with `chromium --app` and with a bare Qt WebEngine window, measured by
`scripts/bench` (see `bench/README.md`).

## Results

{begin}
{end}
"""


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("results")
    parser.add_argument("machine")
    parser.add_argument("--markdown")
    parser.add_argument("--plot")
    parser.add_argument("--command", default="scripts/bench")
    args = parser.parse_args()

    with open(args.results) as f:
        res = Results(json.load(f))
    with open(args.machine) as f:
        machine = json.load(f)

    plot_name = None
    if args.plot:
        plot(res, args.plot)
        plot_name = args.plot.rsplit("/", 1)[-1]
    text = section(res, machine, args.command, plot_name)
    print(text)

    if args.markdown:
        try:
            with open(args.markdown) as f:
                doc = f.read()
        except FileNotFoundError:
            doc = TEMPLATE.format(begin=BEGIN, end=END)
        if BEGIN not in doc or END not in doc:
            doc = doc.rstrip("\n") + "\n\n## Results\n\n" + BEGIN + "\n" + END + "\n"
        head, rest = doc.split(BEGIN, 1)
        _, tail = rest.split(END, 1)
        with open(args.markdown, "w") as f:
            f.write(head + BEGIN + "\n" + text + "\n" + END + tail)
    return 0


if __name__ == "__main__":
    sys.exit(main())
