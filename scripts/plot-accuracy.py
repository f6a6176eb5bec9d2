"""Draws docs/accuracy.png from docs/method-error.tsv and prints its figures.

The table holds, for each year 1000..3000 and each season, the true instant
(Julian Day, TT) and the method's error in minutes (method minus true).
"""

import math
import sys
from pathlib import Path

try:
    import matplotlib

    matplotlib.use("Agg")  # no display needed
    import matplotlib.pyplot as plt
except ImportError:
    print("plot-accuracy needs matplotlib from Debian. Install it as root with:", file=sys.stderr)
    print("  apt-get update && apt-get install -y python3-matplotlib", file=sys.stderr)
    sys.exit(1)

DOCS = Path(__file__).resolve().parent.parent / "docs"
TABLE = DOCS / "method-error.tsv"
IMAGE = DOCS / "accuracy.png"

SEASONS = ("March equinox", "June solstice", "September equinox", "December solstice")
MINUTES_PER_DAY = 1440
SMOOTHING_YEARS = 51


def read_table(path):
    """Rows of (year, season, reference_jd_tt, error_minutes)."""
    rows = []
    with open(path, encoding="ascii") as table:
        for line in table:
            if line.startswith("#") or not line.strip():
                continue
            year, season, reference, error = line.split("\t")
            rows.append((int(year), int(season), float(reference), float(error)))
    return rows


def printed_minute_error(reference, error):
    """Minutes from the true instant to the minute the program prints.

    The printed time drops the seconds: the method's instant floored to the
    minute, where days begin at midnight (JD + 0.5).
    """
    method = reference + error / MINUTES_PER_DAY
    printed = math.floor((method + 0.5) * MINUTES_PER_DAY) / MINUTES_PER_DAY - 0.5
    return (printed - reference) * MINUTES_PER_DAY


def summary(rows, first, last):
    chosen = [row for row in rows if first <= row[0] <= last]
    errors = [row[3] for row in chosen]
    worst = max(abs(e) for e in errors)
    rms = math.sqrt(sum(e * e for e in errors) / len(errors))
    printed = max(abs(printed_minute_error(row[2], row[3])) for row in chosen)
    return worst, rms, printed


def running_mean(values, width):
    """Centred mean over width values; shorter windows at the ends."""
    half = width // 2
    means = []
    for i in range(len(values)):
        window = values[max(0, i - half) : i + half + 1]
        means.append(sum(window) / len(window))
    return means


def draw(rows, path):
    figure, axes = plt.subplots(figsize=(10, 5), dpi=100)
    for season, name in enumerate(SEASONS):
        years = [row[0] for row in rows if row[1] == season]
        errors = [row[3] for row in rows if row[1] == season]
        # Dots, not lines: the error jumps from year to year, and lines
        # would merge the four seasons into one band. The running mean
        # shows each season's drift.
        dots = axes.scatter(years, errors, s=3, alpha=0.5, linewidths=0, label=name)
        axes.plot(years, running_mean(errors, SMOOTHING_YEARS), color=dots.get_facecolor()[0][:3], linewidth=1.0)
    axes.axhline(0.0, color="black", linewidth=0.8)
    axes.set_xlim(1000, 3000)
    axes.set_ylim(-20, 24)
    axes.set_xlabel("Year")
    axes.set_ylabel("Error (minutes, method minus true instant)")
    axes.set_title(
        "quadrix: error of the season instants (TT)\n"
        f"dots: each year; lines: {SMOOTHING_YEARS}-year running mean",
        fontsize="medium",
    )
    axes.grid(True, linewidth=0.3)
    axes.legend(loc="upper center", ncol=4, fontsize="small", markerscale=4)
    figure.tight_layout()
    figure.savefig(path)
    plt.close(figure)


def main():
    rows = read_table(TABLE)
    draw(rows, IMAGE)
    print(f"wrote {IMAGE} from {len(rows)} rows")
    for first, last in ((1000, 3000), (1900, 2100)):
        worst, rms, printed = summary(rows, first, last)
        print(
            f"{first}..{last}: max |error| {worst:.1f} min, RMS {rms:.1f} min, "
            f"printed minute up to {printed:.1f} min from the true instant"
        )
    return 0


if __name__ == "__main__":
    sys.exit(main())
