// The HTML page: the table, and SVG charts drawn here as text. Nothing is loaded from
// elsewhere and no script runs; the charts tell their series apart by dash and marker as well as
// by colour, so that they survive a greyscale printer.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "report/render.h"

namespace report {

namespace {

// Each character of the input is looked at once and its replacement goes to a separate string, so
// the "&" of an entity made here is not escaped again: "a<b" becomes "a&lt;b". Text passed through
// twice would show its entities on the page. Both kinds of quote are replaced, so the result also
// fits inside an attribute value.
std::string escaped(const std::string& text) {
    std::string out;
    for (char c : text) {
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        case '\'': out += "&#39;"; break;
        default: out += c;
        }
    }
    return out;
}

// Rounds to one decimal and drops a zero decimal, so 25.0 is written "25" while 2.5 stays "2.5".
// It serves axis ticks, scale titles and the legend, including the legend's coordinates.
std::string number(double value) {
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%.1f", value);
    std::string text = buffer;
    if (text.size() > 2 && text.ends_with(".0")) text.resize(text.size() - 2);
    return text;
}

// Days since 1 March of year 0, so that dates can be placed along an axis.
long day_number(const Date& date) {
    // January and February are counted with the year before, which puts a leap day at the very end
    // of the counted year.
    const int y = date.month <= 2 ? date.year - 1 : date.year;
    // March becomes month 0 and February month 11.
    const int m = date.month <= 2 ? date.month + 9 : date.month - 3;
    // The term (153 * m + 2) / 5 gives the days before month m without a table: 31 for April (m =
    // 1), 61 for May (m = 2), 337 for February (m = 11). The year terms add the Gregorian leap
    // days. So 29 February 2024 gives 739250 and 1 March 2024 gives 739251, one apart as the axis
    // needs.
    return 365L * y + y / 4 - y / 100 + y / 400 + (153 * m + 2) / 5 + date.day - 1;
}

// A scale's top: a round number at or above the largest value.
double nice_top(double largest) {
    // With no figures, or nothing but zeros, there is no logarithm to take. A top of 1 also keeps
    // the callers from dividing by zero.
    if (largest <= 0) return 1;
    // The power of ten at or below the value. For 37 it is 10, and the steps 10, 20 and 25 fall
    // short, so the top is 50; for 0.3 it is 0.1 and the top 0.5.
    const double magnitude = std::pow(10.0, std::floor(std::log10(largest)));
    for (double step : {1.0, 2.0, 2.5, 5.0, 10.0})
        if (step * magnitude >= largest) return step * magnitude;
    // Reached when floating-point rounding leaves even the last step just under the value. The
    // callers cap their ratios at 1, so such a value still stays inside the plot.
    return 10 * magnitude;
}

// Series styles: darkness, dash and marker all differ from one to the next.
struct SeriesStyle {
    // Used for the line's stroke and for the fill of its markers.
    const char* colour;
    // The lengths for SVG's stroke-dasharray. An empty string means a solid line, and the
    // attribute is then left out.
    const char* dash;
    const char* marker; // circle, square, triangle, diamond
};
// Indexed by hand position number in progress_svg, so the order here fixes which style a position
// gets. The table needs an entry for each position: if the count grew without a new entry, the
// added elements would hold null pointers, which progress_svg would then read through.
constexpr SeriesStyle series_styles[qbm::hand_position_count] = {
    {"#000000", "", "circle"},
    {"#1f4e9c", "8 4", "square"},
    {"#b35806", "2 3", "triangle"},
    {"#5e3c99", "10 3 2 3", "diamond"},
    {"#4d4d4d", "4 4", "square"},
    {"#2b83ba", "", "triangle"},
    {"#7f3b08", "6 2 2 2 2 2", "circle"},
    {"#878787", "1 2", "diamond"},
};

// Returns one filled shape centred on (x, y), the point's own place on the line, so each branch
// works out its corners from the centre.
std::string marker_svg(const SeriesStyle& style, double x, double y) {
    char buffer[256];
    const std::string fill = std::string("fill=\"") + style.colour + "\"";
    if (std::string(style.marker) == "circle") {
        std::snprintf(buffer, sizeof buffer, "<circle cx=\"%.1f\" cy=\"%.1f\" r=\"3.5\" %s/>", x, y,
                      fill.c_str());
    } else if (std::string(style.marker) == "square") {
        // A rect is placed by its top left corner, so half of its side of 7 is taken off both
        // coordinates.
        std::snprintf(buffer, sizeof buffer,
                      "<rect x=\"%.1f\" y=\"%.1f\" width=\"7\" height=\"7\" %s/>", x - 3.5, y - 3.5,
                      fill.c_str());
    } else if (std::string(style.marker) == "triangle") {
        // SVG's y grows downwards, so y - 4.5 is the tip and the two corners at y + 3.5 form the
        // base.
        std::snprintf(buffer, sizeof buffer,
                      "<polygon points=\"%.1f,%.1f %.1f,%.1f %.1f,%.1f\" %s/>", x, y - 4.5, x + 4.5,
                      y + 3.5, x - 4.5, y + 3.5, fill.c_str());
    } else {
        // The diamond is the fallback: a marker name that matches none of the tests above is drawn
        // as one too.
        std::snprintf(buffer, sizeof buffer,
                      "<polygon points=\"%.1f,%.1f %.1f,%.1f %.1f,%.1f %.1f,%.1f\" %s/>", x,
                      y - 4.5, x + 4.5, y, x, y + 4.5, x - 4.5, y, fill.c_str());
    }
    return buffer;
}

// The text is escaped here, so callers pass it plain. `anchor` and `extra` go into the tag as they
// are; `extra` must begin with a space, since it follows directly on the closing quote of
// text-anchor.
std::string text_svg(double x, double y, const std::string& text, const char* anchor = "start",
                     const char* extra = "") {
    // Holds the opening tag alone; the text is joined on afterwards as a string, so a long label
    // is not cut. A much longer `extra` would be cut by snprintf, and the tag's closing bracket
    // lost with it.
    char buffer[96];
    std::snprintf(buffer, sizeof buffer, "<text x=\"%.1f\" y=\"%.1f\" text-anchor=\"%s\"%s>", x, y,
                  anchor, extra);
    return buffer + escaped(text) + "</text>";
}

std::string line_svg(double x1, double y1, double x2, double y2, const char* stroke = "#999999") {
    char buffer[160];
    std::snprintf(
        buffer, sizeof buffer,
        "<line x1=\"%.1f\" y1=\"%.1f\" x2=\"%.1f\" y2=\"%.1f\" stroke=\"%s\" stroke-width=\"1\"/>",
        x1, y1, x2, y2, stroke);
    return buffer;
}

// The latest file of a pupil as bars: accuracy and seconds per hit for each hand position.
// The opening tag of a chart of `width` x `height` pixels, its units the same.
std::string svg_open(double width, double height) {
    // The viewBox repeats the size in pixels, so the drawing code can treat one unit as one pixel,
    // while the narrow-screen rule in page_style can still shrink the whole chart in proportion.
    char head[256];
    std::snprintf(
        head, sizeof head,
        "<svg xmlns=\"http://www.w3.org/2000/svg\" class=\"chart\" width=\"%.0f\" height=\"%.0f\" "
        "viewBox=\"0 0 %.0f %.0f\" role=\"img\">",
        width, height, width, height);
    return head;
}

// Draws two panels side by side with one row per block: accuracy on a fixed scale to 100, seconds
// per hit on a scale fitted to the file's slowest position. The grid is written before the bars
// because SVG paints later elements on top.
std::string bars_svg(const PupilFile& file) {
    constexpr double label_width = 130, panel_width = 250, panel_gap = 50, row_height = 24,
                     top = 34;
    // The last 24 units are for the tick labels under the panels. With 8 blocks the height is 34 +
    // 192 + 24 = 250.
    const double height = top + row_height * static_cast<double>(file.blocks.size()) + 24;
    // The extra 40 on the right leaves room for the figure written after a full-length bar.
    const double width = label_width + 2 * panel_width + panel_gap + 40;
    double largest_seconds = 0;
    // A position for which seconds_per_hit gives no value takes no part in the scale.
    for (const BlockLine& block : file.blocks)
        if (const auto value = seconds_per_hit(block.seconds, block.hits))
            largest_seconds = std::max(largest_seconds, *value);
    const double seconds_top = nice_top(largest_seconds);

    std::string svg = svg_open(width, height);
    svg += "<title>" + escaped(file.pupil + ": accuracy and seconds per hit by hand position") +
           "</title>";
    // The panels begin at x = 130 and x = 430.
    const double left[2] = {label_width, label_width + panel_width + panel_gap};
    svg += text_svg(left[0], 16, "Accuracy % (0-100)", "start", " class=\"axis-title\"");
    svg += text_svg(left[1], 16, "Seconds per hit (0-" + number(seconds_top) + ")", "start",
                    " class=\"axis-title\"");
    const double bottom = top + row_height * static_cast<double>(file.blocks.size());
    for (int panel = 0; panel < 2; ++panel) {
        for (int tick = 0; tick <= 4; ++tick) {
            // Dividing by 4.0 keeps the fraction: the ticks lie 62.5 units apart, at 25, 50 and 75
            // percent of the scale and at both ends.
            const double x = left[panel] + panel_width * tick / 4.0;
            svg += line_svg(x, top - 6, x, bottom, tick == 0 ? "#000000" : "#cccccc");
            const double value = (panel == 0 ? 100.0 : seconds_top) * tick / 4.0;
            svg += text_svg(x, bottom + 14, number(value), "middle", " class=\"tick\"");
        }
    }
    double y = top;
    for (const BlockLine& block : file.blocks) {
        // Anchored at its end, so names of different lengths line up against the first panel.
        svg += text_svg(label_width - 8, y + 16, hand_position_name(block.position), "end");
        const std::optional<double> values[2] = {accuracy_percent(block.hits, block.misses),
                                                 seconds_per_hit(block.seconds, block.hits)};
        const double tops[2] = {100.0, seconds_top};
        for (int panel = 0; panel < 2; ++panel) {
            // A dash instead of a bar tells "no figure" from a real zero, which gets a bar of no
            // length and its number.
            if (!values[panel]) {
                svg += text_svg(left[panel] + 4, y + 16, "-", "start", " class=\"value\"");
                continue;
            }
            // 80 percent accuracy gives 250 * 0.8 = 200 units. The cap keeps a value that lies
            // above its scale's top from running out of the panel.
            const double length = panel_width * std::min(*values[panel] / tops[panel], 1.0);
            char bar[224];
            // The bar is 16 high and starts 4 below the row's top, which leaves 8 units between
            // the bars of neighbouring rows.
            std::snprintf(
                bar, sizeof bar,
                "<rect class=\"bar\" x=\"%.1f\" y=\"%.1f\" width=\"%.1f\" height=\"%.1f\" "
                "fill=\"%s\" stroke=\"#000000\" stroke-width=\"0.5\"/>",
                left[panel], y + 4, length, row_height - 8, panel == 0 ? "#6b8fb8" : "#c9a267");
            svg += bar;
            // The printed figure is the value itself, not the capped length, and follows the end
            // of the bar.
            svg += text_svg(left[panel] + length + 4, y + 16, figure_text(values[panel]), "start",
                            " class=\"value\"");
        }
        y += row_height;
    }
    return svg + "</svg>";
}

// A pupil's periods over time: one line per hand position through the periods that played it,
// each point at the date of that period's last game.
struct ProgressPoint {
    // A day_number, so that differences between points are real numbers of days.
    long day;
    std::string label;
    // Either may be empty when the period gives no such figure. Both are kept in one point so that
    // the same points serve the accuracy chart and the seconds chart.
    std::optional<double> accuracy, per_hit;
};

// Draws one of the two progress charts; `accuracy` picks the figure, the title and the scale.
// `by_position` must hold at least one point, and the points of a position must already be in date
// order, because the line joins them as they come. pupil_section sees to both.
std::string progress_svg(const std::string& pupil,
                         const std::map<std::size_t, std::vector<ProgressPoint>>& by_position,
                         long first_day, long last_day, bool accuracy) {
    // The 175 units on the right hold the legend.
    constexpr double left = 45, right = 175, top = 30, plot_height = 170, plot_width = 250;
    const double width = left + plot_width + right, height = top + plot_height + 50;
    // At least 1, so that x_of does not divide by zero when both days are the same.
    const auto span = static_cast<double>(std::max<long>(last_day - first_day, 1));
    auto value_of = [&](const ProgressPoint& p) { return accuracy ? p.accuracy : p.per_hit; };

    double largest = 0;
    for (const auto& [position, points] : by_position)
        for (const ProgressPoint& p : points)
            if (const auto value = value_of(p)) largest = std::max(largest, *value);
    const double scale_top = accuracy ? 100.0 : nice_top(largest);
    auto x_of = [&](long day) {
        // With first_day 100 and last_day 110, day 105 falls at 45 + 250 * 5 / 10 = 170.
        return left + plot_width * static_cast<double>(day - first_day) / span;
    };

    std::string svg = svg_open(width, height);
    const std::string title = accuracy ? "Accuracy % by period" : "Seconds per hit by period";
    svg += "<title>" + escaped(pupil + ": " + title) + "</title>";
    svg += text_svg(left, 16, title, "start", " class=\"axis-title\"");
    for (int tick = 0; tick <= 4; ++tick) {
        // Turned round because y grows downwards: tick 0 is at 200, the bottom of the plot, and
        // tick 4 at 30, its top.
        const double y = top + plot_height * (1 - tick / 4.0);
        svg += line_svg(left, y, left + plot_width, y, tick == 0 ? "#000000" : "#cccccc");
        svg += text_svg(left - 6, y + 4, number(scale_top * tick / 4.0), "end", " class=\"tick\"");
    }
    svg += line_svg(left, top, left, top + plot_height, "#000000");
    // Each period's date under the axis; when dates crowd, some are left unlabelled.
    std::map<long, std::string> days;
    // The map sorts the days and keeps one entry for a date that several positions share. Points
    // without a figure count too, so the accuracy and seconds charts show the same dates.
    for (const auto& [position, points] : by_position)
        for (const ProgressPoint& p : points) days.emplace(p.day, p.label);
    // The first and the last are always labelled.
    double last_label_x = -1000;
    // Reading the last element needs a map that is not empty.
    const double end_x = x_of(days.rbegin()->first);
    for (const auto& [day, label] : days) {
        const double x = x_of(day);
        svg += line_svg(x, top + plot_height, x, top + plot_height + 4, "#000000");
        // A label needs 70 units to the label before it and to the last date. With dates at x =
        // 45, 100, 120 and 295, the one at 100 is only 55 from the first and gets a bare tick
        // mark, while 120 is labelled. The exact comparison with end_x holds because both come
        // from x_of on the same day.
        if (x == end_x || (x - last_label_x >= 70 && end_x - x >= 70)) {
            svg += text_svg(x, top + plot_height + 18, label, "middle", " class=\"tick\"");
            last_label_x = x;
        }
    }
    double legend_y = top + 6;
    for (const auto& [position, points] : by_position) {
        // The map's key is the index into the style table, so a position keeps its style in both
        // charts and for every pupil.
        const SeriesStyle& style = series_styles[position];
        std::string path;
        // Does two jobs: it is the figure shown in the legend, and while empty it tells that the
        // position has nothing to draw.
        std::optional<double> last_value;
        std::vector<std::pair<double, double>> drawn;
        for (const ProgressPoint& p : points) {
            const auto value = value_of(p);
            // A period without a figure is left out, and the line runs straight from the point
            // before it to the point after.
            if (!value) continue;
            const double x = x_of(p.day),
                         y = top + plot_height * (1 - std::min(*value / scale_top, 1.0));
            char step[48];
            std::snprintf(step, sizeof step, "%s%.1f,%.1f", path.empty() ? "" : " ", x, y);
            path += step;
            drawn.emplace_back(x, y);
            last_value = value;
        }
        // Skips the legend entry as well, and legend_y stays put, so the legend has no gaps.
        if (!last_value) continue;
        // A position with a single point gets no visible line from this; its marker is what shows
        // it.
        svg += std::string("<polyline class=\"series\" fill=\"none\" stroke=\"") + style.colour +
               "\" stroke-width=\"2\"" +
               (*style.dash ? std::string(" stroke-dasharray=\"") + style.dash + "\"" : "") +
               " points=\"" + path + "\"/>";
        // Drawn after the line so that the markers lie on top of it.
        for (const auto& [x, y] : drawn) svg += marker_svg(style, x, y);
        // The legend: a piece of the line with its marker, the hand position, its last value.
        const double lx = left + plot_width + 16;
        svg += std::string("<line x1=\"") + number(lx) + "\" y1=\"" + number(legend_y) +
               "\" x2=\"" + number(lx + 28) + "\" y2=\"" + number(legend_y) + "\" stroke=\"" +
               style.colour + "\" stroke-width=\"2\"" +
               (*style.dash ? std::string(" stroke-dasharray=\"") + style.dash + "\"" : "") + "/>";
        svg += marker_svg(style, lx + 14, legend_y);
        svg += text_svg(lx + 34, legend_y + 4,
                        std::string(hand_position_name(position)) + " " + number(*last_value),
                        "start", " class=\"legend\"");
        legend_y += 18;
    }
    return svg + "</svg>";
}

// The class names here must match those written by the functions below: "n" for figures, "group"
// for heading rows, "pupil" and "class" for table bodies, "chart" for the drawings. Rows and
// pupils' sections are asked not to break across printed pages.
const char* page_style =
    R"(body{font-family:"DejaVu Sans",Verdana,Arial,sans-serif;color:#000;background:#fff;margin:24px;max-width:1000px}
h1{font-size:22px;margin:0 0 4px}h2{font-size:18px;margin:28px 0 8px;border-bottom:2px solid #000}
h3{font-size:16px;margin:20px 0 4px}p{margin:4px 0}.note{font-size:12px;color:#333}
table{border-collapse:collapse;font-size:13px;margin:10px 0}
th,td{border:1px solid #888;padding:3px 8px;text-align:left}th{background:#e6e6e6}
td.n{text-align:right;font-variant-numeric:tabular-nums}
tr.class td{font-weight:bold;background:#f2f2f2}tr.group th{background:#fff;font-weight:normal;border-bottom:1px solid #000}tbody.class{border-top:3px double #000}
tbody.pupil{border-top:2px solid #000}
svg.chart{display:block;margin:6px 0;font-size:12px}svg .axis-title{font-weight:bold}
svg .tick,svg .legend{font-size:11px}
section.pupil{break-inside:avoid;page-break-inside:avoid}div.progress{display:flex;flex-wrap:wrap;column-gap:20px}
@media print{body{margin:0;max-width:none}h2{break-after:avoid}table{break-inside:auto}tr{break-inside:avoid}}
@media screen and (max-width:700px){body{margin:8px}table{display:block;overflow-x:auto;font-size:12px}
th,td{padding:2px 5px;white-space:nowrap}svg.chart{max-width:100%;height:auto}}
)";

// Gives eight cells in the order of the column headings in write_html. A column added or removed
// must be changed in both places, and in the colspan of group_heading.
std::string cells_of(const Row& row) {
    return "<td>" + std::string(row.hand_position) + "</td><td>" + escaped(row.last_game) +
           "</td><td class=\"n\">" + std::to_string(row.shots) + "</td><td class=\"n\">" +
           std::to_string(row.hits) + "</td><td class=\"n\">" + std::to_string(row.misses) +
           "</td><td class=\"n\">" + figure_text(row.accuracy_percent) + "</td><td class=\"n\">" +
           figure_text(row.seconds_per_hit) + "</td><td class=\"n\">" +
           play_time_text(row.play_seconds) + "</td>";
}

// The heading row of a group of rows: the pupil, and the file its figures come from.
std::string group_heading(const Row& row, std::size_t pupil_count) {
    std::string text;
    if (row.kind == RowKind::class_sum)
        text = "Class: the latest file of each of " + std::to_string(pupil_count) +
               (pupil_count == 1 ? " pupil" : " pupils");
    else
        text = "<b>" + escaped(row.pupil) + "</b>, " +
               (row.kind == RowKind::period ? "new in " : "totals in ") + escaped(row.file);
    // This text already holds a bold tag, and its names were escaped as it was built; escaping it
    // again would show the tag as text. The class heading is plain and is escaped on its way out
    // below.
    if (row.kind != RowKind::class_sum)
        return "<tr class=\"group\"><th colspan=\"8\">" + text + "</th></tr>\n";
    return "<tr class=\"group\"><th colspan=\"8\">" + escaped(text) + "</th></tr>\n";
}

// The pupil's section: the latest file's bars and the periods over time.
std::string pupil_section(const std::vector<PupilFile>& files, std::size_t begin, std::size_t end) {
    // The range [begin, end) must not be empty, and its last file is taken as the pupil's latest.
    const PupilFile& latest = files[end - 1];
    std::string out = "<section class=\"pupil\">\n<h3>" + escaped(latest.pupil) +
                      "</h3>\n<p class=\"note\">" + escaped(latest.name) +
                      (latest.latest ? ", last game " + iso_date(*latest.latest) : std::string()) +
                      ", " + std::to_string(latest.guns) + " guns in reserve.</p>\n";
    if (latest.blocks.empty())
        out += "<p>No hand position played yet.</p>\n";
    else
        out += bars_svg(latest) + "\n";
    std::map<std::size_t, std::vector<ProgressPoint>> by_position;
    // The keys are the distinct days over all hand positions, in order, so they give both the
    // count of dates and the two ends of the axis.
    std::map<long, bool> days;
    for (std::size_t i = begin; i < end; ++i)
        for (const PeriodLine& period : files[i].periods) {
            // A period without a date has no place on the axis. Its figures still stand in the
            // table.
            if (!period.date) continue;
            const long day = day_number(*period.date);
            by_position[period.position].push_back({day, iso_date(*period.date),
                                                    accuracy_percent(period.hits, period.misses),
                                                    seconds_per_hit(period.seconds, period.hits)});
            days[day] = true;
        }
    // Progress needs periods at two dates at least.
    if (days.size() >= 2) {
        // The periods were gathered file by file, which need not be date order. The stable sort
        // keeps that order for points on the same day.
        for (auto& [position, points] : by_position)
            std::stable_sort(
                points.begin(), points.end(),
                [](const ProgressPoint& a, const ProgressPoint& b) { return a.day < b.day; });
        const long first_day = days.begin()->first, last_day = days.rbegin()->first;
        out += "<p><b>Progress</b>: each period's own results, at the date of its last game.</p>\n";
        out += "<div class=\"progress\">" +
               progress_svg(latest.pupil, by_position, first_day, last_day, true) +
               progress_svg(latest.pupil, by_position, first_day, last_day, false) + "</div>\n";
    }
    return out + "</section>\n";
}

} // namespace

// Writes the page from top to bottom as it goes: head and style, summary line, table, then a
// section for each pupil. Both the table bodies and the sections are formed by comparing
// neighbours, so the files of one pupil must stand next to each other in report.files.
void write_html(const Report& report, Out& out) {
    out << "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
           "<title>Quaverbustermax class report</title>\n<style>\n"
        << page_style << "</style>\n</head>\n<body>\n<h1>Quaverbustermax class report</h1>\n";

    // Both are set by the first dated block, so testing `first` is enough before reading either.
    // With no dated block the sentence about the games is left out.
    std::optional<Date> first, last;
    for (const PupilFile& file : report.files)
        for (const BlockLine& block : file.blocks)
            if (block.date) {
                if (!first || *block.date < *first) first = block.date;
                if (!last || *block.date > *last) last = block.date;
            }
    out << "<p>" << report.files.size()
        << (report.files.size() == 1 ? " statistics file" : " statistics files") << " of "
        << report.pupil_count << (report.pupil_count == 1 ? " pupil" : " pupils");
    if (first) out << ", games from " << iso_date(*first) << " to " << iso_date(*last);
    out << ".</p>\n";

    out << "<table>\n<thead><tr><th>Hand position</th><th>Last game</th><th>Shots</th>"
           "<th>Hits</th><th>Misses</th><th>Accuracy %</th><th>Sec/hit</th><th>Play "
           "time</th></tr></thead>\n";
    // A copy, since for_each_row hands over a temporary row that is gone after the call.
    std::optional<Row> previous;
    bool open = false;
    for_each_row(report, [&](const Row& row) {
        // A new body starts at the first row, at a change of pupil, and at the step to the class
        // rows. The last test is needed besides the names because class rows have an empty pupil,
        // which would match a pupil whose name is empty.
        const bool new_body =
            !previous || previous->pupil != row.pupil ||
            (row.kind == RowKind::class_sum) != (previous->kind == RowKind::class_sum);
        if (new_body) {
            if (open) out << "</tbody>\n";
            out << (row.kind == RowKind::class_sum ? "<tbody class=\"class\">\n"
                                                   : "<tbody class=\"pupil\">\n");
            open = true;
        }
        // `previous` is empty for the first row alone, where new_body is true, so the tests after
        // it do not read an empty value. A pupil's step from periods to totals gets a heading of
        // its own even when the file is the same.
        if (new_body || previous->kind != row.kind || previous->file != row.file)
            out << group_heading(row, report.pupil_count);
        const char* row_class = row.kind == RowKind::period      ? "period"
                                : row.kind == RowKind::class_sum ? "class"
                                                                 : "total";
        out << "<tr class=\"" << row_class << "\">" << cells_of(row) << "</tr>\n";
        previous = row;
    });
    // With no rows at all no body was opened, and there is none to close.
    if (open) out << "</tbody>\n";
    out << "</table>\n<p class=\"note\">Periods: what each file added since the pupil's "
           "previous file (a hand position begun afresh counts from zero). Totals: the pupil's "
           "latest file. Class: the latest file of each pupil, summed; its seconds per hit from "
           "the sums. Play time is minutes:seconds of the game's own seconds (18 timer ticks "
           "each).</p>\n";

    out << "<h2>Pupils</h2>\n";
    // Finds runs of files with the same pupil: for files of A, A, B it calls pupil_section with
    // (0, 2) and then (2, 3). The inner loop matches the file at i itself first, so `end` moves on
    // by at least one and no range is empty.
    for (std::size_t i = 0; i < report.files.size();) {
        std::size_t end = i;
        while (end < report.files.size() && report.files[end].pupil == report.files[i].pupil) ++end;
        out << pupil_section(report.files, i, end);
        i = end;
    }
    out << "</body>\n</html>\n";
}

std::string render_html(const Report& report) {
    StringOut out;
    write_html(report, out);
    // `text` is a member of a local object, which a return does not move by itself; without
    // std::move the whole page would be copied.
    return std::move(out.text);
}

} // namespace report
