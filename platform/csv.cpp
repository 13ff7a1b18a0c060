/*
 * Builds CSV lines field by field, with the caller adding commas and line ends, and parses whole
 * CSV texts back into rows of strings. Numbers go through std::to_chars, which does not depend on
 * the locale, and text can be repaired into valid UTF-8 before it is written.
 */
#include "platform/csv.h"

#include <charconv>
#include <system_error>

namespace csv {

void AppendField(std::string& line, std::string_view field) {
  // Leading or trailing spaces or tabs force quoting, as well as any comma, quote, CR or LF inside
  // the field.
  bool quote = !field.empty() && (field.front() == ' ' || field.back() == ' ' ||
                                  field.front() == '\t' || field.back() == '\t');
  for (char c : field) {
    if (c == ',' || c == '"' || c == '\n' || c == '\r') {
      quote = true;
      break;
    }
  }
  if (!quote) {
    line.append(field);
    return;
  }
  line += '"';
  // Inner quotes are doubled: the field say "hi" is written as "say ""hi""".
  for (char c : field) {
    if (c == '"') line += '"';
    line += c;
  }
  line += '"';
}

template <typename T>
static void AppendShortest(std::string& line, T value) {
  char buffer[400];  // fixed notation of the largest double needs 309 digits
  // std::to_chars in fixed notation without a precision gives the shortest digits that round-trip,
  // e.g. 0.1 gives "0.1" and 1e20 gives "100000000000000000000".
  const auto r = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed);
  if (r.ec == std::errc()) {
    line.append(buffer, r.ptr);
  } else {
    // Only if fixed notation does not fit the buffer is the default shortest form used.
    const auto g = std::to_chars(buffer, buffer + sizeof buffer, value);
    line.append(buffer, g.ptr);
  }
}

void AppendDouble(std::string& line, double value) { AppendShortest(line, value); }
void AppendFloat(std::string& line, float value) { AppendShortest(line, value); }

void AppendInt(std::string& line, std::int64_t value) {
  // 24 characters hold any int64, the longest being the 20 of its minimum with its sign.
  char buffer[24];
  const auto r = std::to_chars(buffer, buffer + sizeof buffer, value);
  line.append(buffer, r.ptr);
}

std::string ValidUtf8(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  size_t i = 0;
  while (i < s.size()) {
    const auto b = static_cast<unsigned char>(s[i]);
    if (b < 0x80) {
      out += s[i++];
      continue;
    }
    // Lead byte: continuation count and the smallest code it may carry.
    size_t n = 0;
    std::uint32_t lowest = 0;
    // Lead bytes C0, C1, F5 to FF and lone continuation bytes leave n at 0 and are replaced.
    if (b >= 0xC2 && b <= 0xDF) n = 1, lowest = 0x80;
    else if (b >= 0xE0 && b <= 0xEF) n = 2, lowest = 0x800;
    else if (b >= 0xF0 && b <= 0xF4) n = 3, lowest = 0x10000;
    // The whole sequence must lie inside s; one cut short at the end fails here.
    bool ok = n > 0 && i + n < s.size();
    // The mask keeps the lead byte's payload bits: 0x1F for two-byte, 0x0F for three-byte and 0x07
    // for four-byte sequences.
    std::uint32_t code = b & (0x3Fu >> n);
    for (size_t k = 1; ok && k <= n; ++k) {
      const auto c = static_cast<unsigned char>(s[i + k]);
      ok = (c & 0xC0) == 0x80;
      code = (code << 6) | (c & 0x3Fu);
    }
    // Rejects overlong forms (E0 80 80 decodes to 0, below 0x800), codes above U+10FFFF and UTF-16
    // surrogates.
    ok = ok && code >= lowest && code <= 0x10FFFF && !(code >= 0xD800 && code <= 0xDFFF);
    if (ok) {
      out.append(s.substr(i, n + 1));
      i += n + 1;
    } else {
      out += "\xEF\xBF\xBD";  // U+FFFD
      // Only the bad lead byte is replaced; the bytes after it are examined again as possible
      // starts.
      ++i;
    }
  }
  return out;
}

bool Parse(std::string_view text, std::vector<std::vector<std::string>>& rows, std::string& error) {
  rows.clear();
  // A UTF-8 byte-order mark at the start is dropped, not read as part of the first field.
  if (text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
  std::vector<std::string> row;
  std::string field;
  bool quoted = false;      // inside a quoted field
  bool wasQuoted = false;   // the current field began with a quote
  bool rowHasText = false;  // something other than an empty line
  int line = 1;
  int quoteLine = 1;  // where the open quoted field began
  auto endField = [&] {
    row.push_back(std::move(field));
    field.clear();
    wasQuoted = false;
  };
  auto endRow = [&] {
    endField();
    // A line holding nothing at all is not kept as a row.
    if (rowHasText) rows.push_back(std::move(row));
    row.clear();
    rowHasText = false;
  };
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (quoted) {
      if (c == '"') {
        // Inside quotes a doubled quote is one literal quote, so "b""c" reads as b"c.
        if (i + 1 < text.size() && text[i + 1] == '"') {
          field += '"';
          ++i;
        } else {
          quoted = false;
        }
      } else {
        // Line ends inside a quoted field belong to the field but still advance line, so later
        // error messages name the right line.
        if (c == '\n') ++line;
        field += c;
      }
      continue;
    }
    if (c == '"') {
      // A quote may only open a field: ab"c and "a""b" followed by another quote both fail here.
      if (!field.empty() || wasQuoted) {
        error = "line " + std::to_string(line) + ": a quote inside a field that is not quoted";
        return false;
      }
      quoted = wasQuoted = rowHasText = true;
      quoteLine = line;
    } else if (c == ',') {
      // A comma marks the line as text, so a line of only commas becomes a row of empty fields.
      rowHasText = true;
      endField();
    } else if (c == '\n' || c == '\r') {
      // CRLF counts as one line end; a lone CR or LF ends the line too.
      if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
      endRow();
      ++line;
    } else {
      // Anything after a closing quote, even a space, is an error: "a" b fails.
      if (wasQuoted) {
        error = "line " + std::to_string(line) + ": text after the closing quote of a field";
        return false;
      }
      field += c;
      rowHasText = true;
    }
  }
  if (quoted) {
    error = "line " + std::to_string(quoteLine) + ": a quoted field is not closed";
    return false;
  }
  // Ends a last line that has no line end after it.
  if (rowHasText || !field.empty()) endRow();
  return true;
}

}  // namespace csv
