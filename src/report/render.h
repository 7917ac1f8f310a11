// The report's outputs, each a whole text: the terminal table, CSV, JSON and the HTML page.
#pragma once

#include <string>

#include "report/report.h"

namespace report {

// Aligned columns no wider than table_width characters.
inline constexpr std::size_t table_width = 100;
std::string render_table(const Report& report);

// RFC 4180: a header row, CR LF line ends, fields quoted where they need it.
std::string render_csv(const Report& report);

// One object per file with its blocks, and the class lines.
std::string render_json(const Report& report);

// One self-contained page: no script, no network, readable when printed in grey.
std::string render_html(const Report& report);

} // namespace report
