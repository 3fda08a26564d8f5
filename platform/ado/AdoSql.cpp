// Connection-string parsing and the ":name" to "?" rewriting of SQL texts.
#include "platform/ado/AdoSql.h"

#include <unordered_set>

#include "platform/rtl/Strings.h"

namespace {

bool IsNameChar(Char c) {
  return c == u'_' || (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') ||
         (c >= 0x0400 && c <= 0x04FF) || c == u'$';
}

// The end of the quoted text, identifier, comment or dollar-quoted body that starts at i; i when none
// starts there. A "$1" positional marker is not a dollar quote.
size_t SkipQuoted(const String& sql, size_t i) {
  const size_t n = sql.size();
  const Char c = sql[i];
  if (c == u'\'' || c == u'"') {
    // A doubled quote stays inside.
    size_t j = i + 1;
    while (j < n) {
      if (sql[j] == c) {
        if (j + 1 < n && sql[j + 1] == c) {
          j += 2;
          continue;
        }
        return j + 1;
      }
      ++j;
    }
    return n;
  }
  if (c == u'-' && i + 1 < n && sql[i + 1] == u'-') {
    const size_t eol = sql.find(u'\n', i);
    return eol == String::npos ? n : eol;
  }
  if (c == u'/' && i + 1 < n && sql[i + 1] == u'*') {
    const size_t end = sql.find(u"*/", i + 2);
    return end == String::npos ? n : end + 2;
  }
  if (c == u'$' && (i == 0 || !IsNameChar(sql[i - 1]))) {
    size_t j = i + 1;
    while (j < n && IsNameChar(sql[j]) && sql[j] != u'$') ++j;
    if (j < n && sql[j] == u'$' && !(j > i + 1 && sql[i + 1] >= u'0' && sql[i + 1] <= u'9')) {
      const String tag = sql.substr(i, j - i + 1);
      const size_t end = sql.find(tag, j + 1);
      return end == String::npos ? n : end + tag.size();
    }
  }
  return i;
}

}  // namespace

// ---- Connection strings ----

TConnectionPairs ParseConnectionString(const String& text) {
  TConnectionPairs pairs;
  size_t i = 0;
  const size_t n = text.size();
  while (i < n) {
    const size_t eq = text.find(u'=', i);
    const size_t semi = text.find(u';', i);
    if (eq == String::npos || (semi != String::npos && semi < eq)) {
      // A fragment without '=' carries nothing; skip it.
      if (semi == String::npos) break;
      i = semi + 1;
      continue;
    }
    String key = Trim(text.substr(i, eq - i));
    i = eq + 1;
    while (i < n && text[i] == u' ') ++i;
    String value;
    if (i < n && (text[i] == u'{' || text[i] == u'"' || text[i] == u'\'')) {
      const Char open = text[i];
      const Char close = open == u'{' ? u'}' : open;
      ++i;
      while (i < n) {
        if (text[i] == close) {
          if (i + 1 < n && text[i + 1] == close) {
            value += close;
            i += 2;
            continue;
          }
          ++i;
          break;
        }
        value += text[i++];
      }
      // The rest up to ';' belongs to the value only when the quoting was not the whole of it.
      const size_t end = text.find(u';', i);
      const String tail = Trim(text.substr(i, end == String::npos ? String::npos : end - i));
      if (!tail.empty()) value = String(1, open) + value + String(1, close) + tail;
      i = end == String::npos ? n : end + 1;
    } else {
      const size_t end = text.find(u';', i);
      value = Trim(text.substr(i, end == String::npos ? String::npos : end - i));
      i = end == String::npos ? n : end + 1;
    }
    if (!key.empty()) pairs.emplace_back(std::move(key), std::move(value));
  }
  return pairs;
}

String ConnectionValue(const TConnectionPairs& pairs, const String& name) {
  for (const auto& [key, value] : pairs)
    if (SameText(key, name)) return value;
  return String();
}

String QuoteConnectionValue(const String& value) {
  // A leading quote character would be read as quoting (and stripped, or take the rest of the string
  // when unbalanced), so such a value goes in braces too.
  bool needs = !value.empty() && (value.front() == u' ' || value.back() == u' ' || value.front() == u'{' ||
                                  value.front() == u'"' || value.front() == u'\'');
  for (Char c : value)
    if (c == u';' || c == u'=' || c == u'}' || c == u'{') needs = true;
  if (!needs) return value;
  String out = u"{";
  for (Char c : value) {
    out += c;
    if (c == u'}') out += u'}';
  }
  out += u'}';
  return out;
}

String OdbcConnectionString(const String& connectionString) {
  const TConnectionPairs pairs = ParseConnectionString(connectionString);
  const String provider = ConnectionValue(pairs, u"Provider");
  if (provider.empty()) return connectionString;
  String out;
  auto add = [&](const String& key, const String& value) {
    if (value.empty()) return;
    out += key + u"=" + QuoteConnectionValue(value) + u";";
  };
  add(u"DSN", ConnectionValue(pairs, u"Data Source"));
  add(u"DATABASE", ConnectionValue(pairs, u"Initial Catalog"));
  add(u"UID", ConnectionValue(pairs, u"User ID"));
  add(u"PWD", ConnectionValue(pairs, u"Password"));
  // The provider's own keys stay behind; everything else is an ODBC key the provider would pass on.
  static const Char* const kProviderKeys[] = {u"Provider",
                                              u"Data Source",
                                              u"Initial Catalog",
                                              u"User ID",
                                              u"Password",
                                              u"Persist Security Info",
                                              u"Extended Properties",
                                              u"Mode",
                                              u"Location",
                                              u"Prompt"};
  for (const auto& [key, value] : pairs) {
    bool own = false;
    for (const Char* k : kProviderKeys) own = own || SameText(key, k);
    if (!own) add(key, value);
  }
  const String extended = ConnectionValue(pairs, u"Extended Properties");
  if (!extended.empty()) out += extended + (extended.back() == u';' ? u"" : u";");
  return out;
}

// ---- Parameters ----

TParsedSql ParseSqlParameters(const String& sql) {
  TParsedSql out;
  out.Text.reserve(sql.size());
  const size_t n = sql.size();
  size_t i = 0;
  auto copyUntil = [&](size_t end) {
    out.Text.append(sql, i, end - i);
    i = end;
  };
  while (i < n) {
    const Char c = sql[i];
    if (const size_t end = SkipQuoted(sql, i); end != i) {
      copyUntil(end);
    } else if (c == u':') {
      if (i + 1 < n && sql[i + 1] == u':') {
        copyUntil(i + 2);  // a cast
      } else if (i > 0 && (IsNameChar(sql[i - 1]) || sql[i - 1] == u':')) {
        copyUntil(i + 1);
      } else if (i + 1 < n && sql[i + 1] == u'"') {
        const size_t end = sql.find(u'"', i + 2);
        if (end == String::npos) {
          copyUntil(n);
        } else {
          out.Names.push_back(sql.substr(i + 2, end - i - 2));
          out.Text += u'?';
          i = end + 1;
        }
      } else if (i + 1 < n && IsNameChar(sql[i + 1]) && sql[i + 1] != u'$') {
        size_t j = i + 1;
        while (j < n && IsNameChar(sql[j]) && sql[j] != u'$') ++j;
        out.Names.push_back(sql.substr(i + 1, j - i - 1));
        out.Text += u'?';
        i = j;
      } else {
        copyUntil(i + 1);
      }
    } else {
      size_t j = i + 1;
      while (j < n && sql[j] != u'\'' && sql[j] != u'"' && sql[j] != u'-' && sql[j] != u'/' &&
             sql[j] != u'$' && sql[j] != u':')
        ++j;
      copyUntil(j);
    }
  }
  return out;
}

TStatementText ReadSingleStatement(const String& sql) {
  const size_t n = sql.size();
  size_t first = String::npos, last = 0, end = n;
  int depth = 0;
  TStatementText out;
  for (size_t i = 0; i < n;) {
    if (const size_t skipped = SkipQuoted(sql, i); skipped != i) {
      // A comment or quoted text before the first word or after the closing ';'.
      const bool comment = sql[i] == u'-' || sql[i] == u'/';
      if (end != n && !comment) return {};
      if (!comment) {
        if (first == String::npos) return {};
        last = skipped;
      }
      i = skipped;
      continue;
    }
    const Char c = sql[i];
    if (c == u' ' || c == u'\t' || c == u'\n' || c == u'\r') {
      ++i;
      continue;
    }
    if (end != n) return {};  // something after the ';'
    if (c == u';' && depth == 0) {
      end = i;
      ++i;
      continue;
    }
    if (c == u'(') ++depth;
    if (c == u')') --depth;
    if (IsNameChar(c)) {
      size_t j = i;
      while (j < n && IsNameChar(sql[j])) ++j;
      if (first == String::npos) {
        first = i;
        out.Command = LowerCase(sql.substr(i, j - i));
      } else if (depth == 0 && j - i == 4 && SameText(sql.substr(i, 4), u"into")) {
        out.Into = true;
      }
      last = j;
      i = j;
      continue;
    }
    if (first == String::npos) return {};
    last = ++i;
  }
  if (first == String::npos) return {};
  out.Text = sql.substr(first, last - first);
  return out;
}

String SingleQueryText(const String& sql) {
  const TStatementText statement = ReadSingleStatement(sql);
  return statement.Command == u"select" && !statement.Into ? statement.Text : String();
}

namespace {

// Words that stand before a parenthesis without calling anything, and the server's functions that only
// read: its aggregates and window functions, arithmetic, texts, dates, arrays, and type names with
// their modifiers ("numeric(10, 2)").
bool ReadingName(const String& lowered) {
  static const std::unordered_set<String> names = {
      // words of the language
      u"all", u"and", u"any", u"array", u"as", u"between", u"by", u"case", u"cast", u"coalesce", u"distinct",
      u"else", u"except", u"exists", u"filter", u"from", u"greatest", u"group", u"having", u"ilike", u"in",
      u"intersect", u"is", u"join", u"lateral", u"least", u"like", u"not", u"nullif", u"on", u"or", u"over",
      u"partition", u"row", u"select", u"similar", u"some", u"then", u"union", u"using", u"values", u"when",
      u"where", u"with", u"within", u"extract", u"position", u"substring", u"trim", u"overlay",
      // aggregates and window functions
      u"count", u"sum", u"avg", u"min", u"max", u"string_agg", u"array_agg", u"bool_and", u"bool_or",
      u"every", u"row_number", u"rank", u"dense_rank", u"lag", u"lead", u"first_value", u"last_value",
      u"nth_value", u"ntile",
      // numbers
      u"abs", u"ceil", u"ceiling", u"div", u"floor", u"mod", u"power", u"round", u"sign", u"sqrt", u"trunc",
      u"width_bucket",
      // texts
      u"btrim", u"char_length", u"character_length", u"concat", u"concat_ws", u"format", u"initcap", u"left",
      u"length", u"lower", u"lpad", u"ltrim", u"md5", u"octet_length", u"regexp_match", u"regexp_replace",
      u"repeat", u"replace", u"reverse", u"right", u"rpad", u"rtrim", u"split_part", u"strpos", u"substr",
      u"to_char", u"to_number", u"translate", u"upper",
      // dates
      u"age", u"date_part", u"date_trunc", u"make_date", u"make_interval", u"make_timestamp", u"now",
      u"to_date", u"to_timestamp",
      // arrays and sets
      u"array_length", u"array_position", u"array_to_string", u"cardinality", u"generate_series",
      u"string_to_array", u"unnest",
      // type names with a modifier, and casts written as calls
      u"bigint", u"bit", u"bool", u"boolean", u"bpchar", u"char", u"character", u"date", u"decimal",
      u"float4", u"float8", u"int", u"int2", u"int4", u"int8", u"integer", u"interval", u"numeric",
      u"smallint", u"text", u"time", u"timestamp", u"timestamptz", u"varbit", u"varchar", u"varying"};
  return names.count(lowered) != 0;
}

}  // namespace

bool CallsOnlyReadingFunctions(const String& query) {
  const size_t n = query.size();
  // The name just before, lowered; empty after anything else. A name qualified by a schema or quoted
  // is the database's own, which may write.
  String name;
  bool known = true;
  for (size_t i = 0; i < n;) {
    if (const size_t skipped = SkipQuoted(query, i); skipped != i) {
      const bool comment = query[i] == u'-' || query[i] == u'/';
      if (!comment) {
        name.clear();
        known = query[i] != u'"';
      }
      i = skipped;
      continue;
    }
    const Char c = query[i];
    if (c == u' ' || c == u'\t' || c == u'\n' || c == u'\r') {
      ++i;
      continue;
    }
    if (IsNameChar(c)) {
      size_t j = i;
      while (j < n && IsNameChar(query[j])) ++j;
      name = LowerCase(query.substr(i, j - i));
      known = i == 0 || query[i - 1] != u'.';
      i = j;
      continue;
    }
    if (c == u'(' && (!known || (!name.empty() && !ReadingName(name)))) return false;
    name.clear();
    known = true;
    ++i;
  }
  return true;
}
