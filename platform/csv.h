// Comma-separated text as spreadsheets and data-frame readers expect it:
// fields quoted only where needed, quotes doubled, "." decimals whatever the
// locale, and a reader for such files written by others (quoted fields,
// CRLF or LF line ends, a UTF-8 byte-order mark).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace csv {

// Appends one field: quoted when it holds a comma, a quote, a line end, or
// blanks at either end (which readers would otherwise strip).
void AppendField(std::string& line, std::string_view field);
// A double in the fewest digits that read back to the same double; a float
// likewise at single precision. Plain decimals, never an exponent.
void AppendDouble(std::string& line, double value);
void AppendFloat(std::string& line, float value);
void AppendInt(std::string& line, std::int64_t value);

// Valid UTF-8: each byte that does not begin or continue a well-formed
// sequence becomes U+FFFD.
std::string ValidUtf8(std::string_view bytes);

// Splits text into rows of fields. Blank lines are skipped. False, with the
// line number in error, when a quoted field is not closed or a quote stands
// inside an unquoted field.
bool Parse(std::string_view text, std::vector<std::vector<std::string>>& rows, std::string& error);

}  // namespace csv
