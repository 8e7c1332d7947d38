// The golden byte-stream notation (see golden/README.md): hex bytes, quoted
// texts, runs "N*HH", "nl" for 0D 0A, comments after "#", and "@for" loops
// whose variable can be put into quoted texts as {v}, {v:3}, {v:-3}, {v:03}.
#include "golden_bytes.h"

#include <cctype>
#include <cstdio>
#include <fstream>
#include <map>
#include <sstream>

namespace {

// Turns the golden notation into bytes and describes where two byte streams part. golden_load
// reads a file and passes its text to golden_parse, which splits it into lines and runs
// Parser::block over them. block expands loops by calling itself and hands other lines to
// bytes_line, which cuts them into quoted texts and words. Bytes are appended through the out
// pointer, so it must be set before block runs. A syntax error is recorded by fail, and false then
// travels up to golden_parse, which copies the message out.
struct Parser {
    std::vector<std::string> lines;
    std::map<std::string, int> vars;
    Bytes* out = nullptr;
    std::string error;

    bool fail(size_t line, const std::string& what)
    {
        error = "line " + std::to_string(line + 1) + ": " + what;
        return false;
    }

    // "{v}" / "{v:3}" / "{v:-3}" / "{v:03}" inside a quoted text.
    bool substitute(size_t line, const std::string& spec, std::string& text)
    {
        const size_t colon = spec.find(':');
        // Without a colon, substr gets npos as its length and the whole spec is the name.
        const std::string name = spec.substr(0, colon);
        auto it = vars.find(name);
        if (it == vars.end())
            return fail(line, "unknown variable " + name);
        // What follows the colon becomes the printf flags and width: with v = 7, "{v:03}" is
        // formatted by "%03d" as "007", and "{v:-3}" by "%-3d" as "7" and two blanks.
        std::string fmt = "%" + (colon == std::string::npos ? "" : spec.substr(colon + 1)) + "d";
        char buf[32];
        std::snprintf(buf, sizeof buf, fmt.c_str(), it->second);
        text += buf;
        return true;
    }

    // Enters with i on the opening quote and leaves it just after the closing one, where
    // bytes_line goes on. The text is gathered apart and appended at the end, so a text that fails
    // adds no bytes.
    bool quoted(size_t line, const std::string& s, size_t& i)
    {
        std::string text;
        for (++i; i < s.size() && s[i] != '"'; ++i) {
            // A backslash takes the next character as it is, which lets a text hold a quote, a
            // brace or a backslash. It makes no control characters: "\n" is the letter n.
            if (s[i] == '\\' && i + 1 < s.size()) {
                text += s[++i];
            } else if (s[i] == '{') {
                const size_t end = s.find('}', i);
                if (end == std::string::npos)
                    return fail(line, "unclosed {");
                if (!substitute(line, s.substr(i + 1, end - i - 1), text))
                    return false;
                // Left on the closing brace, because the loop's own step moves past it.
                i = end;
            } else {
                text += s[i];
            }
        }
        if (i >= s.size())
            return fail(line, "unclosed quote");
        ++i;
        out->insert(out->end(), text.begin(), text.end());
        return true;
    }

    bool word(size_t line, const std::string& w)
    {
        if (w == "nl") {
            out->push_back(0x0d);
            out->push_back(0x0a);
            return true;
        }
        const size_t star = w.find('*');
        int count = 1;
        std::string hex = w;
        // The count is decimal and the byte hex, so "10*20" gives ten bytes of 20h.
        if (star != std::string::npos) {
            count = std::atoi(w.substr(0, star).c_str());
            hex = w.substr(star + 1);
        }
        // Exactly two hex digits are required before std::stoi, which throws when it finds no
        // digits. The casts are needed because isxdigit is undefined for negative char values.
        if (hex.size() != 2 || !std::isxdigit(static_cast<unsigned char>(hex[0])) ||
            !std::isxdigit(static_cast<unsigned char>(hex[1])))
            return fail(line, "not a byte: " + w);
        const auto b = static_cast<uint8_t>(std::stoi(hex, nullptr, 16));
        out->insert(out->end(), static_cast<size_t>(count), b);
        return true;
    }

