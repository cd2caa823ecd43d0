// ini_with_keys: one pass over the old text's lines, the section's key lines replaced, the keys it
// lacks added at the section's end.
#include "base/ini_text.h"

#include <string.h>

#include "base/text.h"

namespace {

// One line of the text: its content and its line end ("\r\n", "\n", or none for the last).
struct Line {
    std::string text, end;
};

std::vector<Line> split_lines(const std::string &s) {
    std::vector<Line> out;
    size_t at = 0;
    while (at < s.size()) {
        size_t nl = s.find('\n', at);
        size_t stop = nl == std::string::npos ? s.size() : nl;
        size_t body = stop > at && s[stop - 1] == '\r' ? stop - 1 : stop;
        out.push_back(
            {s.substr(at, body - at), s.substr(body, (nl == std::string::npos ? stop : nl + 1) - body)});
        at = nl == std::string::npos ? s.size() : nl + 1;
    }
    return out;
}

std::string trimmed(const std::string &s) {
    size_t a = s.find_first_not_of(" \t"), b = s.find_last_not_of(" \t");
    return a == std::string::npos ? std::string() : s.substr(a, b - a + 1);
}

// The section a header line opens ("[name]"), or none when the line is no header.
int section_of(const std::string &line, std::string *name) {
    std::string t = trimmed(line);
    if (t.size() < 2 || t[0] != '[') return 0;
    size_t close = t.find(']');
    if (close == std::string::npos) return 0;
    *name = trimmed(t.substr(1, close - 1));
    return 1;
}

// The key of a "key=value" line, or none.
int key_of(const std::string &line, std::string *key) {
    size_t eq = line.find('=');
    if (eq == std::string::npos) return 0;
    *key = trimmed(line.substr(0, eq));
    return !key->empty() && (*key)[0] != ';';
}

} // namespace

std::string ini_with_keys(const std::string &old, const char *section, const std::vector<IniKey> &keys) {
    std::vector<Line> lines = split_lines(old);
    std::vector<int> done(keys.size(), 0);
    int in_section = 0, found = 0;
    size_t section_end = lines.size(); // the line after the section's last line that is not blank
    for (size_t i = 0; i < lines.size(); i++) {
        std::string name, key;
        if (section_of(lines[i].text, &name)) {
            if (in_section) break;
            in_section = found = text_ieq(name.c_str(), section);
            if (in_section) section_end = i + 1;
            continue;
        }
        if (!in_section) continue;
        if (!trimmed(lines[i].text).empty()) section_end = i + 1;
        if (!key_of(lines[i].text, &key)) continue;
        for (size_t k = 0; k < keys.size(); k++)
            if (!done[k] && text_ieq(key.c_str(), keys[k].first.c_str())) {
                lines[i].text = keys[k].first + "=" + keys[k].second;
                done[k] = 1;
                break;
            }
    }
    std::vector<Line> added;
    if (!found) added.push_back({"[" + std::string(section) + "]", "\r\n"});
    for (size_t k = 0; k < keys.size(); k++)
        if (!done[k]) added.push_back({keys[k].first + "=" + keys[k].second, "\r\n"});
    size_t at = found ? section_end : lines.size();
    if (at > 0 && lines[at - 1].end.empty()) lines[at - 1].end = "\r\n"; // the old last line had no end
    lines.insert(lines.begin() + (long)at, added.begin(), added.end());
    std::string out;
    for (const Line &l : lines) out += l.text + l.end;
    return out;
}
