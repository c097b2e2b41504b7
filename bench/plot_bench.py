"""Draws the whole-run benchmark (bench/run_bench.sh) as one picture.

    python3 plot_bench.py RESULTS.txt OUT.png [--layout e6] [--split 300] [--title TEXT]

RESULTS.txt holds one line a tool and case: "layout N bytes tool wall=<s> ... worst=<s>
[phases=read=<s>,sum=<s>,write=<s>] note=...". Left: the median wall time against the
number of grid points for every tool of the layout, the worst run as an error bar
above it. Right: the converter's phases at N = split (or the largest N below it that was
run) beside the yardsticks' times.
"""

import argparse
import sys

import matplotlib

matplotlib.use("Agg")
import matplotlib.pyplot as plt  # noqa: E402

STYLE = {
    "rhogridmapper": ("tab:blue", "o"),
    "fast_float_2core": ("tab:orange", "s"),
    "fast_float": ("tab:green", "^"),
    "cat": ("tab:gray", "v"),
    "gfortran": ("tab:red", "D"),
}


def read_results(path):
    rows = []
    with open(path) as f:
        for line in f:
            parts = line.split()
            if len(parts) < 5:
                continue
            fields = dict(p.split("=", 1) for p in parts[4:] if "=" in p)
            rows.append(
                {
                    "layout": parts[0],
                    "n": int(parts[1]),
                    "tool": parts[3],
                    "wall": float(fields.get("wall", "nan")),
                    "worst": float(fields.get("worst", fields.get("wall", "nan"))),
                    "phases": fields.get("phases", "-"),
                    "note": fields.get("note", ""),
                }
            )
    return rows


def phases_of(text):
    out = []
    if text in ("", "-"):
        return out
    for item in text.split(","):
        name, _, seconds = item.partition("=")
        out.append((name, float(seconds)))
    return out


def main(argv):
    ap = argparse.ArgumentParser()
    ap.add_argument("results")
    ap.add_argument("out")
    ap.add_argument("--layout", default="e6")
    ap.add_argument("--split", type=int, default=300)
    ap.add_argument("--title", default="")
    a = ap.parse_args(argv)

    rows = [r for r in read_results(a.results) if r["layout"] == a.layout and r["note"].startswith("ok")]
    if not rows:
        print("plot_bench: no completed run of layout %s in %s" % (a.layout, a.results), file=sys.stderr)
        return 1
    fig, (left, right) = plt.subplots(1, 2, figsize=(11, 4.5), gridspec_kw={"width_ratios": [3, 2]})

    for tool in sorted({r["tool"] for r in rows}, key=lambda t: list(STYLE).index(t.split("@")[0]) if t.split("@")[0] in STYLE else 99):
        mine = sorted((r for r in rows if r["tool"] == tool), key=lambda r: r["n"])
        colour, marker = STYLE.get(tool.split("@")[0], ("black", "x"))
        x = [r["n"] ** 3 / 1e6 for r in mine]
        y = [r["wall"] for r in mine]
        up = [max(r["worst"] - r["wall"], 0.0) for r in mine]
        left.errorbar(x, y, yerr=[[0.0] * len(up), up], color=colour, marker=marker, capsize=3, label=tool)
    left.set_xlabel("grid points (millions): N\u00b3 for N = " + ", ".join(str(n) for n in sorted({r["n"] for r in rows})))
    left.set_ylabel("wall time, s (median; bar up to the worst run)")
    left.set_title("time against grid size, layout %s" % a.layout)
    left.grid(True, alpha=0.3)
    left.legend()

    sizes = sorted({r["n"] for r in rows})
    split = a.split if a.split in sizes else max(n for n in sizes if n <= a.split) if sizes[0] <= a.split else sizes[0]
    at = {r["tool"]: r for r in rows if r["n"] == split}
    labels, bottoms = [], []
    for tool, r in at.items():
        parts = phases_of(r["phases"]) if tool.startswith("rhogridmapper") else []
        if parts:
            rest = max(r["wall"] - sum(s for _, s in parts), 0.0)
            parts.append(("rest", rest))
        else:
            parts = [("whole run", r["wall"])]
        labels.append(tool)
        bottoms.append(parts)
    phase_colours = {"read": "tab:blue", "sum": "tab:purple", "write": "tab:cyan", "rest": "lightgray"}
    shown = set()
    for i, parts in enumerate(bottoms):
        base = 0.0
        for name, seconds in parts:
            colour = phase_colours.get(name, STYLE.get(labels[i].split("@")[0], ("black", ""))[0])
            label = name if name in phase_colours and name not in shown else None
            shown.add(name)
            right.bar(i, seconds, bottom=base, color=colour, label=label, edgecolor="white")
            base += seconds
        right.text(i, base, "%.3f" % base, ha="center", va="bottom", fontsize=8)
    right.set_xticks(range(len(labels)))
    right.set_xticklabels(labels, rotation=20, ha="right", fontsize=8)
    right.set_ylabel("wall time, s (median run)")
    right.set_title("phases at %d\u00b3" % split)
    if shown & set(phase_colours):
        right.legend(fontsize=8)
    if a.title:
        fig.suptitle(a.title, fontsize=9)
    fig.tight_layout()
    fig.savefig(a.out, dpi=110)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