    bool bytes_line(size_t line, const std::string& s)
    {
        size_t i = 0;
        while (i < s.size()) {
            const char c = s[i];
            // A "#" inside a quoted text never gets here, since quoted consumes the text up to its
            // closing quote.
            if (c == '#')
                break;
            if (std::isspace(static_cast<unsigned char>(c))) {
                ++i;
            } else if (c == '"') {
                if (!quoted(line, s, i))
                    return false;
            } else {
                // A word ends at a blank or "#" but not at a quote, so 1B"A" is taken as one word
                // and refused, while "A"1B is read as a text and a byte.
                size_t j = i;
                while (j < s.size() && !std::isspace(static_cast<unsigned char>(s[j])) &&
                       s[j] != '#')
                    ++j;
                if (!word(line, s.substr(i, j - i)))
                    return false;
                i = j;
            }
        }
        return true;
    }

    // Runs lines [from, to); returns the index after them.
    bool block(size_t from, size_t to)
    {
        for (size_t l = from; l < to; ++l) {
            const std::string& s = lines[l];
            // Loop marks count only at the very start of a line; an indented one is read as a word
            // and refused.
            if (s.rfind("@for ", 0) == 0) {
                std::istringstream in(s.substr(5));
                std::string var;
                int first = 0, last = 0;
                if (!(in >> var >> first >> last))
                    return fail(l, "@for VAR FIRST LAST");
                size_t end = l + 1;
                // Finds the matching "@end" by depth: for two nested loops it runs 1, 2, 1, 0, and
                // the search stops at 0. The index stays on that "@end".
                for (int depth = 1; end < to; ++end) {
                    if (lines[end].rfind("@for ", 0) == 0)
                        ++depth;
                    if (lines[end].rfind("@end", 0) == 0 && --depth == 0)
                        break;
                }
                if (end >= to)
                    return fail(l, "@for without @end");
                // Both ends are included, so "@for n 1 3" runs the body three times. When FIRST is
                // greater than LAST, the body is neither run nor checked.
                for (int v = first; v <= last; ++v) {
                    vars[var] = v;
                    if (!block(l + 1, end))
                        return false;
                }
                // The variable lives only as long as its loop, so using it afterwards is an error.
                vars.erase(var);
                // The outer loop's step then passes the "@end". One without a loop reaches
                // bytes_line and is refused as no byte.
                l = end;
            } else if (!bytes_line(l, s)) {
                return false;
            }
        }
        return true;
    }
};

std::string printable(const Bytes& b, size_t from, size_t count)
{
    std::string s;
    for (size_t i = from; i < b.size() && i < from + count; ++i)
        s += b[i] >= 0x20 && b[i] < 0x7f ? static_cast<char>(b[i]) : '.';
    return s;
}

}  // namespace

bool golden_parse(const std::string& text, Bytes& out, std::string& error)
{
    Parser p;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        p.lines.push_back(line);
    p.out = &out;
    out.clear();
    if (p.block(0, p.lines.size()))
        return true;
    error = p.error;
    return false;
}

bool golden_load(const std::string& name, Bytes& out, std::string& error)
{
    const std::string path = std::string(ZELNOR_SOURCE_DIR) + "/tests/print/golden/" + name;
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        error = "cannot read " + path;
        return false;
    }
    std::stringstream ss;
    ss << in.rdbuf();
    if (golden_parse(ss.str(), out, error))
        return true;
    // The message becomes "name: line N: what", so it also tells which golden file is wrong.
    error = name + ": " + error;
    return false;
}

std::string bytes_hex(const Bytes& b, size_t from, size_t count)
{
    std::string s;
    char buf[4];
    // Written as a difference because count is SIZE_MAX by default, and from + count would then
    // wrap for any from above 0.
    for (size_t i = from; i < b.size() && i - from < count; ++i) {
        std::snprintf(buf, sizeof buf, "%02X ", b[i]);
        s += buf;
        if ((i - from) % 16 == 15)
            s += "\n";
    }
    return s;
}

std::string bytes_diff(const Bytes& want, const Bytes& got)
{
    // Stops at the first difference or at the end of the shorter stream, so a stream that is only
    // a beginning of the other still counts as different.
    size_t i = 0;
    while (i < want.size() && i < got.size() && want[i] == got[i])
        ++i;
    if (i == want.size() && i == got.size())
        return {};
    // Starts 24 bytes early to put the difference in the middle of the 48 shown: byte 30 gives 6
    // to 53. Near the start it is held at 0, as the unsigned subtraction would wrap.
    const size_t from = i > 24 ? i - 24 : 0;
    std::ostringstream msg;
    msg << "streams differ at byte " << i << " (want " << want.size() << " bytes, got "
        << got.size() << ")\n"
        << "want: " << bytes_hex(want, from, 48) << "\n      [" << printable(want, from, 48)
        << "]\n"
        << "got:  " << bytes_hex(got, from, 48) << "\n      [" << printable(got, from, 48)
        << "]\n";
    return msg.str();
}
